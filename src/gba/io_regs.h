// Names of the console's I/O registers (offsets from 0x04000000), interrupt
// sources and the processor's status bits and modes.
#pragma once

#include <cstdint>

namespace talvenmor::gba {

namespace io {
// Address of the I/O area on the bus.
inline constexpr std::uint32_t kBase = 0x04000000;

// Offsets into the I/O area, as the hardware names them.
enum : std::uint32_t {
  // video
  DISPCNT = 0x000,
  GREENSWAP = 0x002,
  DISPSTAT = 0x004,
  VCOUNT = 0x006,
  BG0CNT = 0x008,
  BG1CNT = 0x00A,
  BG2CNT = 0x00C,
  BG3CNT = 0x00E,
  BG0HOFS = 0x010,
  BG0VOFS = 0x012,
  BG1HOFS = 0x014,
  BG1VOFS = 0x016,
  BG2HOFS = 0x018,
  BG2VOFS = 0x01A,
  BG3HOFS = 0x01C,
  BG3VOFS = 0x01E,
  BG2PA = 0x020,
  BG2PB = 0x022,
  BG2PC = 0x024,
  BG2PD = 0x026,
  BG2X_L = 0x028,
  BG2X_H = 0x02A,
  BG2Y_L = 0x02C,
  BG2Y_H = 0x02E,
  BG3PA = 0x030,
  BG3PB = 0x032,
  BG3PC = 0x034,
  BG3PD = 0x036,
  BG3X_L = 0x038,
  BG3X_H = 0x03A,
  BG3Y_L = 0x03C,
  BG3Y_H = 0x03E,
  WIN0H = 0x040,
  WIN1H = 0x042,
  WIN0V = 0x044,
  WIN1V = 0x046,
  WININ = 0x048,
  WINOUT = 0x04A,
  MOSAIC = 0x04C,
  BLDCNT = 0x050,
  BLDALPHA = 0x052,
  BLDY = 0x054,

  // sound
  SOUND1CNT_L = 0x060,
  SOUND1CNT_H = 0x062,
  SOUND1CNT_X = 0x064,
  SOUND2CNT_L = 0x068,
  SOUND2CNT_H = 0x06C,
  SOUND3CNT_L = 0x070,
  SOUND3CNT_H = 0x072,
  SOUND3CNT_X = 0x074,
  SOUND4CNT_L = 0x078,
  SOUND4CNT_H = 0x07C,
  SOUNDCNT_L = 0x080,
  SOUNDCNT_H = 0x082,
  SOUNDCNT_X = 0x084,
  SOUNDBIAS = 0x088,
  WAVE_RAM = 0x090,  // 16 bytes
  FIFO_A = 0x0A0,
  FIFO_B = 0x0A4,

  // DMA: channel n's registers are DMA0SAD + n * kDmaStride + (0, 4, 8, 10)
  DMA0SAD = 0x0B0,
  DMA0DAD = 0x0B4,
  DMA0CNT_L = 0x0B8,
  DMA0CNT_H = 0x0BA,
  DMA1SAD = 0x0BC,
  DMA1DAD = 0x0C0,
  DMA1CNT_L = 0x0C4,
  DMA1CNT_H = 0x0C6,
  DMA2SAD = 0x0C8,
  DMA2DAD = 0x0CC,
  DMA2CNT_L = 0x0D0,
  DMA2CNT_H = 0x0D2,
  DMA3SAD = 0x0D4,
  DMA3DAD = 0x0D8,
  DMA3CNT_L = 0x0DC,
  DMA3CNT_H = 0x0DE,

  // timers: timer n's registers are TM0CNT_L + n * kTimerStride + (0, 2)
  TM0CNT_L = 0x100,
  TM0CNT_H = 0x102,
  TM1CNT_L = 0x104,
  TM1CNT_H = 0x106,
  TM2CNT_L = 0x108,
  TM2CNT_H = 0x10A,
  TM3CNT_L = 0x10C,
  TM3CNT_H = 0x10E,

