#include <gtest/gtest.h>

#include "support/memory_settings.h"
#include "support/settings_text.h"
#include "ui/settings.h"

namespace talvenmor {
namespace {

using testing::Writes;

TEST(SpeedSettings, LoadFromSettingsText) {
  const testing::LoadCase<SpeedSettings> cases[] = {
      {"nothing stored", "", {2, false, true, 0}},
      {"every key", "speed.fast_forward = 4\nspeed.fast_forward_sound = yes\nrewind.enabled = false\n"
                    "speed.run_ahead = 2\n",
       {4, true, false, 2}},
      {"run-ahead beyond the choices", "speed.run_ahead = 9\n", {2, false, true, 2}},
      {"negative run-ahead", "speed.run_ahead = -1\n", {2, false, true, 0}},
      {"bad values keep defaults",
       "speed.fast_forward = 4x\nspeed.fast_forward_sound = On\nrewind.enabled = nope\nspeed.run_ahead = one\n",
       {2, false, true, 0}},
  };
  testing::expect_loads(load_speed, cases);
  EXPECT_EQ(load_speed(nullptr), SpeedSettings{});
}

TEST(SoundSettings, LoadFromSettingsText) {
  const testing::LoadCase<SoundSettings> cases[] = {
      {"nothing stored", "", {100, false}},
      {"every key", "audio.volume = 35\nlauncher.music = true\n", {35, true}},
      // The stored number is kept; the page and the mixer clamp it.
      {"out of range volume", "audio.volume = 150\n", {150, false}},
      {"bad values keep defaults", "audio.volume = 35%\nlauncher.music = 2\n", {100, false}},
  };
  testing::expect_loads(load_sound, cases);
}

TEST(SpeedAndSoundSettings, StoreWritesEveryKeyAsText) {
  testing::MemorySettings st;
  store_speed({4, true, false, 1}, st.io().set);
  store_sound({0, true}, st.io().set);
  EXPECT_EQ(st.writes, (Writes{{"speed.fast_forward", "4"},
                               {"speed.fast_forward_sound", "true"},
                               {"rewind.enabled", "false"},
                               {"speed.run_ahead", "1"},
                               {"audio.volume", "0"},
                               {"launcher.music", "true"}}));
}

// A page that changes one option writes that key only: options never set
// stay out of the file, and texts that read the same are left as they are.
TEST(SpeedSettings, StoreChangesWritesOnlyWhatChanged) {
  testing::MemorySettings st;
  st.values = {{"speed.fast_forward", "04"}};
  SpeedSettings s = load_speed(st.io().get);
  ASSERT_EQ(s.fast_forward, 4);

  store_changes(s, st.io(), load_speed, store_speed);
  EXPECT_TRUE(st.writes.empty());

  s.rewind = false;
  store_changes(s, st.io(), load_speed, store_speed);
  EXPECT_EQ(st.writes, (Writes{{"rewind.enabled", "false"}}));
  EXPECT_EQ(st.values.at("speed.fast_forward"), "04");
  EXPECT_EQ(st.values.count("speed.run_ahead"), 0u);

  // Back to the default: written, since the file now says otherwise.
  st.writes.clear();
  s.rewind = true;
  store_changes(s, st.io(), load_speed, store_speed);
  EXPECT_EQ(st.writes, (Writes{{"rewind.enabled", "true"}}));

  // Without a set function nothing happens.
  store_changes(s, SettingsIO{}, load_speed, store_speed);
}

}  // namespace
}  // namespace talvenmor
