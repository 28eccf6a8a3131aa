/*
 * Converts input bindings between their settings text and the Binding, Chord and list types, and
 * names buttons and hotkeys. parse is the single entry for one binding: from_string calls it in
 * button mode, and chord_from_string calls it in hotkey mode for each piece of a chord. split and
 * split_chords cut a " | " list with for_each_member, parse each member and drop refused or
 * repeated ones. The to_string overloads and join write text that these parsers read back, with
 * "none" standing for an empty list. Turbo masks are written as comma-separated button names.
 */
#include "input/binding.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

#include "base/text.h"

namespace talvenmor::input {
namespace {

// Indexed by the Button value, so the order must match the enum; the same names form the "input."
// settings keys and the turbo list.
constexpr const char* kButtonNames[kButtonCount] = {"A", "B", "Select", "Start", "Right",
                                                    "Left", "Up", "Down", "R", "L"};
// Indexed by the Hotkey value; keep in enum order.
constexpr const char* kHotkeyNames[kHotkeyCount] = {
    "Save state",    "Save to new slot",    "Load state",           "Previous slot",
    "Next slot",     "Fast forward (hold)", "Fast forward (toggle)", "Rewind (hold)",
    "Screenshot",
};
// Settings key suffixes, in Hotkey order; renaming one makes stored settings for that hotkey go
// unread.
constexpr const char* kHotkeyKeyNames[kHotkeyCount] = {
    "save_state", "save_new_slot", "load_state",          "slot_prev",
    "slot_next",  "fast_forward",  "fast_forward_toggle", "rewind",
    "screenshot",
};

constexpr std::string_view kListSeparator = " | ";

// An empty string counts as not a number.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole decimal number of at most `max_digits` digits.
bool parse_index(std::string_view s, size_t max_digits, int32_t& out) {
  // The digit cap keeps `v` within int32_t: nine digits top out at 999999999. Leading zeros are
  // accepted, so "007" gives 7.
  if (!all_digits(s) || s.size() > max_digits) return false;
  int32_t v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  out = v;
  return true;
}

// Only the four single hat bits have words; any other value, including combined diagonals, gives
// "?".
const char* hat_word(int32_t value) {
  switch (value) {
    case 1: return "up";
    case 2: return "right";
    case 4: return "down";
    case 8: return "left";
    default: return "?";
  }
}

// Escape is refused in both modes. Hotkey mode refuses only F1 and F11, while button mode refuses
// the whole F1..F12 run, relying on those scancodes being consecutive.
bool reserved_key(int32_t code, ParseMode mode) {
  if (code == SDL_SCANCODE_ESCAPE) return true;
  if (mode == ParseMode::Hotkey) return code == SDL_SCANCODE_F1 || code == SDL_SCANCODE_F11;
  return code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12;
}

bool parse_key(std::string_view name, ParseMode mode, Binding& out) {
  const std::string text(name);
  int32_t code = SDL_GetScancodeFromName(text.c_str());
  if (code == SDL_SCANCODE_UNKNOWN) {
    // Keys SDL has no name for are written as their number.
    if (!parse_index(name, 9, code) || code < 1 || code > 511) return false;
  }
  if (reserved_key(code, mode)) return false;
  out = {Binding::key, code, 0};
  return true;
}

bool parse_joy(const std::string& name, Binding& out) {
  struct Prefix {
    std::string_view word;
    Binding::Kind kind;
  };
  // `name` arrives lowercased, so "Button3" matches too. A prefix that matches but is followed by
  // a bad index or tail refuses the text outright rather than trying the next prefix.
  constexpr Prefix kPrefixes[] = {{"button", Binding::joy_button}, {"axis", Binding::joy_axis}, {"hat", Binding::joy_hat}};
  for (const auto& [word, kind] : kPrefixes) {
    if (name.compare(0, word.size(), word) != 0) continue;
    const std::string_view rest = std::string_view(name).substr(word.size());
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    int32_t index = 0;
    // The index is one to three digits, 0..999. Examples: "button12" gives index 12; "axis3-"
    // gives index 3 and value -1; "hat0left" gives value 8. "hat0" has no direction and is
    // refused.
    if (!parse_index(rest.substr(0, digits), 3, index)) return false;
    const std::string_view tail = rest.substr(digits);
    int32_t value = 0;
    if (kind == Binding::joy_button) {
      if (!tail.empty()) return false;
    } else if (kind == Binding::joy_axis) {
      if (tail != "+" && tail != "-") return false;
      value = tail == "+" ? 1 : -1;
    } else {
      // Scans only the four single bits, so the "?" that hat_word returns for other values can
      // never match a tail.
      for (int32_t bit : {1, 2, 4, 8}) {
        if (tail == hat_word(bit)) value = bit;
      }
      if (value == 0) return false;
    }
    out = {kind, index, value};
    return true;
  }
  return false;
}

// Case-insensitive search for `needle` in `hay` from `from`.
size_t find_nocase(std::string_view hay, std::string_view needle, size_t from) {
  // Only `hay` is lowercased per character, so `needle` must already be lowercase. A `from` past
  // the end, or a needle longer than what is left, returns npos.
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool equal = true;
    for (size_t j = 0; j < needle.size() && equal; ++j) {
      equal = std::tolower(static_cast<unsigned char>(hay[i + j])) == needle[j];
    }
    if (equal) return i;
  }
  return std::string_view::npos;
}

// Calls `piece` for each trimmed, non-empty member of a " | " list.
template <typename F>
void for_each_member(std::string_view text, F&& piece) {
  size_t pos = 0;
  while (pos <= text.size()) {
    // A missing separator ends the member at the text's end. Adding the separator length then
    // pushes `pos` past size and stops the loop. Example: "key:X |  | pad:a" yields "key:X" and
    // "pad:a"; the blank middle member is skipped. Empty text yields no calls.
    const size_t end = std::min(text.find(kListSeparator, pos), text.size());
    const std::string_view member = trim(text.substr(pos, end - pos));
    if (!member.empty()) piece(member);
    pos = end + kListSeparator.size();
  }
}

// Text forms of the items separated by `separator`.
template <typename List>
std::string joined(const List& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    // Calls the to_string overload for the item type, so a ChordList joins chords that are
    // themselves "+"-joined bindings.
    out += to_string(item);
  }
  return out;
}

}  // namespace

