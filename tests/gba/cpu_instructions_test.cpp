// Processor instruction behaviour: each case places code in IWRAM (or the
// cartridge), sets registers, steps, and checks registers, flags and memory.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

constexpr u32 kN = 1u << 31, kZ = 1u << 30, kC = 1u << 29, kV = 1u << 28;
constexpr u32 kCode = 0x03000000;

struct Cpu : ::testing::Test {
  std::unique_ptr<Gba> g = testing::make_console();

  void arm(std::initializer_list<u32> code, u32 at = kCode) {
    u32 a = at & 0x7FFF;
    for (u32 word : code) {
      put32(g->iwram.data() + a, word);
      a += 4;
    }
    g->cpu.pc = at;
    g->cpu.cpsr &= ~0x20u;
  }
  void thumb(std::initializer_list<u16> code, u32 at = kCode) {
    u32 a = at & 0x7FFF;
    for (u16 half : code) {
      put16(g->iwram.data() + a, half);
      a += 2;
    }
    g->cpu.pc = at;
    g->cpu.cpsr |= 0x20u;
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) g->cpu_step();
  }
  u32 iw32(u32 addr) const { return get32(g->iwram.data() + (addr & 0x7FFF)); }
};

// ------------------------------------------------------------ ALU and shifter

struct AluCase {
  const char* name;
  bool thumb;
  u32 op;
  std::vector<std::pair<int, u32>> regs;  // initial registers
  u32 flags_in;                           // initial NZCV
  u32 r0;                                 // expected r0
  u32 flags;                              // expected NZCV
};

void PrintTo(const AluCase& c, std::ostream* os) { *os << c.name; }

class AluTest : public Cpu, public ::testing::WithParamInterface<AluCase> {};

TEST_P(AluTest, ResultAndFlags) {
  const AluCase& c = GetParam();
  if (c.thumb) {
    thumb({static_cast<u16>(c.op)});
  } else {
    arm({c.op});
  }
  for (auto [reg, value] : c.regs) g->cpu.r[reg] = value;
  g->cpu.cpsr = (g->cpu.cpsr & 0x0FFFFFFF) | c.flags_in;
  step();
  EXPECT_EQ(g->cpu.r[0], c.r0);
  EXPECT_EQ(g->cpu.cpsr & 0xF0000000, c.flags);
}

