/*
 * Lists each online settings struct's keys once, in a constexpr tuple that pairs a key with a
 * member pointer: FlagField for bools, TextField for text. The load and store functions for a
 * struct hand that same tuple to the generic load_fields and store_fields, so a key added to a
 * tuple is read and written alike.
 */
#include "online/settings.h"

namespace talvenmor {

namespace {

constexpr std::tuple kUpdateFields{FlagField<UpdateSettings>{"updates.check", &UpdateSettings::check},
                                   TextField<UpdateSettings>{"updates.skip", &UpdateSettings::skip}};

using A = AchievementSettings;
constexpr std::tuple kAchievementFields{FlagField<A>{"ra.enabled", &A::enabled},
                                        TextField<A>{"ra.user", &A::user},
                                        FlagField<A>{"ra.hardcore", &A::hardcore},
                                        FlagField<A>{"ra.notify_unlocks", &A::notify_unlocks},
                                        FlagField<A>{"ra.notify_progress", &A::notify_progress},
                                        FlagField<A>{"ra.notify_leaderboards", &A::notify_leaderboards}};

}  // namespace

UpdateSettings load_updates(const GetFunction& get) { return load_fields<UpdateSettings>(get, kUpdateFields); }

void store_updates(const UpdateSettings& s, const SetFunction& set) { store_fields(set, s, kUpdateFields); }

AchievementSettings load_achievements(const GetFunction& get) {
  return load_fields<AchievementSettings>(get, kAchievementFields);
}

void store_achievements(const AchievementSettings& s, const SetFunction& set) {
  store_fields(set, s, kAchievementFields);
}

}  // namespace talvenmor
