// Test helpers: SDL's virtual joysticks as real gamepads, and keyboard input
// injected as SDL events.
#pragma once

#include <SDL3/SDL.h>

#include <string>
#include <vector>

namespace talvenmor::testing {

// SDL with gamepads and events for the life of one test.
struct SdlSession {
  bool ok = false;
  std::string error;
  SdlSession() {
    ok = SDL_Init(SDL_INIT_GAMEPAD | SDL_INIT_EVENTS);
    if (!ok) error = SDL_GetError();
  }
  ~SdlSession() {
    if (ok) SDL_Quit();
  }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

// A virtual device attached to SDL: a gamepad by default, or a plain joystick.
class VirtualPad {
 public:
  struct Rumble {
    Uint16 low, high;
  };
  struct Options {
    const char* name = "Test pad";
    bool gamepad = true;
    bool rumble = true;
    int axes = SDL_GAMEPAD_AXIS_COUNT;
    int buttons = SDL_GAMEPAD_BUTTON_COUNT;
    int hats = 0;
  };

  VirtualPad() : VirtualPad(Options{}) {}
  explicit VirtualPad(const Options& o) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = o.gamepad ? SDL_JOYSTICK_TYPE_GAMEPAD : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = static_cast<Uint16>(o.axes);
    desc.nbuttons = static_cast<Uint16>(o.buttons);
    desc.nhats = static_cast<Uint16>(o.hats);
    desc.name = o.name;
    desc.userdata = this;
    if (o.rumble) desc.Rumble = &VirtualPad::on_rumble;
    id = SDL_AttachVirtualJoystick(&desc);
    if (id == 0) return;
    // SDL sends gamepad events only for gamepads someone has opened, as the
    // application's input manager does.
    if (o.gamepad) {
      gamepad_ = SDL_OpenGamepad(id);
      joystick_ = SDL_GetGamepadJoystick(gamepad_);
    } else {
      joystick_ = SDL_OpenJoystick(id);
    }
    // A raw trigger rests at the bottom of its range; SDL reads 0 as half pressed.
    if (o.gamepad) {
      SDL_SetJoystickVirtualAxis(joystick_, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, SDL_JOYSTICK_AXIS_MIN);
      SDL_SetJoystickVirtualAxis(joystick_, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, SDL_JOYSTICK_AXIS_MIN);
    }
    SDL_UpdateJoysticks();
  }
  ~VirtualPad() { detach(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool attached() const { return joystick_ != nullptr; }

  void button(int b, bool down) {
    SDL_SetJoystickVirtualButton(joystick_, b, down);
    SDL_UpdateJoysticks();
  }
  // Stick axes take SDL's gamepad value; triggers their gamepad value 0..32767.
  void axis(int a, int value) {
    if (a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) value = value * 2 - 32768;
    SDL_SetJoystickVirtualAxis(joystick_, a, static_cast<Sint16>(SDL_clamp(value, -32768, 32767)));
    SDL_UpdateJoysticks();
  }
  // Raw joystick axis, for plain joysticks.
  void raw_axis(int a, int value) {
    SDL_SetJoystickVirtualAxis(joystick_, a, static_cast<Sint16>(value));
    SDL_UpdateJoysticks();
  }
  void hat(int h, Uint8 value) {
    SDL_SetJoystickVirtualHat(joystick_, h, value);
    SDL_UpdateJoysticks();
  }
  void detach() {
    if (!joystick_) return;
    if (gamepad_) {
      SDL_CloseGamepad(gamepad_);
    } else {
      SDL_CloseJoystick(joystick_);
    }
    gamepad_ = nullptr;
    SDL_DetachVirtualJoystick(id);
    joystick_ = nullptr;
  }

  SDL_JoystickID id = 0;
  std::vector<Rumble> rumbles;  // every call of the device's rumble function

 private:
  static bool SDLCALL on_rumble(void* self, Uint16 low, Uint16 high) {
    static_cast<VirtualPad*>(self)->rumbles.push_back({low, high});
    return true;
  }
  SDL_Gamepad* gamepad_ = nullptr;
  SDL_Joystick* joystick_ = nullptr;
};

// Hands every queued SDL event to `handle`; returns how many it consumed.
template <typename Handle>
int drain_events(Handle&& handle) {
  SDL_UpdateJoysticks();
  int consumed = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) consumed += handle(e) ? 1 : 0;
  return consumed;
}

inline SDL_Event key_event(SDL_Scancode code, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.scancode = code;
  e.key.key = SDL_GetKeyFromScancode(code, SDL_KMOD_NONE, false);
  e.key.down = down;
  e.key.repeat = repeat;
  return e;
}

// Presses or releases a key as a keyboard would: the event is queued and
// SDL's key state reports it. SDL has no call for setting that state without
// a real keyboard, so its state array is written directly.
inline void press_key(SDL_Scancode code, bool down, bool repeat = false) {
  int count = 0;
  bool* state = const_cast<bool*>(SDL_GetKeyboardState(&count));
  if (state && code < count) state[code] = down;
  SDL_Event e = key_event(code, down, repeat);
  SDL_PushEvent(&e);
}

// Releases every key pressed through press_key.
inline void release_all_keys() {
  int count = 0;
  bool* state = const_cast<bool*>(SDL_GetKeyboardState(&count));
  for (int i = 0; state && i < count; ++i) state[i] = false;
}

}  // namespace talvenmor::testing