const AluCase kAluCases[] = {
    {"LsrImm0MeansLsr32", false, 0xE1B00021, {{1, 0x80000001}}, 0, 0, kZ | kC},
    {"AsrImm0MeansAsr32", false, 0xE1B00041, {{1, 0x80000000}}, 0, 0xFFFFFFFF, kN | kC},
    {"RorImm0IsRrx", false, 0xE1B00061, {{1, 3}}, kC, 0x80000001, kN | kC},
    {"LslReg32", false, 0xE1B00211, {{1, 1}, {2, 32}}, 0, 0, kZ | kC},
    {"LslReg33", false, 0xE1B00211, {{1, 1}, {2, 33}}, kC, 0, kZ},
    {"LsrRegLowByteZeroKeepsCarry", false, 0xE1B00231, {{1, 5}, {2, 0x100}}, kC, 5, kC},
    {"AsrReg40", false, 0xE1B00251, {{1, 0x80000000}, {2, 40}}, 0, 0xFFFFFFFF, kN | kC},
    {"RorReg32", false, 0xE1B00271, {{1, 0x80000000}, {2, 32}}, 0, 0x80000000, kN | kC},
    {"RorReg36", false, 0xE1B00271, {{1, 0xF}, {2, 36}}, 0, 0xF0000000, kN | kC},
    {"RegShiftReadsPcPlus12", false, 0xE08F0211, {{1, 0}, {2, 0}}, 0, kCode + 12, 0},
    {"ImmediateReadsPcPlus8", false, 0xE28F0000, {}, 0, kCode + 8, 0},
    {"AddsSignedOverflow", false, 0xE0910002, {{1, 0x7FFFFFFF}, {2, 1}}, 0, 0x80000000, kN | kV},
    {"AddsCarryOut", false, 0xE0910002, {{1, 0xFFFFFFFF}, {2, 1}}, 0, 0, kZ | kC},
    {"SubsEqualNoBorrow", false, 0xE0510002, {{1, 5}, {2, 5}}, 0, 0, kZ | kC},
    {"SubsBorrow", false, 0xE0510002, {{1, 0}, {2, 1}}, 0, 0xFFFFFFFF, kN},
    {"SubsOverflow", false, 0xE0510002, {{1, 0x80000000}, {2, 1}}, 0, 0x7FFFFFFF, kC | kV},
    {"AdcsAddsCarry", false, 0xE0B10002, {{1, 1}, {2, 1}}, kC, 3, 0},
    {"SbcsCarryClearBorrowsOne", false, 0xE0D10002, {{1, 5}, {2, 2}}, 0, 2, kC},
    {"RscsReversed", false, 0xE0F10002, {{1, 2}, {2, 5}}, kC, 3, kC},
    {"Mul", false, 0xE0000291, {{1, 7}, {2, 6}}, kC | kV, 42, kC | kV},
    {"AndsRotatedImmSetsCarry", false, 0xE2110102, {{1, 0x80000000}}, 0, 0x80000000, kN | kC},
    {"MovsRotatedImm", false, 0xE3B00102, {}, kV, 0x80000000, kN | kC | kV},
    {"TstUnrotatedImmKeepsCarry", false, 0xE3100000, {{0, 7}}, kC, 7, kZ | kC},
    {"AdcUsesOldCarryNotShifterCarry", false, 0xE0B100A2, {{1, 5}, {2, 1}}, 0, 5, 0},
    {"SmullsNegativeSetsN", false, 0xE0D10392, {{2, 0xFFFFFFFF}, {3, 1}}, kC, 0xFFFFFFFF, kN | kC},
    {"UmullsZeroOnlyForWholeResult", false, 0xE0910392, {{2, 0x80000000}, {3, 2}}, kZ, 0, 0},
    {"MsrImmediateFlags", false, 0xE328F20F, {{0, 9}}, 0, 9, kN | kZ | kC | kV},
    {"ThumbNegZero", true, 0x4248, {{1, 0}}, 0, 0, kZ | kC},
    {"ThumbNegMinInt", true, 0x4248, {{1, 0x80000000}}, 0, 0x80000000, kN | kV},
    {"ThumbLslRegZeroKeepsCarry", true, 0x4088, {{0, 3}, {1, 0}}, kC, 3, kC},
    {"ThumbAsrReg33", true, 0x4108, {{0, 0x80000000}, {1, 33}}, 0, 0xFFFFFFFF, kN | kC},
    {"ThumbMulKeepsCarry", true, 0x4348, {{0, 3}, {1, 0xFFFFFFFE}}, kC, 0xFFFFFFFA, kN | kC},
    {"ThumbRorReg", true, 0x41C8, {{0, 1}, {1, 1}}, 0, 0x80000000, kN | kC},
    {"ThumbMovImmClearsN", true, 0x2000, {}, kN | kC | kV, 0, kZ | kC | kV},
};

