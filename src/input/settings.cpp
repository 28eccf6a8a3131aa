/*
 * Converts the input bindings and options between the Settings struct and the text key-value
 * settings store. default_settings builds the built-in keyboard and gamepad layout. load starts
 * from that layout and replaces only the entries whose stored text is non-blank and parses, so a
 * partial file still gives a full set. store writes every key in the order keys() lists them, and
 * incomplete reports whether any of those keys is blank. Rumble options use a separate field table
 * that both load_rumble and store_rumble walk.
 */
#include "input/settings.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"

namespace talvenmor::input {
namespace {

// Builders for Binding values. The third field is the axis direction, and it stays 0 for keys and
// buttons.
Binding key(SDL_Scancode code) { return {Binding::key, code, 0}; }
Binding pad(SDL_GamepadButton button) { return {Binding::pad_button, button, 0}; }
Binding axis(SDL_GamepadAxis a, int32_t direction) { return {Binding::pad_axis, a, direction}; }

// Hotkey texts written by earlier versions while they were still the
// defaults; users who never changed them get the current defaults.
constexpr std::string_view kFormerSaveState = "key:F5 | pad:back+pad:rightshoulder";
constexpr std::string_view kFormerLoadState = "key:F8 | pad:back+pad:leftshoulder";

// The leading integer clamped to lo..hi; text without one reads as 0, as atoi does.
int leading_int_clamped(std::string_view text, int lo, int hi) {
  // v stays 0 when the text has no leading digits. With the deadzone range 5..95, "abc" therefore
  // gives 5 and "200" gives 95.
  int64_t v = 0;
  leading_integer(text, v);
  return static_cast<int>(std::clamp<int64_t>(v, lo, hi));
}

// Pairs each rumble settings key with its RumbleSettings member. load_fields and store_fields both
// walk this tuple, so an entry added here is read and written alike.
constexpr std::tuple kRumbleFields{FlagField<RumbleSettings>{"input.rumble", &RumbleSettings::on},
                                   NumberField<RumbleSettings>{"input.rumble_strength", &RumbleSettings::strength}};

// Every key `store` writes, in its order.
std::vector<std::string> keys() {
  // Must match the keys and order store writes, because incomplete checks exactly this list for
  // blanks.
  std::vector<std::string> out = {"input.deadzone", "input.turbo", "input.turbo.rate", "input.turbo.buttons"};
  for (Button b : kRemapOrder) out.push_back(std::string("input.") + name(b));
  for (int i = 0; i < kHotkeyCount; ++i) out.push_back(std::string("input.hotkey.") + key_name(static_cast<Hotkey>(i)));
  return out;
}

}  // namespace

// Each button's list holds its keyboard keys first, then its pad bindings. The directions also
// take the left stick and L/R also take the triggers. FastForwardToggle gets no chord, so it does
// nothing until the user binds one.
Settings default_settings() {
  Settings c;
  c[Button::A] = {key(SDL_SCANCODE_X), pad(SDL_GAMEPAD_BUTTON_SOUTH), pad(SDL_GAMEPAD_BUTTON_NORTH)};
  c[Button::B] = {key(SDL_SCANCODE_Z), pad(SDL_GAMEPAD_BUTTON_EAST), pad(SDL_GAMEPAD_BUTTON_WEST)};
  c[Button::Select] = {key(SDL_SCANCODE_BACKSPACE), key(SDL_SCANCODE_RSHIFT), pad(SDL_GAMEPAD_BUTTON_BACK)};
  c[Button::Start] = {key(SDL_SCANCODE_RETURN), pad(SDL_GAMEPAD_BUTTON_START)};
  c[Button::Right] = {key(SDL_SCANCODE_RIGHT), pad(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), axis(SDL_GAMEPAD_AXIS_LEFTX, 1)};
  c[Button::Left] = {key(SDL_SCANCODE_LEFT), pad(SDL_GAMEPAD_BUTTON_DPAD_LEFT), axis(SDL_GAMEPAD_AXIS_LEFTX, -1)};
  c[Button::Up] = {key(SDL_SCANCODE_UP), pad(SDL_GAMEPAD_BUTTON_DPAD_UP), axis(SDL_GAMEPAD_AXIS_LEFTY, -1)};
  c[Button::Down] = {key(SDL_SCANCODE_DOWN), pad(SDL_GAMEPAD_BUTTON_DPAD_DOWN), axis(SDL_GAMEPAD_AXIS_LEFTY, 1)};
  c[Button::R] = {key(SDL_SCANCODE_S), pad(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER),
                  axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 1)};
  c[Button::L] = {key(SDL_SCANCODE_A), pad(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER), axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 1)};

  const Binding back = pad(SDL_GAMEPAD_BUTTON_BACK);
  c[Hotkey::SaveState] = {{key(SDL_SCANCODE_PAGEUP)}, {back, pad(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER)}};
  c[Hotkey::SaveNewSlot] = {{key(SDL_SCANCODE_F9)}, {back, pad(SDL_GAMEPAD_BUTTON_DPAD_UP)}};
  c[Hotkey::LoadState] = {{key(SDL_SCANCODE_PAGEDOWN)}, {back, pad(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER)}};
  c[Hotkey::SlotPrev] = {{key(SDL_SCANCODE_F6)}, {back, pad(SDL_GAMEPAD_BUTTON_DPAD_LEFT)}};
  c[Hotkey::SlotNext] = {{key(SDL_SCANCODE_F7)}, {back, pad(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)}};
  c[Hotkey::FastForward] = {{key(SDL_SCANCODE_TAB)}, {pad(SDL_GAMEPAD_BUTTON_RIGHT_STICK)}};
  c[Hotkey::FastForwardToggle] = {};
  c[Hotkey::Rewind] = {{key(SDL_SCANCODE_GRAVE)}, {pad(SDL_GAMEPAD_BUTTON_LEFT_STICK)}};
  c[Hotkey::Screenshot] = {{key(SDL_SCANCODE_F12)}};
  return c;
}

