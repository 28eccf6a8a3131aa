/*
 * Tests how cheat flags and chosen ROM and BIOS files are read from, and written to, settings
 * text. It also checks that `forget_obsolete` drops keys the program no longer uses.
 */
#include <gtest/gtest.h>

#include "app/settings.h"
#include "pages/settings.h"
#include "support/memory_settings.h"
#include "support/settings_text.h"

namespace talvenmor {
namespace {

using testing::Writes;

// Only exact spellings such as "true", "yes" and "1" turn a flag on. "TRUE" and "y" leave the
// default, which is off.
TEST(CheatSettings, LoadFromSettingsText) {
  struct Case {
    const char* name;
    const char* text;
    bool hp, bp, coins;
  };
  const Case cases[] = {
      {"nothing stored", "", false, false, false},
      {"every key", "cheats.hp = true\ncheats.bp = yes\ncheats.coins = 1\n", true, true, true},
      {"bad values keep defaults", "cheats.hp = TRUE\ncheats.bp = y\n", false, false, false},
  };
  for (const Case& c : cases) {
    testing::SettingsText file(c.text);
    const CheatSettings got = load_cheats(file.get());
    EXPECT_EQ(got.hp, c.hp) << c.name;
    EXPECT_EQ(got.bp, c.bp) << c.name;
    EXPECT_EQ(got.coins, c.coins) << c.name;
  }
}

// All three keys are written, including those that are off, in the order hp, bp, coins, as the
// text "true" or "false".
TEST(CheatSettings, StoreWritesEveryKeyAsText) {
  testing::MemorySettings st;
  store_cheats({true, false, true}, st.io().set);
  EXPECT_EQ(st.writes, (Writes{{"cheats.hp", "true"}, {"cheats.bp", "false"}, {"cheats.coins", "true"}}));
}

// The BIOS path is empty when it is not stored. Rereading a new `Config` from the folder shows
// that the stored values, and the removal of ui.language, reached the file.
TEST(ChosenFiles, StoredAndForgotten) {
  testing::SettingsText file("rom.path = /games/mlss.gba\nrom.sha1 = abc123\nui.language = fi\n");
  EXPECT_EQ(load_files(*file.config), (ChosenFiles{"/games/mlss.gba", "abc123", ""}));

  store_rom(*file.config, "/other/game.gba", "def456");
  store_bios(*file.config, "/bios/gba_bios.bin");
  forget_obsolete(*file.config);
  const Config reread(file.dir.path());
  EXPECT_EQ(load_files(reread), (ChosenFiles{"/other/game.gba", "def456", "/bios/gba_bios.bin"}));
  EXPECT_EQ(reread.values.count("ui.language"), 0u);

  // An empty BIOS path removes the key instead of storing an empty value.
  store_bios(*file.config, "");
  EXPECT_EQ(file.config->values.count("bios.path"), 0u);
}

}  // namespace
}  // namespace talvenmor
