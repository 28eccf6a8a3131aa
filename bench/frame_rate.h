// Frames per second of a console: a short warm-up, then whole frames (with
// their sound taken, as the program does) until the time budget is spent.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gba/gba.h"

namespace talvenmor::bench {

inline void report_frame_rate(const char* label, gba::Gba& console, double budget_seconds) {
  std::vector<std::int16_t> audio;
  auto frame = [&] {
    console.run_frame();
    audio.clear();
    console.take_audio(audio);
  };
  for (int i = 0; i < 30; ++i) frame();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long frames = 0;
  double seconds = 0;
  do {
    for (int i = 0; i < 10; ++i) frame();
    frames += 10;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < budget_seconds);
  const double fps = static_cast<double>(frames) / seconds;
  std::printf("%-16s %8.1f fps  (%ld frames in %.2f s, %.2fx real time)\n", label, fps, frames, seconds,
              fps / 59.7275);
}

}  // namespace talvenmor::bench
