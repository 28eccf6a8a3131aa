// The wide frame as the console keeps it: the margin setting and when the
// scene hook is asked (the game's own scenes are tested with the game layer).
#include <gtest/gtest.h>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

TEST(Widescreen, MarginSetting) {
  auto g = testing::make_console();
  g->set_wide_margin(40);
  EXPECT_EQ(g->wide_margin, 22);
  EXPECT_EQ(g->wide_framebuffer.size(), 284u * 160u);
  g->set_wide_margin(10);
  EXPECT_EQ(g->wide_framebuffer.size(), 260u * 160u);
  g->set_wide_margin(-5);
  EXPECT_EQ(g->wide_margin, 0);
  EXPECT_TRUE(g->wide_framebuffer.empty());
}

// What the hook saw, and the scene it leaves: active, background 2 hidden.
struct HookCalls {
  int count = 0;
  bool scene_was_cleared = true;
  int line = -1;
};
HookCalls calls;

void recording_hook(const Gba& g, Scene& scene) {
  ++calls.count;
  calls.scene_was_cleared &= !scene.active && scene.ref_bg == -1 && scene.bg[2].mode == MarginMode::OwnMap;
  calls.line = g.io_get(io::VCOUNT);
  scene.active = true;
  scene.bg[2].mode = MarginMode::Hidden;
}

TEST(Widescreen, TheSceneHookIsAskedOncePerFrameBeforeLineZeroWithAMargin) {
  auto g = testing::make_console();
  g->scene_hook = &recording_hook;
  calls = {};
  g->run_frame();
  g->run_frame();
  EXPECT_EQ(calls.count, 0) << "without a margin there is nothing to draw in";
  EXPECT_FALSE(g->scene.active);

  g->set_wide_margin(8);
  for (int f = 0; f < 3; ++f) g->run_frame();
  EXPECT_EQ(calls.count, 3);
  EXPECT_TRUE(calls.scene_was_cleared);
  EXPECT_EQ(calls.line, 0);
  EXPECT_TRUE(g->scene.active);

  // Taking the margin away forgets the scene at the next frame.
  g->set_wide_margin(0);
  g->run_frame();
  EXPECT_EQ(calls.count, 3);
  EXPECT_FALSE(g->scene.active);
  EXPECT_EQ(g->scene.bg[2].mode, MarginMode::OwnMap);
}

}  // namespace
}  // namespace talvenmor::gba