const char* name(Button b) {
  const auto i = static_cast<int32_t>(b);
  return i >= 0 && i < kButtonCount ? kButtonNames[i] : "?";
}

const char* name(Hotkey h) {
  const auto i = static_cast<int32_t>(h);
  return i >= 0 && i < kHotkeyCount ? kHotkeyNames[i] : "?";
}

const char* key_name(Hotkey h) {
  const auto i = static_cast<int32_t>(h);
  return i >= 0 && i < kHotkeyCount ? kHotkeyKeyNames[i] : "?";
}

// Mouse buttons count as keyboard. Source::any, and any other value, accept every binding.
bool in_source(const Binding& b, Source source) {
  const bool keyboard = b.kind == Binding::key || b.kind == Binding::mouse;
  switch (source) {
    case Source::keyboard: return keyboard;
    case Source::controller: return !keyboard;
    default: return true;
  }
}

std::string to_string(const Binding& b) {
  const std::string index = std::to_string(b.code);
  const char* sign = b.value >= 0 ? "+" : "-";
  switch (b.kind) {
    case Binding::key: {
      // The number instead of a name that would not read back as this key:
      // SDL gives two keys the name "Return", and a name ending in " |" would
      // run into the list separator after it.
      const char* n = SDL_GetScancodeName(static_cast<SDL_Scancode>(b.code));
      // A null or empty SDL name falls back to the number.
      const std::string_view scancode_name = n ? n : "";
      const bool readable =
          !scancode_name.empty() && !scancode_name.ends_with(" |") && SDL_GetScancodeFromName(n) == b.code;
      return "key:" + (readable ? std::string(scancode_name) : index);
    }
    case Binding::pad_button: {
      const char* n = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(b.code));
      // SDL's button strings are what parse looks up after lowercasing, e.g. "pad:rightshoulder".
      return std::string("pad:") + (n ? n : "?");
    }
    case Binding::pad_axis: {
      const char* n = SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(b.code));
      // The sign is appended straight to the axis name, e.g. "axis:leftx+", which parse splits off
      // as the last character.
      return std::string("axis:") + (n ? n : "?") + sign;
    }
    case Binding::joy_button: return "joy:button" + index;
    case Binding::joy_axis: return "joy:axis" + index + sign;
    // The joystick index is written zero-based, unlike display_name.
    case Binding::joy_hat: return "joy:hat" + index + hat_word(b.value);
    case Binding::mouse:
      switch (b.code) {
        case 2: return "mouse:middle";
        case 4: return "mouse:x1";
        case 5: return "mouse:x2";
        default: return "mouse:" + index;
      }
  }
  return "?";
}

std::string to_string(const Chord& chord) { return joined(chord, "+"); }

std::string join(const BindingList& list) { return list.empty() ? "none" : joined(list, kListSeparator); }

std::string join_chords(const ChordList& chords) {
  return chords.empty() ? "none" : joined(chords, kListSeparator);
}

