// Instruction timing measured by a program with the console's own timers
// (tests/roms/cycles_timing.s): sequences in the cartridge and in IWRAM,
// with default and fast waitstates.
#include <gtest/gtest.h>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

TEST(CyclesRom, MeasuredSequences) {
  auto rom = testing::load(testing::own_rom("cycles_timing.gba"));
  ASSERT_FALSE(rom.empty());
  auto g = testing::make_console(std::move(rom));
  ASSERT_TRUE(testing::run_to_final_loop(*g, 10));
  ASSERT_EQ(g->cpu.r[12], 0u);

  struct Measure {
    const char* what;
    i32 cycles;  // counter difference, including the first timer read
  };
  // Default WAITCNT: cartridge N 5, S 3 (ARM fetch 6, Thumb fetch 3); EWRAM 3 per halfword.
  const Measure expected[] = {
      {"ROM ARM timer read", 6 + 1 + 1},
      {"ROM ARM 8 NOPs", 8 + 8 * 6},
      {"ROM ARM 4 LDR from EWRAM", 8 + 4 * (6 + 6 + 1)},
      {"ROM ARM 2 branches", 8 + 2 * (6 + 8)},
      {"ROM Thumb timer read", 3 + 1 + 1},
      {"ROM Thumb 8 NOPs", 5 + 8 * 3},
      {"ROM Thumb 2 branches", 5 + 2 * (3 + 5)},
      {"IWRAM ARM timer read", 1 + 1 + 1},
      {"IWRAM ARM 8 NOPs", 3 + 8},
      {"IWRAM ARM 4 LDR from EWRAM", 3 + 4 * (1 + 6 + 1)},
      {"IWRAM ARM 4 LDR from ROM", 3 + 4 * (1 + 8 + 1)},
      {"fast ROM ARM timer read", 2 + 1 + 1},
      {"fast ROM ARM 8 NOPs", 4 + 8 * 2},
      {"fast ROM Thumb timer read", 1 + 1 + 1},
      {"fast ROM Thumb 8 NOPs", 3 + 8},
  };
  for (u32 i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(static_cast<i32>(get32(g->ewram.data() + 4 * i)), expected[i].cycles) << expected[i].what;
  }
}

}  // namespace
}  // namespace talvenmor::gba
