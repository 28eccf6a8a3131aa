// Memory map: mirrors, open bus, BIOS latch, byte-write rules, SRAM and the
// I/O registers with side effects.
#include <gtest/gtest.h>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

using testing::make_console;

// EWRAM repeats every 0x40000 bytes, so 0x02040010 and 0x02FC0010 both reach offset 0x10 of the
// first write. IWRAM repeats every 0x8000, so 0x03FFFFFC lands on offset 0x7FFC.
TEST(Bus, RamMirrors) {
  auto g = make_console();
  g->write32(0x02000010, 0xDEADBEEF);
  EXPECT_EQ(g->read32(0x02040010), 0xDEADBEEFu);
  EXPECT_EQ(g->read32(0x02FC0010), 0xDEADBEEFu);
  g->write16(0x03FFFFFC, 0xBEEF);
  EXPECT_EQ(g->read16(0x03007FFC), 0xBEEFu);
  g->write32(0x07000400, 0x12345678);  // OAM mirrors every 1 KiB
  EXPECT_EQ(g->read32(0x07000000), 0x12345678u);
}

// Word accesses clear the low two address bits and halfword accesses the low bit, for writes as
// well as reads. The write at 0x03000103 therefore stores at 0x100, and a halfword read at 0x101
// returns the low half 0xCCDD.
TEST(Bus, MisalignedAccessesAlignDown) {
  auto g = make_console();
  g->write32(0x03000103, 0xAABBCCDD);
  EXPECT_EQ(g->read32(0x03000100), 0xAABBCCDDu);
  EXPECT_EQ(g->read16(0x03000101), 0xCCDDu);
  g->write16(0x03000203, 0x1122);
  EXPECT_EQ(g->read16(0x03000202), 0x1122u);
}

TEST(Bus, SramIsEightBitsWide) {
  auto g = make_console();
  g->write8(0x0E000000, 0x5A);
  // Writing a byte that differs from the stored one sets save_dirty.
  EXPECT_TRUE(g->save_dirty);
  // A wide read aligns down to 0x0E000000 and repeats the single stored byte in every lane.
  EXPECT_EQ(g->read32(0x0E000001), 0x5A5A5A5Au);
  EXPECT_EQ(g->read16(0x0E000001), 0x5A5Au);
  // The halfword write keeps only its low byte 0x34; byte 0x11 keeps the blank value 0xFF.
  g->write16(0x0E000011, 0x1234);  // low byte, at the address aligned down to 2
  EXPECT_EQ(g->save_ram[0x10], 0x34);
  EXPECT_EQ(g->save_ram[0x11], 0xFF);
  // The word write aligns down to 0x20 and stores only its lowest byte 0xDD.
  g->write32(0x0E000023, 0xAABBCCDD);
  EXPECT_EQ(g->save_ram[0x20], 0xDD);
  EXPECT_EQ(g->read8(0x0F008000), 0x5A);  // 32 KiB mirrors in both regions
}

TEST(Bus, SramWriteOfSameValueIsNotAChange) {
  auto g = make_console();
  g->write8(0x0E000000, 0xFF);  // blank memory already holds 0xFF
  // save_dirty stays clear because the stored byte does not change.
  EXPECT_FALSE(g->save_dirty);
}

// A palette byte write fills both halves of the aligned halfword, so 0xAB becomes 0xABAB. OAM
// ignores byte writes, so the earlier 0x1111 survives.
TEST(Bus, PaletteAndOamByteWrites) {
  auto g = make_console();
  g->write8(0x05000001, 0xAB);
  EXPECT_EQ(g->read16(0x05000000), 0xABABu);
  g->write16(0x07000000, 0x1111);
  g->write8(0x07000000, 0xFF);
  EXPECT_EQ(g->read16(0x07000000), 0x1111u);
}

