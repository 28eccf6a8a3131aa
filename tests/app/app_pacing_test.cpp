#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/pacing.h"

namespace talvenmor::pacing {
namespace {

TEST(Pacing, ModeFromVsyncRateAndPresents) {
  struct Case {
    const char* name;
    bool vsync;
    double rate;
    bool waits;
    Mode mode;
  } cases[] = {
      {"60 Hz", true, 60.0, true, Mode::OnePerRefresh},
      {"59.73 Hz", true, 59.73, true, Mode::OnePerRefresh},
      {"just inside 1.5 %", true, kConsoleHz * 1.0149, true, Mode::OnePerRefresh},
      {"just outside 1.5 %", true, kConsoleHz * 1.0151, true, Mode::Accumulator},
      {"75 Hz", true, 75.0, true, Mode::Accumulator},
      {"144 Hz", true, 144.0, true, Mode::Accumulator},
      {"50 Hz", true, 50.0, true, Mode::Accumulator},
      {"vsync refused", false, 60.0, true, Mode::Timer},
      {"rate unknown", true, 0.0, true, Mode::Timer},
      {"presents do not wait at 60 Hz", true, 60.0, false, Mode::Timer},
      {"presents do not wait at 144 Hz", true, 144.0, false, Mode::Timer},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_mode(c.vsync, c.rate, c.waits), c.mode) << c.name;
}

TEST(Pacing, RefreshRatePrefersTheExactFraction) {
  EXPECT_DOUBLE_EQ(refresh_rate(60000, 1001, 59.94f), 60000.0 / 1001);
  EXPECT_DOUBLE_EQ(refresh_rate(0, 0, 75.0f), 75.0);
  EXPECT_DOUBLE_EQ(refresh_rate(0, 0, 0.0f), 0.0);
  EXPECT_DOUBLE_EQ(refresh_rate(144, 0, -1.0f), 0.0);
}

// A loop whose passes are `interval` apart (a waiting present) runs for
// `seconds`; returns the frames emulated per pass.
std::vector<int> simulate(Mode mode, double rate, std::uint64_t interval, int speed, double seconds) {
  Pacer pacer;
  pacer.set_mode(mode, rate);
  std::uint64_t now = 1'000'000'000;
  std::vector<int> frames;
  const auto passes = static_cast<int>(seconds * 1e9 / static_cast<double>(interval));
  for (int i = 0; i < passes; ++i) {
    const Pacer::Pass pass = pacer.begin_pass(now, speed);
    frames.push_back(pass.frames);
    now += pass.sleep_ns + interval;
  }
  return frames;
}

int total(const std::vector<int>& v, std::size_t from = 0) {
  int sum = 0;
  for (std::size_t i = from; i < v.size(); ++i) sum += v[i];
  return sum;
}

TEST(Pacing, OneFramePerRefreshRunsSpeedFramesEveryPass) {
  for (double rate : {60.0, 59.73}) {
    for (int speed : {1, 2, 4}) {
      const auto interval = static_cast<std::uint64_t>(1e9 / rate);
      const std::vector<int> frames = simulate(Mode::OnePerRefresh, rate, interval, speed, 10.0);
      for (int f : frames) ASSERT_EQ(f, speed) << rate << " Hz at " << speed << "x";
    }
  }
}

TEST(Pacing, AccumulatorKeepsTheConsoleRateOnFastDisplays) {
  for (double rate : {75.0, 144.0}) {
    const auto interval = static_cast<std::uint64_t>(1e9 / rate);
    const std::vector<int> frames = simulate(Mode::Accumulator, rate, interval, 1, 20.0);
    const double seconds = static_cast<double>(frames.size()) * static_cast<double>(interval) / 1e9;
    EXPECT_NEAR(total(frames) / seconds, kConsoleHz, 0.2) << rate;
    // Never two frames in one pass while the display keeps its pace.
    for (std::size_t i = 1; i < frames.size(); ++i) ASSERT_LE(frames[i], 1) << rate << " pass " << i;
  }
  // At 144 Hz a frame runs on about two of every five refreshes.
  const std::vector<int> frames = simulate(Mode::Accumulator, 144.0, 1'000'000'000 / 144, 1, 10.0);
  for (std::size_t i = 10; i + 5 <= frames.size(); i += 5) {
    const int in_five = frames[i] + frames[i + 1] + frames[i + 2] + frames[i + 3] + frames[i + 4];
    ASSERT_GE(in_five, 2) << i;
    ASSERT_LE(in_five, 3) << i;
  }
}

TEST(Pacing, TimerPacingRunsAtTheConsoleRate) {
  // Each pass works 1 ms, then sleeps to its deadline.
  Pacer pacer;
  pacer.set_mode(Mode::Timer, 0);
  std::uint64_t now = 5'000'000'000;
  int run = 0;
  const std::uint64_t start = now;
  while (now - start < 10'000'000'000ull) {
    run += pacer.begin_pass(now, 1).frames;
    now = std::max(now + 1'000'000, pacer.end_pass(now + 1'000'000));
  }
  EXPECT_NEAR(run / 10.0, kConsoleHz, 0.2);
}

// After a one-second stall no mode runs more than 2 × speed frames in a pass,
// and the passes that follow go back to their normal count.
TEST(Pacing, AStallNeverCausesABurst) {
  struct Case {
    const char* name;
    Mode mode;
    double rate;
  } cases[] = {{"one per refresh", Mode::OnePerRefresh, 60.0},
               {"accumulator 144 Hz", Mode::Accumulator, 144.0},
               {"accumulator 75 Hz", Mode::Accumulator, 75.0},
               {"timer", Mode::Timer, 0.0}};
  for (const Case& c : cases) {
    for (int speed : {1, 4}) {
      Pacer pacer;
      pacer.set_mode(c.mode, c.rate);
      const auto interval = static_cast<std::uint64_t>(1e9 / (c.rate > 0 ? c.rate : kConsoleHz));
      std::uint64_t now = 1'000'000'000;
      auto step = [&](std::uint64_t gap) {
        const Pacer::Pass pass = pacer.begin_pass(now, speed);
        now += pass.sleep_ns;
        if (c.mode == Mode::Timer) {
          const std::uint64_t deadline = pacer.end_pass(now + gap);
          now = std::max(now + gap, deadline);
        } else {
          now += gap;
        }
        return pass.frames;
      };
      for (int i = 0; i < 120; ++i) step(interval);
      step(1'000'000'000);  // the stall happens inside this pass
      int after = 0;
      int most = 0;
      for (int i = 0; i < 60; ++i) {
        const int f = step(interval);
        most = std::max(most, f);
        after += f;
      }
      EXPECT_LE(most, 2 * speed) << c.name << " at " << speed << "x";
      // One second of refreshes after the stall runs about one second of game.
      // The catch-up after it is bounded by the clamped drift (4 periods).
      EXPECT_LE(after, static_cast<int>(60 * speed * kConsoleHz / (1e9 / interval)) + 4 * speed)
          << c.name << " at " << speed << "x";
    }
  }
}

TEST(Pacing, ProbeFindsPresentsThatDoNotWait) {
  struct Case {
    const char* name;
    double rate;
    std::uint64_t interval;
    bool waits;
  } cases[] = {
      {"60 Hz presents that wait", 60.0, 16'666'667, true},
      {"144 Hz presents that wait", 144.0, 6'944'444, true},
      {"missed refreshes still wait", 60.0, 33'333'333, true},
      {"60 Hz presents that return at once", 60.0, 200'000, false},
      {"144 Hz presents that return at once", 144.0, 300'000, false},
      {"half-period passes", 60.0, 8'333'333, false},
  };
  // The loop's own sleeps are not presents waiting.
  {
    PresentProbe probe;
    probe.restart(60.0);
    bool found = false;
    for (int i = 0; i < 40; ++i) found = probe.record(1'000'000'000ull + i * 12'000'000ull, i > 0 ? 10'000'000 : 0) || found;
    EXPECT_TRUE(found);
  }
  for (const Case& c : cases) {
    PresentProbe probe;
    probe.restart(c.rate);
    std::uint64_t now = 123'456'789;
    bool found = false;
    for (int i = 0; i < 100; ++i, now += c.interval) found = probe.record(now) || found;
    EXPECT_TRUE(probe.decided) << c.name;
    EXPECT_EQ(probe.waits, c.waits) << c.name;
    EXPECT_EQ(found, !c.waits) << c.name;
  }
}

// A simulated sound device at 48 kHz: pulls the stream in buffers of 1024
// output frames (SDL's default at that rate), each taking 1024 × 32768 / 48000
// stream frames times the ratio the loop sets.
struct SimDevice {
  double queued = 0;   // bytes in the stream
  double pending = 0;  // bytes the device owes since its last pull
  double ratio = 1;

  void advance(double seconds) {
    pending += seconds * 32768.0 * 4.0 * ratio;
    const double chunk = 1024.0 * 32768.0 / 48000.0 * 4 * ratio;
    while (pending >= chunk) {
      pending -= chunk;
      queued = std::max(0.0, queued - chunk);
    }
  }
};

struct AudioRun {
  double average = 0;
  double final_ratio = 0;
};

// Runs the loop for `passes` at `rate` Hz with vsync at speed `speed`,
// queuing every frame's sound under the drop rule.
AudioRun run_audio(double rate, int speed, int passes, int stall_at = -1) {
  const Mode mode = choose_mode(true, rate, true);
  Pacer pacer;
  pacer.set_mode(mode, rate);
  AudioRate control;
  SimDevice device;
  std::uint64_t now = 1'000'000'000;
  const auto interval = static_cast<std::uint64_t>(1e9 / rate);
  double produced_frames = 0;
  for (int i = 0; i < passes; ++i) {
    const Pacer::Pass pass = pacer.begin_pass(now, speed);
    for (int f = 0; f < pass.frames; ++f) {
      // 548 or 549 stereo frames per console frame, as the sound unit gives them.
      const double before = std::floor(produced_frames * 32768.0 / kConsoleHz);
      produced_frames += 1;
      const double bytes = (std::floor(produced_frames * 32768.0 / kConsoleHz) - before) * 4;
      if (may_queue(static_cast<std::size_t>(device.queued), speed)) device.queued += bytes;
    }
    device.ratio = control.update(static_cast<std::size_t>(device.queued), speed, mode, rate);
    const std::uint64_t gap = i == stall_at ? 500'000'000 : interval;
    device.advance(static_cast<double>(gap + pass.sleep_ns) / 1e9);
    now += gap + pass.sleep_ns;
  }
  return {control.average, device.ratio};
}

TEST(AudioRate, HoldsTheQueueNearTwoPlusSpeedFrames) {
  struct Case {
    const char* name;
    double rate;
    int speed;
  } cases[] = {
      {"60 Hz at 1x", 60.0, 1},    {"60 Hz at 4x", 60.0, 4},     {"59.73 Hz at 1x", 59.73, 1},
      {"75 Hz at 1x", 75.0, 1},    {"144 Hz at 1x", 144.0, 1},  {"144 Hz at 4x", 144.0, 4},
      {"59.73 Hz at 4x", 59.73, 4}, {"75 Hz at 4x", 75.0, 4},
  };
  for (const Case& c : cases) {
    // 600 emulated frames at 1x; the same time at 4x.
    const int passes = static_cast<int>(600 / kConsoleHz * c.rate);
    const AudioRun run = run_audio(c.rate, c.speed, passes);
    // The queue is sampled right after a pass queued its frames and the
    // device pulls in lumps, so the average sits within a quarter of the target.
    EXPECT_NEAR(run.average, 2.0 + c.speed, 0.25 * (2.0 + c.speed)) << c.name;
    // Settled: the correction is small, the ratio near its base.
    double base = c.speed;
    if (choose_mode(true, c.rate, true) == Mode::OnePerRefresh) base *= 0.016742706298828125 * c.rate;
    EXPECT_NEAR(run.final_ratio / base, 1.0, 0.003) << c.name;
  }
}

TEST(AudioRate, RecoversAfterAStall) {
  for (int speed : {1, 4}) {
    const AudioRun run = run_audio(60.0, speed, 1800, 600);
    EXPECT_NEAR(run.average, 2.0 + speed, 0.25 * (2.0 + speed)) << speed;
  }
}

TEST(AudioRate, RatioFollowsTheQueueError) {
  struct Case {
    const char* name;
    double queue_frames;
    int speed;
    Mode mode;
    double rate;
    double ratio;
  } cases[] = {
      {"on target, 60 Hz one per refresh", 3, 1, Mode::OnePerRefresh, 60.0, 0.016742706298828125 * 60},
      {"on target, timer", 3, 1, Mode::Timer, 0.0, 1.0},
      {"empty queue", 0, 1, Mode::Timer, 0.0, 0.995},
      {"far above", 30, 1, Mode::Timer, 0.0, 1.005},
      {"half above", 4.5, 1, Mode::Timer, 0.0, 1.0025},
      {"4x on target", 6, 4, Mode::Accumulator, 144.0, 4.0},
  };
  for (const Case& c : cases) {
    AudioRate control;
    const double ratio =
        control.update(static_cast<std::size_t>(std::lround(c.queue_frames * kFrameBytes)), c.speed, c.mode, c.rate);
    EXPECT_NEAR(ratio, c.ratio, 1e-4) << c.name;
  }
}

TEST(Speed, FastForwardSettingAndQueueLimitAndGain) {
  EXPECT_EQ(fast_forward_speed(2), 2);
  EXPECT_EQ(fast_forward_speed(3), 2);
  EXPECT_EQ(fast_forward_speed(4), 4);
  EXPECT_EQ(fast_forward_speed(9), 4);

  EXPECT_TRUE(may_queue(26211, 1));
  EXPECT_FALSE(may_queue(26212, 1));
  EXPECT_TRUE(may_queue(4 * 26212 - 1, 4));

  struct Case {
    const char* name;
    int volume;
    bool silent;
    int speed;
    bool ff_sound;
    bool in_game;
    float gain;
  } cases[] = {
      {"full", 100, false, 1, false, true, 1.0f},
      {"half", 50, false, 1, false, true, 0.5f},
      {"over 100 clamps", 250, false, 1, false, true, 1.0f},
      {"negative clamps", -5, false, 1, false, true, 0.0f},
      {"silent audio", 100, true, 1, false, true, 0.0f},
      {"fast forward without its sound", 100, false, 2, false, true, 0.0f},
      {"fast forward with its sound", 80, false, 4, true, true, 0.8f},
      {"launcher music", 100, false, 1, false, false, 0.35f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(sound_gain(c.volume, c.silent, c.speed, c.ff_sound, c.in_game), c.gain) << c.name;
}

}  // namespace
}  // namespace talvenmor::pacing
