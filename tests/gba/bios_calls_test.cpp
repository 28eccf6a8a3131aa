// Built-in BIOS calls against hand-computed results.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

// Bus address where EWRAM starts; ew() subtracts it to index the console's ewram array.
constexpr u32 kEwram = 0x02000000;

// Each test gets a fresh console and runs BIOS calls through hle_swi with the arguments preloaded
// in r0-r3.
class BiosCall : public ::testing::Test {
 protected:
  void SetUp() override { g = testing::make_console(); }

  // The result is hle_swi's: true when the call finished, false when it left the CPU waiting, as
  // the IntrWait tests show.
  bool call(u32 number, u32 r0 = 0, u32 r1 = 0, u32 r2 = 0, u32 r3 = 0) {
    g->cpu.r[0] = r0;
    g->cpu.r[1] = r1;
    g->cpu.r[2] = r2;
    g->cpu.r[3] = r3;
    return g->hle_swi(number);
  }
  // addr must be an EWRAM bus address; the offset is not bounds-checked.
  u8* ew(u32 addr) { return g->ewram.data() + (addr - kEwram); }

  std::unique_ptr<Gba> g;
};

// Inputs and the expected r0 (quotient), r1 (remainder) and r3 (magnitude of the quotient).
struct DivCase {
  i32 num, den;
  u32 r0, r1, r3;
};

// Quotients truncate toward zero and remainders take the numerator's sign (7 / -2 is -3 rem 1, -7
// / 2 is -3 rem -1); dividing by zero gives 1 or -1 by the numerator's sign with the numerator as
// remainder, 0 / 0 gives 1, and INT32_MIN / -1 wraps to INT32_MIN.
TEST_F(BiosCall, DivideAndItsSpecialCases) {
  const DivCase cases[] = {
      {7, -2, static_cast<u32>(-3), 1, 3},
      {-7, 2, static_cast<u32>(-3), static_cast<u32>(-1), 3},
      {-7, 0, static_cast<u32>(-1), static_cast<u32>(-7), 1},
      {7, 0, 1, 7, 1},
      {0, 0, 1, 0, 1},
      {INT32_MIN, -1, 0x80000000u, 0, 0x80000000u},
      {100, 7, 14, 2, 14},
  };
  for (const DivCase& c : cases) {
    EXPECT_TRUE(call(0x06, static_cast<u32>(c.num), static_cast<u32>(c.den)));
    EXPECT_EQ(g->cpu.r[0], c.r0) << c.num << " / " << c.den;
    EXPECT_EQ(g->cpu.r[1], c.r1) << c.num << " / " << c.den;
    EXPECT_EQ(g->cpu.r[3], c.r3) << c.num << " / " << c.den;
    call(0x07, static_cast<u32>(c.den), static_cast<u32>(c.num));  // DivArm swaps the operands
    // r3 is compared for Div only.
    EXPECT_EQ(g->cpu.r[0], c.r0) << "DivArm " << c.num << " / " << c.den;
    EXPECT_EQ(g->cpu.r[1], c.r1) << "DivArm " << c.num << " / " << c.den;
  }
}

TEST_F(BiosCall, SquareRootFloors) {
  // Results are floored square roots; 0xFFFFFFFF gives 65535 since 65536 squared is already beyond
  // it.
  const std::pair<u32, u32> cases[] = {{0, 0}, {1, 1}, {15, 3}, {16, 4}, {17, 4}, {0x40000000, 0x8000}, {0xFFFFFFFF, 65535}};
  for (auto [in, out] : cases) {
    call(0x08, in);
    EXPECT_EQ(g->cpu.r[0], out) << in;
  }
}

TEST_F(BiosCall, ArcTanFollowsTheTrueAngle) {
  call(0x09, 0);
  EXPECT_EQ(g->cpu.r[0], 0u);
  // 1.14 fixed point in, 0x10000 per turn out; the polynomial is good to a few units.
  for (i32 x : {0x400, 0x1000, 0x2000, 0x3000, 0x4000, -0x2000, -0x4000}) {
    call(0x09, static_cast<u32>(x));
    // x / 16384 is the tangent; e.g. 0x4000 is tan 1, an eighth of a turn, 8192.
    const double expected = std::atan(x / 16384.0) / (2 * std::numbers::pi) * 65536.0;
    EXPECT_NEAR(static_cast<i32>(g->cpu.r[0]), expected, 8.0) << x;
  }
}