// In mode 0, byte writes from 0x10000 up (object tiles) are dropped, and lower byte writes fill
// the aligned halfword. In mode 3 the bitmap reaches past 0x10000, so a byte write there is kept,
// and only 0x14000 and above are dropped.
TEST(Bus, VramByteWritesDependOnMode) {
  auto g = make_console();
  g->io_write16(io::DISPCNT, 0x0000);  // mode 0
  g->write8(0x06010000, 0x12);
  EXPECT_EQ(g->read16(0x06010000), 0u);
  g->write8(0x06000003, 0x34);
  EXPECT_EQ(g->read16(0x06000002), 0x3434u);
  g->io_write16(io::DISPCNT, 0x0003);  // mode 3
  g->write8(0x06010000, 0x12);
  EXPECT_EQ(g->read16(0x06010000), 0x1212u);
  // The mirror of 0x10000-0x13FFF cannot reach that bank in bitmap modes.
  EXPECT_EQ(g->read16(0x06018000), 0u);
  // A byte write through that mirror also leaves 0x10002 unchanged.
  g->write8(0x06018002, 0x56);
  EXPECT_EQ(g->read16(0x06010002), 0u);
  g->write8(0x0601C000, 0x66);  // the mirror of the object tiles: ignored like them
  EXPECT_EQ(g->read16(0x06014000), 0u);
  g->write8(0x06014000, 0x77);  // object tiles of bitmap modes: ignored
  EXPECT_EQ(g->read16(0x06014000), 0u);
}

// While pc is outside the BIOS, reads return the latch 0xE129F000 that reset sets up. Narrow reads
// pick their lane by address: halfword 2 gives the high half 0xE129, and byte 1 gives 0xF0.
TEST(Bus, BiosReadsOutsideTheBiosReturnTheLatch) {
  auto g = make_console();
  EXPECT_EQ(g->read32(0x00000000), 0xE129F000u);
  EXPECT_EQ(g->read16(0x00000002), 0xE129u);
  EXPECT_EQ(g->read8(0x00000001), 0xF0u);
  g->cpu.pc = 0x00000100;  // executing inside the BIOS: real contents
  EXPECT_EQ(g->read32(0x00000018), 0xE92D500Fu);
  g->cpu.pc = 0x00000018;
  // A fetch made while pc is inside the BIOS loads the word at 0x18 into the latch.
  g->fetch32(0x18);
  g->cpu.pc = 0x08000000;
  EXPECT_EQ(g->read32(0x00000000), 0xE92D500Fu);  // last fetched BIOS word
}

// Past the end of a 4 MiB image, each halfword reads as its own halfword index, (address >> 1) &
// 0xFFFF. At 0x08400204 that index is 0x200102 & 0xFFFF = 0x0102, the next halfword gives 0x0103,
// and the word reads 0x01030102.
TEST(Bus, RomBeyondItsEndReturnsAddressHalves) {
  auto g = make_console(std::vector<u8>(4 << 20, 0xEE));
  // 0x400000 >> 1 = 0x200000, which is 0 once masked to 16 bits.
  EXPECT_EQ(g->read16(0x08400000), 0x0000u);
  EXPECT_EQ(g->read32(0x08400000), 0x00010000u);
  EXPECT_EQ(g->read16(0x08400002), 0x0001u);
  // Byte 3 is the high byte of halfword index 1, which is zero.
  EXPECT_EQ(g->read8(0x08400003), 0x00u);
  EXPECT_EQ(g->read8(0x08400005), 0x00u);
  EXPECT_EQ(g->read8(0x08400200), 0x00u);  // halfword index 0x0100, low then high byte
  EXPECT_EQ(g->read8(0x08400201), 0x01u);
  EXPECT_EQ(g->read32(0x08400204), 0x01030102u);
  // 0x0A3FFFFE is the last halfword of the image as seen through the wait state 1 window.
  EXPECT_EQ(g->read16(0x0A3FFFFE), 0xEEEEu);  // mirrors in wait states 1 and 2
  EXPECT_EQ(g->read16(0x0C000000), 0xEEEEu);
}

