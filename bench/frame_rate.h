// Frames per second of a console: a short warm-up, then whole frames (with
// their sound taken, as the program does) until the time budget is spent.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gba/gba.h"

namespace talvenmor::bench {

struct Rate {
  long frames = 0;
  double seconds = 0;
};

// Calls frame() `warm_up` times, then in tens until the time budget is spent.
template <typename Frame>
Rate measure_rate(Frame&& frame, int warm_up, double budget_seconds) {
  for (int i = 0; i < warm_up; ++i) frame();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  Rate r;
  do {
    for (int i = 0; i < 10; ++i) frame();
    r.frames += 10;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (r.seconds < budget_seconds);
  return r;
}

inline void report_frame_rate(const char* label, gba::Gba& console, double budget_seconds) {
  std::vector<std::int16_t> audio;
  const Rate r = measure_rate(
      [&] {
        console.run_frame();
        audio.clear();
        console.take_audio(audio);
      },
      30, budget_seconds);
  const long frames = r.frames;
  const double seconds = r.seconds;
  const double fps = static_cast<double>(frames) / seconds;
  std::printf("%-16s %8.1f fps  (%ld frames in %.2f s, %.2fx real time)\n", label, fps, frames, seconds,
              fps / 59.7275);
}

}  // namespace talvenmor::bench
