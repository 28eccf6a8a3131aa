/*
 * Tests how states settings are read from settings text and written back. load fills a Settings of
 * current slot, quick-save mode and autoload flag, keeping the default for any missing or rejected
 * value. store writes every key as text through a setter, so a stored default reads back
 * unchanged.
 */
#include <gtest/gtest.h>

#include "states/settings.h"
#include "support/memory_settings.h"
#include "support/settings_text.h"

namespace talvenmor::states {
namespace {

using testing::Writes;

TEST(StatesSettings, LoadFromSettingsText) {
  // Slot 0 is accepted; "on" is taken as true, but "TRUE", "NEW" and "3x" are rejected and leave
  // the defaults.
  const testing::LoadCase<Settings> cases[] = {
      {"nothing stored", "", {1, QuickSave::Overwrite, false}},
      {"every key", "states.autoload = true\nstates.current_slot = 7\nstates.quick_save = new\n",
       {7, QuickSave::NewSlot, true}},
      {"automatic save slot and lenient bool", "states.current_slot = 0\nstates.autoload = on\n",
       {0, QuickSave::Overwrite, true}},
      {"bad values keep defaults", "states.current_slot = 3x\nstates.quick_save = NEW\nstates.autoload = TRUE\n",
       {1, QuickSave::Overwrite, false}},
  };
  testing::expect_loads(load, cases);
  // With no getter at all, load returns the defaults.
  EXPECT_EQ(load(nullptr), Settings{});
}

TEST(StatesSettings, StoreWritesEveryKeyAsText) {
  testing::MemorySettings st;
  store({4, QuickSave::NewSlot, true}, st.io().set);
  // Keys are written in the order slot, autoload, quick-save mode, with each value as text.
  EXPECT_EQ(st.writes, (Writes{{"states.current_slot", "4"}, {"states.autoload", "true"}, {"states.quick_save", "new"}}));
  st.writes.clear();
  store(Settings{}, st.io().set);
  EXPECT_EQ(st.writes,
            (Writes{{"states.current_slot", "1"}, {"states.autoload", "false"}, {"states.quick_save", "overwrite"}}));
  // Reading back what store wrote for the defaults must give the defaults again.
  EXPECT_EQ(load(st.io().get), Settings{});
}

}  // namespace
}  // namespace talvenmor::states