// A Thumb fetch puts its halfword in both halves of the open-bus value. Unmapped I/O, the BIOS
// region past its image, the region at 0x01000000 and addresses above 0x0FFFFFFF all return that
// value, lane-selected for narrower reads.
TEST(Bus, OpenBusReturnsLastFetch) {
  auto g = make_console();
  put16(g->iwram.data(), 0x46C0);
  g->fetch16(0x03000000);
  EXPECT_EQ(g->open_bus(), 0x46C046C0u);
  EXPECT_EQ(g->read32(0x04000400), 0x46C046C0u);
  EXPECT_EQ(g->read16(0x04800000), 0x46C0u);
  // Byte lane 1 of 0x46C046C0 is 0x46.
  EXPECT_EQ(g->read8(0x00004001), 0x46u);
  EXPECT_EQ(g->read32(0x10000000), 0x46C046C0u);
  EXPECT_EQ(g->read32(0x01000000), 0x46C046C0u);
}

TEST(Bus, InterruptFlagsAcknowledge) {
  auto g = make_console();
  g->request_irq(Irq::VBlank);
  g->request_irq(Irq::Timer0);
  // Writing 0 clears nothing, so VBlank (bit 0) and Timer0 (bit 3) read back as 0x0009.
  g->io_write16(io::IF, 0);
  EXPECT_EQ(g->read16(io::kBase + io::IF), 0x0009u);
  // Only the bits written as 1 are cleared, so this byte write acknowledges VBlank alone.
  g->write8(io::kBase + io::IF, 0x01);
  EXPECT_EQ(g->read16(io::kBase + io::IF), 0x0008u);
  g->write16(io::kBase + io::IF, 0xFFFF);
  EXPECT_EQ(g->read16(io::kBase + io::IF), 0u);
}

TEST(Bus, HaltRegisters) {
  auto g = make_console();
  // The low byte 0x01 goes to POSTFLG and the high byte 0x80 to HALTCNT.
  g->write16(io::kBase + io::POSTFLG, 0x8001);  // even the "stop" bit halts
  EXPECT_TRUE(g->halted);
  EXPECT_EQ(g->read8(io::kBase + io::POSTFLG), 1u);
  g->halted = false;
  // A HALTCNT write of zero also halts.
  g->write8(io::kBase + io::HALTCNT, 0x00);
  EXPECT_TRUE(g->halted);
}

TEST(Bus, KeyInput) {
  auto g = make_console();
  // Bits are set for released keys, so all ten keys up reads as 0x03FF.
  EXPECT_EQ(g->read16(io::kBase + io::KEYINPUT), 0x03FFu);
  g->set_keys(0xFC01);  // bits above L are dropped
  // Pressing bit 0 clears that bit in the register.
  EXPECT_EQ(g->read16(io::kBase + io::KEYINPUT), 0x03FEu);
  g->write16(io::kBase + io::KEYINPUT, 0);  // read-only
  EXPECT_EQ(g->read16(io::kBase + io::KEYINPUT), 0x03FEu);
}

TEST(Bus, KeypadInterrupt) {
  // In KEYCNT, bit 14 enables the interrupt, bit 15 selects AND rather than OR, and the low bits
  // select keys (0x0003 is the first two).
  struct Case {
    u16 keycnt;
    u16 keys;
    bool irq;
  };
  const Case cases[] = {
      {0x4003, 0x0001, true},   // OR: any selected key
      {0x4003, 0x0004, false},  // OR: none of the selected keys
      {0xC003, 0x0001, false},  // AND: not all selected keys
      {0xC003, 0x0003, true},   // AND: all selected keys
      {0x0003, 0x0003, false},  // interrupt not enabled
  };
  for (const Case& c : cases) {
    auto g = make_console();
    g->write16(io::kBase + io::KEYCNT, c.keycnt);
    g->set_keys(c.keys);
    // The keypad interrupt is tested as bit 12 of IF.
    EXPECT_EQ((g->io_get(io::IF) >> 12) & 1, c.irq ? 1 : 0) << std::hex << c.keycnt << " " << c.keys;
  }
}

