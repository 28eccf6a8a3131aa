/*
 * Checks how input settings turn into text and back. It covers the default bindings as they appear
 * in the settings file, and how loading from key/value text keeps defaults for blank, unusable or
 * malformed values and limits the numbers. It also checks that store writes every key in a fixed
 * order, so that load rebuilds the same Settings. Helpers build Settings from an in-memory store
 * through its get function and compare them field by field. A round trip through the real settings
 * file and the rumble pair close it.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>

#include <string>
#include <utility>
#include <vector>

#include "support/memory_settings.h"
#include "support/settings_text.h"
#include "support/temp_dir.h"
#include "input/settings.h"
#include "platform/settings.h"

namespace talvenmor::input {
namespace {

using talvenmor::testing::MemorySettings;

// Both helpers leave the third Binding field at 0, so they compare equal to parsed key and pad
// bindings.
Binding key(int code) { return {Binding::key, code, 0}; }
Binding pad(int button) { return {Binding::pad_button, button, 0}; }

// Copies the pairs into a fresh in-memory store and loads through its get function; an empty list
// tests load with no stored keys at all.
Settings load_with(std::vector<std::pair<std::string, std::string>> values) {
  MemorySettings st;
  for (auto& [k, v] : values) st.values[k] = v;
  return load(st.io().get);
}

// Compares the six fields the tests set or read.
bool same(const Settings& a, const Settings& b) {
  return a.buttons == b.buttons && a.hotkeys == b.hotkeys && a.deadzone == b.deadzone && a.turbo == b.turbo &&
         a.turbo_rate == b.turbo_rate && a.turbo_buttons == b.turbo_buttons;
}

// The defaults as the settings file shows them.
TEST(InputSettings, DefaultTextForms) {
  const Settings c = default_settings();
  const std::pair<Button, const char*> buttons[] = {
      {Button::A, "key:X | pad:a | pad:y"},
      {Button::B, "key:Z | pad:b | pad:x"},
      {Button::Select, "key:Backspace | key:Right Shift | pad:back"},
      {Button::Start, "key:Return | pad:start"},
      {Button::Right, "key:Right | pad:dpright | axis:leftx+"},
      {Button::Left, "key:Left | pad:dpleft | axis:leftx-"},
      {Button::Up, "key:Up | pad:dpup | axis:lefty-"},
      {Button::Down, "key:Down | pad:dpdown | axis:lefty+"},
      {Button::R, "key:S | pad:rightshoulder | axis:righttrigger+"},
      {Button::L, "key:A | pad:leftshoulder | axis:lefttrigger+"},
  };
  // The button's name goes into the failure message, so a wrong row is named.
  for (const auto& [b, text] : buttons) EXPECT_EQ(join(c[b]), text) << name(b);
  const std::pair<Hotkey, const char*> hotkeys[] = {
      {Hotkey::SaveState, "key:PageUp | pad:back+pad:rightshoulder"},
      {Hotkey::SaveNewSlot, "key:F9 | pad:back+pad:dpup"},
      {Hotkey::LoadState, "key:PageDown | pad:back+pad:leftshoulder"},
      {Hotkey::SlotPrev, "key:F6 | pad:back+pad:dpleft"},
      {Hotkey::SlotNext, "key:F7 | pad:back+pad:dpright"},
      {Hotkey::FastForward, "key:Tab | pad:rightstick"},
      {Hotkey::FastForwardToggle, "none"},
      {Hotkey::Rewind, "key:` | pad:leftstick"},
  };
  // Alternatives are separated by " | ", buttons held together in one chord are joined by "+", and
  // an empty list is written "none".
  for (const auto& [h, text] : hotkeys) EXPECT_EQ(join_chords(c[h]), text) << key_name(h);
  EXPECT_EQ(c.deadzone, 40);
  EXPECT_FALSE(c.turbo);
  EXPECT_EQ(c.turbo_rate, 5);
  EXPECT_EQ(c.turbo_buttons, 3);
}

TEST(InputSettings, LoadWithoutValuesOrGetGivesDefaults) {
  // A null get function gives the same result as a store with no keys.
  EXPECT_TRUE(same(load(nullptr), default_settings()));
  EXPECT_TRUE(same(load_with({}), default_settings()));
}

TEST(InputSettings, ButtonLists) {
  const Settings c = load_with({{"input.A", "none"},
                              {"input.B", "bogus | key:F4"},  // nothing usable: default kept
                              {"input.Start", " NoNe "},
                              {"input.Select", "   "},
                              {"input.L", "joy:button2 | key:Q | joy:button2"},
                              {"input.a", "key:W"}});  // keys are case-sensitive
  const Settings d = default_settings();
  EXPECT_TRUE(c[Button::A].empty());
  EXPECT_EQ(c[Button::B], d[Button::B]);
  EXPECT_TRUE(c[Button::Start].empty());
  EXPECT_EQ(c[Button::Select], d[Button::Select]);
  // The repeated joy:button2 appears once, in the place where it first appeared, before key:Q.
  EXPECT_EQ(c[Button::L], (BindingList{{Binding::joy_button, 2, 0}, key(SDL_SCANCODE_Q)}));
}

TEST(InputSettings, NumbersAndTurbo) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
    int deadzone, rate;
    bool turbo;
    uint16_t buttons;
  };
  // Per the table, deadzone is held to 5..95 ("2" gives 5; "500" and the overlong number give 95),
  // and "33%" reads as 33. A turbo rate of 9 or empty keeps 5, while 0 becomes 1. Turbo accepts "
  // ON " and "Yes" but not "maybe". Button names are matched regardless of case and spacing: b and
  // start set bits 1 and 3, x is dropped, "none" clears all bits, and empty keeps 3.
  const Case cases[] = {
      {{{"input.deadzone", "2"}}, 5, 5, false, 3},
      {{{"input.deadzone", "500"}}, 95, 5, false, 3},
      {{{"input.deadzone", ""}}, 5, 5, false, 3},  // empty text reads as 0
      {{{"input.deadzone", "33%"}}, 33, 5, false, 3},
      {{{"input.deadzone", "99999999999999999999"}}, 95, 5, false, 3},
      {{{"input.turbo.rate", "9"}}, 40, 5, false, 3},
      {{{"input.turbo.rate", "0"}}, 40, 1, false, 3},
      {{{"input.turbo.rate", "3"}}, 40, 3, false, 3},
      {{{"input.turbo.rate", ""}}, 40, 5, false, 3},
      {{{"input.turbo", " ON "}}, 40, 5, true, 3},
      {{{"input.turbo", "Yes"}}, 40, 5, true, 3},
      {{{"input.turbo", "maybe"}}, 40, 5, false, 3},
      {{{"input.turbo.buttons", "none"}}, 40, 5, false, 0},
      {{{"input.turbo.buttons", "b , start, x"}}, 40, 5, false, (1 << 1) | (1 << 3)},
      {{{"input.turbo.buttons", ""}}, 40, 5, false, 3},
  };
  for (const auto& c : cases) {
    const Settings got = load_with(c.values);
    // The trace names the one key and value under test, because the loop's messages would
    // otherwise look alike.
    SCOPED_TRACE(c.values[0].first + " = \"" + c.values[0].second + "\"");
    EXPECT_EQ(got.deadzone, c.deadzone);
    EXPECT_EQ(got.turbo_rate, c.rate);
    EXPECT_EQ(got.turbo, c.turbo);
    EXPECT_EQ(got.turbo_buttons, c.buttons);
  }
}

TEST(InputSettings, Hotkeys) {
  const Settings d = default_settings();
  // Per the expectations, the save_state and load_state texts load as today's defaults.
  // slot_prev's "NONE" clears the list, and slot_next's unusable list keeps its default.
  // fast_forward_toggle keeps both alternatives in order, and rewind keeps its text.
  const Settings c = load_with({
      {"input.hotkey.save_state", "key:F5 | pad:back+pad:rightshoulder"},  // an earlier default
      {"input.hotkey.load_state", "key:F8 | pad:back+pad:leftshoulder"},
      {"input.hotkey.slot_prev", "NONE"},
      {"input.hotkey.slot_next", "key:F1 | axis:leftx+"},  // nothing usable
      {"input.hotkey.fast_forward_toggle", "pad:guide | key:F5"},
      {"input.hotkey.rewind", "key:F8 | pad:back+pad:rightshoulder"},  // only save_state's former text is special
  });
  EXPECT_EQ(c[Hotkey::SaveState], d[Hotkey::SaveState]);
  EXPECT_EQ(c[Hotkey::LoadState], d[Hotkey::LoadState]);
  EXPECT_TRUE(c[Hotkey::SlotPrev].empty());
  EXPECT_EQ(c[Hotkey::SlotNext], d[Hotkey::SlotNext]);
  EXPECT_EQ(c[Hotkey::FastForwardToggle], (ChordList{{pad(SDL_GAMEPAD_BUTTON_GUIDE)}, {key(SDL_SCANCODE_F5)}}));
  EXPECT_EQ(join_chords(c[Hotkey::Rewind]), "key:F8 | pad:back+pad:rightshoulder");
  // A changed former default is the user's choice and stays.
  const Settings changed = load_with({{"input.hotkey.save_state", "key:F5"}});
  // Only the exact former text is swapped for the default; a shorter list is kept as written.
  EXPECT_EQ(changed[Hotkey::SaveState], (ChordList{{key(SDL_SCANCODE_F5)}}));
}

// Differs from the defaults in every kind of field. It has mouse, joystick hat and axis bindings
// (the third field gives the direction), cleared lists, a two-button chord in non-default order,
// and changed numbers.
Settings custom_settings() {
  Settings c = default_settings();
  c[Button::A] = {pad(SDL_GAMEPAD_BUTTON_NORTH), key(SDL_SCANCODE_X), {Binding::mouse, 4, 0}};
  c[Button::Up] = {{Binding::joy_hat, 0, 1}, {Binding::joy_axis, 1, -1}, key(SDL_SCANCODE_W)};
  c[Button::Select].clear();
  c[Hotkey::SaveState] = {{pad(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER), pad(SDL_GAMEPAD_BUTTON_BACK)},
                          {key(SDL_SCANCODE_F2)}};
  c[Hotkey::Rewind].clear();
  c[Hotkey::FastForwardToggle] = {{key(SDL_SCANCODE_KP_PLUS)}};
  c.deadzone = 17;
  c.turbo = true;
  c.turbo_rate = 2;
  // Bits 9 and 8 are written back as "R, L", as the store test expects.
  c.turbo_buttons = 1 << 9 | 1 << 8;
  return c;
}

TEST(InputSettings, StoreWritesEveryKeyInOrder) {
  MemorySettings st;
  // st.written records each key in the order set was called.
  store(custom_settings(), st.io().set);
  // The expected order is the four numeric keys, then the buttons in kRemapOrder, then the hotkeys
  // by their enum index.
  std::vector<std::string> order = {"input.deadzone", "input.turbo", "input.turbo.rate", "input.turbo.buttons"};
  for (Button b : kRemapOrder) order.push_back(std::string("input.") + name(b));
  for (int i = 0; i < kHotkeyCount; ++i) order.push_back(std::string("input.hotkey.") + key_name(static_cast<Hotkey>(i)));
  EXPECT_EQ(st.written, order);
  EXPECT_EQ(st.values["input.Select"], "none");
  EXPECT_EQ(st.values["input.hotkey.rewind"], "none");
  EXPECT_EQ(st.values["input.turbo"], "true");
  EXPECT_EQ(st.values["input.turbo.buttons"], "R, L");
  // Mouse button 4 is written as x1, and the chord keeps the order it was given in, not pad order.
  EXPECT_EQ(st.values["input.A"], "pad:y | key:X | mouse:x1");
  EXPECT_EQ(st.values["input.hotkey.save_state"], "pad:rightshoulder+pad:back | key:F2");

  // Nothing happens without a set function.
  store(custom_settings(), nullptr);
}

TEST(InputSettings, StoreThenLoadKeepsEveryList) {
  // Both the defaults and the custom settings go through, so every binding kind and cleared list
  // must survive a store and load.
  for (const Settings& c : {default_settings(), custom_settings()}) {
    MemorySettings st;
    store(c, st.io().set);
    EXPECT_TRUE(same(load(st.io().get), c));
  }
}

// Through the real settings file: values survive being written and read back.
TEST(InputSettings, RoundTripThroughSettingsFile) {
  talvenmor::testing::TempDir tmp;
  {
    // The inner scope destroys the first Config before a second one opens the same folder to read
    // the values back.
    talvenmor::Config file(tmp.path());
    store(custom_settings(), settings_io(file).set);
  }
  talvenmor::Config file(tmp.path());
  EXPECT_TRUE(same(load(settings_io(file).get), custom_settings()));
}

TEST(RumbleSettings, LoadAndStore) {
  // "Off" is refused though "off" is accepted, and "40%" is refused here though the deadzone reads
  // "33%"; either bad value leaves both defaults.
  const talvenmor::testing::LoadCase<RumbleSettings> cases[] = {
      {"nothing stored", "", {true, 75}},
      {"every key", "input.rumble = off\ninput.rumble_strength = 40\n", {false, 40}},
      {"bad values keep defaults", "input.rumble = Off\ninput.rumble_strength = 40%\n", {true, 75}},
  };
  talvenmor::testing::expect_loads(load_rumble, cases);
  MemorySettings st;
  store_rumble({false, 30}, st.io().set);
  // Rumble is written as "false" and the strength as plain decimal, in that order.
  EXPECT_EQ(st.writes, (talvenmor::testing::Writes{{"input.rumble", "false"},
                                                                          {"input.rumble_strength", "30"}}));
}

}  // namespace
}  // namespace talvenmor::input