// Points on an axis and the origin are compared exactly, (0,5) a quarter turn 0x4000 and (0,-5)
// three quarters 0xC000; the rest are compared with atan2.
TEST_F(BiosCall, ArcTan2CoversEveryOctant) {
  struct Case {
    i32 x, y;
    u32 exact;  // 0xFFFFFFFF: compare with atan2 instead
  };
  const Case cases[] = {
      {0, -5, 0xC000}, {0, 5, 0x4000}, {5, 0, 0}, {-5, 0, 0x8000}, {0, 0, 0},
      {100, 30, ~0u},  {30, 100, ~0u},  {-30, 100, ~0u}, {-100, 30, ~0u},
      {-100, -30, ~0u}, {-30, -100, ~0u}, {30, -100, ~0u}, {100, -30, ~0u},
      {1, 1, ~0u},     {-1, -1, ~0u},
  };
  for (const Case& c : cases) {
    call(0x0A, static_cast<u32>(c.x), static_cast<u32>(c.y));
    if (c.exact != ~0u) {
      EXPECT_EQ(g->cpu.r[0], c.exact) << c.x << "," << c.y;
      continue;
    }
    double turn = std::atan2(c.y, c.x) / (2 * std::numbers::pi);
    // atan2 gives -π..π; adding a turn to negative results maps the expected value into 0..0x10000
    // like the call's.
    if (turn < 0) turn += 1;
    EXPECT_NEAR(static_cast<double>(g->cpu.r[0]), turn * 65536.0, 8.0) << c.x << "," << c.y;
    EXPECT_LT(g->cpu.r[0], 0x10000u);
  }
}

TEST_F(BiosCall, CpuSetCopiesAndFills) {
  // EWRAM starts with the bytes 1..64, so any word read there shows which bytes were copied.
  for (u32 i = 0; i < 64; ++i) ew(kEwram)[i] = static_cast<u8>(i + 1);
  // 16-bit copy of 3 units from a misaligned source (aligned down).
  call(0x0B, kEwram + 1, kEwram + 0x100, 3);
  // Aligned down to kEwram, the three halfwords read bytes 1..6: 0x0201 at 0x100, 0x0605 at 0x104,
  // and 0x106 stays 0.
  EXPECT_EQ(get16(ew(kEwram + 0x100)), 0x0201);
  EXPECT_EQ(get16(ew(kEwram + 0x104)), 0x0605);
  EXPECT_EQ(get16(ew(kEwram + 0x106)), 0);
  // 32-bit fill of 2 units.
  call(0x0B, kEwram + 4, kEwram + 0x200, 2 | (1 << 24) | (1 << 26));
  // Bit 24 fills and bit 26 makes the units words; the source word holds bytes 5..8, read
  // little-endian as 0x08070605.
  EXPECT_EQ(get32(ew(kEwram + 0x200)), 0x08070605u);
  EXPECT_EQ(get32(ew(kEwram + 0x204)), 0x08070605u);
  EXPECT_EQ(get32(ew(kEwram + 0x208)), 0u);
  // Fast copy rounds 3 units up to 8 words.
  call(0x0C, kEwram, kEwram + 0x300, 3);
  // Whole blocks of 8 words are copied, so the last word holds bytes 29..32 (0x201F1E1D) and the
  // next stays 0.
  EXPECT_EQ(get32(ew(kEwram + 0x300 + 28)), 0x201F1E1Du);
  EXPECT_EQ(get32(ew(kEwram + 0x300 + 32)), 0u);
}

// Sources at 0 and at 0x00FFFFFC are refused by both CpuSet and CpuFastSet; the IWRAM word at the
// destination keeps its value.
TEST_F(BiosCall, CpuSetFromBelowTheBusIgnored) {
  put32(g->iwram.data(), 0x12345678);
  call(0x0B, 0x00000000, 0x03000000, 4 | (1 << 26));
  call(0x0C, 0x00FFFFFC, 0x03000000, 8);
  EXPECT_EQ(get32(g->iwram.data()), 0x12345678u);
}

