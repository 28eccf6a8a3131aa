/*
 * Checks that update and achievement settings load from stored text keys, keeping defaults for
 * absent or unrecognised values. It also checks that storing them writes every key as text in a
 * fixed order. Loading runs through the shared expect_loads table helper, and storing is captured
 * in the in-memory store's write log.
 */
#include <gtest/gtest.h>

#include "online/settings.h"
#include "support/memory_settings.h"
#include "support/settings_text.h"

namespace talvenmor {
namespace {

using testing::Writes;

TEST(UpdateSettings, LoadFromSettingsText) {
  // "off" is an accepted word, but "False" is not, so checking stays on by default.
  const testing::LoadCase<UpdateSettings> cases[] = {
      {"nothing stored", "", {true, ""}},
      {"every key", "updates.check = off\nupdates.skip = 1.8.0\n", {false, "1.8.0"}},
      {"bad check keeps the default", "updates.check = False\n", {true, ""}},
  };
  testing::expect_loads(load_updates, cases);
}

TEST(AchievementSettings, LoadFromSettingsText) {
  // Accepted words include true, 1, no, 0 and off; "Yes", an empty value and "maybe" leave each
  // default as it was.
  const testing::LoadCase<AchievementSettings> cases[] = {
      {"nothing stored", "", {false, "", false, true, true, true}},
      {"every key",
       "ra.enabled = true\nra.user = Luigi Fan\nra.hardcore = 1\nra.notify_unlocks = no\n"
       "ra.notify_progress = 0\nra.notify_leaderboards = off\n",
       {true, "Luigi Fan", true, false, false, false}},
      {"bad values keep defaults", "ra.enabled = Yes\nra.hardcore = \nra.notify_unlocks = maybe\n",
       {false, "", false, true, true, true}},
  };
  testing::expect_loads(load_achievements, cases);
}

TEST(OnlineSettings, StoreWritesEveryKeyAsText) {
  testing::MemorySettings st;
  store_updates({false, "2.0.0"}, st.io().set);
  store_achievements({true, "mario", false, true, false, true}, st.io().set);
  // Booleans are written as true or false whatever word was read, with the update keys first.
  EXPECT_EQ(st.writes, (Writes{{"updates.check", "false"},
                               {"updates.skip", "2.0.0"},
                               {"ra.enabled", "true"},
                               {"ra.user", "mario"},
                               {"ra.hardcore", "false"},
                               {"ra.notify_unlocks", "true"},
                               {"ra.notify_progress", "false"},
                               {"ra.notify_leaderboards", "true"}}));
}

}  // namespace
}  // namespace talvenmor
