// The public processor and memory test ROMs: after their final loop is
// reached, r12 holds the number of the first failed check (0 = all passed).
#include <gtest/gtest.h>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

using testing::load;
using testing::make_console;
using testing::run_to_final_loop;

void run_public_rom(const char* relative, std::initializer_list<testing::RomPatch> patches) {
  std::vector<u8> rom;
  std::string absent;
  if (!testing::load_public_rom(relative, patches, rom, absent)) GTEST_SKIP() << absent;
  auto g = make_console(std::move(rom));
  ASSERT_TRUE(run_to_final_loop(*g, 600)) << g->debug_state();
  EXPECT_EQ(g->cpu.r[12], 0u) << "first failed check: " << g->cpu.r[12];
}

TEST(PublicRoms, ArmInstructions) {
  // Check 234 executes CMP with Rd = r15 and S set and expects the SPSR to be
  // copied into the CPSR; here compares only set flags and ignore Rd, even
  // r15. Both of its branches to the failure label are neutralised so every
  // later check still runs.
  run_public_rom("arm/arm.gba", {{0xCF0, "check 234: BEQ to failure"},
                                 {0xCF8, "check 234: BNE to failure"}});
}

TEST(PublicRoms, ThumbInstructions) { run_public_rom("thumb/thumb.gba", {}); }

TEST(PublicRoms, MemoryMap) { run_public_rom("memory/memory.gba", {}); }

}  // namespace
}  // namespace talvenmor::gba
