// The online options: update checks ("updates." keys) and RetroAchievements
// ("ra." keys).
#pragma once

#include <string>

#include "platform/settings.h"

namespace talvenmor {

struct UpdateSettings {
  bool check = true;  // look for a new version at start
  std::string skip;   // a version the player chose not to be reminded of

  bool operator==(const UpdateSettings&) const = default;
};

UpdateSettings load_updates(const GetFunction& get);
void store_updates(const UpdateSettings& settings, const SetFunction& set);

struct AchievementSettings {
  bool enabled = false;
  std::string user;  // the account signed in last
  bool hardcore = false;
  bool notify_unlocks = true;
  bool notify_progress = true;
  bool notify_leaderboards = true;

  bool operator==(const AchievementSettings&) const = default;
};

AchievementSettings load_achievements(const GetFunction& get);
void store_achievements(const AchievementSettings& settings, const SetFunction& set);

}  // namespace talvenmor
