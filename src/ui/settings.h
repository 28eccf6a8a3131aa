// The options the Sound and Controls pages set and every frame applies: the
// volume ("audio." and "launcher." keys) and the speed controls ("speed." and
// "rewind." keys).
#pragma once

#include "platform/settings.h"

namespace talvenmor {

struct SoundSettings {
  int volume = 100;             // percent, as stored; the page offers 0..100
  bool launcher_music = false;  // the game's music plays behind the launcher

  bool operator==(const SoundSettings&) const = default;
};

SoundSettings load_sound(const GetFunction& get);
void store_sound(const SoundSettings& settings, const SetFunction& set);

// Frames shown ahead of the real one: Off, 1 or 2.
inline constexpr int kMaxRunAhead = 2;

struct SpeedSettings {
  int fast_forward = 2;  // multiplier as stored: 2, or 4 for anything above 3
  bool fast_forward_sound = false;
  bool rewind = true;
  int run_ahead = 0;  // 0..kMaxRunAhead

  bool operator==(const SpeedSettings&) const = default;
};

SpeedSettings load_speed(const GetFunction& get);
void store_speed(const SpeedSettings& settings, const SetFunction& set);

}  // namespace talvenmor
