// Controller rumble when the brothers are hit: the brothers' HP read after
// each frame, the patterns, which hit plays which pattern, and the
// frame-by-frame playback. Making the controllers rumble is the caller's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace talvenmor::gba {
class Gba;
}

namespace talvenmor::game::rumble {

struct Step {
  float low = 0;   // low-frequency motor, 0 to 1
  float high = 0;  // high-frequency motor, 0 to 1
  std::int32_t ms = 0;
};

struct Pattern {
  std::array<Step, 24> steps{};
  std::int32_t count = 0;
  std::int32_t priority = 0;

  // The strongest motor value over the used steps.
  float strength() const;
  std::int32_t total_ms() const;
};

// Every motor value times `factor`, clamped to 0 to 1.
Pattern scaled(const Pattern& pattern, float factor);

namespace patterns {
extern const Pattern kHeavyHit;
extern const Pattern kLightHit;
}  // namespace patterns

// Built in place and never scaled.
Pattern knocked_out();

// One brother's hit points as sampled after a frame.
struct Hp {
  std::uint16_t cur = 0;
  std::uint16_t max = 0;
};

struct PartyHp {
  Hp mario;
  Hp luigi;
};

PartyHp read_party_hp(const gba::Gba& console);

// The pattern for one brother going from `prev` to `now`; count 0 when it
// was no hit.
Pattern hit_pattern(Hp prev, Hp now);

// The candidate that plays when both brothers are hit in one frame.
const Pattern& stronger(const Pattern& mario, const Pattern& luigi);

// A call to the controllers' rumble: motor strengths and duration.
struct Command {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  std::uint32_t ms = 0;
};

// The pattern being played; advanced once per emulated frame.
struct Player {
  static constexpr std::int32_t kFrameMs = 17;

  Pattern pattern;
  std::int32_t step = 0;
  std::int32_t ms_in_step = 0;
  bool playing = false;

  // Offers this frame's hit (count 0 for none) and moves playback on by one
  // frame. `strength_percent` is the stored strength (RumbleSettings). Returns the call
  // to make, if any.
  std::optional<Command> frame(const Pattern& candidate, int strength_percent);
  // Stops a pattern that plays; returns the call that silences the motors.
  std::optional<Command> stop();

 private:
  Command start_step(int strength_percent) const;
};

}  // namespace talvenmor::game::rumble
