#pragma once

#include <array>
#include <cstdint>

#include "input/binding.h"
#include "platform/settings.h"

namespace talvenmor::input {

// All bindings and input options, stored under the "input." keys.
struct Settings {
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

Settings default_settings();

// Reads the bindings and options; missing, empty or unreadable values keep the
// defaults.
Settings load(const GetFunction& get);
// Writes every key, defaults included, when there is a set function.
void store(const Settings& settings, const SetFunction& set);
// True when one of the keys `store` writes is missing or blank.
bool incomplete(const GetFunction& get);

// The controllers' rumble, set on the Controls page and played by the game.
struct RumbleSettings {
  bool on = true;
  int strength = 75;  // percent, as stored; the page offers 10..100

  bool operator==(const RumbleSettings&) const = default;
};

RumbleSettings load_rumble(const GetFunction& get);
void store_rumble(const RumbleSettings& settings, const SetFunction& set);

}  // namespace talvenmor::input
