/*
 * Turns SDL gamepad events into Dear ImGui gamepad keys by hand, since init puts ImGui's SDL
 * backend in manual mode. MenuPad keeps, per gamepad, bit sets of held and ignored buttons and the
 * last value of each axis. handle_event updates these, and push rewrites every mapped ImGui key
 * from all pads together. A press or deflection marked consumed, or held across reset, stays
 * ignored until SDL reports it released or centred. new_frame polls SDL to clear inputs whose
 * release events were lost.
 */
#include "ui/menu_pad.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_guid.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_stdinc.h>

#include <imgui.h>
#include <imgui_impl_sdl3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace talvenmor::menu_pad {
namespace {

constexpr int kAxisCount = MenuPad::kAxisCount;
constexpr int kButtonBits = 64;
constexpr int kCentre = 8000;   // values within ±7999 count as centred

struct ButtonKey {
  SDL_GamepadButton button;
  ImGuiKey key;
};

constexpr ButtonKey kButtons[] = {
    {SDL_GAMEPAD_BUTTON_START, ImGuiKey_GamepadStart},
    {SDL_GAMEPAD_BUTTON_BACK, ImGuiKey_GamepadBack},
    {SDL_GAMEPAD_BUTTON_WEST, ImGuiKey_GamepadFaceLeft},
    {SDL_GAMEPAD_BUTTON_EAST, ImGuiKey_GamepadFaceRight},
    {SDL_GAMEPAD_BUTTON_NORTH, ImGuiKey_GamepadFaceUp},
    {SDL_GAMEPAD_BUTTON_SOUTH, ImGuiKey_GamepadFaceDown},
    {SDL_GAMEPAD_BUTTON_DPAD_LEFT, ImGuiKey_GamepadDpadLeft},
    {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, ImGuiKey_GamepadDpadRight},
    {SDL_GAMEPAD_BUTTON_DPAD_UP, ImGuiKey_GamepadDpadUp},
    {SDL_GAMEPAD_BUTTON_DPAD_DOWN, ImGuiKey_GamepadDpadDown},
    {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, ImGuiKey_GamepadL1},
    {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, ImGuiKey_GamepadR1},
    {SDL_GAMEPAD_BUTTON_LEFT_STICK, ImGuiKey_GamepadL3},
    {SDL_GAMEPAD_BUTTON_RIGHT_STICK, ImGuiKey_GamepadR3},
};

struct AxisKey {
  SDL_GamepadAxis axis;
  int direction;
  int dead_zone;
  ImGuiKey key;
};

// Each axis row counts only deflection in its own direction. Triggers, which only rise, have no
// dead zone; sticks use kCentre.
constexpr AxisKey kAxes[] = {
    {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, +1, 0, ImGuiKey_GamepadL2},
    {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, +1, 0, ImGuiKey_GamepadR2},
    {SDL_GAMEPAD_AXIS_LEFTX, -1, kCentre, ImGuiKey_GamepadLStickLeft},
    {SDL_GAMEPAD_AXIS_LEFTX, +1, kCentre, ImGuiKey_GamepadLStickRight},
    {SDL_GAMEPAD_AXIS_LEFTY, -1, kCentre, ImGuiKey_GamepadLStickUp},
    {SDL_GAMEPAD_AXIS_LEFTY, +1, kCentre, ImGuiKey_GamepadLStickDown},
    {SDL_GAMEPAD_AXIS_RIGHTX, -1, kCentre, ImGuiKey_GamepadRStickLeft},
    {SDL_GAMEPAD_AXIS_RIGHTX, +1, kCentre, ImGuiKey_GamepadRStickRight},
    {SDL_GAMEPAD_AXIS_RIGHTY, -1, kCentre, ImGuiKey_GamepadRStickUp},
    {SDL_GAMEPAD_AXIS_RIGHTY, +1, kCentre, ImGuiKey_GamepadRStickDown},
};

bool centred(int value) { return std::abs(value) < kCentre; }
uint64_t bit(int button) { return uint64_t{1} << button; }

const char* or_unknown(const char* text, const char* fallback) { return text && *text ? text : fallback; }

void log_gamepad_added(SDL_JoystickID id) {
  char guid[33];
  SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), guid, sizeof guid);
  std::fprintf(stderr, "talvenmor: controller connected: %s (type %s, vendor %04x, product %04x, guid %s)\n",
               or_unknown(SDL_GetGamepadNameForID(id), "?"),
               or_unknown(SDL_GetGamepadStringForType(SDL_GetGamepadTypeForID(id)), "unknown"),
               SDL_GetGamepadVendorForID(id), SDL_GetGamepadProductForID(id), guid);
  if (char* mapping = SDL_GetGamepadMappingForID(id)) {
    std::fprintf(stderr, "talvenmor:   mapping: %s\n", mapping);
    SDL_free(mapping);
  }
}

}  // namespace

