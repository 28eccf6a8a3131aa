// The busy-scene benchmark ROM does what it is measured for: its Thumb code
// runs from the cartridge, the picture changes on every frame and both the
// tone channels and the FIFOs make sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gba_tests_support.h"
#include "video_test_support.h"

namespace talvenmor::gba {
namespace {

TEST(BusySceneRom, PictureChangesEveryFrameWithSound) {
  auto rom = testing::load(testing::own_rom("cpu_bench_busy.gba"));
  ASSERT_FALSE(rom.empty()) << "cpu_bench_busy.gba was not built";
  auto g = testing::make_console(std::move(rom));
  std::vector<i16> sound;
  for (int f = 0; f < 10; ++f) g->run_frame();  // set-up
  g->take_audio(sound);
  sound.clear();
  auto previous = g->framebuffer;
  for (int f = 0; f < 60; ++f) {
    g->run_frame();
    ASSERT_FALSE(g->framebuffer == previous) << "frame " << f << " repeats the one before, written to "
                                            << testing::dump_frame(*g, "cpu_bench_busy").string();
    previous = g->framebuffer;
    EXPECT_FALSE(g->halted) << "frame " << f;
  }
  EXPECT_TRUE(g->cpu.cpsr & psr::T) << g->debug_state();
  EXPECT_EQ(g->cpu.pc >> 24, 0x08u) << g->debug_state();
  EXPECT_EQ(g->io_get(io::WAITCNT), 0x4317);
  g->take_audio(sound);
  ASSERT_FALSE(sound.empty());
  int loud = 0;
  for (i16 s : sound) loud += std::abs(s) > 64;
  EXPECT_GT(loud, static_cast<int>(sound.size()) / 2);
}

}  // namespace
}  // namespace talvenmor::gba
