// Cycle charges of single instructions: fetch waitstates by region and
// WAITCNT, data accesses, internal cycles and branch refills.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

struct CycleCase {
  const char* name;
  bool in_rom;  // code at 0x08000000, else at 0x03000000
  bool thumb;
  u32 op;
  u16 waitcnt;
  u32 r1;  // address operand
  i32 cycles;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class CycleTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CycleTest, StepCost) {
  const CycleCase& c = GetParam();
  std::vector<u8> rom(0x1000, 0);
  auto g = testing::make_console(std::move(rom));
  const u32 at = c.in_rom ? 0x08000000 : 0x03000000;
  u8* code = c.in_rom ? g->rom.data() : g->iwram.data();
  if (c.thumb) {
    put16(code, static_cast<u16>(c.op));
    g->cpu.cpsr |= 0x20;
  } else {
    put32(code, c.op);
  }
  g->io_write16(io::WAITCNT, c.waitcnt);
  g->cpu.pc = at;
  g->cpu.r[0] = 0x03000100;
  g->cpu.r[1] = c.r1;
  g->cpu.r[2] = 3;
  g->cpu_step();
  EXPECT_EQ(g->step_cycles, c.cycles);
}

// Default WAITCNT 0: cartridge N = 5, S = 3 (wait state 0), S = 9 (wait state 2), SRAM 5.
// 0x4317 (a common game setting): wait state 0 N = 4, prefetch makes S = 1.
const CycleCase kCycleCases[] = {
    {"ArmNopIwram", false, false, 0xE1A00000, 0, 0, 1},
    {"ArmNopRom", true, false, 0xE1A00000, 0, 0, 6},
    {"ArmNopRomFast", true, false, 0xE1A00000, 0x4317, 0, 2},
    {"ThumbNopRom", true, true, 0x46C0, 0, 0, 3},
    {"ThumbNopRomSequential2", true, true, 0x46C0, 0x0010, 0, 2},
    {"ThumbLdrRomFromRom", true, true, 0x6808, 0, 0x08000100, 3 + 5 + 3 + 1},
    {"ThumbLdrRomFromRomFast", true, true, 0x6808, 0x4317, 0x08000100, 1 + 4 + 1 + 1},
    {"ArmLdrIwramFromIwram", false, false, 0xE5910000, 0, 0x03000200, 3},
    {"ArmLdrIwramFromEwram", false, false, 0xE5910000, 0, 0x02000000, 1 + 6 + 1},
    {"ArmLdrhIwramFromEwram", false, false, 0xE1D100B0, 0, 0x02000000, 1 + 3 + 1},
    {"ArmLdrIwramFromWaitState2", false, false, 0xE5910000, 0, 0x0C000000, 1 + 5 + 9 + 1},
    {"ArmStrbIwramToSram", false, false, 0xE5C10000, 0, 0x0E000000, 1 + 5},
    {"ArmStrIwramToVram", false, false, 0xE5810000, 0, 0x06000000, 1 + 2},
    {"ArmBranchIwram", false, false, 0xEAFFFFFE, 0, 0, 1 + 2},
    {"ArmBranchRom", true, false, 0xEAFFFFFE, 0, 0, 6 + 8},
    {"ThumbBranchRom", true, true, 0xE7FE, 0, 0, 3 + 5},
    {"ArmFailedConditionRomCostsFetch", true, false, 0x05910000, 0, 0x02000000, 6},
    {"ArmBxToThumbRom", false, false, 0xE12FFF11, 0, 0x08000001, 1 + 5},
    {"ArmBxToArmRom", false, false, 0xE12FFF11, 0, 0x08000000, 1 + 5 + 3},
    {"ThumbBxToArmRom", true, true, 0x4708, 0, 0x08000000, 3 + 5 + 3},
    // POP {pc}: the stack word at 0x03007F00 is 0, so the refill is in the BIOS region
    {"ThumbPopPcRom", true, true, 0xBD00, 0, 0, 3 + 1 + 1 + 1},
    {"ThumbMulIwram", false, true, 0x4348, 0, 0, 1 + 2},
    {"ArmMulIwram", false, false, 0xE0000291, 0, 0, 3},
    {"ArmUmullIwram", false, false, 0xE0810392, 0, 0, 4},
    {"ArmRegisterShiftIwram", false, false, 0xE1A00211, 0, 0, 2},
    {"ArmSwpIwram", false, false, 0xE1010092, 0, 0x03000200, 1 + 2 + 2},
    {"ArmStm3Iwram", false, false, 0xE8800007, 0, 0, 1 + 3 + 3},
    // LDMIA r0, {r0, pc}: fetch, 2 internal, 2 reads, refill at address 0 (BIOS)
    {"ArmLdmWithPcIwram", false, false, 0xE8908001, 0, 0, 1 + 2 + 2 + 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, CycleTest, ::testing::ValuesIn(kCycleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CycleEntry, IrqEntryCostsOnlyTheHandlerStep) {
  auto g = testing::make_console();
  ASSERT_EQ(get32(g->bios.data() + 0x18), 0xE92D500Fu);  // STMFD sp!, {r0-r3, r12, lr}
  g->io_write16(io::IE, 1);
  g->io_write16(io::IME, 1);
  g->request_irq(Irq::VBlank);
  g->cpu_step();
  EXPECT_EQ(g->cpu.pc, 0x1Cu);
  EXPECT_EQ(g->step_cycles, 1 + 6 + 6);  // BIOS fetch, 6 internal, 6 IWRAM stores
}

TEST(CycleEntry, RealBiosSwiChargesTheRefill) {
  auto g = testing::make_console();
  g->use_bios(std::vector<u8>(kBiosSize, 0));
  g->reset();
  put16(g->iwram.data(), 0xDF01);  // SWI 1
  g->cpu.pc = 0x03000000;
  g->cpu.cpsr |= 0x20;
  g->cpu_step();
  EXPECT_EQ(g->cpu.pc, 0x08u);
  EXPECT_EQ(g->step_cycles, 1 + 1 + 1);  // fetch, then N + S of the BIOS region
}

// Code runs on from the cartridge after it changes WAITCNT: the following
// fetches cost the new wait states at once, within the same frame.
TEST(CycleEntry, WaitcntWriteReachesTheNextFetches) {
  std::vector<u8> rom(0x1000, 0);
  u32 at = 0;
  put16(rom.data() + at, 0x46C0);  // NOP
  put16(rom.data() + (at += 2), 0x8001);  // STRH r1, [r0]: WAITCNT = 0x4317
  for (int i = 0; i < 16; ++i) put16(rom.data() + (at += 2), 0x46C0);  // NOP
  put16(rom.data() + (at += 2), 0x881A);  // LDRH r2, [r3]: timer 0's count
  put16(rom.data() + (at += 2), 0xE7FE);  // B .
  auto g = testing::make_console(std::move(rom));
  g->io_write16(io::TM0CNT_H, 0x0080);  // timer 0 on, one tick per cycle
  g->cpu.cpsr |= 0x20;
  g->cpu.pc = 0x08000000;
  g->cpu.r[0] = io::kBase + io::WAITCNT;
  g->cpu.r[1] = 0x4317;
  g->cpu.r[3] = io::kBase + io::TM0CNT_L;
  g->run_frame();
  // NOP and STRH fetched at S 3 (WAITCNT 0), 1 for the register; then 16
  // NOPs at S 1.
  EXPECT_EQ(g->cpu.r[2], 3u + 3u + 1u + 16u);
}

}  // namespace
}  // namespace talvenmor::gba
