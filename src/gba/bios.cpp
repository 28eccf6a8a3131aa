// Built-in BIOS: the image with the vectors and the interrupt dispatcher, and
// the software-interrupt calls carried out directly by the console. The calls
// read and write memory through the bus, so they cost waitstates and have the
// same side effects as the game's own accesses.
#include "gba/gba.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace talvenmor::gba {

namespace {

// Vectors (each a branch to itself) and the IRQ dispatcher at 0x18: save the
// scratch registers, r0 = 0x04000000, call the game's handler through the
// mirror 0x03FFFFFC of 0x03007FFC, restore and return from the interrupt.
constexpr u32 kImage[12] = {0xEAFFFFFE, 0xEAFFFFFE, 0xEAFFFFFE, 0xEAFFFFFE,
                            0xEAFFFFFE, 0xEAFFFFFE, 0xE92D500F, 0xE3A00301,
                            0xE28FE000, 0xE510F004, 0xE8BD500F, 0xE25EF004};

// Value the BIOS area reads back as after a call returns.
constexpr u32 kLatchAfterCall = 0xE3A02004;
// Reported in r0 by call 0x0D; no memory is read to produce it.
constexpr u32 kChecksum = 0xBAAE187F;
// Halfword in internal work RAM that the interrupt-wait calls test against r1 and clear bit by bit
// to consume the interrupts waited for.
constexpr u32 kIntrFlags = 0x03007FF8;

// Arctangent of a ratio scaled by 0x4000, as atan2_fixed passes it, computed as an odd polynomial
// in x; only the low 16 bits of value are used, read as signed.
i32 atan_fixed(i32 value) {
  // Wrapping 32-bit arithmetic, as the BIOS does it.
  const i32 x = static_cast<i16>(value);
  // Each product is formed in u32 so that overflow wraps instead of being undefined, then read
  // back as i32 so the right shift keeps the sign; d is x squared over 2^14.
  const i32 d = static_cast<i32>(static_cast<u32>(x) * static_cast<u32>(x)) >> 14;
  i32 a = static_cast<i32>(static_cast<u32>(-169) * static_cast<u32>(d)) >> 14;
  // Horner steps: each coefficient is added to the running value, which is then multiplied by -d
  // and shifted right 14.
  for (i32 c : {912, 2332, 4022, 5802, 8321, 13905}) {
    a = static_cast<i32>(static_cast<u32>(a + c) * static_cast<u32>(-d)) >> 14;
  }
  return static_cast<i32>(static_cast<u32>(x) * static_cast<u32>(a + 41721)) >> 16;
}

// Angle of the vector (x, y) as a 16-bit fraction of a turn: the positive x axis is 0, positive y
// is 0x4000, negative x is 0x8000 and negative y is 0xC000.
u32 atan2_fixed(u32 r0, u32 r1) {
  const i32 x = static_cast<i16>(r0);
  const i32 y = static_cast<i16>(r1);
  i32 result;
  if (y == 0) {
    result = x < 0 ? 0x8000 : 0;
  } else if (x == 0) {
    result = y < 0 ? 0xC000 : 0x4000;
  } else if (y > 0) {
    // Dividing the smaller coordinate by the larger keeps atan_fixed's argument within ±0x4000.
    // When |y| exceeds |x| the angle is taken from the other axis, so x = 100, y = 200 gives
    // 0x4000 - atan_fixed(0x2000).
    if (x > 0) result = x >= y ? atan_fixed(y * 0x4000 / x) : 0x4000 - atan_fixed(x * 0x4000 / y);
    else result = -x >= y ? 0x8000 + atan_fixed(y * 0x4000 / x) : 0x4000 - atan_fixed(x * 0x4000 / y);
  } else {
    if (x < 0) result = x < y ? 0x8000 + atan_fixed(y * 0x4000 / x) : 0xC000 - atan_fixed(x * 0x4000 / y);
    else result = x >= -y ? atan_fixed(y * 0x4000 / x) : 0xC000 - atan_fixed(x * 0x4000 / y);
  }
  // Negative sums wrap into 0 to 0xFFFF, so -0x1000 becomes 0xF000.
  return static_cast<u32>(result) & 0xFFFF;
}

// Integer square root rounded down, found bit by bit. For n = 10, bit starts at 4: the first pass
// takes 4 (root 4, n 6), the second takes 5 (root 3, n 1), so 3 is returned.
u32 isqrt(u32 n) {
  u32 root = 0;
  u32 bit = 1u << 30;
  while (bit > n) bit >>= 2;
  while (bit != 0) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

// Truncating conversion of a fixed-point result to the 32 bits that get stored.
u32 to_fixed(double value) {
  // Multiplying by 256 gives 8 fraction bits: 1.5 becomes 384 (0x180) and -0.5 becomes -128,
  // stored as 0xFFFFFF80.
  const double scaled = std::trunc(value * 256.0);
  // NaN and values beyond the i64 range give 0 rather than reaching the conversion.
  if (!(scaled > -9.2e18 && scaled < 9.2e18)) return 0;
  return static_cast<u32>(static_cast<i64>(scaled));
}

// Only the high byte of the angle counts, with 256 steps to a turn: raw 0x4000 gives 0x40 / 128 ×
// pi, a quarter turn.
double angle_of(u16 raw) { return (raw >> 8) / 128.0 * std::numbers::pi; }

}  // namespace

void Gba::bios_install() {
  // Everything after the twelve words of kImage reads as zero.
  bios.fill(0);
  for (int i = 0; i < 12; ++i) put32(bios.data() + 4 * i, kImage[i]);
}

// Runs software-interrupt call `number` at once and returns true when the call has finished. It
// returns false only from the interrupt wait when no wanted flag is set yet, leaving the CPU
// halted with intr_wait set. Unknown numbers do nothing and are reported only when trace is on.
bool Gba::hle_swi(u32 number) {
  // Set before dispatch, so it holds after every call, including the ones that halt.
  bios_latch = kLatchAfterCall;
  switch (number) {
    case 0x00:
      hle_soft_reset();
      return true;
    case 0x01:
      hle_register_ram_reset(cpu.r[0]);
      return true;
    case 0x02:
    case 0x03:
      halted = true;
      return true;
    case 0x05:
      // Call 0x05 forces r0 = 1 and r1 = 1 and then runs as call 0x04: it discards flag bit 1 and
      // waits for it.
      cpu.r[0] = 1;
      cpu.r[1] = 1;
      [[fallthrough]];
    case 0x04: {
      // With r0 non-zero, flags already set are discarded, but only on a first pass. A repeat
      // while intr_wait is set keeps them, so an interrupt that arrived during the halt still ends
      // the wait.
      if (!intr_wait && cpu.r[0] != 0) write16(kIntrFlags, static_cast<u16>(read16(kIntrFlags) & ~cpu.r[1]));
      io_set(io::IME, 1);
      const u16 flags = read16(kIntrFlags);
      // A wanted flag that is already set is cleared and ends the wait at once.
      if (flags & cpu.r[1]) {
        write16(kIntrFlags, static_cast<u16>(flags & ~cpu.r[1]));
        intr_wait = false;
        return true;
      }
      // Otherwise the CPU halts with intr_wait set and the call reports that it has not finished.
      halted = true;
      intr_wait = true;
      return false;
    }
    case 0x06:
    case 0x07: {
      // Call 0x07 is the same division with r0 and r1 swapped. r0 gets the quotient truncated
      // toward zero, r1 the remainder with the numerator's sign and r3 the quotient's magnitude: 7
      // / -2 gives r0 = -3, r1 = 1, r3 = 3.
      const i32 num = static_cast<i32>(number == 0x06 ? cpu.r[0] : cpu.r[1]);
      const i32 den = static_cast<i32>(number == 0x06 ? cpu.r[1] : cpu.r[0]);
      // Division by zero gives ±1 by the numerator's sign, the numerator as remainder and 1 in r3.
      if (den == 0) {
        cpu.r[0] = num < 0 ? 0xFFFFFFFFu : 1u;
        cpu.r[1] = static_cast<u32>(num);
        cpu.r[3] = 1;
      } else if (num == INT32_MIN && den == -1) {
        cpu.r[0] = 0x80000000u;
        cpu.r[1] = 0;
        cpu.r[3] = 0x80000000u;
      } else {
        const i32 q = num / den;
        cpu.r[0] = static_cast<u32>(q);
        cpu.r[1] = static_cast<u32>(num % den);
        cpu.r[3] = q < 0 ? static_cast<u32>(-q) : static_cast<u32>(q);
      }
      return true;
    }
    case 0x08:
      cpu.r[0] = isqrt(cpu.r[0]);
      return true;
    case 0x09:
      cpu.r[0] = static_cast<u32>(atan_fixed(static_cast<i32>(cpu.r[0])));
      return true;
    case 0x0A:
      cpu.r[0] = atan2_fixed(cpu.r[0], cpu.r[1]);
      return true;
    case 0x0B:
    case 0x0C:
      hle_cpu_set(number == 0x0C);
      return true;
    case 0x0D:
      cpu.r[0] = kChecksum;
      return true;
    case 0x0E:
      hle_bg_affine_set();
      return true;
    case 0x0F:
      hle_obj_affine_set();
      return true;
    case 0x10:
      hle_bit_unpack();
      return true;
    case 0x11:
    case 0x12:
      hle_lz77(number == 0x12);
      return true;
    case 0x13:
      hle_huffman();
      return true;
    case 0x14:
    case 0x15:
      hle_rl(number == 0x15);
      return true;
    case 0x16:
    case 0x17:
      hle_diff_unfilter(false, number == 0x17);
      return true;
    case 0x18:
      hle_diff_unfilter(true, true);
      return true;
    case 0x19:
      // Keeps the bits under 0xFC01 and sets bit 0x200 when r0 is non-zero; the write goes through
      // io_write16, unlike the io_set calls elsewhere here.
      io_write16(io::SOUNDBIAS, static_cast<u16>((io_get(io::SOUNDBIAS) & 0xFC01) | (cpu.r[0] != 0 ? 0x200 : 0)));
      return true;
    case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E:
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24:
    case 0x28: case 0x29:
      return true;  // sound driver: the game's own mixer is not needed
    case 0x1F: {
      // r0 + 4 holds the base value, which is divided by 2 to the power (180 - r1 - r2/256) / 12.
      // So r1 = 180 with r2 = 0 returns the base, and r1 = 168 returns half of it.
      const double base = read32(cpu.r[0] + 4);
      const double exponent = (180.0 - static_cast<double>(cpu.r[1]) - static_cast<double>(cpu.r[2]) / 256.0) / 12.0;
      const double f = base / std::pow(2.0, exponent);
      // Outside the 64-bit range (2^63 is exact in a double) the conversion gives INT64_MIN.
      constexpr double kTwo63 = 9223372036854775808.0;
      const i64 whole = (f >= -kTwo63 && f < kTwo63) ? static_cast<i64>(f) : INT64_MIN;
      // r0 keeps the low 32 bits of the whole part.
      cpu.r[0] = static_cast<u32>(whole);
      return true;
    }
    case 0x25:
      cpu.r[0] = 1;  // no multiboot partner
      return true;
    default:
      if (trace) std::fprintf(stderr, "talvenmor_gba: unimplemented SWI 0x%02X at %08X\n", number, cpu.pc);
      return true;
  }
}

void Gba::hle_soft_reset() {
  // The byte at 0x03007FFA lies inside the top 0x200 bytes of internal work RAM cleared next, so
  // it is read first. A non-zero byte restarts at 0x02000000, zero at 0x08000000.
  const u8 to_ewram = read8(0x03007FFA);
  std::fill(iwram.begin() + 0x7E00, iwram.end(), u8{0});
  // r13 is set three times, each after switching into a mode, so each mode gets its own stack
  // value; System mode is entered last and stays.
  switch_mode(mode::Supervisor);
  cpu.r[13] = 0x03007FE0;
  cpu.spsr[3] = 0;
  switch_mode(mode::Irq);
  cpu.r[13] = 0x03007FA0;
  cpu.spsr[2] = 0;
  switch_mode(mode::System);
  cpu.cpsr = mode::System;
  cpu.r[13] = 0x03007F00;
  // r0 to r12 are cleared after the mode switches, so they hold zero in the mode the game resumes
  // in.
  for (int i = 0; i <= 12; ++i) cpu.r[i] = 0;
  intr_wait = false;
  set_pc(to_ewram ? 0x02000000 : 0x08000000);
}

void Gba::hle_register_ram_reset(u32 flags) {
  // Each flag bit clears one area; DISPCNT is set to 0x0080 whatever the flags are.
  io_set(io::DISPCNT, 0x0080);
  auto clear_io = [this](u32 from, u32 to) { std::fill(io.begin() + from, io.begin() + to, u8{0}); };
  if (flags & 0x01) ewram.fill(0);
  // Bit 0x02 spares the top 0x200 bytes of internal work RAM.
  if (flags & 0x02) std::fill(iwram.begin(), iwram.end() - 0x200, u8{0});
  if (flags & 0x04) palette.fill(0);
  if (flags & 0x08) vram.fill(0);
  if (flags & 0x10) oam.fill(0);
  // Clearing palette, video RAM or OAM (bits 0x04, 0x08, 0x10) also calls forget_drawn_lines.
  if (flags & 0x1C) forget_drawn_lines();
  if (flags & 0x20) clear_io(io::SIODATA32, 0x160);
  // Bit 0x40 clears the sound registers, sets SOUNDBIAS to 0x0200 and resets the sound state.
  if (flags & 0x40) {
    clear_io(io::SOUND1CNT_L, io::FIFO_B + 4);
    io_set(io::SOUNDBIAS, 0x0200);
    sound_reset();
  }
  // Bit 0x80 clears the remaining register ranges and sets the BG2 and BG3 matrices to identity
  // (0x0100 is 1.0 with 8 fraction bits). It also resets DMA and timer state, and
  // update_waitstates runs last so access timing follows the cleared registers.
  if (flags & 0x80) {
    clear_io(io::GREENSWAP, io::SOUND1CNT_L);
    clear_io(io::DMA0SAD, io::SIODATA32);
    clear_io(io::IE, io::IME + 2);
    io_set(io::BG2PA, 0x0100);
    io_set(io::BG2PD, 0x0100);
    io_set(io::BG3PA, 0x0100);
    io_set(io::BG3PD, 0x0100);
    dma = {};
    timers = {};
    update_waitstates();
  }
}

// r2's low 21 bits are the count, bit 24 repeats the first unit and bit 26 selects 32-bit units;
// the fast call always copies words.
void Gba::hle_cpu_set(bool fast) {
  u32 src = cpu.r[0];
  u32 dst = cpu.r[1];
  const u32 control = cpu.r[2];
  if (src < 0x01000000) return;
  u32 count = control & 0x1FFFFF;
  const bool fill = control & (1u << 24);
  const bool words = fast || (control & (1u << 26));
  // The fast call rounds the count up to a multiple of 8, so 13 becomes 16.
  if (fast) count = (count + 7) & ~7u;
  if (words) {
    // Addresses are aligned down to the unit size before any access.
    src &= ~3u;
    dst &= ~3u;
    const u32 first = read32(src);
    // The first unit is read once before the loop, and in fill mode it is written at every index.
    for (u32 i = 0; i < count; ++i) write32(dst + 4 * i, fill ? first : (i == 0 ? first : read32(src + 4 * i)));
  } else {
    src &= ~1u;
    dst &= ~1u;
    const u16 first = read16(src);
    for (u32 i = 0; i < count; ++i) write16(dst + 2 * i, fill ? first : (i == 0 ? first : read16(src + 2 * i)));
  }
}

// Reads r2 records of 20 bytes from r0 and writes 16 bytes for each to r1.
void Gba::hle_bg_affine_set() {
  u32 src = cpu.r[0];
  u32 dst = cpu.r[1];
  for (u32 n = 0; n < cpu.r[2]; ++n, src += 20, dst += 16) {
    // ox and oy are 32-bit values with 8 fraction bits, cx and cy are whole-pixel 16-bit values,
    // and sx and sy are 16-bit scales with 8 fraction bits.
    const double ox = static_cast<i32>(read32(src)) / 256.0;
    const double oy = static_cast<i32>(read32(src + 4)) / 256.0;
    const double cx = static_cast<i16>(read16(src + 8));
    const double cy = static_cast<i16>(read16(src + 10));
    const double sx = static_cast<i16>(read16(src + 12)) / 256.0;
    const double sy = static_cast<i16>(read16(src + 14)) / 256.0;
    const double theta = angle_of(read16(src + 16));
    // Rotation by theta, with the x scale on the first row and the y scale on the second.
    const double pa = sx * std::cos(theta), pb = -sx * std::sin(theta);
    const double pc = sy * std::sin(theta), pd = sy * std::cos(theta);
    write16(dst, static_cast<u16>(to_fixed(pa)));
    write16(dst + 2, static_cast<u16>(to_fixed(pb)));
    write16(dst + 4, static_cast<u16>(to_fixed(pc)));
    write16(dst + 6, static_cast<u16>(to_fixed(pd)));
    // The start point is the origin minus the matrix applied to (cx, cy), so screen point (cx, cy)
    // maps to (ox, oy).
    write32(dst + 8, to_fixed(ox - (cx * pa + cy * pb)));
    write32(dst + 12, to_fixed(oy - (cx * pc + cy * pd)));
  }
}

// Reads r2 records of 8 bytes. The four values of each go r3 bytes apart and the next record
// starts 4 × r3 further on, so with r3 = 2 they are packed and with r3 = 8 they are spread 8 bytes
// apart.
void Gba::hle_obj_affine_set() {
  u32 src = cpu.r[0];
  u32 dst = cpu.r[1];
  const u32 stride = cpu.r[3];
  for (u32 n = 0; n < cpu.r[2]; ++n, src += 8, dst += 4 * stride) {
    const double sx = static_cast<i16>(read16(src)) / 256.0;
    const double sy = static_cast<i16>(read16(src + 2)) / 256.0;
    const double theta = angle_of(read16(src + 4));
    write16(dst, static_cast<u16>(to_fixed(sx * std::cos(theta))));
    write16(dst + stride, static_cast<u16>(to_fixed(-sx * std::sin(theta))));
    write16(dst + 2 * stride, static_cast<u16>(to_fixed(sy * std::sin(theta))));
    write16(dst + 3 * stride, static_cast<u16>(to_fixed(sy * std::cos(theta))));
  }
}

// The info block at r2 holds a 16-bit byte count, the source and destination unit widths in bits,
// and a 32-bit offset.
void Gba::hle_bit_unpack() {
  u32 src = cpu.r[0];
  u32 dst = cpu.r[1];
  const u32 info = cpu.r[2];
  const u32 length = read16(info);
  const u32 src_width = read8(info + 2);
  const u32 dst_width = read8(info + 3);
  const u32 offset = read32(info + 4);
  // Widths outside 1 to 8 bits (source) or 1 to 32 bits (destination) end the call with nothing
  // written.
  if (src_width < 1 || src_width > 8 || dst_width < 1 || dst_width > 32) return;
  const u32 src_mask = (1u << src_width) - 1;
  const u32 dst_mask = dst_width == 32 ? 0xFFFFFFFFu : (1u << dst_width) - 1;
  // The offset's top bit makes zero units get the offset too; without it they stay 0.
  const bool offset_zero = offset & 0x80000000u;
  const u32 add = offset & 0x7FFFFFFF;
  u32 word = 0;
  u32 filled = 0;
  for (u32 n = 0; n < length; ++n) {
    const u8 byte = read8(src + n);
    // Units are taken from bit 0 upward. Widths that don't divide 8 skip the byte's top bits, so
    // width 3 takes two units per byte.
    for (u32 bit = 0; bit + src_width <= 8; bit += src_width) {
      const u32 unit = (byte >> bit) & src_mask;
      const u32 value = (unit != 0 || offset_zero) ? add + unit : 0;
      // Each unit is cut to the destination width and packed from the word's low end: widths 1 to
      // 4 with offset 0 turn byte 0x05 into 0x00000101 after eight units.
      word |= (value & dst_mask) << filled;
      filled += dst_width;
      if (filled >= 32) {
        write32(dst, word);
        dst += 4;
        word = 0;
        filled = 0;
      }
    }
  }
}

}  // namespace talvenmor::gba
