/*
 * Turns a Binding into a name for menus and prompts. Gamepad labels depend on the first connected
 * gamepad: connected_type asks SDL on each call, and family_of groups the type into Xbox,
 * PlayStation or Nintendo. pick then chooses among three labels. Keys use a few fixed names before
 * SDL's own; joystick and mouse inputs get fixed text with their numbers.
 */
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_stdinc.h>

#include "input/binding.h"

namespace talvenmor::input {
namespace {

// Every gamepad type not listed in family_of is treated as Xbox.
enum class Family { Xbox, PlayStation, Nintendo };

// Labels follow the first connected gamepad; with none, an Xbox One pad is assumed.
SDL_GamepadType connected_type() {
  int count = 0;
  // SDL allocates the ID list, so it is freed with SDL_free whatever the count; a null list or
  // zero count keeps the Xbox One default.
  SDL_JoystickID* ids = SDL_GetGamepads(&count);
  SDL_GamepadType type = SDL_GAMEPAD_TYPE_XBOXONE;
  if (ids && count > 0) type = SDL_GetGamepadTypeForID(ids[0]);
  SDL_free(ids);
  return type;
}

Family family_of(SDL_GamepadType type) {
  switch (type) {
    case SDL_GAMEPAD_TYPE_PS3:
    case SDL_GAMEPAD_TYPE_PS4:
    case SDL_GAMEPAD_TYPE_PS5: return Family::PlayStation;
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return Family::Nintendo;
    default: return Family::Xbox;
  }
}

// Selects the label for the family; a null label passes through unchanged.
const char* pick(Family f, const char* xbox, const char* playstation, const char* nintendo) {
  return f == Family::PlayStation ? playstation : f == Family::Nintendo ? nintendo : xbox;
}

// Fixed names for a few keys; others take SDL's name, and a key SDL cannot name is shown as "Key
// 300" and the like.
std::string key_display_name(int32_t code) {
  switch (code) {
    case SDL_SCANCODE_RETURN: return "Enter";
    case SDL_SCANCODE_SPACE: return "Space";
    case SDL_SCANCODE_PAGEUP: return "Page Up";
    case SDL_SCANCODE_PAGEDOWN: return "Page Down";
    case SDL_SCANCODE_RIGHT: return "Right Arrow";
    case SDL_SCANCODE_LEFT: return "Left Arrow";
    case SDL_SCANCODE_DOWN: return "Down Arrow";
    case SDL_SCANCODE_UP: return "Up Arrow";
    case SDL_SCANCODE_KP_ENTER: return "Keypad Enter";
    default: break;
  }
  const char* n = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  return n && *n ? n : "Key " + std::to_string(code);
}

std::string face_button_name(SDL_GamepadType type, int32_t code) {
  // Uses SDL's printed label for this gamepad type. When SDL reports no letter or symbol, the
  // fallback is the position, indexed by the button code in SDL's South, East, West, North order.
  switch (SDL_GetGamepadButtonLabelForType(type, static_cast<SDL_GamepadButton>(code))) {
    case SDL_GAMEPAD_BUTTON_LABEL_A: return "A Button";
    case SDL_GAMEPAD_BUTTON_LABEL_B: return "B Button";
    case SDL_GAMEPAD_BUTTON_LABEL_X: return "X Button";
    case SDL_GAMEPAD_BUTTON_LABEL_Y: return "Y Button";
    case SDL_GAMEPAD_BUTTON_LABEL_CROSS: return "Cross";
    case SDL_GAMEPAD_BUTTON_LABEL_CIRCLE: return "Circle";
    case SDL_GAMEPAD_BUTTON_LABEL_SQUARE: return "Square";
    case SDL_GAMEPAD_BUTTON_LABEL_TRIANGLE: return "Triangle";
    default: break;
  }
  constexpr const char* kPositions[] = {"South Button", "East Button", "West Button", "North Button"};
  return kPositions[code];
}

std::string pad_button_name(int32_t code) {
  // Codes outside 0 to 25 are shown by number without asking SDL about the gamepad.
  if (code < 0 || code > 25) return "Controller Button " + std::to_string(code);
  const SDL_GamepadType type = connected_type();
  // Face buttons are the codes up to SDL_GAMEPAD_BUTTON_NORTH.
  if (code <= SDL_GAMEPAD_BUTTON_NORTH) return face_button_name(type, code);
  const Family f = family_of(type);
  // Buttons whose label varies by family go through pick; the others are the same on every
  // gamepad.
  switch (code) {
    case SDL_GAMEPAD_BUTTON_BACK: return pick(f, "Back Button", "Share Button", "Minus Button");
    case SDL_GAMEPAD_BUTTON_GUIDE: return pick(f, "Home Button", "PS Button", "Home Button");
    case SDL_GAMEPAD_BUTTON_START: return pick(f, "Start Button", "Options Button", "Plus Button");
    case SDL_GAMEPAD_BUTTON_LEFT_STICK: return "Left Stick Press";
    case SDL_GAMEPAD_BUTTON_RIGHT_STICK: return "Right Stick Press";
    case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER: return pick(f, "Left Bumper", "L1", "L Button");
    case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER: return pick(f, "Right Bumper", "R1", "R Button");
    case SDL_GAMEPAD_BUTTON_DPAD_UP: return "Up D-Pad";
    case SDL_GAMEPAD_BUTTON_DPAD_DOWN: return "Down D-Pad";
    case SDL_GAMEPAD_BUTTON_DPAD_LEFT: return "Left D-Pad";
    case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: return "Right D-Pad";
    case SDL_GAMEPAD_BUTTON_MISC1: return pick(f, "Share Button", "Mic Button", "Capture Button");
    case SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1: return "Right Paddle 1";
    case SDL_GAMEPAD_BUTTON_LEFT_PADDLE1: return "Left Paddle 1";
    case SDL_GAMEPAD_BUTTON_RIGHT_PADDLE2: return "Right Paddle 2";
    case SDL_GAMEPAD_BUTTON_LEFT_PADDLE2: return "Left Paddle 2";
    case SDL_GAMEPAD_BUTTON_TOUCHPAD: return "Touchpad Press";
    // Example: SDL_GAMEPAD_BUTTON_MISC2 shows "Extra Button 2".
    default: return "Extra Button " + std::to_string(code - SDL_GAMEPAD_BUTTON_MISC2 + 2);  // MISC2..MISC6
  }
}

std::string pad_axis_name(int32_t code, int32_t value) {
  // A value of zero counts as positive. On the sticks the positive Y direction is down, so LEFTY
  // with +1 reads "Left Stick Down".
  const bool positive = value >= 0;
  switch (code) {
    case SDL_GAMEPAD_AXIS_LEFTX: return positive ? "Left Stick Right" : "Left Stick Left";
    case SDL_GAMEPAD_AXIS_LEFTY: return positive ? "Left Stick Down" : "Left Stick Up";
    case SDL_GAMEPAD_AXIS_RIGHTX: return positive ? "Right Stick Right" : "Right Stick Left";
    case SDL_GAMEPAD_AXIS_RIGHTY: return positive ? "Right Stick Down" : "Right Stick Up";
    // Only the triggers vary by family, so only they ask SDL for the connected gamepad.
    case SDL_GAMEPAD_AXIS_LEFT_TRIGGER: return pick(family_of(connected_type()), "Left Trigger", "L2", "ZL Button");
    case SDL_GAMEPAD_AXIS_RIGHT_TRIGGER: return pick(family_of(connected_type()), "Right Trigger", "R2", "ZR Button");
    default: return "Controller Axis " + std::to_string(code) + (positive ? "+" : "-");
  }
}

// Single hat bits only; other values show "?".
const char* hat_direction(int32_t value) {
  switch (value) {
    case 1: return "Up";
    case 2: return "Right";
    case 4: return "Down";
    case 8: return "Left";
    default: return "?";
  }
}

}  // namespace

std::string display_name(const Binding& b) {
  // Joystick indices are zero-based in a Binding but shown one-based, so index 0 reads "Joystick
  // Button 1".
  const std::string number = std::to_string(b.code + 1);
  switch (b.kind) {
    case Binding::key: return key_display_name(b.code);
    case Binding::pad_button: return pad_button_name(b.code);
    case Binding::pad_axis: return pad_axis_name(b.code, b.value);
    case Binding::joy_button: return "Joystick Button " + number;
    case Binding::joy_axis: return "Joystick Axis " + number + (b.value >= 0 ? "+" : "-");
    case Binding::joy_hat: return "Joystick Hat " + number + " " + hat_direction(b.value);
    case Binding::mouse:
      switch (b.code) {
        case 2: return "Middle Mouse Button";
        case 4: return "Mouse Button 4";
        case 5: return "Mouse Button 5";
        // Codes 2, 4 and 5 get fixed names; any other code shows its own number.
        default: return "Mouse Button " + std::to_string(b.code);
      }
  }
  return "?";
}

}  // namespace talvenmor::input