MenuPad::Pad* MenuPad::find(SDL_JoystickID id) {
  for (Pad& p : pads_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

MenuPad::Pad& MenuPad::find_or_add(SDL_JoystickID id) {
  if (Pad* p = find(id)) return *p;
  pads_.push_back(Pad{.id = id});
  return pads_.back();
}

void MenuPad::push() const {
  ImGuiIO& io = ImGui::GetIO();
  for (const ButtonKey& row : kButtons) {
    // A button is down if any pad holds it, so two pads on the same button overlap rather than
    // cancel.
    const bool down = std::any_of(pads_.begin(), pads_.end(),
                                  [&](const Pad& p) { return (p.held_buttons & bit(row.button)) != 0; });
    io.AddKeyEvent(row.key, down);
  }
  for (const AxisKey& row : kAxes) {
    float amount = 0.0f;
    for (const Pad& p : pads_) {
      // Multiplying by direction makes deflection toward this row positive, and the strongest pad
      // wins, scaled from the dead zone to full. Example: LEFTX at -20000 on the left row gives
      // 12000 / 24767 ≈ 0.48.
      const int v = p.axis_values[row.axis] * row.direction;
      if (v <= row.dead_zone) continue;
      amount = std::max(amount, std::min(1.0f, float(v - row.dead_zone) / float(32767 - row.dead_zone)));
    }
    // Every row is written on every push, and a key counts as pressed above 0.1. A trigger at 3000
    // sends 0.09 analog but no press.
    io.AddKeyAnalogEvent(row.key, amount > 0.1f, amount);
  }
}

// Manual mode with no gamepads stops the backend reading pads itself, leaving MenuPad as ImGui's
// only gamepad source.
void init() { ImGui_ImplSDL3_SetGamepadMode(ImGui_ImplSDL3_GamepadMode_Manual, nullptr, 0); }

void MenuPad::handle_event(const SDL_Event& e, bool consumed) {
  switch (e.type) {
    case SDL_EVENT_JOYSTICK_ADDED:
      // Only joysticks without a gamepad layout are logged. No state changes, so nothing is
      // pushed.
      if (!SDL_IsGamepad(e.jdevice.which)) {
        std::fprintf(stderr, "talvenmor: joystick connected without a gamepad layout: %s (vendor %04x, product %04x)\n",
                     or_unknown(SDL_GetJoystickNameForID(e.jdevice.which), "?"),
                     SDL_GetJoystickVendorForID(e.jdevice.which), SDL_GetJoystickProductForID(e.jdevice.which));
      }
      return;
    case SDL_EVENT_GAMEPAD_ADDED:
      // SDL may announce a gamepad twice; it is logged once.
      if (!find(e.gdevice.which)) log_gamepad_added(e.gdevice.which);
      find_or_add(e.gdevice.which);
      break;
    case SDL_EVENT_GAMEPAD_REMOVED:
      std::fprintf(stderr, "talvenmor: controller disconnected\n");
      std::erase_if(pads_, [&](const Pad& p) { return p.id == e.gdevice.which; });
      break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
      if (e.gaxis.axis >= kAxisCount) return;
      Pad& p = find_or_add(e.gaxis.which);
      const int a = e.gaxis.axis;
      const int v = e.gaxis.value;
      // A centred value clears the ignore mark. A deflection that arrives consumed, or continues
      // one that did, is stored as 0 until the stick returns within the centre.
      if (centred(v)) {
        p.axis_ignored[a] = false;
        p.axis_values[a] = v;
      } else if (consumed || p.axis_ignored[a]) {
        p.axis_ignored[a] = true;
        p.axis_values[a] = 0;
      } else {
        p.axis_values[a] = v;
      }
      break;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: {
      if (e.gbutton.button >= kButtonBits) return;
      Pad& p = find_or_add(e.gbutton.which);
      const uint64_t b = bit(e.gbutton.button);
      // A consumed press is marked ignored, so the menu never sees it; its release clears the
      // mark.
      if (consumed) {
        p.held_buttons &= ~b;
        p.ignored_buttons |= b;
      } else if (!(p.ignored_buttons & b)) {
        p.held_buttons |= b;
      }
      break;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_UP: {
      if (e.gbutton.button >= kButtonBits) return;
      // Up events never add a pad. Both marks clear, so the next press counts again.
      if (Pad* p = find(e.gbutton.which)) {
        p->held_buttons &= ~bit(e.gbutton.button);
        p->ignored_buttons &= ~bit(e.gbutton.button);
      }
      break;
    }
    default:
      return;
  }
  if (ImGui::GetCurrentContext()) push();
}

void MenuPad::new_frame() {
  if (!ImGui::GetCurrentContext()) return;
  bool released = false;
  for (Pad& p : pads_) {
    SDL_Gamepad* pad = SDL_GetGamepadFromID(p.id);
    if (!pad) continue;
    // Repairs releases whose events never arrived (focus loss, a skipped queue).
    for (int b = 0; b < kButtonBits; ++b) {
      const uint64_t m = bit(b);
      // Only buttons marked held or ignored are checked. One that SDL reports still down is kept;
      // any other, including buttons past SDL's count, is cleared.
      if (!((p.held_buttons | p.ignored_buttons) & m)) continue;
      if (b < SDL_GAMEPAD_BUTTON_COUNT && SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(b))) continue;
      released = released || (p.held_buttons & m);
      p.held_buttons &= ~m;
      p.ignored_buttons &= ~m;
    }
    // An axis SDL reads as centred is zeroed and loses its ignore mark. Any nonzero stored value,
    // even a small one, triggers a push.
    for (int a = 0; a < kAxisCount; ++a) {
      if (!centred(SDL_GetGamepadAxis(pad, static_cast<SDL_GamepadAxis>(a)))) continue;
      if (p.axis_values[a] == 0 && !p.axis_ignored[a]) continue;
      released = released || p.axis_values[a] != 0;
      p.axis_values[a] = 0;
      p.axis_ignored[a] = false;
    }
  }
  if (released) push();

  ImGuiIO& io = ImGui::GetIO();
  // ImGui navigates with a gamepad only while this backend flag is set. It is set once a pad is
  // known or SDL reports one, and is never cleared here.
  if ((io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) && (!pads_.empty() || SDL_HasGamepad())) {
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  }
}

void discard_queued() {
  if (ImGui::GetCurrentContext()) ImGui::GetIO().ClearEventsQueue();
}

void MenuPad::reset() {
  for (Pad& p : pads_) {
    // What is held now becomes ignored, so an input already down at the reset acts again only
    // after its release or return to centre.
    p.ignored_buttons |= p.held_buttons;
    p.held_buttons = 0;
    for (int a = 0; a < kAxisCount; ++a) {
      if (!centred(p.axis_values[a])) p.axis_ignored[a] = true;
      p.axis_values[a] = 0;
    }
  }
  if (ImGui::GetCurrentContext()) {
    ImGuiIO& io = ImGui::GetIO();
    // ImGui's queued events and key states are cleared too, so keys pushed before the reset stop
    // counting as down.
    io.ClearEventsQueue();
    io.ClearInputKeys();
  }
}

}  // namespace talvenmor::menu_pad
