// Input binding, chord and turbo-button texts from the settings file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/binding.h"

using namespace talvenmor::input;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Binding b;
  if (parse(text, ParseMode::Button, b)) {
    // What was accepted reads back the same. Scancodes 1-3 have no name and
    // their number is a digit key's name: only their text is stable.
    Binding again;
    if (!parse(to_string(b), ParseMode::Button, again)) __builtin_trap();
    if (b.kind == Binding::key && b.code < 4 ? to_string(again) != to_string(b) : !(again == b))
      __builtin_trap();
  }
  (void)parse(text, ParseMode::Hotkey, b);
  (void)from_string(text, b);
  Chord chord;
  if (chord_from_string(text, chord)) (void)to_string(chord);
  BindingList list = split(text);
  (void)join(list);
  ChordList chords = split_chords(text);
  (void)join_chords(chords);
  std::uint16_t mask = turbo_buttons_from_string(text);
  if (turbo_buttons_from_string(turbo_buttons_to_string(mask)) != mask) __builtin_trap();
  return 0;
}