TEST_F(BiosCall, IntrWaitReturnsAtOnceWhenTheFlagIsAlreadySet) {
  // IWRAM 0x7FF8 is bus 0x03007FF8, the flags word the wait calls check and clear; here bits 0 and
  // 2 are set.
  put16(g->iwram.data() + 0x7FF8, 0x0005);
  // r0 = 0 keeps old flags and r1 = 4 asks for bit 2, already set, so the call finishes at once,
  // leaving IME at 1.
  EXPECT_TRUE(call(0x04, 0, 0x0004));
  EXPECT_EQ(get16(g->iwram.data() + 0x7FF8), 0x0001);  // only the requested flag is taken
  EXPECT_FALSE(g->halted);
  EXPECT_FALSE(g->intr_wait);
  EXPECT_EQ(g->io_get(io::IME), 1);
}

TEST_F(BiosCall, IntrWaitWaitsUntilTheHandlerSetsTheFlag) {
  put16(g->iwram.data() + 0x7FF8, 0x0001);
  // VBlankIntrWait discards the old flag first, so it waits.
  EXPECT_FALSE(call(0x05));
  // A wait leaves the CPU halted with intr_wait set and the call returning false, so it runs again
  // after the CPU resumes.
  EXPECT_TRUE(g->halted);
  EXPECT_TRUE(g->intr_wait);
  EXPECT_EQ(get16(g->iwram.data() + 0x7FF8), 0);
  // Re-executed with nothing new: still waiting.
  g->halted = false;
  EXPECT_FALSE(g->hle_swi(0x05));
  // The interrupt handler sets the flag; the next execution finishes without discarding it.
  g->halted = false;
  put16(g->iwram.data() + 0x7FF8, 0x0001);
  EXPECT_TRUE(g->hle_swi(0x05));
  EXPECT_FALSE(g->intr_wait);
  // On finishing, the requested bit is taken out of the flags word, leaving 0.
  EXPECT_EQ(get16(g->iwram.data() + 0x7FF8), 0);
}

TEST_F(BiosCall, HaltStopAndSimpleCalls) {
  // Halt (0x02) and Stop (0x03) both set halted and count as finished.
  EXPECT_TRUE(call(0x02));
  EXPECT_TRUE(g->halted);
  g->halted = false;
  EXPECT_TRUE(call(0x03));
  EXPECT_TRUE(g->halted);
  call(0x0D);
  EXPECT_EQ(g->cpu.r[0], 0xBAAE187Fu);
  call(0x25);
  EXPECT_EQ(g->cpu.r[0], 1u);
  // From 0xFFFF, r0 = 0 sets the level bits 1..9 to 0 and r0 = 1 sets them to 0x200, keeping bit 0
  // and bits 10..15: 0xFC01 and 0xFE01.
  g->io_set(io::SOUNDBIAS, 0xFFFF);
  call(0x19, 0);
  EXPECT_EQ(g->io_get(io::SOUNDBIAS), 0xFC01);
  call(0x19, 1);
  EXPECT_EQ(g->io_get(io::SOUNDBIAS), 0xFE01);
}

TEST_F(BiosCall, EveryCallLeavesTheAfterCallLatch) {
  // Cleared first so the value afterwards can only come from the call.
  g->bios_latch = 0;
  call(0x1A);
  EXPECT_EQ(g->bios_latch, 0xE3A02004u);
}

TEST_F(BiosCall, UnimplementedCallsAreTracedOnlyWhenAsked) {
  // This pc appears in the trace line as eight hex digits.
  g->cpu.pc = 0x08000124;
  ::testing::internal::CaptureStderr();
  // The unimplemented 0x2A still returns true and leaves r0 as it was.
  EXPECT_TRUE(call(0x2A, 5, 6));
  EXPECT_EQ(g->cpu.r[0], 5u);
  call(0x1B);  // a sound-driver call: silently nothing
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  g->trace = true;
  ::testing::internal::CaptureStderr();
  call(0x2A);
  call(0x1B);
  // With trace on, only 0x2A is reported; the sound-driver call 0x1B stays silent.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "talvenmor_gba: unimplemented SWI 0x2A at 08000124\n");
}

