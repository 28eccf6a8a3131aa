#include "online/settings.h"

namespace talvenmor {

UpdateSettings load_updates(const GetFunction& get) {
  UpdateSettings s;
  if (!get) return s;
  s.check = parse_bool(get("updates.check", ""), s.check);
  s.skip = get("updates.skip", "");
  return s;
}

void store_updates(const UpdateSettings& s, const SetFunction& set) {
  if (!set) return;
  set("updates.check", bool_text(s.check));
  set("updates.skip", s.skip);
}

AchievementSettings load_achievements(const GetFunction& get) {
  AchievementSettings s;
  if (!get) return s;
  s.enabled = parse_bool(get("ra.enabled", ""), s.enabled);
  s.user = get("ra.user", "");
  s.hardcore = parse_bool(get("ra.hardcore", ""), s.hardcore);
  s.notify_unlocks = parse_bool(get("ra.notify_unlocks", ""), s.notify_unlocks);
  s.notify_progress = parse_bool(get("ra.notify_progress", ""), s.notify_progress);
  s.notify_leaderboards = parse_bool(get("ra.notify_leaderboards", ""), s.notify_leaderboards);
  return s;
}

void store_achievements(const AchievementSettings& s, const SetFunction& set) {
  if (!set) return;
  set("ra.enabled", bool_text(s.enabled));
  set("ra.user", s.user);
  set("ra.hardcore", bool_text(s.hardcore));
  set("ra.notify_unlocks", bool_text(s.notify_unlocks));
  set("ra.notify_progress", bool_text(s.notify_progress));
  set("ra.notify_leaderboards", bool_text(s.notify_leaderboards));
}

}  // namespace talvenmor
