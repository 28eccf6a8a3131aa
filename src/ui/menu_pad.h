// Gamepad navigation of the Dear ImGui menus. The application feeds ImGui's
// gamepad keys itself instead of letting ImGui's SDL backend read gamepads,
// so that a press the game or the input manager already used does not also
// act in a menu, and so that missed releases are repaired. The application
// owns one MenuPad; main thread only.
#pragma once

#include <SDL3/SDL_events.h>

#include <array>
#include <cstdint>
#include <vector>

namespace talvenmor::menu_pad {

// Stops ImGui's SDL3 backend from reading gamepads; call once after the
// backend is initialised.
void init();

// Drops ImGui's queued input events when a frame is skipped.
void discard_queued();

class MenuPad {
 public:
  // Every SDL event, after the application routed it; `consumed` is true when
  // the game or the input manager used it.
  void handle_event(const SDL_Event& event, bool consumed);

  // Before every ImGui frame (after the backends' own new-frame calls):
  // releases what SDL no longer reports pressed and tells ImGui a gamepad is there.
  void new_frame();

  // Forgets current presses: held buttons and deflected sticks act again only
  // after being released or centred. Call when the menu opens.
  void reset();

  static constexpr int kAxisCount = 6;  // SDL gamepad axes 0-5

 private:
  struct Pad {
    SDL_JoystickID id = 0;
    std::uint64_t held_buttons = 0;
    std::uint64_t ignored_buttons = 0;  // pressed while used elsewhere; ignored until released
    std::array<int, kAxisCount> axis_values{};
    std::array<bool, kAxisCount> axis_ignored{};
  };

  Pad* find(SDL_JoystickID id);
  Pad& find_or_add(SDL_JoystickID id);
  // Hands the merged state of every pad to ImGui.
  void push() const;

  std::vector<Pad> pads_;
};

}  // namespace talvenmor::menu_pad
