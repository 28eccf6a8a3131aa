// Live input: open gamepads and joysticks, the current bindings, turbo,
// hotkeys and the interactive remapping of buttons and hotkeys.
#pragma once

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "input/binding.h"
#include "input/config.h"
#include "platform/settings.h"

namespace talvenmor::input {

// remap_target() while no button remap runs, remap_hotkey() while no hotkey
// remap runs.
inline constexpr Button kNoButton = static_cast<Button>(kButtonCount);
inline constexpr Hotkey kNoHotkey = static_cast<Hotkey>(kHotkeyCount);

// What handle_event did with an event.
struct EventResult {
  bool used = false;  // the event should not act elsewhere
  // A press-type hotkey that fired, for the application to carry out (the
  // fast-forward toggle and the screenshot request are also noted below).
  Hotkey fired = kNoHotkey;
};

// Main thread only. The application owns one for play; the Controls page owns
// a second one with hotkeys disabled.
class Manager {
 public:
  struct Device {
    SDL_Gamepad* gamepad = nullptr;    // set when opened as a gamepad
    SDL_Joystick* joystick = nullptr;  // the gamepad's own joystick, or the plain joystick
    // Raw inputs the gamepad mapping already covers; empty for plain joysticks.
    std::vector<bool> mapped_buttons, mapped_axes, mapped_hats;
    SDL_JoystickID id = 0;
  };

  // Loads the bindings (completing the settings file's input section when it
  // lacks keys) and opens every joystick SDL already knows.
  explicit Manager(SettingsIO io);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Whether handle_event fires hotkeys and hotkey_held reports them.
  bool hotkeys_enabled = true;
  // Flipped by the fast-forward toggle hotkey; the application clears it when a game starts.
  bool fast_forward_toggled = false;
  // Set by the screenshot hotkey; the application takes the picture and clears it.
  bool screenshot_requested = false;

  // GBA key mask (bit n = Button n); 0 while a remap runs.
  uint16_t poll();
  // poll() with turbo applied; call exactly once per emulated frame.
  uint16_t poll_frame();
  // Whether one binding is pressed now; `threshold` in SDL axis units.
  bool held(const Binding& b, int threshold) const;
  // Whether some chord of the hold-type hotkey is fully pressed.
  bool hotkey_held(Hotkey h) const;
  // Opens and closes devices, fires press hotkeys, captures remaps.
  EventResult handle_event(const SDL_Event& event);

  void start_remap();                        // all ten buttons in kRemapOrder
  void start_remap(Button b, Source source);  // one button
  void start_remap(Hotkey h, Source source);  // one hotkey
  // Ends a running remap and undoes its unsaved part.
  void cancel_remap();
  // Keeps the current button's binding and moves to the next one.
  void advance();
  // The button waiting for a binding, or kNoButton.
  Button remap_target() const;
  // The hotkey waiting for a chord, or kNoHotkey.
  Hotkey remap_hotkey() const { return remap_hotkey_; }
  Source remap_source() const { return remap_source_; }
  bool remapping() const { return remap_index_ >= 0 || remap_hotkey_ != kNoHotkey; }
  // Banner shown while a remap runs; empty otherwise.
  std::string remap_prompt() const;
  void assign(const Binding& b);
  void assign_hotkey(const Chord& chord);

  void clear(Button b, Source source);
  void clear(Hotkey h, Source source);
  std::string describe(Button b, Source source) const;
  std::string describe(Hotkey h, Source source) const;

  void reset_to_defaults();
  // Rereads the bindings from the settings, unless a remap runs.
  void reload();
  // Stores the bindings and flushes the settings.
  void save();

  // The pending status message, emptied.
  std::string take_message();
  // What the last binding took from other actions ("Z was also B; B now has
  // no key."), empty when it took nothing; kept until the next remap starts.
  const std::string& taken_note() const { return taken_note_; }

  // Starts rumble on every device; returns how many accepted.
  int rumble(uint16_t low, uint16_t high, int milliseconds);

  const Config& config() const { return config_; }
  const std::vector<Device>& devices() const { return devices_; }
  const Device* device(SDL_JoystickID id) const;
  void open_gamepad(SDL_JoystickID id);
  void open_joystick(SDL_JoystickID id);
  void close_device(SDL_JoystickID id);

 private:
  // Notes what a press-type hotkey changes here; returns it for the
  // application, or kNoHotkey for a hold-type one.
  Hotkey fire(Hotkey h);
  // handle_event's work: whether the event was used; `fired` gets the hotkey.
  bool use_event(const SDL_Event& event, Hotkey& fired);

  static constexpr int kAxisSlots = 6 + 32;  // gamepad axes 0-5, then joystick axes 0-31

  int threshold() const;
  void end_remap();
  template <typename Action>
  std::string taken_note(const Binding& b, Action other) const;
  static std::string join_notes(const std::vector<std::string>& notes);
  bool is_suppressed(int32_t button) const;
  void suppress(int32_t button);
  // Forgets suppressed buttons that no open gamepad holds any more.
  void drop_released_suppressed();

  SettingsIO io_;
  Config config_;
  std::vector<Device> devices_;
  int remap_index_ = -1;
  bool remap_single_ = false;
  std::array<bool, kAxisSlots> axis_at_rest_{};
  Source remap_source_ = Source::any;
  std::string message_;
  std::string taken_note_;
  Hotkey remap_hotkey_ = kNoHotkey;
  Chord pending_chord_;
  std::vector<int32_t> suppressed_;  // gamepad buttons that fired a chord, until released
  std::array<int, 16> turbo_counters_{};
};

}  // namespace talvenmor::input