INSTANTIATE_TEST_SUITE_P(Cases, AluTest, ::testing::ValuesIn(kAluCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cpu, ConditionCodes) {
  for (u32 f = 0; f < 16; ++f) {
    const bool n = f & 8, z = f & 4, c = f & 2, v = f & 1;
    const bool expected[16] = {z,           !z,          c,      !c,     n,     !n,
                               v,           !v,          c && !z, !c || z, n == v, n != v,
                               !z && n == v, z || n != v, true,   false};
    g->set_cpsr((f << 28) | 0x1F);  // the flags as a running processor holds them
    for (u32 cond = 0; cond < 16; ++cond) {
      EXPECT_EQ(g->cond_now(cond), expected[cond]) << "condition " << cond << " flags " << f;
    }
  }
}

TEST_F(Cpu, LongMultiplies) {
  arm({0xE0810392, 0xE0E10392});  // UMULL r0, r1, r2, r3; SMLAL r0, r1, r2, r3
  g->cpu.r[2] = 0xFFFFFFFF;
  g->cpu.r[3] = 2;
  step();
  EXPECT_EQ(g->cpu.r[0], 0xFFFFFFFEu);
  EXPECT_EQ(g->cpu.r[1], 1u);
  g->cpu.r[0] = 5;
  g->cpu.r[1] = 0;
  step();  // 5 + (-1 * 2)
  EXPECT_EQ(g->cpu.r[0], 3u);
  EXPECT_EQ(g->cpu.r[1], 0u);
}

// ------------------------------------------------------------ loads and stores

TEST_F(Cpu, MisalignedWordLoadRotates) {
  arm({0xE5910000});  // LDR r0, [r1]
  put32(g->iwram.data() + 0x100, 0x11223344);
  g->cpu.r[1] = 0x03000101;
  step();
  EXPECT_EQ(g->cpu.r[0], 0x44112233u);
}

TEST_F(Cpu, HalfwordLoadsAtOddAddresses) {
  put32(g->iwram.data() + 0x100, 0x80AAAABB);
  arm({0xE1D100B0, 0xE1D120F0, 0xE1D130D0});  // LDRH r0,[r1]; LDRSH r2,[r1]; LDRSB r3,[r1]
  g->cpu.r[1] = 0x03000101;
  step(3);
  EXPECT_EQ(g->cpu.r[0], 0xBB0000AAu);  // halfword 0xAABB rotated by 8
  EXPECT_EQ(g->cpu.r[2], 0xFFFFFFAAu);  // sign-extended byte at the odd address
  EXPECT_EQ(g->cpu.r[3], 0xFFFFFFAAu);
  g->cpu.r[1] = 0x03000102;
  arm({0xE1D120F0});
  step();
  EXPECT_EQ(g->cpu.r[2], 0xFFFF80AAu);
}

TEST_F(Cpu, SignedStoresWriteNothing) {
  arm({0xE1C100F0});  // "STRSH" r0, [r1]: no store exists
  g->cpu.r[0] = 0x1234;
  g->cpu.r[1] = 0x03000100;
  step();
  EXPECT_EQ(iw32(0x03000100), 0u);
}

TEST_F(Cpu, StoreOfR15IsPcPlus12) {
  arm({0xE580F000});  // STR pc, [r0]
  g->cpu.r[0] = 0x03000100;
  step();
  EXPECT_EQ(iw32(0x03000100), kCode + 12);
}

TEST_F(Cpu, PreAndPostIndexWriteBack) {
  put32(g->iwram.data() + 0x104, 0xAAAA);
  put32(g->iwram.data() + 0x100, 0xBBBB);
  arm({0xE5B10004, 0xE4910004});  // LDR r0, [r1, #4]!; LDR r0, [r1], #4
  g->cpu.r[1] = 0x03000100;
  step();
  EXPECT_EQ(g->cpu.r[0], 0xAAAAu);
  EXPECT_EQ(g->cpu.r[1], 0x03000104u);
  g->cpu.r[1] = 0x03000100;
  step();
  EXPECT_EQ(g->cpu.r[0], 0xBBBBu);
  EXPECT_EQ(g->cpu.r[1], 0x03000104u);
}

TEST_F(Cpu, LoadIntoBaseKeepsLoadedValue) {
  put32(g->iwram.data() + 0x104, 0x1234);
  arm({0xE5B11004});  // LDR r1, [r1, #4]!
  g->cpu.r[1] = 0x03000100;
  step();
  EXPECT_EQ(g->cpu.r[1], 0x1234u);
}

TEST_F(Cpu, Swap) {
  put32(g->iwram.data() + 0x100, 0x11223344);
  arm({0xE1020091, 0xE1423091});  // SWP r0, r1, [r2]; SWPB r3, r1, [r2]
  g->cpu.r[1] = 0xAABBCCDD;
  g->cpu.r[2] = 0x03000101;
  step();
  EXPECT_EQ(g->cpu.r[0], 0x44112233u);
  EXPECT_EQ(iw32(0x03000100), 0xAABBCCDDu);
  step();
  EXPECT_EQ(g->cpu.r[3], 0xCCu);
  EXPECT_EQ(iw32(0x03000100), 0xAABBDDDDu);
}

// ------------------------------------------------------------ block transfers

TEST_F(Cpu, StmBaseInListFirstStoresOriginal) {
  arm({0xE8A00003});  // STMIA r0!, {r0, r1}
  g->cpu.r[0] = 0x03000100;
  g->cpu.r[1] = 7;
  step();
  EXPECT_EQ(iw32(0x03000100), 0x03000100u);
  EXPECT_EQ(iw32(0x03000104), 7u);
  EXPECT_EQ(g->cpu.r[0], 0x03000108u);
}

TEST_F(Cpu, StmBaseInListLaterStoresNewBase) {
  arm({0xE8A10003});  // STMIA r1!, {r0, r1}
  g->cpu.r[0] = 7;
  g->cpu.r[1] = 0x03000100;
  step();
  EXPECT_EQ(iw32(0x03000104), 0x03000108u);
}

TEST_F(Cpu, LdmBaseInListKeepsLoadedValue) {
  put32(g->iwram.data() + 0x100, 0x55);
  put32(g->iwram.data() + 0x104, 0x66);
  arm({0xE8B00003});  // LDMIA r0!, {r0, r1}
  g->cpu.r[0] = 0x03000100;
  step();
  EXPECT_EQ(g->cpu.r[0], 0x55u);
  EXPECT_EQ(g->cpu.r[1], 0x66u);
}

TEST_F(Cpu, DecrementingBlockAddresses) {
  arm({0xE9200006, 0xE8300006});  // STMDB r0!, {r1, r2}; LDMDA r0!, {r1, r2}
  g->cpu.r[0] = 0x03000108;
  g->cpu.r[1] = 1;
  g->cpu.r[2] = 2;
  step();
  EXPECT_EQ(iw32(0x03000100), 1u);
  EXPECT_EQ(iw32(0x03000104), 2u);
  EXPECT_EQ(g->cpu.r[0], 0x03000100u);
  g->cpu.r[0] = 0x03000104;
  step();  // DA from 0x104: addresses 0x100, 0x104
  EXPECT_EQ(g->cpu.r[1], 1u);
  EXPECT_EQ(g->cpu.r[2], 2u);
  EXPECT_EQ(g->cpu.r[0], 0x030000FCu);
}

TEST_F(Cpu, EmptyListsMoveBaseBy0x40) {
  arm({0xE8A00000});  // STMIA r0!, {}: stores r15
  g->cpu.r[0] = 0x03000100;
  step();
  EXPECT_EQ(iw32(0x03000100), kCode + 12);
  EXPECT_EQ(g->cpu.r[0], 0x03000140u);

  put32(g->iwram.data() + 0x200, 0x03000400);
  arm({0xE8B00000});  // LDMIA r0!, {}: loads pc
  g->cpu.r[0] = 0x03000200;
  step();
  EXPECT_EQ(g->cpu.pc, 0x03000400u);
  EXPECT_EQ(g->cpu.r[0], 0x03000240u);

  thumb({0xC000});  // STMIA r0!, {}
  g->cpu.r[0] = 0x03000100;
  step();
  EXPECT_EQ(iw32(0x03000100), kCode + 6);
  EXPECT_EQ(g->cpu.r[0], 0x03000140u);

  thumb({0xC800});  // LDMIA r0!, {}
  g->cpu.r[0] = 0x03000200;
  step();
  EXPECT_EQ(g->cpu.pc, 0x03000400u);
  EXPECT_EQ(g->cpu.r[0], 0x03000240u);
}

TEST_F(Cpu, ThumbBlockBaseRules) {
  put32(g->iwram.data() + 0x100, 0x55);
  put32(g->iwram.data() + 0x104, 0x66);
  thumb({0xC803, 0xC003, 0xC103});  // LDMIA r0!, {r0,r1}; STMIA r0!, {r0,r1}; STMIA r1!, {r0,r1}
  g->cpu.r[0] = 0x03000100;
  step();
  EXPECT_EQ(g->cpu.r[0], 0x55u);  // base in list: no write-back
  g->cpu.r[0] = 0x03000200;
  g->cpu.r[1] = 9;
  step();
  EXPECT_EQ(iw32(0x03000200), 0x03000200u);  // first register: original base
  EXPECT_EQ(g->cpu.r[0], 0x03000208u);
  g->cpu.r[0] = 9;
  g->cpu.r[1] = 0x03000300;
  step();
  EXPECT_EQ(iw32(0x03000304), 0x03000308u);  // not first: final base
}

TEST_F(Cpu, ThumbPushPop) {
  thumb({0xB501, 0xBD01});  // PUSH {r0, lr}; POP {r0, pc}
  g->cpu.r[13] = 0x03000200;
  g->cpu.r[0] = 0x11;
  g->cpu.r[14] = 0x03000401;
  step();
  EXPECT_EQ(g->cpu.r[13], 0x030001F8u);
  EXPECT_EQ(iw32(0x030001F8), 0x11u);
  EXPECT_EQ(iw32(0x030001FC), 0x03000401u);
  g->cpu.r[0] = 0;
  step();
  EXPECT_EQ(g->cpu.r[0], 0x11u);
  EXPECT_EQ(g->cpu.r[13], 0x03000200u);
  EXPECT_EQ(g->cpu.pc, 0x03000400u);
  EXPECT_TRUE(g->cpu.cpsr & 0x20);
}

TEST_F(Cpu, ThumbPcRelativeAndSpAdjust) {
  put32(g->iwram.data() + 0x08, 0xCAFEBABE);
  thumb({0x46C0, 0x4801, 0xB082});  // NOP; LDR r0, [pc, #4]; SUB sp, #8
  g->cpu.r[13] = 0x03000200;
  step(3);  // the load at 0x02 reads ((0x02 + 4) & ~3) + 4 = 0x08
  EXPECT_EQ(g->cpu.r[0], 0xCAFEBABEu);
  EXPECT_EQ(g->cpu.r[13], 0x030001F8u);
}

// ------------------------------------------------------------ branches and state

TEST_F(Cpu, BranchWithLinkAcrossTwoHalves) {
  std::vector<u8> rom(0x1000, 0);
  put16(rom.data() + 0x200, 0xF000);  // BL +0x100, first half
  put16(rom.data() + 0x202, 0xF87E);  // second half
  g = testing::make_console(std::move(rom));
  g->cpu.pc = 0x08000200;
  g->cpu.cpsr |= 0x20;
  step(2);
  EXPECT_EQ(g->cpu.r[14], 0x08000205u);
  EXPECT_EQ(g->cpu.pc, 0x08000300u);
}

TEST_F(Cpu, BxSwitchesState) {
  arm({0xE12FFF10});  // BX r0
  g->cpu.r[0] = 0x03000201;
  step();
  EXPECT_TRUE(g->cpu.cpsr & 0x20);
  EXPECT_EQ(g->cpu.pc, 0x03000200u);
  thumb({0x4700}, 0x03000200);  // BX r0
  g->cpu.r[0] = 0x03000302;
  step();
  EXPECT_FALSE(g->cpu.cpsr & 0x20);
  EXPECT_EQ(g->cpu.pc, 0x03000300u);  // ARM target aligned to 4
}

TEST_F(Cpu, ThumbHiRegisterAddToPc) {
  thumb({0x4487});  // ADD pc, r0
  g->cpu.r[0] = 0x100;
  step();
  EXPECT_EQ(g->cpu.pc, kCode + 4 + 0x100);
  EXPECT_TRUE(g->cpu.cpsr & 0x20);
}

TEST_F(Cpu, ConditionNeverSkips) {
  arm({0xF3A00001});  // MOVNV r0, #1
  g->cpu.r[0] = 0;
  step();
  EXPECT_EQ(g->cpu.r[0], 0u);
  EXPECT_EQ(g->cpu.pc, kCode + 4);
}

TEST_F(Cpu, MovsPcLrReturnsFromIrqToThumb) {
  arm({0xE1B0F00E});  // MOVS pc, lr
  g->switch_mode(0x12);
  g->cpu.spsr[2] = 0x3000003F;  // System, Thumb, Z and C
  g->cpu.r[14] = 0x03000401;
  step();
  EXPECT_EQ(g->cpu.cpsr, 0x3000003Fu);
  EXPECT_EQ(g->cpu.pc, 0x03000400u);
  EXPECT_EQ(g->cpu.r[13], 0x03007F00u);  // System stack back in place
}

TEST_F(Cpu, CompareWithRd15OnlySetsFlags) {
  // Compares ignore Rd, r15 included: no SPSR copy, no branch.
  arm({0xE15FF000});  // CMP pc, r0 (Rd = 15)
  g->switch_mode(0x11);
  g->cpu.spsr[1] = 0x1F;
  g->cpu.r[0] = kCode + 8;
  step();
  EXPECT_EQ(g->cpu.cpsr & 0x1F, 0x11u);
  EXPECT_TRUE(g->cpu.cpsr & kZ);
  EXPECT_EQ(g->cpu.pc, kCode + 4);
}

TEST_F(Cpu, LdmWithSpsrRestore) {
  arm({0xE8FD8001});  // LDMIA sp!, {r0, pc}^
  g->switch_mode(0x13);
  g->cpu.spsr[3] = 0x1F;
  g->cpu.r[13] = 0x03000100;
  put32(g->iwram.data() + 0x100, 0x77);
  put32(g->iwram.data() + 0x104, 0x03000300);
  step();
  EXPECT_EQ(g->cpu.cpsr, 0x1Fu);
  EXPECT_EQ(g->cpu.pc, 0x03000300u);
  EXPECT_EQ(g->cpu.r[0], 0x77u);
  EXPECT_EQ(g->cpu.bank_sp[3], 0x03000108u);  // Supervisor stack written back before the switch
}

TEST_F(Cpu, StmUserBankFromIrqMode) {
  arm({0xE8C06000});  // STMIA r0, {sp, lr}^
  g->cpu.r[14] = 0x1234;  // System lr
  g->switch_mode(0x12);
  g->cpu.r[13] = 0xAAAA;
  g->cpu.r[14] = 0xBBBB;
  g->cpu.r[0] = 0x03000100;
  step();
  EXPECT_EQ(iw32(0x03000100), 0x03007F00u);
  EXPECT_EQ(iw32(0x03000104), 0x1234u);
}

TEST_F(Cpu, MsrRestrictions) {
  // User mode: only the flag byte changes. No mode: the T bit never changes.
  arm({0xE129F000, 0xE129F000});  // MSR cpsr_fc, r0 (twice)
  g->cpu.cpsr = 0x10;
  g->cpu.r[0] = 0xF00000BF;  // flags, IRQ/FIQ off, T, mode 0x1F
  step();
  EXPECT_EQ(g->cpu.cpsr, 0xF0000010u);
  g->switch_mode(0x1F);
  g->cpu.r[0] = 0x000000B2;  // IRQ mode with T and I
  step();
  EXPECT_EQ(g->cpu.cpsr, 0x00000092u);
  EXPECT_EQ(g->cpu.r[13], 0x03007FA0u);  // the IRQ bank is active
}

TEST_F(Cpu, SpsrTransfers) {
  arm({0xE169F000, 0xE14F1000});  // MSR spsr_fc, r0; MRS r1, spsr
  g->cpu.r[0] = 0x12345678;
  step(2);  // System mode has no SPSR: ignored, and MRS reads the CPSR
  EXPECT_EQ(g->cpu.r[1], g->cpu.cpsr);
  arm({0xE169F000, 0xE14F1000});
  g->switch_mode(0x13);
  g->cpu.spsr[3] = 0x00ABCD00;
  step(2);
  EXPECT_EQ(g->cpu.r[1], 0x12ABCD78u);  // only the flag and control fields are written
}

TEST_F(Cpu, FiqBankingKeepsHighRegisters) {
  for (int i = 8; i <= 14; ++i) g->cpu.r[i] = static_cast<u32>(i);
  g->switch_mode(0x11);
  for (int i = 8; i <= 14; ++i) g->cpu.r[i] = static_cast<u32>(100 + i);
  EXPECT_EQ(g->user_reg(8), 8u);
  EXPECT_EQ(g->user_reg(13), 13u);
  g->switch_mode(0x13);  // FIQ -> Supervisor
  EXPECT_EQ(g->cpu.r[8], 8u);
  EXPECT_EQ(g->cpu.r[13], 0x03007FE0u);
  g->switch_mode(0x1F);
  EXPECT_EQ(g->cpu.r[12], 12u);
  EXPECT_EQ(g->cpu.r[14], 14u);
  g->switch_mode(0x11);
  EXPECT_EQ(g->cpu.r[9], 109u);
  EXPECT_EQ(g->cpu.r[14], 114u);
}

// ------------------------------------------------------------ software interrupts

TEST_F(Cpu, BuiltInSwiRunsInPlace) {
  thumb({0xDF06});  // SWI 6: divide
  g->cpu.r[0] = 7;
  g->cpu.r[1] = static_cast<u32>(-2);
  step();
  EXPECT_EQ(g->cpu.r[0], static_cast<u32>(-3));
  EXPECT_EQ(g->cpu.pc, kCode + 2);
  EXPECT_EQ(g->cpu.cpsr & 0x1F, 0x1Fu);
}

TEST_F(Cpu, WaitingSwiExecutesAgain) {
  arm({0xEF050000});  // SWI 5: VBlank wait
  step();
  EXPECT_EQ(g->cpu.pc, kCode);
  EXPECT_TRUE(g->halted);
}

TEST_F(Cpu, RealBiosSwiEntersSupervisor) {
  g->use_bios(std::vector<u8>(kBiosSize, 0));
  g->reset();
  thumb({0xDF06});
  g->cpu.cpsr |= kC;
  step();
  EXPECT_EQ(g->cpu.pc, 0x08u);
  EXPECT_EQ(g->cpu.cpsr & 0xFF, 0x93u);
  EXPECT_EQ(g->cpu.r[14], kCode + 2);
  EXPECT_EQ(g->cpu.spsr[3], 0x2000003Fu);
}

}  // namespace
}  // namespace talvenmor::gba
