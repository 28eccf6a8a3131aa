/*
 * Checks the text forms of input bindings: the display and key names of buttons and hotkeys, which
 * source a binding counts under, to_string and parse of single bindings, lists joined with " | ",
 * two-button chords joined with "+", and turbo button masks. Most tests run a table of cases
 * through one function and compare each result. Parse and chord tests preset the output so that a
 * refused text can be seen to leave it untouched.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>

#include <string>
#include <vector>

#include "input/binding.h"

namespace talvenmor::input {
namespace {

// The third field is zero for keys and pad buttons; for axes it holds the direction, +1 or -1.
Binding key(int code) { return {Binding::key, code, 0}; }
Binding pad(int button) { return {Binding::pad_button, button, 0}; }
Binding axis(int a, int dir) { return {Binding::pad_axis, a, dir}; }

TEST(InputNames, ButtonsAndHotkeys) {
  EXPECT_STREQ(name(Button::Select), "Select");
  EXPECT_STREQ(name(Button::L), "L");
  // A value past the last button, like an unknown hotkey below, names as "?".
  EXPECT_STREQ(name(static_cast<Button>(10)), "?");
  EXPECT_STREQ(name(Hotkey::SaveNewSlot), "Save to new slot");
  EXPECT_STREQ(name(Hotkey::Rewind), "Rewind (hold)");
  EXPECT_STREQ(key_name(Hotkey::FastForwardToggle), "fast_forward_toggle");
  EXPECT_STREQ(key_name(Hotkey::SlotPrev), "slot_prev");
  EXPECT_STREQ(key_name(static_cast<Hotkey>(-1)), "?");
}

TEST(InputNames, SourceFilter) {
  // A mouse binding counts as keyboard and a joystick hat as controller; Source::any takes
  // everything.
  const Binding mouse{Binding::mouse, 2, 0}, hat{Binding::joy_hat, 0, 1};
  EXPECT_TRUE(in_source(key(SDL_SCANCODE_X), Source::keyboard));
  EXPECT_TRUE(in_source(mouse, Source::keyboard));
  EXPECT_FALSE(in_source(mouse, Source::controller));
  EXPECT_TRUE(in_source(hat, Source::controller));
  EXPECT_FALSE(in_source(pad(0), Source::keyboard));
  EXPECT_TRUE(in_source(pad(0), Source::any));
}

TEST(BindingText, ToString) {
  struct Case {
    Binding b;
    const char* text;
  };
  // Unknown values fall back: a key without an SDL name becomes its number, a pad button "?", a
  // hat value that is not one of the direction bits 1 (up), 2 (right), 4 (down) or 8 (left)
  // "hat0?", and a mouse button past the named ones its number. Axis direction 0 is written as
  // "+".
  const Case cases[] = {
      {key(SDL_SCANCODE_RSHIFT), "key:Right Shift"},
      {key(SDL_SCANCODE_GRAVE), "key:`"},
      {key(3), "key:3"},  // no SDL name: the number
      {pad(SDL_GAMEPAD_BUTTON_SOUTH), "pad:a"},
      {pad(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), "pad:dpright"},
      {pad(99), "pad:?"},
      {axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 1), "axis:lefttrigger+"},
      {axis(SDL_GAMEPAD_AXIS_LEFTY, -1), "axis:lefty-"},
      {axis(SDL_GAMEPAD_AXIS_LEFTX, 0), "axis:leftx+"},
      {{Binding::joy_button, 3, 0}, "joy:button3"},
      {{Binding::joy_axis, 1, -1}, "joy:axis1-"},
      {{Binding::joy_hat, 0, 1}, "joy:hat0up"},
      {{Binding::joy_hat, 2, 8}, "joy:hat2left"},
      {{Binding::joy_hat, 0, 3}, "joy:hat0?"},
      {{Binding::mouse, 2, 0}, "mouse:middle"},
      {{Binding::mouse, 5, 0}, "mouse:x2"},
      {{Binding::mouse, 7, 0}, "mouse:7"},
      {{static_cast<Binding::Kind>(9), 0, 0}, "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_string(c.b), c.text);
}

TEST(BindingText, Parse) {
  struct Case {
    const char* text;
    ParseMode mode;
    bool ok;
    Binding want;
  };
  // ParseMode decides which keys and devices are allowed; the cases show Button mode refusing
  // Escape, F5 and F12 while Hotkey mode takes F5 and F12 but refuses F1, F11, Escape, joystick
  // and mouse.
  const auto B = ParseMode::Button;
  const auto H = ParseMode::Hotkey;
  // Keys run up to 511 and 512 is refused; names are read case-insensitively with spaces and line
  // ends trimmed; joystick button numbers take at most three digits.
  const Case cases[] = {
      {"key:X", B, true, key(SDL_SCANCODE_X)},
      {"  KEY : Right Shift \r\n", B, true, key(SDL_SCANCODE_RSHIFT)},
      {"key:300", B, true, key(300)},
      {"key:511", B, true, key(511)},
      {"key:512", B, false, {}},
      {"key:0", B, true, key(SDL_SCANCODE_0)},  // a key name wins over a number
      {"key:600", B, false, {}},
      {"key:-4", B, false, {}},
      {"key:", B, false, {}},
      {"key:Escape", B, false, {}},
      {"key:F5", B, false, {}},
      {"key:F12", B, false, {}},
      {"key:F5", H, true, key(SDL_SCANCODE_F5)},
      {"key:F12", H, true, key(SDL_SCANCODE_F12)},
      {"key:F1", H, false, {}},
      {"key:F11", H, false, {}},
      {"key:Escape", H, false, {}},
      {"pad:Back", B, true, pad(SDL_GAMEPAD_BUTTON_BACK)},
      {"pad:rightshoulder", H, true, pad(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER)},
      {"pad:bogus", B, false, {}},
      {"axis:LEFTX+", B, true, axis(SDL_GAMEPAD_AXIS_LEFTX, 1)},
      {"axis:righttrigger-", H, true, axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -1)},
      {"axis:leftx", B, false, {}},
      {"axis:+", B, false, {}},
      {"axis:+leftx", B, false, {}},
      {"joy:button12", B, true, {Binding::joy_button, 12, 0}},
      {"joy:Button007", B, true, {Binding::joy_button, 7, 0}},
      {"joy:button1234", B, false, {}},
      {"joy:button", B, false, {}},
      {"joy:button1x", B, false, {}},
      {"joy:axis2-", B, true, {Binding::joy_axis, 2, -1}},
      {"joy:axis2", B, false, {}},
      {"joy:axis2+-", B, false, {}},
      {"joy:hat1Right", B, true, {Binding::joy_hat, 1, 2}},
      {"joy:hat0down", B, true, {Binding::joy_hat, 0, 4}},
      {"joy:hat0", B, false, {}},
      {"joy:hat0north", B, false, {}},
      {"joy:button1", H, false, {}},
      {"mouse:X1", B, true, {Binding::mouse, 4, 0}},
      {"mouse:middle", H, false, {}},
      {"mouse:7", B, false, {}},  // numbered mouse buttons are not read back
      {"keyboard:X", B, false, {}},
      {"X", B, false, {}},
      {"", B, false, {}},
  };
  for (const auto& c : cases) {
    // The sentinel holds values no case parses to, so a refused text must leave out equal to it.
    const Binding sentinel{Binding::joy_hat, 77, 77};
    Binding out = sentinel;
    EXPECT_EQ(parse(c.text, c.mode, out), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(out, c.ok ? c.want : sentinel) << '"' << c.text << '"';
  }
}

TEST(BindingText, RoundTripsEveryParsableForm) {
  std::vector<Binding> all;
  // Code 0 and Escape and F1 to F12 are left out, so every key pushed has a code that reads back.
  for (int code = 1; code < SDL_SCANCODE_COUNT; ++code) {
    if (code == SDL_SCANCODE_ESCAPE || (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)) continue;
    all.push_back(key(code));
  }
  for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b) all.push_back(pad(b));
  for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a) {
    all.push_back(axis(a, 1));
    all.push_back(axis(a, -1));
  }
  // 999 checks the widest button number the parser takes; four digits are refused in Parse.
  all.push_back({Binding::joy_button, 999, 0});
  all.push_back({Binding::joy_axis, 0, 1});
  // Each single hat direction bit: 1, 2, 4 and 8 give up, right, down and left.
  for (int bit : {1, 2, 4, 8}) all.push_back({Binding::joy_hat, 5, bit});
  // Only named mouse buttons (middle, x1, x2) read back; a numbered one such as 7 is refused.
  for (int m : {2, 4, 5}) all.push_back({Binding::mouse, m, 0});
  for (const Binding& b : all) {
    const std::string text = to_string(b);
    Binding back;
    ASSERT_TRUE(from_string(text, back)) << text;
    // A few scancodes share a name with another (Return) or are written as a
    // number that is also a digit key's name; their text still reads back to itself.
    if (b.kind == Binding::key) {
      EXPECT_EQ(to_string(back), text);
    } else {
      EXPECT_EQ(back, b) << text;
    }
  }
}

TEST(BindingText, SplitSkipsRefusedAndRepeated) {
  // Duplicate key:X and the unparsable "bogus" are dropped. In the second list empty pieces and
  // key:F3 are skipped, and "pad:b|pad:x" stays one refused piece.
  EXPECT_EQ(split("key:X | key:X | bogus | pad:a"), (BindingList{key(SDL_SCANCODE_X), pad(SDL_GAMEPAD_BUTTON_SOUTH)}));
  EXPECT_EQ(split(" | key:Z |  | key:F3 | pad:b|pad:x"), (BindingList{key(SDL_SCANCODE_Z)}));  // "|" alone does not separate
  EXPECT_TRUE(split("").empty());
  // "none" is what join writes for an empty list, so it splits back to empty.
  EXPECT_TRUE(split("none").empty());
  const BindingList list = {axis(SDL_GAMEPAD_AXIS_LEFTY, -1), {Binding::joy_hat, 0, 8}, key(SDL_SCANCODE_A)};
  EXPECT_EQ(join(list), "axis:lefty- | joy:hat0left | key:A");
  EXPECT_EQ(split(join(list)), list);
  EXPECT_EQ(join({}), "none");
}

TEST(BindingText, ChordFromString) {
  const Binding back = pad(SDL_GAMEPAD_BUTTON_BACK), rs = pad(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
  struct Case {
    const char* text;
    bool ok;
    Chord want;
  };
  // A chord is one binding or two pad buttons; two keys, a key with a pad button, three buttons,
  // axes, joystick and mouse are all refused, as are F1, F11 and Escape. Splitting on "+" must
  // keep "Keypad +" whole.
  const Case cases[] = {
      {"pad:back+pad:rightshoulder", true, {back, rs}},
      {" pad:back+PAD:rightshoulder ", true, {back, rs}},
      {"pad:back+pad:back", true, {back}},  // repeated binding dropped
      {"key:F5", true, {key(SDL_SCANCODE_F5)}},
      {"key:Keypad +", true, {key(SDL_SCANCODE_KP_PLUS)}},  // "+" inside a key name
      {"pad:a", true, {pad(SDL_GAMEPAD_BUTTON_SOUTH)}},
      {"key:F1", false, {}},
      {"key:F11", false, {}},
      {"key:Escape", false, {}},
      {"key:LCtrl+key:S", false, {}},
      {"key:Left Ctrl+key:S", false, {}},
      {"key:S+pad:a", false, {}},
      {"pad:a+pad:b+pad:x", false, {}},
      {"axis:leftx+", false, {}},
      {"pad:a+axis:leftx+", false, {}},
      {"joy:button1", false, {}},
      {"mouse:middle", false, {}},
      {"pad:a+pad:bogus", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    // Key Q is preset so a failed parse can be seen to keep it.
    Chord out = {key(SDL_SCANCODE_Q)};
    EXPECT_EQ(chord_from_string(c.text, out), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(out, c.ok ? c.want : Chord{key(SDL_SCANCODE_Q)}) << '"' << c.text << '"';
  }
}

TEST(BindingText, SplitChordsAndJoin) {
  const ChordList chords = split_chords("key:PageUp | pad:back+pad:rightshoulder | key:PageUp | junk | "
                                        "pad:rightshoulder+pad:back | none");
  // From six pieces the second key:PageUp, junk and none drop out, leaving 3; back+rightshoulder
  // and rightshoulder+back both stay.
  ASSERT_EQ(chords.size(), 3u);  // same buttons in another order is another chord
  EXPECT_EQ(join_chords(chords), "key:PageUp | pad:back+pad:rightshoulder | pad:rightshoulder+pad:back");
  EXPECT_EQ(join_chords({}), "none");
  EXPECT_EQ(split_chords(join_chords(chords)), chords);
}

TEST(BindingText, TurboButtons) {
  // Bit 0 is A, bit 1 B, bit 9 L, so 3 gives "A, B". Reading "b , START, x" sets B (bit 1) and
  // START (bit 3), giving 10, while the unknown x is skipped. 0x3FF, all ten bits, round-trips.
  EXPECT_EQ(turbo_buttons_to_string(3), "A, B");
  EXPECT_EQ(turbo_buttons_to_string(1 | 2 | 1 << 9), "A, B, L");
  EXPECT_EQ(turbo_buttons_to_string(0), "none");
  EXPECT_EQ(turbo_buttons_to_string(1 << 12), "none");  // bits beyond the buttons
  EXPECT_EQ(turbo_buttons_from_string("b , START, x"), (1 << 1) | (1 << 3));
  EXPECT_EQ(turbo_buttons_from_string("none"), 0);
  EXPECT_EQ(turbo_buttons_from_string(turbo_buttons_to_string(0x3FF)), 0x3FF);
}

}  // namespace
}  // namespace talvenmor::input