  // serial and keypad
  SIODATA32 = 0x120,
  SIOCNT = 0x128,
  KEYINPUT = 0x130,
  KEYCNT = 0x132,
  RCNT = 0x134,

  // interrupts, waitstates, power
  IE = 0x200,
  IF = 0x202,
  WAITCNT = 0x204,
  IME = 0x208,
  POSTFLG = 0x300,
  HALTCNT = 0x301,
};

// The registers a drawn line depends on: DISPCNT and GREENSWAP, then BG0CNT
// up to BLDY (the status and line counter between them are left out).
inline constexpr std::uint32_t kLineRegisters = (DISPSTAT - DISPCNT) + (BLDY + 2 - BG0CNT);

inline constexpr std::uint32_t kDmaStride = 12;
inline constexpr std::uint32_t kTimerStride = 4;

// DISPSTAT bits: three status flags the register reads (kept live, not
// stored), three interrupt enables, and the line to match in the high byte.
namespace DispStat {
inline constexpr std::uint16_t InVBlank = 0x0001;
inline constexpr std::uint16_t InHBlank = 0x0002;
inline constexpr std::uint16_t VCountMatch = 0x0004;
inline constexpr std::uint16_t VBlankIrq = 0x0008;
inline constexpr std::uint16_t HBlankIrq = 0x0010;
inline constexpr std::uint16_t VCountIrq = 0x0020;
inline constexpr std::uint16_t kFlags = InVBlank | InHBlank | VCountMatch;
inline constexpr std::uint16_t kIrqEnables = VBlankIrq | HBlankIrq | VCountIrq;
}  // namespace DispStat

// Sound channel registers. Length and envelope: SOUND1CNT_H, SOUND2CNT_L,
// SOUND4CNT_L; frequency and start: SOUND1CNT_X, SOUND2CNT_H, SOUND3CNT_X,
// SOUND4CNT_H (the noise channel has no frequency field).
namespace SoundEnvelope {
inline constexpr std::uint16_t Length = 0x003F;    // the channel plays 64 - this many length ticks
inline constexpr std::uint16_t Increase = 0x0800;  // the envelope raises the volume, else lowers it
// Initial volume (bits 12-15) and direction: with all of them 0 the channel is silent.
inline constexpr std::uint16_t kAudible = 0xF800;
}  // namespace SoundEnvelope
namespace SoundControl {
inline constexpr std::uint16_t Frequency = 0x07FF;
inline constexpr std::uint16_t LengthEnable = 0x4000;  // stops the channel when its length runs out
inline constexpr std::uint16_t Restart = 0x8000;       // starts the channel; not kept
}  // namespace SoundControl
// SOUND1CNT_L: the sweep's direction (bits 0-2 shift, 4-6 time).
inline constexpr std::uint16_t kSweepDown = 0x0008;
// SOUND3CNT_L bits.
namespace WaveControl {
inline constexpr std::uint16_t TwoBanks = 0x0020;  // plays 64 steps over both banks
inline constexpr std::uint16_t Bank1 = 0x0040;     // plays bank 1 (the processor writes the other)
inline constexpr std::uint16_t Playback = 0x0080;
}  // namespace WaveControl
// SOUND3CNT_H bits (bits 13-14: volume 0, 100, 50 or 25 %).
namespace WaveVolume {
inline constexpr std::uint16_t Length = 0x00FF;  // the channel plays 256 - this many length ticks
inline constexpr std::uint16_t Force75 = 0x8000;  // 75 %, whatever bits 13-14 say
}  // namespace WaveVolume
// SOUND4CNT_H: a 7-bit shift register instead of 15 bits.
inline constexpr std::uint16_t kNoiseSevenBit = 0x0008;
// SOUNDCNT_H bits for the two FIFOs (bits 0-1: the tone channels' volume).
namespace DmaSound {
inline constexpr std::uint16_t FifoAFull = 0x0004;  // 100 %, else 50 %
inline constexpr std::uint16_t FifoBFull = 0x0008;
inline constexpr std::uint16_t FifoARight = 0x0100;
inline constexpr std::uint16_t FifoALeft = 0x0200;
inline constexpr std::uint16_t FifoAReset = 0x0800;
inline constexpr std::uint16_t FifoBRight = 0x1000;
inline constexpr std::uint16_t FifoBLeft = 0x2000;
inline constexpr std::uint16_t FifoBReset = 0x8000;
inline constexpr int kFifoATimerBit = 10;  // the timer (0 or 1) whose overflows feed FIFO A
inline constexpr int kFifoBTimerBit = 14;
// The bits the register keeps: the resets act and read as 0.
inline constexpr std::uint16_t kKept = static_cast<std::uint16_t>(~(FifoAReset | FifoBReset));
}  // namespace DmaSound
// SOUNDCNT_X: the whole sound unit on; bits 0-3 read which channels play.
inline constexpr std::uint16_t kSoundMasterEnable = 0x0080;

// TMxCNT_H bits.
namespace TimerControl {
inline constexpr std::uint16_t Prescaler = 0x0003;  // 1, 64, 256 or 1024 cycles per tick
inline constexpr std::uint16_t CountUp = 0x0004;    // ticks at the previous timer's overflow instead (not timer 0)
inline constexpr std::uint16_t Irq = 0x0040;        // overflows request the timer's interrupt
inline constexpr std::uint16_t Enable = 0x0080;
// The bits the register keeps; the others read as 0.
inline constexpr std::uint16_t kKept = Prescaler | CountUp | Irq | Enable;
}  // namespace TimerControl

// DMAxCNT_H fields (the timing and address steps are read through dma.h).
namespace DmaControl {
inline constexpr int kDestStepShift = 5;    // bits 5-6
inline constexpr int kSourceStepShift = 7;  // bits 7-8
inline constexpr std::uint16_t Repeat = 0x0200;  // runs again at every trigger of its timing
inline constexpr std::uint16_t Word = 0x0400;    // 32-bit units, else 16-bit
inline constexpr int kTimingShift = 12;          // bits 12-13
inline constexpr std::uint16_t Irq = 0x4000;     // the end of a run requests the channel's interrupt
inline constexpr std::uint16_t Enable = 0x8000;
}  // namespace DmaControl
}  // namespace io

// Interrupt sources: bit numbers in IE and IF.
enum class Irq : int {
  VBlank = 0,
  HBlank = 1,
  VCount = 2,
  Timer0 = 3,
  Timer1 = 4,
  Timer2 = 5,
  Timer3 = 6,
  Serial = 7,
  Dma0 = 8,
  Dma1 = 9,
  Dma2 = 10,
  Dma3 = 11,
  Keypad = 12,
  GamePak = 13,
};
inline constexpr Irq timer_irq(int t) { return static_cast<Irq>(static_cast<int>(Irq::Timer0) + t); }
inline constexpr Irq dma_irq(int ch) { return static_cast<Irq>(static_cast<int>(Irq::Dma0) + ch); }

// Processor status register bits and modes.
namespace psr {
inline constexpr std::uint32_t N = 1u << 31;
inline constexpr std::uint32_t Z = 1u << 30;
inline constexpr std::uint32_t C = 1u << 29;
inline constexpr std::uint32_t V = 1u << 28;
inline constexpr std::uint32_t I = 1u << 7;  // IRQ disabled
inline constexpr std::uint32_t F = 1u << 6;  // FIQ disabled
inline constexpr std::uint32_t T = 1u << 5;  // Thumb state
inline constexpr std::uint32_t kModeMask = 0x1F;
inline constexpr std::uint32_t kFlagsMask = 0xF0000000u;
}  // namespace psr

namespace mode {
inline constexpr std::uint32_t User = 0x10;
inline constexpr std::uint32_t Fiq = 0x11;
inline constexpr std::uint32_t Irq = 0x12;
inline constexpr std::uint32_t Supervisor = 0x13;
inline constexpr std::uint32_t Abort = 0x17;
inline constexpr std::uint32_t Undefined = 0x1B;
inline constexpr std::uint32_t System = 0x1F;
}  // namespace mode

}  // namespace talvenmor::gba
