/*
 * Tests `ColorPipeline`, which turns 15-bit colours into opaque ARGB words, either widened as they
 * are (Raw) or through the GbaLcd mode. It also tests `pack`, which turns floating channels in
 * 0..1 into one word.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/color.h"

namespace talvenmor::display {
namespace {

// Red takes bits 0-4, green bits 5-9 and blue bits 10-14.
uint16_t rgb15(int r, int g, int b) { return static_cast<uint16_t>(r | g << 5 | b << 10); }

uint32_t argb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Each channel is scaled by 255 and rounded, with halves rounded up, after clamping. For example,
// 0.5 gives 127.5, which becomes 128; 0.6 gives 153; -0.2 becomes 0 and 1.7 becomes 255.
TEST(ColorPipeline, PackRoundsHalvesUpAndClamps) {
  EXPECT_EQ(pack(0.0, 1.0, 0.5), argb(0, 255, 128));
  EXPECT_EQ(pack(-0.2, 1.7, 0.6), argb(0, 255, 153));
}

TEST(ColorPipeline, KnownColours) {
  const ColorPipeline colors;
  struct Case {
    ColorMode mode;
    uint16_t in;
    uint32_t want;
  };
  // Widening 16 gives (16 << 3) | (16 >> 2) = 132, and 1 gives 8. Bit 15 is ignored, so 0xFFFF
  // matches 0x7FFF.
  const Case cases[] = {
      {ColorMode::Raw, 0x7FFF, 0xFFFFFFFFu},
      {ColorMode::Raw, 0x8000, 0xFF000000u},  // bit 15 alone is black
      {ColorMode::Raw, rgb15(31, 0, 0), argb(255, 0, 0)},
      {ColorMode::Raw, rgb15(16, 1, 0), argb(132, 8, 0)},
      {ColorMode::Raw, rgb15(0, 0, 31), argb(0, 0, 255)},
      {ColorMode::GbaLcd, rgb15(31, 31, 31), argb(252, 238, 242)},
      {ColorMode::GbaLcd, rgb15(31, 0, 0), argb(232, 53, 111)},
      {ColorMode::GbaLcd, 0x0000, argb(0, 0, 0)},
      {ColorMode::GbaLcd, 0xFFFF, argb(252, 238, 242)},
  };
  for (const auto& c : cases) {
    uint32_t out = 0;
    colors.convert(&c.in, &out, 1, c.mode);
    EXPECT_EQ(out, c.want) << std::hex << "mode " << static_cast<int>(c.mode) << " in 0x" << c.in;
  }
}

TEST(ColorPipeline, RawTableMatchesChannelWidening) {
  const ColorPipeline colors;
  std::vector<uint16_t> in(ColorPipeline::kColors);
  for (int c = 0; c < ColorPipeline::kColors; ++c) in[c] = static_cast<uint16_t>(c);
  std::vector<uint32_t> out(in.size());
  colors.convert(in.data(), out.data(), static_cast<int>(in.size()), ColorMode::Raw);
  for (int c = 0; c < ColorPipeline::kColors; ++c) {
    // The top bits are repeated into the low bits, so 0 maps to 0 and 31 maps to 255.
    const auto widen = [](int v) { return (v << 3) | (v >> 2); };
    ASSERT_EQ(out[c], argb(widen(c & 31), widen((c >> 5) & 31), widen((c >> 10) & 31))) << c;
  }
}

// A count of zero or less writes nothing. A mode number outside the enum converts like Raw, and
// only the first count entries are written, so out[2] keeps 3.
TEST(ColorPipeline, ConvertHonoursCountAndUnknownMode) {
  const ColorPipeline colors;
  const uint16_t in[3] = {0x7FFF, 0x001F, 0x03E0};
  uint32_t out[3] = {1, 2, 3};
  colors.convert(in, out, 0, ColorMode::Raw);
  colors.convert(in, out, -4, ColorMode::Raw);
  EXPECT_EQ(out[0], 1u);
  colors.convert(in, out, 2, static_cast<ColorMode>(7));
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], argb(255, 0, 0));
  EXPECT_EQ(out[2], 3u);
}

}  // namespace
}  // namespace talvenmor::display
