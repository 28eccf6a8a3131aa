/*
 * Checks the layout functions against tables of expected numbers. compute_layout places a source
 * frame inside a window for a scale mode. wide_width and aspect_ratio turn each aspect into a
 * frame width and a ratio. ui_scale picks a text scale from a size setting, the window size and a
 * content scale, and default_window_size picks a starting window. Each table row goes to one call
 * and every field of the result is compared, so each row is also a worked example.
 */
#include <gtest/gtest.h>

#include "display/layout.h"

namespace talvenmor::display {
namespace {

// W and H are the window, w and h the source frame, and x, y, pw, ph the expected picture
// rectangle. multiple is expected on both axes, and prescale 0 means no prescale step.
struct LayoutCase {
  int W, H;
  ScaleMode mode;
  int w, h;
  int x, y, pw, ph, multiple;
  bool integer;
  int prescale;
};

TEST(Layout, ComputeLayoutTable) {
  // Integer at 1920x1080 over 240x160: 1080/160 = 6.75 floors to 6, giving 1440x960 centred at
  // ((1920-1440)/2, (1080-960)/2) = (240, 60). Fit instead keeps 6.75: 240*6.75 = 1620 wide at x =
  // 150, with prescale 7, the whole multiple above 6.75; an exact 2x needs none.
  const LayoutCase cases[] = {
      {1920, 1080, ScaleMode::Integer, 240, 160, 240, 60, 1440, 960, 6, true, 0},
      {1920, 1080, ScaleMode::Fit, 240, 160, 150, 0, 1620, 1080, 0, false, 7},
      // A window smaller than the source falls back to fitting, never prescaled.
      {200, 100, ScaleMode::Integer, 240, 160, 25, 0, 150, 100, 0, false, 0},
      {480, 320, ScaleMode::Fit, 240, 160, 0, 0, 480, 320, 0, false, 0},
      {480, 320, ScaleMode::Integer, 240, 160, 0, 0, 480, 320, 2, true, 0},
      // 2.5x: enlarged three times, then scaled smoothly.
      {600, 400, ScaleMode::Fit, 240, 160, 0, 0, 600, 400, 0, false, 3},
      // Wide frame.
      {1920, 1080, ScaleMode::Integer, 284, 160, 108, 60, 1704, 960, 6, true, 0},
      // Odd remainders round toward zero.
      {1001, 700, ScaleMode::Integer, 240, 160, 20, 30, 960, 640, 4, true, 0},
      // Degenerate sizes are treated as 1.
      {0, -5, ScaleMode::Fit, 0, 0, 0, 0, 1, 1, 0, false, 0},
      {1, 1, ScaleMode::Integer, 240, 160, 0, 0, 1, 1, 0, false, 0},
  };
  for (const auto& c : cases) {
    const Layout l = compute_layout(c.W, c.H, c.mode, c.w, c.h);
    // Names the row in any failure, since every row runs inside one test.
    SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " mode " << static_cast<int>(c.mode) << " src " << c.w
                                    << "x" << c.h);
    EXPECT_EQ(l.x, c.x);
    EXPECT_EQ(l.y, c.y);
    EXPECT_EQ(l.w, c.pw);
    EXPECT_EQ(l.h, c.ph);
    // Both axes are checked against one column because every row scales both axes alike.
    EXPECT_EQ(l.multiple_x, c.multiple);
    EXPECT_EQ(l.multiple_y, c.multiple);
    EXPECT_EQ(l.integer, c.integer);
    EXPECT_EQ(l.prescale, c.prescale);
  }
}

TEST(Layout, WideWidthAndRatio) {
  EXPECT_EQ(wide_width(Aspect::Ratio3x2), 240);
  EXPECT_EQ(wide_width(Aspect::Ratio16x10), 256);
  EXPECT_EQ(wide_width(Aspect::Ratio16x9), 284);
  EXPECT_DOUBLE_EQ(aspect_ratio(Aspect::Ratio16x9), 16.0 / 9.0);
}

TEST(Layout, UiScaleTable) {
  struct Case {
    UiSize size;
    int W, H;
    float s, want;
  };
  const Case cases[] = {
      {UiSize::Auto, 1280, 800, 1.0f, 1.0f},
      {UiSize::Auto, 2560, 1600, 1.0f, 2.0f},
      {UiSize::Percent200, 1000, 600, 1.0f, 1.25f},   // limited by 600 / 480
      {UiSize::Auto, 3840, 2160, 1.0f, 2.625f},        // m = 2.7, snapped down to eighths
      {UiSize::Auto, 640, 400, 1.0f, 1.0f},            // below 1 becomes 1
      {UiSize::Percent100, 7680, 4320, 0.0f, 1.0f},    // scale 0 treated as 1
      {UiSize::Percent100, 7680, 4320, 9.0f, 4.0f},    // content scale clamped to 4
      {UiSize::Percent150, 7680, 4320, 2.0f, 3.0f},
      {UiSize::Auto, 20000, 20000, 1.0f, 4.0f},        // multiplied by at most 4
      {UiSize::Percent125, 0, 0, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(ui_scale(c.size, c.W, c.H, c.s), c.want)
        << name(c.size) << " " << c.W << "x" << c.H << " s=" << c.s;
  }
}

// Every expected size is a whole multiple of 240x160: 3x for 800x600 and for 0x0, 5x for
// 1920x1080, 6x for 2560x1440, and 12x for 7680x4320 and anything larger.
TEST(Layout, DefaultWindowSize) {
  struct Case {
    int W, H, w, h;
  };
  const Case cases[] = {
      {1920, 1080, 1200, 800}, {800, 600, 720, 480}, {7680, 4320, 2880, 1920}, {100000, 100000, 2880, 1920},
      {2560, 1440, 1440, 960}, {0, 0, 720, 480},
  };
  for (const auto& c : cases) {
    const WindowSize s = default_window_size(c.W, c.H);
    EXPECT_EQ(s.width, c.w) << c.W << "x" << c.H;
    EXPECT_EQ(s.height, c.h) << c.W << "x" << c.H;
  }
}

}  // namespace
}  // namespace talvenmor::display
