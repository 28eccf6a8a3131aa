/*
 * Implements the loop's pacing decisions. choose_mode picks a mode from vsync, the display rate
 * and the probe's verdict. Pacer turns the time of each pass into a frame count for that mode, and
 * AudioRate steers sound resampling from the queue length. PresentProbe reports once when presents
 * stop waiting.
 */
#include "app/pacing.h"

#include <algorithm>
#include <cmath>

namespace talvenmor::pacing {
namespace {

// Timer pacing gives up catching up once it is this far behind (5 frames).
constexpr std::uint64_t kTimerMaxLagNs = 83713531;
// Presents that return this much faster than the display's period are not
// waiting for it; a vsynced loop averages one period or more per pass.
constexpr double kProbeShortFraction = 0.7;

}  // namespace

const char* name(Mode mode) {
  switch (mode) {
    case Mode::OnePerRefresh: return "one frame per refresh";
    case Mode::Accumulator: return "accumulator pacing";
    case Mode::Timer: return "timer pacing";
  }
  return "timer pacing";
}

double refresh_rate(int numerator, int denominator, float rate) {
  if (numerator > 0 && denominator > 0) return static_cast<double>(numerator) / denominator;
  return rate > 0 ? rate : 0.0;
}

Mode choose_mode(bool vsync, double rate_hz, bool presents_wait) {
  if (!vsync || rate_hz <= 0 || !presents_wait) return Mode::Timer;
  // Within 1.5% of the console's rate, one frame per refresh is used: a 60 Hz display differs by
  // about 0.46%, while 75 Hz goes to the accumulator.
  if (std::fabs(rate_hz / kConsoleHz - 1.0) < 0.015) return Mode::OnePerRefresh;
  return Mode::Accumulator;
}

void PresentProbe::restart(double rate_hz) {
  period_ns = rate_hz > 0 ? 1e9 / rate_hz : static_cast<double>(kFrameNs);
  passes = 0;
  window_start = 0;
  slept = 0;
  decided = false;
  waits = true;
}

bool PresentProbe::record(std::uint64_t now, std::uint64_t slept_ns) {
  if (decided) return false;
  // The first pass only starts the window: start-up work before it says
  // nothing about presents.
  if (passes++ == 0) {
    window_start = now;
    return false;
  }
  slept += slept_ns;
  // The window closes on the 31st call, averaging its 30 intervals minus the sleeps added on calls
  // 2 to 31. At 60 Hz the threshold is 11.7 ms, so 30 passes in 150 ms without sleeps average 5 ms
  // and report not waiting.
  if (passes <= kWindow) return false;
  const std::uint64_t waited = now - window_start;
  average_ns = static_cast<double>(waited > slept ? waited - slept : 0) / kWindow;
  decided = true;
  waits = average_ns >= kProbeShortFraction * period_ns;
  return !waits;
}

void Pacer::set_mode(Mode new_mode, double new_rate_hz) {
  mode = new_mode;
  rate_hz = new_rate_hz;
  started = false;
  drift = 0;
  accum = 0;
}

Pacer::Pass Pacer::begin_pass(std::uint64_t now, int speed) {
  Pass pass;
  const bool first = !started;
  const std::uint64_t elapsed = first ? 0 : now - last;
  started = true;
  last = now;
  switch (mode) {
    case Mode::OnePerRefresh: {
      const double period = rate_hz > 0 ? 1e9 / rate_hz : static_cast<double>(kFrameNs);
      if (first) {
        pass.frames = speed;
        break;
      }
      // drift carries the running difference from the period. Example at 60 Hz: an elapsed time of
      // 60 ms gives d = 43.3 ms, which is above 33.3, so two frames run and 26.7 ms carries over.
      // Running two periods ahead instead skips a pass and sleeps half a period.
      double d = static_cast<double>(elapsed) - period + drift;
      if (d < -2 * period) {
        pass.sleep_ns = static_cast<std::uint64_t>(period / 2);
        d += period;
        pass.frames = 0;
      } else if (d > 2 * period) {
        pass.frames = 2 * speed;
        d -= period;
      } else {
        pass.frames = speed;
      }
      drift = std::clamp(d, -4 * period, 4 * period);
      break;
    }
    case Mode::Accumulator: {
      accum += elapsed;
      if (accum > 4 * kFrameNs) accum = 2 * kFrameNs;  // a stall never bursts
      // Whole frame times in accum decide whether 0, 1 or 2 frames run. At 120 Hz, roughly every
      // other pass runs one.
      if (accum < kFrameNs) {
        pass.frames = 0;
      } else if (accum < 2 * kFrameNs) {
        accum -= kFrameNs;
        pass.frames = speed;
      } else {
        accum -= 2 * kFrameNs;
        pass.frames = 2 * speed;
      }
      break;
    }
    case Mode::Timer:
      if (first) deadline = now;
      pass.frames = speed;
      break;
  }
  return pass;
}

std::uint64_t Pacer::end_pass(std::uint64_t now) {
  const std::uint64_t target = deadline + kFrameNs;
  // The deadline advances a frame from the previous deadline, not from now, so a short overrun is
  // made up. Once the lag limit is exceeded, it restarts from now and the backlog is dropped.
  deadline = now >= target + kTimerMaxLagNs ? now : target;
  return deadline;
}

double AudioRate::update(std::size_t queued_bytes, int speed, Mode mode, double rate_hz) {
  last_queue = static_cast<double>(queued_bytes) / kFrameBytes;
  // An exponential average that weights each new reading 5%. The first reading after a restart
  // seeds it.
  average = average < 0 ? last_queue : 0.05 * last_queue + 0.95 * average;
  double base = speed;
  if (mode == Mode::OnePerRefresh) base *= 0.016742706298828125 * rate_hz;
  const double target = 2.0 + speed;
  const double e = (average - target) / target;
  // The ratio stays within ±0.5%. Example: speed 1 targets 3 frames, so an average of 4.5 gives e
  // = 0.5 and a correction of 1.0025.
  const double correction = e < -1 ? 0.995 : e > 1 ? 1.005 : 1 + 0.005 * e;
  return correction * base;
}

int fast_forward_speed(int setting) { return setting > 3 ? 4 : 2; }

bool may_queue(std::size_t queued_bytes, int speed) {
  return queued_bytes < static_cast<std::size_t>(speed) * kMaxQueueBytesPerSpeed;
}

float sound_gain(int volume, bool silent, int speed, bool fast_forward_sound, bool in_game) {
  if (silent || (speed > 1 && !fast_forward_sound)) return 0.0f;
  float gain = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
  if (!in_game) gain *= 0.35f;  // launcher music stays in the background
  return gain;
}

}  // namespace talvenmor::pacing
