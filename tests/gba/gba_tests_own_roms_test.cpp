// Our own test programs for interrupts, timers and DMA: each returns 0, or
// the number of its first failed check, which the start-up code leaves in r12.
#include <gtest/gtest.h>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

class OwnRom : public ::testing::TestWithParam<const char*> {};

TEST_P(OwnRom, AllChecksPass) {
  auto rom = testing::load(testing::own_rom(GetParam()));
  ASSERT_FALSE(rom.empty()) << GetParam();
  auto g = testing::make_console(std::move(rom));
  ASSERT_TRUE(testing::run_to_final_loop(*g, 60)) << g->debug_state();
  EXPECT_EQ(g->cpu.r[12], 0u) << "first failed check of " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Roms, OwnRom, ::testing::Values("irq_entry.gba", "timer_dma.gba"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace talvenmor::gba
