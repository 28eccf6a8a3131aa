#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvenmor::input {

// GBA buttons; the value is the bit in the console's key mask and the turbo mask.
enum class Button : int32_t { A, B, Select, Start, Right, Left, Up, Down, R, L };
inline constexpr int kButtonCount = 10;

enum class Hotkey : int32_t {
  SaveState,
  SaveNewSlot,
  LoadState,
  SlotPrev,
  SlotNext,
  FastForward,
  FastForwardToggle,
  Rewind,
  Screenshot,
};
inline constexpr int kHotkeyCount = 9;

// Order of a full remap, and of the button keys in the settings file.
inline constexpr Button kRemapOrder[kButtonCount] = {
    Button::Up, Button::Down, Button::Left, Button::Right, Button::A,
    Button::B,  Button::L,    Button::R,    Button::Start, Button::Select,
};

const char* name(Button b);    // "A" ... "L"; "?" outside the list
const char* name(Hotkey h);    // shown to the user
const char* key_name(Hotkey h);  // used in settings keys

// One physical input.
struct Binding {
  enum Kind : int32_t { key, pad_button, pad_axis, joy_button, joy_axis, joy_hat, mouse };

  Kind kind = key;
  // key: SDL_Scancode; pad_button: SDL_GamepadButton; pad_axis: SDL_GamepadAxis;
  // joy_*: zero-based index on a joystick without a gamepad mapping;
  // mouse: SDL mouse button number.
  int32_t code = 0;
  // pad_axis, joy_axis: +1 or -1, the pressed direction; joy_hat: hat bit
  // (1 up, 2 right, 4 down, 8 left); otherwise 0.
  int32_t value = 0;

  bool operator==(const Binding&) const = default;
};

using BindingList = std::vector<Binding>;
// One key or gamepad button, or two gamepad buttons held together.
using Chord = std::vector<Binding>;
using ChordList = std::vector<Chord>;

// Device families for filtering bindings.
enum class Source : int32_t { any, keyboard, controller };

// keyboard: keys and mouse buttons; controller: every other kind.
bool in_source(const Binding& b, Source source);

// Button lists accept every kind except reserved keys (Escape, F1-F12);
// hotkey chords accept keys (not Escape, F1, F11), gamepad buttons and axes.
enum class ParseMode { Button, Hotkey };

std::string to_string(const Binding& b);
std::string to_string(const Chord& chord);   // bindings joined by "+"
std::string join(const BindingList& list);   // " | "-separated, "none" when empty
std::string join_chords(const ChordList& chords);

// Parsers return false and leave `out` untouched when the text is refused.
bool parse(std::string_view text, ParseMode mode, Binding& out);
bool from_string(std::string_view text, Binding& out);  // button mode
bool chord_from_string(std::string_view text, Chord& out);
BindingList split(std::string_view text);   // refused and repeated members are skipped
ChordList split_chords(std::string_view text);

std::string turbo_buttons_to_string(uint16_t mask);  // "A, B"; "none" when empty
uint16_t turbo_buttons_from_string(std::string_view text);

// Name for menus and prompts; gamepad labels follow the first connected gamepad's family.
std::string display_name(const Binding& b);

}  // namespace talvenmor::input
