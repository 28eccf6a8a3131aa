/*
 * Builds the default bindings and options, and moves a Config to and from the settings through the
 * get and set callbacks of SettingsIO. load starts from default_config and overrides a button or
 * hotkey only when its text yields at least one binding or chord. "none" clears the entry instead.
 * store writes every key back, in the text forms the binding parsers read.
 */
#include "input/config.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>

#include <algorithm>
#include <string>

#include "platform/text.h"

namespace talvenmor::input {
namespace {

// Short builders for the default table; the value is the pressed direction for axes and 0
// otherwise.
Binding key(SDL_Scancode code) { return {Binding::key, code, 0}; }
Binding pad(SDL_GamepadButton button) { return {Binding::pad_button, button, 0}; }
Binding axis(SDL_GamepadAxis a, int32_t direction) { return {Binding::pad_axis, a, direction}; }

// Hotkey texts written by earlier versions while they were still the
// defaults; users who never changed them get the current defaults.
constexpr std::string_view kFormerSaveState = "key:F5 | pad:back+pad:rightshoulder";
constexpr std::string_view kFormerLoadState = "key:F8 | pad:back+pad:leftshoulder";

// Leading decimal integer, as C's atoi reads it (0 without digits), saturated.
long long leading_int(std::string_view s) {
  // Example: " -12abc" gives -12, and "abc" gives 0. The running value is capped at 1000000000 on
  // each digit, so a long run of digits cannot overflow.
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min(v * 10 + (s[i] - '0'), 1000000000LL);
  return negative ? -v : v;
}

// Clamps as long long before narrowing, so out-of-range values land on a bound, e.g. "130" read as
// deadzone gives 95.
int clamped(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

}  // namespace

Config default_config() {
  Config c;
  // Most buttons get a key, a gamepad button and, for directions and shoulders, an analog axis; A
  // and B each take two face buttons.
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
  // Each hotkey gets a lone key chord and, for the save and slot ones, a two-button chord with
  // Back.
  c[Hotkey::SaveState] = {{key(SDL_SCANCODE_PAGEUP)}, {back, pad(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER)}};
  c[Hotkey::SaveNewSlot] = {{key(SDL_SCANCODE_F9)}, {back, pad(SDL_GAMEPAD_BUTTON_DPAD_UP)}};
  c[Hotkey::LoadState] = {{key(SDL_SCANCODE_PAGEDOWN)}, {back, pad(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER)}};
  c[Hotkey::SlotPrev] = {{key(SDL_SCANCODE_F6)}, {back, pad(SDL_GAMEPAD_BUTTON_DPAD_LEFT)}};
  c[Hotkey::SlotNext] = {{key(SDL_SCANCODE_F7)}, {back, pad(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)}};
  c[Hotkey::FastForward] = {{key(SDL_SCANCODE_TAB)}, {pad(SDL_GAMEPAD_BUTTON_RIGHT_STICK)}};
  // Left empty, so it is stored as "none"; Screenshot is never assigned and stays empty as well.
  c[Hotkey::FastForwardToggle] = {};
  c[Hotkey::Rewind] = {{key(SDL_SCANCODE_GRAVE)}, {pad(SDL_GAMEPAD_BUTTON_LEFT_STICK)}};
  return c;
}

Config load(const SettingsIO& io) {
  Config c = default_config();
  // Without a reader the defaults are returned unchanged.
  if (!io.get) return c;
  // `read` trims the value and passes an empty fallback, so a missing key reads as empty and
  // leaves the default in place.
  auto read = [&](const std::string& k, std::string_view fallback = {}) { return std::string(trim(io.get(k, fallback))); };

  // Read untrimmed, since leading_int skips leading whitespace itself; a missing key uses "40".
  c.deadzone = clamped(leading_int(io.get("input.deadzone", "40")), 5, 95);

  for (int i = 0; i < kButtonCount; ++i) {
    const std::string text = read(std::string("input.") + name(static_cast<Button>(i)));
    if (text.empty()) continue;
    // "none" in any case clears the button. Text whose every member is refused gives an empty list
    // and keeps the defaults.
    if (lower(text) == "none") {
      c.buttons[i].clear();
      continue;
    }
    BindingList list = split(text);
    if (!list.empty()) c.buttons[i] = std::move(list);
  }

  const std::string turbo = lower(read("input.turbo"));
  // Any other word leaves the turbo flag as it was.
  if (turbo == "1" || turbo == "true" || turbo == "yes" || turbo == "on") c.turbo = true;
  if (turbo == "0" || turbo == "false" || turbo == "no" || turbo == "off") c.turbo = false;

  const std::string rate = read("input.turbo.rate");
  if (!rate.empty()) c.turbo_rate = clamped(leading_int(rate), 1, 5);
  const std::string turbo_buttons = read("input.turbo.buttons");
  // Any non-empty text replaces the mask, even one with no known button names, which gives 0.
  if (!turbo_buttons.empty()) c.turbo_buttons = turbo_buttons_from_string(turbo_buttons);

  for (int i = 0; i < kHotkeyCount; ++i) {
    const auto hotkey = static_cast<Hotkey>(i);
    const std::string text = read(std::string("input.hotkey.") + key_name(hotkey));
    if (text.empty()) continue;
    // The match is exact and case-sensitive after trimming; these two texts keep the current
    // default chords.
    if ((hotkey == Hotkey::SaveState && text == kFormerSaveState) ||
        (hotkey == Hotkey::LoadState && text == kFormerLoadState)) {
      continue;
    }
    if (lower(text) == "none") {
      c.hotkeys[i].clear();
      continue;
    }
    ChordList chords = split_chords(text);
    if (!chords.empty()) c.hotkeys[i] = std::move(chords);
  }
  return c;
}

void store(const Config& c, const SettingsIO& io) {
  if (!io.set) return;
  // Deadzone is written as held, while the turbo rate is clamped to 1..5 on the way out.
  io.set("input.deadzone", std::to_string(c.deadzone));
  io.set("input.turbo", c.turbo ? "true" : "false");
  io.set("input.turbo.rate", std::to_string(std::clamp(c.turbo_rate, 1, 5)));
  io.set("input.turbo.buttons", turbo_buttons_to_string(c.turbo_buttons));
  // Buttons are written in kRemapOrder, hotkeys in Hotkey order.
  for (Button b : kRemapOrder) io.set(std::string("input.") + name(b), join(c[b]));
  for (int i = 0; i < kHotkeyCount; ++i) {
    io.set(std::string("input.hotkey.") + key_name(static_cast<Hotkey>(i)), join_chords(c.hotkeys[i]));
  }
}

}  // namespace talvenmor::input
