/*
 * Precomputes, once per ColorPipeline, the ARGB8888 value of every 15-bit colour under both colour
 * modes, so converting a frame costs one lookup per pixel. The raw table widens each 5-bit channel
 * with expand5. The LCD table darkens the channels, cross-mixes them and dims them before packing.
 */
#include "display/color.h"

#include <algorithm>
#include <cmath>

namespace talvenmor::display {
namespace {

uint32_t channel(double v) {
  // Rounds to the nearest of 256 levels and clamps any value outside 0..1.
  const long c = std::lround(v * 255.0);
  return static_cast<uint32_t>(std::clamp(c, 0L, 255L));
}

uint32_t raw_color(int r, int g, int b) {
  return 0xFF000000u | uint32_t{expand5(r)} << 16 | uint32_t{expand5(g)} << 8 | expand5(b);
}

// The handheld's screen: dark gamma, channels bleeding into each other and a
// dimmer white point.
uint32_t lcd_color(int r5, int g5, int b5) {
  // Exponent 4 maps the 5-bit level to linear light; level 16 gives (16/31)^4 ≈ 0.071.
  const auto linear = [](int c) { return std::pow(c / 31.0, 4.0); };
  const double r = linear(r5), g = linear(g5), b = linear(b5);
  const double mr = (255.0 * r + 50.0 * g + 0.0 * b) / 255.0;
  const double mg = (10.0 * r + 230.0 * g + 30.0 * b) / 255.0;
  const double mb = (50.0 * r + 10.0 * g + 220.0 * b) / 255.0;
  // Re-encodes with exponent 1/2.2 and scales by about 0.91, so full white ends below 255.
  const auto encode = [](double x) { return std::pow(x, 0.45454545454545453) * 0.9107142857142857; };
  return pack(encode(mr), encode(mg), encode(mb));
}

}  // namespace

uint32_t pack(double r, double g, double b) {
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

ColorPipeline::ColorPipeline() : tables_(2 * kColors) {
  for (int c = 0; c < kColors; ++c) {
    // The index bits follow the console layout. The LCD table begins kColors entries after the raw
    // one.
    const int r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
    tables_[c] = raw_color(r, g, b);
    tables_[kColors + c] = lcd_color(r, g, b);
  }
}

void ColorPipeline::convert(const uint16_t* in, uint32_t* out, int count, ColorMode mode) const {
  const uint32_t* t = table(mode);
  for (int i = 0; i < count; ++i) out[i] = t[in[i] & 0x7FFF];
}

}  // namespace talvenmor::display