TEST(Bus, DisplayStatus) {
  auto g = make_console();
  g->write16(io::kBase + io::DISPSTAT, 0xFFFF);
  // The three status bits and bits 6 and 7 ignore writes, so only the enables (0x38) and the
  // VCount target byte (0xFF) stick.
  EXPECT_EQ(g->io_get(io::DISPSTAT), 0xFF38u);  // flags are not writable
  g->video.vcount = 0xFF;
  // The VCount target 0xFF, written above, equals vcount, which sets bit 2.
  EXPECT_EQ(g->read16(io::kBase + io::DISPSTAT) & 7, 4u);  // VCount match
  g->video.vcount = 160;
  g->video.in_hblank = true;
  EXPECT_EQ(g->read16(io::kBase + io::DISPSTAT) & 7, 3u);
  EXPECT_EQ(g->read16(io::kBase + io::VCOUNT), 160u);
  g->video.vcount = 227;
  EXPECT_EQ(g->read16(io::kBase + io::DISPSTAT) & 1, 0u);  // the last line is not VBlank
  g->write16(io::kBase + io::VCOUNT, 5);                    // VCOUNT is read-only
  // A word read at DISPSTAT places VCOUNT (227) in the upper half. 0xFF3A is the target 0xFF, the
  // enables 0x38 and the HBlank bit still set from above.
  EXPECT_EQ(g->read32(io::kBase + io::DISPSTAT), (227u << 16) | 0xFF3Au);
  g->write8(io::kBase + io::DISPSTAT + 1, 0x12);  // LYC alone: the enables stay
  // The new target 0x12 replaces 0xFF; the enables and the HBlank bit remain.
  EXPECT_EQ(g->read16(io::kBase + io::DISPSTAT), 0x123Au);
}

TEST(Bus, AccessCharges) {
  enum Op { R8, R16, R32, W8, W16, W32, F16, F32 };
  struct Case {
    Op op;
    u32 addr;
    u16 waitcnt;
    i32 cycles;
  };
  // WAITCNT 0: cartridge first access 5, sequential 3 / 5 / 9 by wait state, SRAM 5.
  // 0x4317: wait state 0 first access 4, prefetch makes sequential 1, SRAM 9.
  const Case cases[] = {
      {R8, 0x02000000, 0, 3},       {R16, 0x02000000, 0, 3},      {R32, 0x02000000, 0, 6},
      {W32, 0x02000000, 0, 6},      {R32, 0x03000000, 0, 1},      {R32, 0x04000000, 0, 1},
      {R32, 0x05000000, 0, 2},      {W32, 0x06000000, 0, 2},      {R32, 0x07000000, 0, 1},
      {R16, 0x08000000, 0, 5},      {R32, 0x08000000, 0, 8},      {R32, 0x0A000000, 0, 10},
      {R32, 0x0C000000, 0, 14},     {W16, 0x0D000000, 0, 5},      {R32, 0x0E000000, 0, 10},
      {W8, 0x0E000000, 0, 5},       {R16, 0x12000000, 0, 3},      {R32, 0x1E000000, 0, 10},
      {F16, 0x02000000, 0, 3},      {F32, 0x02000000, 0, 6},      {F32, 0x03000000, 0, 1},
      {F32, 0x00000000, 0, 1},      {F16, 0x08000000, 0, 3},      {F32, 0x0C000000, 0, 18},
      {F32, 0x08000000, 0x4317, 2}, {R32, 0x08000000, 0x4317, 5}, {R8, 0x0E000000, 0x4317, 9},
  };
  for (const Case& c : cases) {
    auto g = make_console();
    g->io_write16(io::WAITCNT, c.waitcnt);
    // Cleared after the WAITCNT write so that only the single access below is counted.
    g->step_cycles = 0;
    switch (c.op) {
      case R8: g->read8(c.addr); break;
      case R16: g->read16(c.addr); break;
      case R32: g->read32(c.addr); break;
      case W8: g->write8(c.addr, 0); break;
      case W16: g->write16(c.addr, 0); break;
      case W32: g->write32(c.addr, 0); break;
      case F16: g->fetch16(c.addr); break;
      case F32: g->fetch32(c.addr); break;
    }
    EXPECT_EQ(g->step_cycles, c.cycles) << "op " << c.op << " at " << std::hex << c.addr;
  }
}

