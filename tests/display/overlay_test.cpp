/*
 * Tests build_overlay, which fills a window-sized ARGB mask for the grid, LCD and scanline kinds;
 * the presenter multiplies this mask into the picture. The build helper pre-fills the output
 * vector, so the failure cases also show that a failed build empties it. Successful builds are
 * checked at chosen pixels against grey levels worked out from the strength. At strength 40, a
 * line pixel is 255*0.6 = 153, and a pixel where two lines cross is 255*0.36, about 92.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/overlay.h"

namespace talvenmor::display {
namespace {

// Copies v into all three colour bytes by multiplying with 0x010101, with full alpha; grey(153) is
// 0xFF999999.
uint32_t grey(int v) { return 0xFF000000u | uint32_t(v) * 0x010101u; }
uint32_t argb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

struct Mask {
  std::vector<uint32_t> px;
  int W = 0;
  bool ok = false;
  // Row-major indexing with W pixels per row; y is widened so the product cannot overflow int on
  // large masks.
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * W + x]; }
};

Mask build(Overlay kind, int strength, int W, int H, int w, int h) {
  Mask m;
  m.W = W;
  m.px = {1, 2, 3};  // must be emptied on failure
  m.ok = build_overlay(kind, strength, W, H, m.px, w, h);
  return m;
}

// Every row has to fail: kind Off, an unknown kind value, strength of zero or below, a zero size,
// or a scale too small for that kind's lines.
TEST(Overlay, NothingToDraw) {
  struct Case {
    Overlay kind;
    int strength, W, H, w, h;
  };
  const Case cases[] = {
      {Overlay::Off, 40, 480, 320, 240, 160},
      {Overlay::Grid, 0, 480, 320, 240, 160},
      {Overlay::Grid, -1, 480, 320, 240, 160},
      {Overlay::Grid, 40, 0, 320, 240, 160},
      {Overlay::Grid, 40, 480, 320, 240, 0},
      {static_cast<Overlay>(9), 40, 480, 320, 240, 160},
      {Overlay::Grid, 40, 360, 240, 240, 160},       // 1.5x both ways
      {Overlay::Lcd, 40, 360, 240, 240, 160},        // 1.5x: no fallback either
      {Overlay::Scanlines, 40, 960, 240, 240, 160},  // tall enough lines are needed
  };
  for (const auto& c : cases) {
    const Mask m = build(c.kind, c.strength, c.W, c.H, c.w, c.h);
    EXPECT_FALSE(m.ok) << static_cast<int>(c.kind) << " " << c.strength << " " << c.W << "x" << c.H;
    EXPECT_TRUE(m.px.empty());
  }
}

TEST(Overlay, GridAtTwiceDarkensEverySecondLine) {
  // An 8x6 window over a 4x3 source is exactly 2x each way, so every odd column and odd row is the
  // last one of a source pixel.
  const Mask m = build(Overlay::Grid, 40, 8, 6, 4, 3);
  ASSERT_TRUE(m.ok);
  ASSERT_EQ(m.px.size(), 48u);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool cx = x % 2 == 1, cy = y % 2 == 1;
      const int want = cx && cy ? 92 : (cx || cy ? 153 : 255);  // 0.6 * 0.6 = 0.36
      ASSERT_EQ(m.at(x, y), grey(want)) << x << "," << y;
    }
  }
}

TEST(Overlay, GridNeedsTwoPixelsPerLineInThatDirection) {
  // 1.5x wide, 2x tall: rows only.
  const Mask m = build(Overlay::Grid, 100, 6, 6, 4, 3);
  ASSERT_TRUE(m.ok);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(m.at(x, 0), grey(255));
    EXPECT_EQ(m.at(x, 1), grey(0));
  }
}

TEST(Overlay, LcdFallsBackToGridBelowThreeTimes) {
  const Mask lcd = build(Overlay::Lcd, 40, 10, 5, 4, 2);  // 2.5x
  const Mask grid = build(Overlay::Grid, 40, 10, 5, 4, 2);
  ASSERT_TRUE(lcd.ok);
  EXPECT_EQ(lcd.px, grid.px);
  // At 2.5x the edge columns are 2, 4, 7, 9 (where the next column starts a new source pixel).
  for (int x = 0; x < 10; ++x) {
    const bool edge = x == 2 || x == 4 || x == 7 || x == 9;
    EXPECT_EQ(grid.at(x, 0), grey(edge ? 153 : 255)) << x;
  }
}

TEST(Overlay, LcdSubPixelStripesAtSixTimes) {
  // A 12x12 window over 2x2 is 6x each way, so each source pixel covers six columns and six rows.
  const Mask m = build(Overlay::Lcd, 100, 12, 12, 2, 2);
  ASSERT_TRUE(m.ok);
  // Column centres at 1/12, 3/12 ... 11/12 of a source pixel; the last one is the edge.
  const uint32_t red = argb(255, 64, 64), green = argb(64, 255, 64), blue = argb(64, 64, 255);
  // Indexed by x % 6: two red columns, two green, one blue and a black edge column. Off-primary
  // channels sit at 64, not 0.
  const uint32_t row[6] = {red, red, green, green, blue, grey(0)};
  for (int x = 0; x < 12; ++x) {
    for (int y : {0, 1, 4, 6, 10}) EXPECT_EQ(m.at(x, y), row[x % 6]) << x << "," << y;
    EXPECT_EQ(m.at(x, 5), grey(0));  // edge rows
    EXPECT_EQ(m.at(x, 11), grey(0));
  }
}

TEST(Overlay, ScanlinesDarkenTheBottomOfEachLine) {
  struct Case {
    int scale;
    std::vector<bool> dark;  // per destination row within one source line
  };
  const Case cases[] = {
      {2, {false, true}},
      {4, {false, false, false, true}},
      {5, {false, false, false, true, true}},  // fractions 0.7 and 0.9
  };
  for (const auto& c : cases) {
    const int H = 3 * c.scale;
    // Five columns for five source columns is 1x in width, so the mask has no column lines. H is
    // the three source rows times the scale.
    const Mask m = build(Overlay::Scanlines, 100, 5, H, 5, 3);  // columns untouched at 1x width
    ASSERT_TRUE(m.ok) << c.scale;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < 5; ++x) {
        // y % scale is the row's position inside its source line, which selects the expected dark
        // or light.
        ASSERT_EQ(m.at(x, y), grey(c.dark[y % c.scale] ? 0 : 255)) << "scale " << c.scale << " row " << y;
      }
    }
  }
}

TEST(Overlay, StrengthAboveHundredActsAsHundred) {
  // A strength above 100 must give the same mask as 100, so strength is clamped rather than
  // overshooting.
  EXPECT_EQ(build(Overlay::Grid, 250, 8, 6, 4, 3).px, build(Overlay::Grid, 100, 8, 6, 4, 3).px);
}

TEST(Overlay, FullWindowMaskSize) {
  const Mask m = build(Overlay::Lcd, 40, 1920, 1080, 240, 160);
  ASSERT_TRUE(m.ok);
  // The mask matches the full window given, 1920x1080, not only the scaled picture.
  EXPECT_EQ(m.px.size(), 1920u * 1080u);
  EXPECT_EQ(m.at(1919, 1079), grey(92));  // the last column and row are always edges: 0.6 * 0.6
}

}  // namespace
}  // namespace talvenmor::display