TEST_F(BiosCall, SoftResetClearsTheTopOfIwramAndRestartsTheCartridge) {
  // IWRAM from 0x7E00 up is cleared; the byte just below, at 0x7DFF, survives.
  g->iwram[0x7E00] = 0xAA;
  g->iwram[0x7DFF] = 0xBB;
  // 0x3F is system mode with the Thumb bit set; the reset leaves ARM system mode, 0x1F.
  g->cpu.cpsr = 0x3F;  // Thumb caller
  for (int i = 0; i <= 12; ++i) g->cpu.r[i] = 0x1111;
  call(0x00);
  EXPECT_EQ(g->cpu.pc, 0x08000000u);
  EXPECT_EQ(g->cpu.cpsr, 0x1Fu);
  // The reset sets the system stack to 0x03007F00 and bank_sp entries 3 and 2 to 0x03007FE0 and
  // 0x03007FA0.
  EXPECT_EQ(g->cpu.r[13], 0x03007F00u);
  EXPECT_EQ(g->cpu.r[5], 0u);
  EXPECT_EQ(g->iwram[0x7E00], 0);
  EXPECT_EQ(g->iwram[0x7DFF], 0xBB);
  EXPECT_EQ(g->cpu.bank_sp[3], 0x03007FE0u);
  EXPECT_EQ(g->cpu.bank_sp[2], 0x03007FA0u);
  EXPECT_TRUE(g->cpu.branched);
  // A non-zero byte at 0x03007FFA restarts in EWRAM.
  g->iwram[0x7FFA] = 1;
  call(0x00);
  EXPECT_EQ(g->cpu.pc, 0x02000000u);
}

// r0 bits: 0x01 EWRAM, 0x02 IWRAM but its last 0x200 bytes, 0x04 palette, 0x08 VRAM, 0x10 OAM,
// 0x20 serial registers, 0x40 sound, 0x80 other registers.
TEST_F(BiosCall, RegisterRamResetClearsTheChosenAreas) {
  g->ewram[5] = 1;
  g->iwram[5] = 1;
  g->iwram[0x7F00] = 1;
  g->palette[5] = 1;
  g->vram[5] = 1;
  g->oam[5] = 1;
  g->io_set(io::DISPCNT, 0x0403);
  g->io_set(io::BG0CNT, 0x1234);
  g->io_set(io::BG2PA, 0x0777);
  g->io_set(io::SIODATA32, 0x1111);
  call(0x01, 0x01 | 0x04 | 0x20);
  // DISPCNT comes out as 0x0080 whatever it held.
  EXPECT_EQ(g->io_get(io::DISPCNT), 0x0080);
  EXPECT_EQ(g->ewram[5], 0);
  EXPECT_EQ(g->iwram[5], 1);
  EXPECT_EQ(g->palette[5], 0);
  EXPECT_EQ(g->vram[5], 1);
  EXPECT_EQ(g->io_get(io::SIODATA32), 0);
  // BG0CNT survives the first call because bit 0x80 is not set.
  EXPECT_EQ(g->io_get(io::BG0CNT), 0x1234);
  call(0x01, 0x02 | 0x08 | 0x10 | 0x80);
  EXPECT_EQ(g->iwram[5], 0);
  EXPECT_EQ(g->iwram[0x7F00], 1);  // the last 0x200 bytes stay
  EXPECT_EQ(g->vram[5], 0);
  EXPECT_EQ(g->oam[5], 0);
  EXPECT_EQ(g->io_get(io::BG0CNT), 0);
  // Bit 0x80 resets the affine parameters to identity: PA and PD become 0x0100, 1.0 in 8.8 fixed
  // point.
  EXPECT_EQ(g->io_get(io::BG2PA), 0x0100);

  // Sound (bit 6) and the remaining registers with the units' internal state (bit 7).
  g->io_set(io::SOUND1CNT_L, 0x0077);
  g->io_set(io::SOUNDBIAS, 0);
  g->io_set(io::IE, 0x0001);
  g->io_set(io::WAITCNT, 0x4317);
  // update_waitstates rebuilds the wait tables from WAITCNT, so wait_n[8] later shows whether the
  // reset reached them.
  g->update_waitstates();
  g->dma[1].control = 0xB600;  // a repeating DMA in flight
  g->timers[0].control = 0x80;
  call(0x01, 0x40 | 0x80);
  EXPECT_EQ(g->io_get(io::SOUND1CNT_L), 0);
  EXPECT_EQ(g->io_get(io::SOUNDBIAS), 0x0200);
  EXPECT_EQ(g->io_get(io::IE), 0);
  EXPECT_EQ(g->io_get(io::BG3PD), 0x0100);
  EXPECT_EQ(g->dma[1].control, 0);
  EXPECT_EQ(g->timers[0].control, 0);
  EXPECT_EQ(g->wait_n[8], 5);  // WAITCNT 0 again
}

