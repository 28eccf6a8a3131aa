// Gamepad navigation of the Dear ImGui menus. The application feeds ImGui's
// gamepad keys itself instead of letting ImGui's SDL backend read gamepads,
// so that a press the game or the input manager already used does not also
// act in a menu, and so that missed releases are repaired. Main thread only.
#pragma once

#include <SDL3/SDL_events.h>

namespace talvenmor::menu_pad {

// Stops ImGui's SDL3 backend from reading gamepads; call once after the
// backend is initialised.
void init();

// Every SDL event, after the application routed it; `consumed` is true when
// the game or the input manager used it.
void handle_event(const SDL_Event& event, bool consumed);

// Before every ImGui frame (after the backends' own new-frame calls):
// releases what SDL no longer reports pressed and tells ImGui a gamepad is there.
void new_frame();

// Drops ImGui's queued input events when a frame is skipped.
void discard_queued();

// Forgets current presses: held buttons and deflected sticks act again only
// after being released or centred. Call when the menu opens.
void reset();

}  // namespace talvenmor::menu_pad
