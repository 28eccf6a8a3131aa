// The presenter drawing a widescreen frame into a full-HD window on SDL's
// offscreen driver with the software renderer, medians per frame:
// - draw call / redraw call: the time of the call. Both queue the same render
//   commands; with the software renderer the prescale step (fit mode) also
//   runs the queue when it switches render targets.
// - frame work (integer mode): draw minus redraw, the processor's own share
//   of a new frame: colour conversion, blending and the texture upload.
// - rendered: draw plus the software renderer executing the queue, work a
//   GPU renderer does elsewhere.
#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "display/presenter.h"

using namespace talvenmor;
using namespace talvenmor::display;

namespace {

constexpr int kOutW = 1920, kOutH = 1080;
constexpr int kWidth = 284, kHeight = 160;

constexpr int kIterations = 60, kWarmUp = 5;

using Clock = std::chrono::steady_clock;

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The machine may be busy; the median is steadier than the mean.
double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    std::fprintf(stderr, "bench_present: no video driver: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bench_present", kOutW, kOutH, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, "software") : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "bench_present: no software renderer: %s\n", SDL_GetError());
    return 1;
  }

  std::map<std::string, std::string> values = {
      {"display.overlay", "Grid"}, {"display.color", "GBA LCD"}, {"display.blend", "Mix"}};
  SettingsIO io;
  io.get = [&](std::string_view key, std::string_view fallback) {
    auto it = values.find(std::string(key));
    return it == values.end() ? std::string(fallback) : it->second;
  };

  std::mt19937 rng(1);
  std::vector<uint16_t> frames[2];
  for (auto& frame : frames) {
    frame.resize(kWidth * kHeight);
    for (auto& p : frame) p = static_cast<uint16_t>(rng());
  }

  std::printf("frame %dx%d into %dx%d, GBA LCD colour, Mix blending, software renderer\n", kWidth, kHeight, kOutW,
              kOutH);
  {
    Presenter presenter(renderer, io);
    for (const char* scale : {"Integer", "Fit"}) {
      for (const char* overlay : {"Grid", "LCD"}) {
        values["display.scale"] = scale;
        values["display.overlay"] = overlay;
        presenter.reload();
        std::vector<double> draw_call, redraw_call, rendered;
        int n = 0;
        for (int i = 0; i < kIterations + kWarmUp; ++i) {
          const auto t0 = Clock::now();
          presenter.draw(frames[n++ & 1].data(), kWidth, "");
          const auto t1 = Clock::now();
          SDL_FlushRenderer(renderer);
          const auto t2 = Clock::now();
          presenter.redraw("");
          const auto t3 = Clock::now();
          SDL_FlushRenderer(renderer);
          if (i < kWarmUp) continue;  // the first calls make the textures and the overlay
          draw_call.push_back(us(t1 - t0));
          rendered.push_back(us(t2 - t0));
          redraw_call.push_back(us(t3 - t2));
        }
        const double draw_us = median(draw_call), redraw_us = median(redraw_call);
        std::printf("%-7s + %-4s overlay: draw call %7.1f us   redraw call %7.1f us   rendered %8.1f us", scale,
                    overlay, draw_us, redraw_us, median(rendered));
        // In fit mode both calls also run the software prescale, whose noise swamps the difference.
        if (std::string(scale) == "Integer") std::printf("   frame work %6.1f us", draw_us - redraw_us);
        std::printf("\n");
      }
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
