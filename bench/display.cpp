// Per-frame display work: colour conversion and blending of a widescreen
// frame, and building a full-HD overlay mask.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "display/blend.h"
#include "display/color.h"
#include "display/overlay.h"

using namespace talvenmor::display;

namespace {

// Runs body once untimed, then times `iterations` further calls and returns the mean in
// microseconds; for example, 2000 calls taking 300000 us give 150 us per frame.
template <typename F>
double measure_us(int iterations, F&& body) {
  body();  // warm up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) body();
  const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / iterations;
}

// Each timed loop stores one output value here, so the compiler cannot drop the conversion or
// blend as unused work.
volatile uint32_t g_sink;

}  // namespace

int main() {
  // 284 x 160 is 45440 pixels, so the ns per pixel printed below is us * 1000 / 45440.
  constexpr int kWidth = 284, kHeight = 160, kPixels = kWidth * kHeight;
  // A fixed seed gives the same random 16-bit frame on every run, so figures from different runs
  // compare.
  std::mt19937 rng(1);
  std::vector<uint16_t> frame(kPixels);
  for (auto& p : frame) p = static_cast<uint16_t>(rng());
  std::vector<uint32_t> pixels(kPixels);

  // The pipeline's construction is timed apart from the convert calls, which reuse the tables it
  // builds.
  const auto t0 = std::chrono::steady_clock::now();
  const ColorPipeline colors;
  const std::chrono::duration<double, std::milli> build_ms = std::chrono::steady_clock::now() - t0;
  std::printf("colour tables built once: %.2f ms\n", build_ms.count());

  for (ColorMode mode : {ColorMode::Raw, ColorMode::GbaLcd}) {
    const double us = measure_us(2000, [&] {
      colors.convert(frame.data(), pixels.data(), kPixels, mode);
      g_sink = pixels[kPixels / 2];
    });
    std::printf("convert %dx%d %-8s %8.1f us/frame  %6.2f ns/pixel\n", kWidth, kHeight, name(mode), us,
                us * 1000.0 / kPixels);
  }

  for (Blend mode : {Blend::Mix, Blend::Ghost}) {
    // A fresh blender for each mode, fed converted 32-bit pixels, so one mode's stored frame never
    // feeds the other's figures.
    FrameBlender blender;
    colors.convert(frame.data(), pixels.data(), kPixels, ColorMode::Raw);
    blender.process(pixels.data(), kPixels, mode);  // first frame is stored unblended
    const double us = measure_us(2000, [&] {
      blender.process(pixels.data(), kPixels, mode);
      g_sink = pixels[kPixels / 2];
    });
    std::printf("blend   %dx%d %-8s %8.1f us/frame  %6.2f ns/pixel\n", kWidth, kHeight, name(mode), us,
                us * 1000.0 / kPixels);
  }

  std::vector<uint32_t> mask;
  for (Overlay kind : {Overlay::Grid, Overlay::Lcd, Overlay::Scanlines}) {
    // A full-HD build is far slower than a frame conversion, so only 20 builds are timed and the
    // result is shown in milliseconds.
    const double us = measure_us(20, [&] {
      build_overlay(kind, 40, 1920, 1080, mask, kWidth, kHeight);
      g_sink = mask.back();
    });
    std::printf("overlay 1920x1080 %-10s %8.2f ms/build\n", name(kind), us / 1000.0);
  }
  return 0;
}
