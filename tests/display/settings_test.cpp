/*
 * Tests the display settings: the name of each enum value, loading every key from a key-value
 * store through a get function, and writing it back through a set function. A Store wraps the
 * in-memory test settings, so a test can pass its getter to load and its setter to store, then
 * inspect the stored values and the order of keys written. Loading trims whitespace, matches names
 * exactly and falls back to the default for each key on its own, so one bad value leaves the other
 * keys alone. Window settings are checked through shared helpers that parse settings text.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/memory_settings.h"
#include "support/settings_text.h"
#include "display/settings.h"

namespace talvenmor::display {
namespace {

// The in-memory store with the get and set functions the display settings take.
struct Store : talvenmor::testing::MemorySettings {
  // In these tests load and store reach the same values map through these two accessors, so what
  // store writes is what a later load reads.
  GetFunction get() { return io().get; }
  SetFunction set() { return io().set; }
};

TEST(DisplaySettings, NamesAndOutOfRange) {
  EXPECT_STREQ(name(ScaleMode::Fit), "Fit");
  EXPECT_STREQ(name(Aspect::Ratio16x10), "16:10");
  EXPECT_STREQ(name(Overlay::Lcd), "LCD");
  EXPECT_STREQ(name(ColorMode::GbaLcd), "GBA LCD");
  EXPECT_STREQ(name(Blend::Ghost), "Ghost");
  EXPECT_STREQ(name(UiSize::Percent175), "175%");
  // Casts outside the enumerators, here 4 and -1, must give "?" instead of a real name.
  EXPECT_STREQ(name(static_cast<Overlay>(4)), "?");
  EXPECT_STREQ(name(static_cast<UiSize>(-1)), "?");
}

TEST(DisplaySettings, DefaultsWithoutStoreOrValues) {
  const Settings none = load(nullptr);
  Store empty;
  const Settings missing = load(empty.get());
  // A null getter and a store with no keys must give the same defaults, so one loop checks both.
  for (const Settings& s : {none, missing}) {
    EXPECT_EQ(s.scale, ScaleMode::Integer);
    EXPECT_EQ(s.aspect, Aspect::Ratio3x2);
    EXPECT_EQ(s.overlay, Overlay::Off);
    EXPECT_EQ(s.overlay_strength, 40);
    EXPECT_EQ(s.color, ColorMode::Raw);
    EXPECT_EQ(s.blend, Blend::Off);
    EXPECT_EQ(s.ui_size, UiSize::Auto);
  }
}

TEST(DisplaySettings, LoadReadsTrimmedExactNames) {
  Store st;
  // Spaces, tabs and CR/LF at either end are trimmed before matching, but the inner space of a
  // two-word name is kept and must match.
  st.values = {{"display.scale", " Fit\r\n"},    {"display.aspect", "\t16:10 "},
               {"display.overlay", "Scanlines"}, {"display.color", "GBA LCD"},
               {"display.blend", "Ghost"},       {"display.ui_size", "150%"}};
  const Settings s = load(st.get());
  EXPECT_EQ(s.scale, ScaleMode::Fit);
  EXPECT_EQ(s.aspect, Aspect::Ratio16x10);
  EXPECT_EQ(s.overlay, Overlay::Scanlines);
  EXPECT_EQ(s.color, ColorMode::GbaLcd);
  EXPECT_EQ(s.blend, Blend::Ghost);
  EXPECT_EQ(s.ui_size, UiSize::Percent150);
}

TEST(DisplaySettings, UnknownOrMiscasedNamesKeepDefaults) {
  Store st;
  // Matching is exact and case-sensitive: a lowercase name, a shortened color name, an empty
  // value, "100" without its percent sign and an unlisted ratio each leave that key at its
  // default.
  st.values = {{"display.scale", "fit"}, {"display.overlay", "lcd"}, {"display.color", "GBA"},
               {"display.blend", ""},    {"display.ui_size", "100"}, {"display.aspect", "4:3"}};
  const Settings s = load(st.get());
  EXPECT_EQ(s.scale, ScaleMode::Integer);
  EXPECT_EQ(s.overlay, Overlay::Off);
  EXPECT_EQ(s.color, ColorMode::Raw);
  EXPECT_EQ(s.blend, Blend::Off);
  EXPECT_EQ(s.ui_size, UiSize::Auto);
  EXPECT_EQ(s.aspect, Aspect::Ratio3x2);
}

TEST(DisplaySettings, FormerWideAspectsLoadAs16x9AndStoreBack) {
  // Ratios that are no longer offered load as 16:9, and store then writes "16:9", so the old text
  // is gone after the next save.
  for (const char* former : {"21:9", "32:9"}) {
    Store st;
    st.values["display.aspect"] = former;
    const Settings s = load(st.get());
    EXPECT_EQ(s.aspect, Aspect::Ratio16x9) << former;
    store(s, st.set());
    EXPECT_EQ(st.values["display.aspect"], "16:9");
  }
}

TEST(DisplaySettings, OverlayStrengthParse) {
  // The text is trimmed and may have a sign and a trailing percent sign; the value is then clamped
  // to 0..100. Text that isn't a number, or a number outside int, keeps the default 40. For
  // example "150" clamps to 100, "2147483647" fits in int and clamps to 100, but "3000000000"
  // overflows and stays 40; "%5" and "- 5" fail because the percent sign may only come last and
  // the sign must touch the digits.
  const std::pair<const char*, int> cases[] = {
      {"55", 55},   {"55%", 55},  {"  +70", 70}, {"150", 100}, {"-5", 0},        {"0", 0},
      {"abc", 40},  {"", 40},     {"%5", 40},    {"- 5", 40},  {"3000000000", 40}, {"-3000000000", 40},
      {"2147483647", 100}, {"-2147483648", 0},
  };
  for (const auto& [text, want] : cases) {
    Store st;
    st.values["display.overlay_strength"] = text;
    EXPECT_EQ(load(st.get()).overlay_strength, want) << '"' << text << '"';
  }
}

TEST(DisplaySettings, StoreWritesAllKeysInOrderAndRoundTrips) {
  Settings s;
  s.scale = ScaleMode::Fit;
  s.aspect = Aspect::Ratio16x9;
  s.overlay = Overlay::Lcd;
  s.overlay_strength = 73;
  s.color = ColorMode::GbaLcd;
  s.blend = Blend::Mix;
  s.ui_size = UiSize::Percent200;
  Store st;
  // store calls set once for each key, and the test store records each call in written, so a
  // change in the order of those calls breaks the next check.
  store(s, st.set());
  const std::vector<std::string> order = {"display.scale",   "display.aspect", "display.overlay",
                                          "display.overlay_strength", "display.color", "display.blend",
                                          "display.ui_size"};
  EXPECT_EQ(st.written, order);
  EXPECT_EQ(st.values["display.overlay"], "LCD");
  EXPECT_EQ(st.values["display.overlay_strength"], "73");
  EXPECT_EQ(st.values["display.ui_size"], "200%");
  // Each name that store writes must be one that load accepts, so every field comes back
  // unchanged.
  const Settings back = load(st.get());
  EXPECT_EQ(back.scale, s.scale);
  EXPECT_EQ(back.aspect, s.aspect);
  EXPECT_EQ(back.overlay, s.overlay);
  EXPECT_EQ(back.overlay_strength, s.overlay_strength);
  EXPECT_EQ(back.color, s.color);
  EXPECT_EQ(back.blend, s.blend);
  EXPECT_EQ(back.ui_size, s.ui_size);
}

TEST(WindowSettings, LoadFromSettingsText) {
  // A window place needs exactly four comma-separated integers, and negative offsets are allowed;
  // three numbers or a word leave the place unset.
  const testing::LoadCase<WindowSettings> cases[] = {
      {"nothing stored", "", {false, std::nullopt}},
      {"full screen and a place", "display.fullscreen = 1\ndisplay.window = 1280,800,-20,40\n",
       {true, WindowPlace{1280, 800, -20, 40}}},
      // Only "1" means full screen, as earlier versions wrote it.
      {"other fullscreen texts", "display.fullscreen = true\n", {false, std::nullopt}},
      {"place with three numbers", "display.window = 1280,800,5\n", {false, std::nullopt}},
      {"place with words", "display.window = big\n", {false, std::nullopt}},
  };
  testing::expect_loads(load_window, cases);
}

TEST(WindowSettings, StoreWritesThePlaceOnlyWhenThereIsOne) {
  testing::MemorySettings st;
  // With no place, only the fullscreen key is written, as "1"; a place adds a second write of
  // width, height and both offsets joined by commas, and false is written as "0".
  store_window({true, std::nullopt}, st.io().set);
  store_window({false, WindowPlace{960, 640, 10, -5}}, st.io().set);
  EXPECT_EQ(st.writes, (talvenmor::testing::Writes{
                           {"display.fullscreen", "1"},
                           {"display.fullscreen", "0"},
                           {"display.window", "960,640,10,-5"}}));
}

}  // namespace
}  // namespace talvenmor::display