TEST(Bus, WaitControlRebuildsTables) {
  auto g = make_console();
  g->write16(io::kBase + io::WAITCNT, 0xFFFF);
  // Bits 13 and 15 of WAITCNT ignore writes, so 0xFFFF reads back as 0x5FFF.
  EXPECT_EQ(g->read16(io::kBase + io::WAITCNT), 0x5FFFu);
  g->write16(io::kBase + io::WAITCNT, 0x4317);
  // wait_n and wait_s are indexed by the top address byte: 8 is wait state 0, 0xA wait state 1,
  // 0xC wait state 2 and 14 SRAM.
  EXPECT_EQ(g->wait_n[8], 4);
  EXPECT_EQ(g->wait_s[8], 1);
  EXPECT_EQ(g->wait_n[14], 9);
  g->write16(io::kBase + io::WAITCNT, 0x0000);
  EXPECT_EQ(g->wait_n[0xC], 5);
  EXPECT_EQ(g->wait_s[0xC], 9);
  EXPECT_EQ(g->wait_s[0xA], 5);
}

TEST(Bus, ByteWritesMergeWithLiveValues) {
  auto g = make_console();
  // A write to TM0CNT_L sets the reload, and a read returns the live counter.
  g->write16(io::kBase + io::TM0CNT_L, 0x1234);  // timer 0 reload
  g->write16(io::kBase + io::TM0CNT_H, 0x0080);  // start: counter = reload
  g->timers[0].counter = 0x5555;
  // The merged value is 0xAB34, from the new high byte and the reload's low byte 0x34, not the
  // counter's 0x55.
  g->write8(io::kBase + io::TM0CNT_L + 1, 0xAB);  // the other byte comes from the reload, not the counter
  EXPECT_EQ(g->timers[0].reload, 0xAB34u);
  EXPECT_EQ(g->read16(io::kBase + io::TM0CNT_L), 0x5555u);
  EXPECT_EQ(g->read16(io::kBase + io::TM0CNT_H), 0x0080u);

  g->write16(io::kBase + io::DMA3CNT_L, 0);
  // 0x9200 is enable, VBlank start and repeat. The byte write below replaces only the low byte,
  // giving 0x9240.
  g->write16(io::kBase + io::DMA3CNT_H, 0x8000 | 0x1000 | 0x0200);  // armed for VBlank, repeat
  g->write8(io::kBase + io::DMA3CNT_H, 0x40);  // low byte: destination control; keeps the live high byte
  EXPECT_EQ(g->dma[3].control, 0x9240u);
  EXPECT_EQ(g->read16(io::kBase + io::DMA3CNT_L), 0u);  // counts and addresses read 0
}

TEST(Bus, ConsoleResetState) {
  auto g = make_console();
  EXPECT_EQ(g->read16(io::kBase + io::DISPCNT), 0x0080u);
  EXPECT_EQ(g->read16(io::kBase + io::SOUNDBIAS), 0x0200u);
  EXPECT_EQ(g->read16(io::kBase + io::BG2PA), 0x0100u);
  EXPECT_EQ(g->read16(io::kBase + io::BG3PD), 0x0100u);
  EXPECT_EQ(g->read8(io::kBase + io::POSTFLG), 1u);
  EXPECT_EQ(g->cpu.pc, 0x08000000u);
  EXPECT_EQ(g->cpu.cpsr, 0x1Fu);
  EXPECT_EQ(g->cpu.r[13], 0x03007F00u);
  // bank_sp[2] is the IRQ stack and bank_sp[3] the Supervisor stack, matching the values that mode
  // switches load in the processor tests.
  EXPECT_EQ(g->cpu.bank_sp[2], 0x03007FA0u);
  EXPECT_EQ(g->cpu.bank_sp[3], 0x03007FE0u);
  // Blank save memory reads 0xFF.
  EXPECT_EQ(g->read8(0x0E000000), 0xFFu);
}