bool parse(std::string_view text, ParseMode mode, Binding& out) {
  // Both sides of the colon are trimmed and the source word is lowercased, so " Key : Return "
  // reads like "key:Return". Only the first colon splits, so the name may contain colons.
  text = trim(text);
  const size_t colon = text.find(':');
  if (text.empty() || colon == std::string_view::npos) return false;
  const std::string source = lower(trim(text.substr(0, colon)));
  const std::string_view name = trim(text.substr(colon + 1));

  if (source == "key") return parse_key(name, mode, out);
  if (source == "pad") {
    // The gamepad button name is lowercased before SDL's lookup, making "pad:A" and "pad:a" equal.
    const SDL_GamepadButton button = SDL_GetGamepadButtonFromString(lower(name).c_str());
    if (button == SDL_GAMEPAD_BUTTON_INVALID) return false;
    out = {Binding::pad_button, button, 0};
    return true;
  }
  if (source == "axis") {
    // At least one name character plus the direction sign, e.g. "axis:lefty-" gives axis lefty
    // with value -1.
    if (name.size() < 2 || (name.back() != '+' && name.back() != '-')) return false;
    const SDL_GamepadAxis axis = SDL_GetGamepadAxisFromString(lower(name.substr(0, name.size() - 1)).c_str());
    if (axis == SDL_GAMEPAD_AXIS_INVALID) return false;
    out = {Binding::pad_axis, axis, name.back() == '+' ? 1 : -1};
    return true;
  }
  // Joystick and mouse sources are refused in hotkey mode.
  if (mode != ParseMode::Button) return false;
  if (source == "joy") return parse_joy(lower(name), out);
  if (source == "mouse") {
    const std::string n = lower(name);
    // Only middle, x1 and x2 are accepted, as SDL codes 2, 4 and 5.
    const int32_t code = n == "middle" ? 2 : n == "x1" ? 4 : n == "x2" ? 5 : 0;
    if (code == 0) return false;
    out = {Binding::mouse, code, 0};
    return true;
  }
  return false;
}

bool from_string(std::string_view text, Binding& out) { return parse(text, ParseMode::Button, out); }

bool chord_from_string(std::string_view text, Chord& out) {
  text = trim(text);
  if (text.empty()) return false;
  // A piece ends only where the next binding's source word starts, so a "+"
  // inside a key name or an axis direction never splits the chord.
  constexpr std::string_view kStarts[] = {"+pad:", "+key:", "+axis:"};
  // Next match of each start; searched again only once passed, so a long
  // text is scanned once rather than once per piece.
  size_t found[std::size(kStarts)] = {};
  Chord chord;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = text.size();
    for (size_t k = 0; k < std::size(kStarts); ++k) {
      // A cached match is searched again only once `pos` has reached or passed it. Example:
      // "pad:back+pad:rightshoulder" finds "+pad:" at 8, giving the piece "pad:back", then resumes
      // at 9. In "axis:leftx++pad:a" the first "+" stays with the axis, because the split is at
      // "+pad:" at 11. A start that was never found stays npos and is not searched again.
      if (found[k] != std::string_view::npos && found[k] < pos + 1) found[k] = find_nocase(text, kStarts[k], pos + 1);
      next = std::min(next, found[k]);
    }
    Binding b;
    if (!parse(text.substr(pos, next - pos), ParseMode::Hotkey, b)) return false;
    // A binding repeated in the chord is kept once, so "pad:a+pad:a" becomes a one-button chord.
    if (std::find(chord.begin(), chord.end(), b) == chord.end()) chord.push_back(b);
    // Skips the "+" that begins the next piece.
    pos = next == text.size() ? next : next + 1;
  }
  // After merging repeats, a chord is one key alone, or one or two gamepad buttons. Axis bindings
  // are refused here even though hotkey-mode parse accepts them.
  if (chord.empty() || chord.size() > 2) return false;
  for (const Binding& b : chord) {
    if (b.kind == Binding::pad_axis) return false;
    if (b.kind == Binding::key && chord.size() > 1) return false;
  }
  out = std::move(chord);
  return true;
}

BindingList split(std::string_view text) {
  BindingList list;
  for_each_member(text, [&](std::string_view member) {
    Binding b;
    if (from_string(member, b) && std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
  });
  return list;
}

ChordList split_chords(std::string_view text) {
  ChordList chords;
  for_each_member(text, [&](std::string_view member) {
    Chord c;
    if (chord_from_string(member, c) && std::find(chords.begin(), chords.end(), c) == chords.end()) {
      chords.push_back(std::move(c));
    }
  });
  return chords;
}

// Bits follow Button order, e.g. mask 3 gives "A, B"; bits at 10 and above are not written.
std::string turbo_buttons_to_string(uint16_t mask) {
  std::string out;
  for (int i = 0; i < kButtonCount; ++i) {
    if (!(mask & (1u << i))) continue;
    if (!out.empty()) out += ", ";
    out += kButtonNames[i];
  }
  return out.empty() ? "none" : out;
}

// Pieces between commas are compared case-insensitively with the button names. Unknown pieces,
// "none" and empty text add no bits, giving 0.
uint16_t turbo_buttons_from_string(std::string_view text) {
  uint16_t mask = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t end = std::min(text.find(',', pos), text.size());
    const std::string piece = lower(trim(text.substr(pos, end - pos)));
    for (int i = 0; i < kButtonCount; ++i) {
      if (piece == lower(kButtonNames[i])) mask |= static_cast<uint16_t>(1u << i);
    }
    pos = end + 1;
  }
  return mask;
}

}  // namespace talvenmor::input
