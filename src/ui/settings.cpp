#include "ui/settings.h"

#include <algorithm>
#include <string>

namespace talvenmor {

SoundSettings load_sound(const GetFunction& get) {
  SoundSettings s;
  if (!get) return s;
  s.volume = parse_int(get("audio.volume", ""), s.volume);
  s.launcher_music = parse_bool(get("launcher.music", ""), s.launcher_music);
  return s;
}

void store_sound(const SoundSettings& s, const SetFunction& set) {
  if (!set) return;
  set("audio.volume", std::to_string(s.volume));
  set("launcher.music", bool_text(s.launcher_music));
}

SpeedSettings load_speed(const GetFunction& get) {
  SpeedSettings s;
  if (!get) return s;
  s.fast_forward = parse_int(get("speed.fast_forward", ""), s.fast_forward);
  s.fast_forward_sound = parse_bool(get("speed.fast_forward_sound", ""), s.fast_forward_sound);
  s.rewind = parse_bool(get("rewind.enabled", ""), s.rewind);
  s.run_ahead = std::clamp(parse_int(get("speed.run_ahead", ""), s.run_ahead), 0, kMaxRunAhead);
  return s;
}

void store_speed(const SpeedSettings& s, const SetFunction& set) {
  if (!set) return;
  set("speed.fast_forward", std::to_string(s.fast_forward));
  set("speed.fast_forward_sound", bool_text(s.fast_forward_sound));
  set("rewind.enabled", bool_text(s.rewind));
  set("speed.run_ahead", std::to_string(s.run_ahead));
}

}  // namespace talvenmor