// Input entries are 20 bytes: texture centre as two 24.8 words, screen centre as two halfwords, x
// and y scale in 8.8, and an angle with 0x10000 per turn; each output is 24 bytes: pa, pb, pc, pd,
// then the x and y start words at +8 and +12.
TEST_F(BiosCall, BgAffineSetRotatesAboutTheCentres) {
  // Texture centre (64.0, 32.0), screen centre (120, 80), scale 1, quarter turn.
  put32(ew(kEwram), 64 << 8);
  put32(ew(kEwram + 4), 32 << 8);
  put16(ew(kEwram + 8), 120);
  put16(ew(kEwram + 10), 80);
  put16(ew(kEwram + 12), 0x100);
  put16(ew(kEwram + 14), 0x100);
  put16(ew(kEwram + 16), 0x4000);
  // Second entry: no rotation, scale 2 horizontally.
  put32(ew(kEwram + 20), 0);
  put32(ew(kEwram + 24), 0);
  put16(ew(kEwram + 28), 10);
  put16(ew(kEwram + 30), 0);
  put16(ew(kEwram + 32), 0x200);
  put16(ew(kEwram + 34), 0x100);
  put16(ew(kEwram + 36), 0);
  call(0x0E, kEwram, kEwram + 0x100, 2);
  const u8* d = ew(kEwram + 0x100);
  EXPECT_EQ(static_cast<i16>(get16(d)), 0);        // pa = cos 90° (truncated)
  EXPECT_EQ(static_cast<i16>(get16(d + 2)), -256);  // pb = -sin
  EXPECT_EQ(static_cast<i16>(get16(d + 4)), 256);   // pc = sin
  EXPECT_EQ(static_cast<i16>(get16(d + 6)), 0);
  // 64 - (120*0 + 80*-1); cos 90° is not exactly 0 in doubles, so truncation may take one unit.
  EXPECT_NEAR(static_cast<i32>(get32(d + 8)), (64 + 80) * 256, 1);
  EXPECT_EQ(static_cast<i32>(get32(d + 12)), (32 - 120) * 256);  // 32 - (120*1 + 80*0)
  // Second entry, from +16: pa 512 for scale 2, pd 256, and x start 0 - 10 × 2 = -20 in 24.8.
  EXPECT_EQ(static_cast<i16>(get16(d + 16)), 512);
  EXPECT_EQ(static_cast<i16>(get16(d + 22)), 256);
  EXPECT_EQ(static_cast<i32>(get32(d + 24)), -20 * 256);
}

// Input is x scale, y scale and angle; pa, pb, pc, pd go every r3 bytes, so stride 8 puts them in
// OAM at 6, 14, 22, 30; half a turn gives pa -256 and pd -0x80.
TEST_F(BiosCall, ObjAffineSetWritesWithTheGivenStride) {
  put16(ew(kEwram), 0x100);
  put16(ew(kEwram + 2), 0x80);
  put16(ew(kEwram + 4), 0x8000);  // half a turn
  call(0x0F, kEwram, 0x07000006, 1, 8);
  EXPECT_EQ(static_cast<i16>(get16(g->oam.data() + 6)), -256);
  EXPECT_EQ(static_cast<i16>(get16(g->oam.data() + 14)), 0);
  EXPECT_EQ(static_cast<i16>(get16(g->oam.data() + 22)), 0);
  EXPECT_EQ(static_cast<i16>(get16(g->oam.data() + 30)), -128);
  // Stride 2 packs the four values together: pa at 0x40, pd at 0x46.
  call(0x0F, kEwram, kEwram + 0x40, 1, 2);
  EXPECT_EQ(static_cast<i16>(get16(ew(kEwram + 0x40))), -256);
  EXPECT_EQ(static_cast<i16>(get16(ew(kEwram + 0x46))), -128);
}