// reset returns video, timers, DMA, keys, EWRAM, DISPCNT and the processor to their power-on
// state, but frame_count keeps counting across it.
TEST(Bus, ResetRestartsTheMachineButKeepsTheFrameCount) {
  std::vector<u8> rom(0x100, 0);
  put32(rom.data(), 0xEAFFFFFE);  // B .
  auto g = make_console(std::move(rom));
  g->io_write16(io::TM0CNT_H, 0x80);                       // a running timer
  g->write32(io::kBase + io::DMA3SAD, 0x03000000);
  g->write16(io::kBase + io::DMA3CNT_H, 0x8000 | 0x1000);  // an armed DMA
  g->write16(io::kBase + io::DISPCNT, 0x0403);             // mode 3, BG2
  g->set_keys(1);
  g->run_frame();
  g->run_frame();
  g->write32(0x02000000, 0x12345678);
  g->reset();
  EXPECT_EQ(g->frame_count, 2u);
  EXPECT_EQ(g->video.vcount, 0u);
  EXPECT_EQ(g->video.line_cycles, 0u);
  EXPECT_EQ(g->timers[0].control, 0u);
  EXPECT_EQ(g->timers[0].counter, 0u);
  EXPECT_EQ(g->dma[3].control, 0u);
  EXPECT_EQ(g->read16(io::kBase + io::KEYINPUT), 0x03FFu);
  EXPECT_EQ(g->read32(0x02000000), 0u);
  EXPECT_EQ(g->read16(io::kBase + io::DISPCNT), 0x0080u);
  EXPECT_EQ(g->cpu.pc, 0x08000000u);
  g->run_frame();  // the restarted machine draws in forced blank again
  EXPECT_EQ(g->frame_count, 3u);
  // With DISPCNT back at 0x0080, the frame is drawn in forced blank, which fills the framebuffer
  // with white 0x7FFF.
  EXPECT_EQ(g->framebuffer[0], 0x7FFFu);  // forced blank
}

TEST(Bus, EepromMarkerDetection) {
  std::vector<u8> rom(0x400, 0);
  EXPECT_FALSE(make_console(rom)->has_eeprom);
  const char marker[] = "EEPROM_V124";
  // Only the 11 marker characters are copied, without the terminator, at offset 0x3F0 of an
  // otherwise zero image.
  std::copy(marker, marker + 11, rom.begin() + 0x3F0);
  auto g = make_console(rom);
  EXPECT_TRUE(g->has_eeprom);
  // Finding the marker sets an EEPROM size of 8192 bytes.
  EXPECT_EQ(g->eeprom_size, 8192u);
}

TEST(Bus, BiosImageOfWrongSizeIsIgnored) {
  auto g = make_console();
  // An image one byte short is rejected at reset, so bios_loaded stays false and the built-in
  // image stays mapped.
  g->use_bios(std::vector<u8>(kBiosSize - 1, 0x11));
  g->reset();
  EXPECT_FALSE(g->bios_loaded);
  // pc is set inside the BIOS so that the read returns contents rather than the latch.
  g->cpu.pc = 0;
  EXPECT_EQ(g->read32(0x18), 0xE92D500Fu);  // the built-in image
  // An image of exactly kBiosSize bytes replaces the built-in one once reset runs.
  g->use_bios(std::vector<u8>(kBiosSize, 0x11));
  g->reset();
  g->cpu.pc = 0;
  EXPECT_EQ(g->read32(0x18), 0x11111111u);
}

TEST(Bus, DebugStateLine) {
  auto g = make_console();
  g->cpu.r[0] = 0x12;
  EXPECT_EQ(g->debug_state(),
            "pc=08000000 cpsr=0000001F A r0=00000012 r1=00000000 r2=00000000 r3=00000000 "
            "r4=00000000 r5=00000000 r6=00000000 r7=00000000 sp=03007F00 lr=00000000 vcount=0 "
            "IE=0000 IF=0000 IME=0 halted=0 frame=0");
}

}  // namespace
}  // namespace talvenmor::gba
