#pragma once

#include <cstdint>
#include <vector>

#include "display/settings.h"
#include "gba/color.h"

namespace talvenmor::display {

using gba::expand5;

// ARGB8888 from channels nominally in 0..1 (rounded, clamped; alpha 255).
uint32_t pack(double r, double g, double b);

// Maps 15-bit GBA colours (red bits 0-4, green 5-9, blue 10-14) to ARGB8888.
class ColorPipeline {
 public:
  static constexpr int kColors = 32768;

  ColorPipeline();

  // One table lookup per pixel; bit 15 is ignored and an unknown mode converts raw.
  void convert(const uint16_t* in, uint32_t* out, int count, ColorMode mode) const;

  uint32_t color(ColorMode mode, uint16_t pixel) const { return table(mode)[pixel & 0x7FFF]; }

 private:
  const uint32_t* table(ColorMode mode) const {
    const int m = mode == ColorMode::GbaLcd ? 1 : 0;
    return tables_.data() + m * kColors;
  }

  std::vector<uint32_t> tables_;  // Raw, then GBA LCD
};

}  // namespace talvenmor::display
