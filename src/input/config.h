#pragma once

#include <array>
#include <cstdint>

#include "input/binding.h"
#include "platform/settings.h"

namespace talvenmor::input {

// All bindings and input options (not the settings file itself).
struct Config {
  std::array<BindingList, kButtonCount> buttons;  // indexed by Button
  std::array<ChordList, kHotkeyCount> hotkeys;    // indexed by Hotkey
  int deadzone = 40;             // percent of full stick travel, 5..95
  bool turbo = false;
  int turbo_rate = 5;            // 1..5
  uint16_t turbo_buttons = 3;    // bit n = Button n; A and B

  BindingList& operator[](Button b) { return buttons[static_cast<size_t>(b)]; }
  const BindingList& operator[](Button b) const { return buttons[static_cast<size_t>(b)]; }
  ChordList& operator[](Hotkey h) { return hotkeys[static_cast<size_t>(h)]; }
  const ChordList& operator[](Hotkey h) const { return hotkeys[static_cast<size_t>(h)]; }
};

Config default_config();

// Reads the "input." keys; missing, empty or unreadable values keep the defaults.
Config load(const SettingsIO& io);
// Writes every key, defaults included, when `io` can write.
void store(const Config& config, const SettingsIO& io);

}  // namespace talvenmor::input