TEST_F(BiosCall, BitUnpackWidensUnitsWithTheOffset) {
  ew(kEwram)[0] = 0b10110001;
  ew(kEwram)[1] = 0b00000001;
  // Header: 2 source bytes, 1 bit to 4 bits, offset 2 added to non-zero units only.
  put16(ew(kEwram + 0x10), 2);
  ew(kEwram + 0x10)[2] = 1;
  ew(kEwram + 0x10)[3] = 4;
  put32(ew(kEwram + 0x14), 2);
  call(0x10, kEwram, kEwram + 0x20, kEwram + 0x10);
  // Bits from bit 0 up: 1,0,0,0,1,1,0,1 -> 3,0,0,0,3,3,0,3 in nibbles from the low end.
  EXPECT_EQ(get32(ew(kEwram + 0x20)), 0x30330003u);
  EXPECT_EQ(get32(ew(kEwram + 0x24)), 0x00000003u);
  // Offset bit 31: zero units get the offset too.
  put32(ew(kEwram + 0x14), 0x80000002);
  call(0x10, kEwram, kEwram + 0x20, kEwram + 0x10);
  EXPECT_EQ(get32(ew(kEwram + 0x20)), 0x32332223u);
  // An invalid width does nothing.
  ew(kEwram + 0x10)[3] = 33;
  put32(ew(kEwram + 0x30), 0xDEADBEEF);
  call(0x10, kEwram, kEwram + 0x30, kEwram + 0x10);
  // The marker word is left as it was, so nothing was written.
  EXPECT_EQ(get32(ew(kEwram + 0x30)), 0xDEADBEEFu);
}

// The byte 0xFF unpacks into four 2-bit units of 3, each widened to 16 bits, exactly two words;
// the marker at 0x28 shows nothing is written past them.
TEST_F(BiosCall, BitUnpackWritesOnlyFullWords) {
  ew(kEwram)[0] = 0xFF;
  put16(ew(kEwram + 0x10), 1);
  ew(kEwram + 0x10)[2] = 2;  // four 2-bit units
  ew(kEwram + 0x10)[3] = 16;
  put32(ew(kEwram + 0x14), 0);
  put32(ew(kEwram + 0x28), 0xDEADBEEF);
  call(0x10, kEwram, kEwram + 0x20, kEwram + 0x10);
  EXPECT_EQ(get32(ew(kEwram + 0x20)), 0x00030003u);
  EXPECT_EQ(get32(ew(kEwram + 0x24)), 0x00030003u);
  EXPECT_EQ(get32(ew(kEwram + 0x28)), 0xDEADBEEFu);
}

// The word at r0 + 4 is the base frequency; key 180 returns it unchanged and each 12 keys lower
// halve it.
TEST_F(BiosCall, MidiKeyToFrequency) {
  put32(ew(kEwram + 4), 44100);
  call(0x1F, kEwram, 180, 0);
  EXPECT_EQ(g->cpu.r[0], 44100u);
  call(0x1F, kEwram, 168, 0);  // an octave lower
  EXPECT_EQ(g->cpu.r[0], 22050u);
  call(0x1F, kEwram, 174, 0);  // half an octave: 44100 / sqrt 2
  // 44100 / √2 is about 31183.7, truncated to 31183.
  EXPECT_EQ(g->cpu.r[0], 31183u);
}

TEST_F(BiosCall, MidiKeyToFrequencyAtTheEdgeOfThe64BitRange) {
  put32(ew(kEwram + 4), 0xFFFFFFFFu);
  struct Case {
    u32 key, r0;
  };
  // Base 0xFFFFFFFF; 12 × 31 keys above 180 multiply it by 2^31 and 12 × 32 by 2^32.
  const Case cases[] = {
      {180 + 12 * 31, 0x80000000u},  // (2^32 - 1) * 2^31 = 2^63 - 2^31: still in range, low word kept
      {180 + 12 * 32, 0},            // (2^32 - 1) * 2^32: beyond 2^63, INT64_MIN
      {0xFFFFFFFFu, 0},              // infinite
  };
  for (const Case& c : cases) {
    call(0x1F, kEwram, c.key, 0);
    EXPECT_EQ(g->cpu.r[0], c.r0) << c.key;
  }
}

}  // namespace
}  // namespace talvenmor::gba