// Every stored key overrides only its own entry, and a null get returns the defaults unchanged.
Settings load(const GetFunction& get) {
  Settings c = default_settings();
  if (!get) return c;
  auto read = [&](const std::string& k, std::string_view fallback = {}) { return std::string(trim(get(k, fallback))); };

  // Unlike the other keys, this one is not trimmed and not skipped when blank. Blank text reads as
  // 0 and clamps to 5.
  c.deadzone = leading_int_clamped(get("input.deadzone", "40"), 5, 95);

  for (int i = 0; i < kButtonCount; ++i) {
    const std::string text = read(std::string("input.") + name(static_cast<Button>(i)));
    if (text.empty()) continue;
    // "none", in any case, is the explicit way to unbind a button. Empty text keeps the default
    // instead.
    if (lower(text) == "none") {
      c.buttons[i].clear();
      continue;
    }
    BindingList list = split(text);
    // Text that parses to no bindings keeps the default rather than unbinding the button.
    if (!list.empty()) c.buttons[i] = std::move(list);
  }

  const std::string turbo = lower(read("input.turbo"));
  // A word in neither list leaves the default turbo setting as it is.
  if (turbo == "1" || turbo == "true" || turbo == "yes" || turbo == "on") c.turbo = true;
  if (turbo == "0" || turbo == "false" || turbo == "no" || turbo == "off") c.turbo = false;

  const std::string rate = read("input.turbo.rate");
  // For example, "9" stores 5 and "0" stores 1.
  if (!rate.empty()) c.turbo_rate = leading_int_clamped(rate, 1, 5);
  const std::string turbo_buttons = read("input.turbo.buttons");
  if (!turbo_buttons.empty()) c.turbo_buttons = turbo_buttons_from_string(turbo_buttons);

  for (int i = 0; i < kHotkeyCount; ++i) {
    const auto hotkey = static_cast<Hotkey>(i);
    const std::string text = read(std::string("input.hotkey.") + key_name(hotkey));
    if (text.empty()) continue;
    // The match is exact and case-sensitive on the trimmed text, so any edited form of these
    // strings is loaded as a user choice.
    if ((hotkey == Hotkey::SaveState && text == kFormerSaveState) ||
        (hotkey == Hotkey::LoadState && text == kFormerLoadState)) {
      continue;
    }
    if (lower(text) == "none") {
      c.hotkeys[i].clear();
      continue;
    }
    ChordList chords = split_chords(text);
    // As with buttons, text that yields no chords keeps the default.
    if (!chords.empty()) c.hotkeys[i] = std::move(chords);
  }
  return c;
}

void store(const Settings& c, const SetFunction& set) {
  if (!set) return;
  set("input.deadzone", std::to_string(c.deadzone));
  set("input.turbo", bool_text(c.turbo));
  set("input.turbo.rate", std::to_string(std::clamp(c.turbo_rate, 1, 5)));
  set("input.turbo.buttons", turbo_buttons_to_string(c.turbo_buttons));
  for (Button b : kRemapOrder) set(std::string("input.") + name(b), join(c[b]));
  for (int i = 0; i < kHotkeyCount; ++i) {
    set(std::string("input.hotkey.") + key_name(static_cast<Hotkey>(i)), join_chords(c.hotkeys[i]));
  }
}

bool incomplete(const GetFunction& get) {
  if (!get) return false;
  const std::vector<std::string> all = keys();
  // A key counts as missing when get returns blank text for the fallback "". any_of stops at the
  // first such key.
  return std::any_of(all.begin(), all.end(), [&](const std::string& k) { return trim(get(k, "")).empty(); });
}

RumbleSettings load_rumble(const GetFunction& get) { return load_fields<RumbleSettings>(get, kRumbleFields); }

void store_rumble(const RumbleSettings& s, const SetFunction& set) { store_fields(set, s, kRumbleFields); }

}  // namespace talvenmor::input
