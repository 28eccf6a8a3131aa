// How many emulated frames each pass of the main loop runs, how the sound
// stream is resampled to keep its queue short, and the speed rules. Every
// decision is a function of its inputs (times in SDL's nanosecond ticks), so
// the whole loop can be replayed with a simulated clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvenmor::pacing {

// One console frame: 280896 cycles at 16777216 Hz.
inline constexpr std::uint64_t kFrameNs = 16742706;
inline constexpr double kConsoleHz = 59.72750056960583;
// Bytes of one console frame of sound: 32768 Hz, stereo, 16-bit.
inline constexpr double kFrameBytes = 2194.5;
// Sound beyond this many bytes per unit of speed is dropped (about 0.2 s).
inline constexpr std::size_t kMaxQueueBytesPerSpeed = 26212;

enum class Mode { OnePerRefresh, Accumulator, Timer };
const char* name(Mode mode);

// The display's rate from its mode: the exact fraction when SDL gives one,
// else the rounded rate; 0 when unknown.
double refresh_rate(int numerator, int denominator, float refresh_rate);

// `presents_wait` is false once the renderer has been seen to return from
// presents without waiting for the display (some drivers accept vsync and
// ignore it); such a loop needs the timer, or it spins at full load. An
// unknown rate (0) cannot be paced by the display either.
Mode choose_mode(bool vsync, double rate_hz, bool presents_wait);

// Watches the intervals between passes while vsync pacing is in force. When
// the average interval of a window of passes is well below the display's
// period, presents are not waiting.
struct PresentProbe {
  static constexpr int kWindow = 30;
  double period_ns = 0;  // expected interval (1e9 / rate)
  int passes = 0;
  std::uint64_t window_start = 0;
  std::uint64_t slept = 0;  // the loop's own sleeps inside the window
  bool decided = false;
  bool waits = true;
  double average_ns = 0;  // of the decided window, without the loop's sleeps

  void restart(double rate_hz);
  // Call once per pass with the time the pass started and how long the
  // previous pass slept by its own pacing (not counted as waiting). Returns
  // true on the pass that finds presents not waiting.
  bool record(std::uint64_t now, std::uint64_t slept_ns = 0);
};

// The pacing state local to the loop.
struct Pacer {
  Mode mode = Mode::Timer;
  double rate_hz = 0;
  bool started = false;
  std::uint64_t last = 0;   // time of the previous pass
  double drift = 0;         // one frame per refresh
  std::uint64_t accum = 0;  // accumulator pacing
  std::uint64_t deadline = 0;  // timer pacing

  struct Pass {
    int frames = 0;
    std::uint64_t sleep_ns = 0;  // to sleep before this pass's frames run
  };

  // Switches mode (the accumulators start over).
  void set_mode(Mode new_mode, double new_rate_hz);
  // The frames to run in the pass starting at `now`, at speed `speed`.
  Pass begin_pass(std::uint64_t now, int speed);
  // Timer pacing: the time to sleep until at the end of the pass.
  std::uint64_t end_pass(std::uint64_t now);
};

// The stream's resampling that holds its queue near 2 + speed frames.
struct AudioRate {
  double average = -1;  // frames; -1 restarts the average
  double last_queue = 0;

  void restart() { average = -1; }
  // The frequency ratio to set for a queue of `queued_bytes`.
  double update(std::size_t queued_bytes, int speed, Mode mode, double rate_hz);
};

// The fast-forward multiplier for the stored setting (SpeedSettings::fast_forward).
int fast_forward_speed(int setting);

// Whether a frame's sound may be added to a stream holding `queued_bytes`.
bool may_queue(std::size_t queued_bytes, int speed);

// The gain of queued sound: `volume` is the stored percentage (SoundSettings::volume).
float sound_gain(int volume, bool silent, int speed, bool fast_forward_sound, bool in_game);

}  // namespace talvenmor::pacing
