/*
 * Checks that display_name turns a Binding into the label shown to the player. The first test
 * needs no SDL subsystem and covers each Binding kind, including indices past the named ones and
 * an invalid kind, which fall back to numbered text or "?". The second starts SDL's gamepad
 * subsystem and attaches virtual gamepads with chosen vendor and product ids, one at a time. For
 * each, it expects the face, menu, shoulder, extra and trigger labels to switch to that family's
 * names while the d-pad label stays the same. Each pad is detached before the next is attached, so
 * the pad just made is the only one the test has connected.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>

#include "input/binding.h"

namespace talvenmor::input {
namespace {

// Binding's three fields are kind, index and direction; pad buttons leave the direction at zero.
Binding pad(int button) { return {Binding::pad_button, button, 0}; }
// For sticks the direction picks the half of the axis, +1 or -1; the triggers are checked with +1.
Binding axis(int a, int dir) { return {Binding::pad_axis, a, dir}; }

// One expectation: a binding and the exact label display_name must return for it.
struct Case {
  Binding b;
  const char* want;
};

// Without a connected gamepad the labels are those of an Xbox One pad.
TEST(BindingDisplayName, WithoutGamepad) {
  // Joystick buttons, axes and hats are numbered from one in the labels, so button 0 reads
  // "Joystick Button 1" and axis 2 with direction -1 reads "Joystick Axis 3-". Hat direction 2
  // reads "Right", and the unnamed value 5 reads "?". Pad button 26, axis 7, scancode 3 and mouse
  // buttons 4 and 9 get generic numbered text, while mouse button 2 is named.
  const Case cases[] = {
      {{Binding::key, SDL_SCANCODE_RETURN, 0}, "Enter"},
      {{Binding::key, SDL_SCANCODE_PAGEDOWN, 0}, "Page Down"},
      {{Binding::key, SDL_SCANCODE_UP, 0}, "Up Arrow"},
      {{Binding::key, SDL_SCANCODE_KP_ENTER, 0}, "Keypad Enter"},
      {{Binding::key, SDL_SCANCODE_RSHIFT, 0}, "Right Shift"},
      {{Binding::key, 3, 0}, "Key 3"},
      {pad(SDL_GAMEPAD_BUTTON_SOUTH), "A Button"},
      {pad(SDL_GAMEPAD_BUTTON_NORTH), "Y Button"},
      {pad(SDL_GAMEPAD_BUTTON_BACK), "Back Button"},
      {pad(SDL_GAMEPAD_BUTTON_GUIDE), "Home Button"},
      {pad(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER), "Left Bumper"},
      {pad(SDL_GAMEPAD_BUTTON_RIGHT_STICK), "Right Stick Press"},
      {pad(SDL_GAMEPAD_BUTTON_DPAD_LEFT), "Left D-Pad"},
      {pad(SDL_GAMEPAD_BUTTON_MISC1), "Share Button"},
      {pad(SDL_GAMEPAD_BUTTON_LEFT_PADDLE2), "Left Paddle 2"},
      {pad(SDL_GAMEPAD_BUTTON_TOUCHPAD), "Touchpad Press"},
      {pad(SDL_GAMEPAD_BUTTON_MISC2), "Extra Button 2"},
      {pad(SDL_GAMEPAD_BUTTON_MISC6), "Extra Button 6"},
      {pad(26), "Controller Button 26"},
      {axis(SDL_GAMEPAD_AXIS_LEFTX, 1), "Left Stick Right"},
      {axis(SDL_GAMEPAD_AXIS_LEFTY, -1), "Left Stick Up"},
      {axis(SDL_GAMEPAD_AXIS_RIGHTY, 1), "Right Stick Down"},
      {axis(SDL_GAMEPAD_AXIS_RIGHTX, -1), "Right Stick Left"},
      {axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 1), "Left Trigger"},
      {axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 1), "Right Trigger"},
      {axis(7, -1), "Controller Axis 7-"},
      {{Binding::joy_button, 0, 0}, "Joystick Button 1"},
      {{Binding::joy_axis, 2, -1}, "Joystick Axis 3-"},
      {{Binding::joy_hat, 0, 2}, "Joystick Hat 1 Right"},
      {{Binding::joy_hat, 1, 5}, "Joystick Hat 2 ?"},
      {{Binding::mouse, 2, 0}, "Middle Mouse Button"},
      {{Binding::mouse, 4, 0}, "Mouse Button 4"},
      {{Binding::mouse, 9, 0}, "Mouse Button 9"},
      {{static_cast<Binding::Kind>(-1), 0, 0}, "?"},
  };
  // to_string of the binding is streamed on failure so the failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(display_name(c.b), c.want) << to_string(c.b);
}

// Labels follow the family of the first connected gamepad, here a virtual one
// with a known vendor and product.
TEST(BindingDisplayName, FollowsGamepadFamily) {
  // Skips rather than fails when SDL cannot start the gamepad subsystem.
  if (!SDL_Init(SDL_INIT_GAMEPAD)) GTEST_SKIP() << "SDL gamepad subsystem unavailable: " << SDL_GetError();
  // A family: the ids given to the virtual device, the type SDL must report for it, and the labels
  // expected for six inputs.
  struct Family {
    Uint16 vendor, product;
    SDL_GamepadType type;
    const char* south;
    const char* back;
    const char* start;
    const char* right_shoulder;
    const char* misc1;
    const char* left_trigger;
  };
  // Each row pairs a vendor and product with the gamepad type SDL is expected to assign and the
  // names that type's pads use.
  const Family families[] = {
      {0x054C, 0x09CC, SDL_GAMEPAD_TYPE_PS4, "Cross", "Share Button", "Options Button", "R1", "Mic Button", "L2"},
      {0x057E, 0x2009, SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO, "B Button", "Minus Button", "Plus Button", "R Button",
       "Capture Button", "ZL Button"},
      {0x045E, 0x02EA, SDL_GAMEPAD_TYPE_XBOXONE, "A Button", "Back Button", "Start Button", "Right Bumper",
       "Share Button", "Left Trigger"},
  };
  // Counts the families whose labels were actually compared.
  int checked = 0;
  for (const auto& f : families) {
    SDL_VirtualJoystickDesc desc;
    // SDL_INIT_INTERFACE zeroes the descriptor and sets its version field, which
    // SDL_AttachVirtualJoystick requires.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = f.vendor;
    desc.product_id = f.product;
    // Axis and button counts equal SDL's gamepad enum counts, so every input the checks below name
    // exists on the device.
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "Test pad";
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    // The labels follow SDL's classification, so a device SDL types differently is detached and
    // skipped rather than reported as a failure.
    if (SDL_GetGamepadTypeForID(id) != f.type) {
      SDL_DetachVirtualJoystick(id);
      continue;  // this SDL build classifies the device differently; nothing to check
    }
    EXPECT_EQ(display_name(pad(SDL_GAMEPAD_BUTTON_SOUTH)), f.south);
    EXPECT_EQ(display_name(pad(SDL_GAMEPAD_BUTTON_BACK)), f.back);
    EXPECT_EQ(display_name(pad(SDL_GAMEPAD_BUTTON_START)), f.start);
    EXPECT_EQ(display_name(pad(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER)), f.right_shoulder);
    EXPECT_EQ(display_name(pad(SDL_GAMEPAD_BUTTON_MISC1)), f.misc1);
    EXPECT_EQ(display_name(axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 1)), f.left_trigger);
    EXPECT_EQ(display_name(pad(SDL_GAMEPAD_BUTTON_DPAD_UP)), "Up D-Pad");
    // Detaching before the next family keeps each new pad the only one this test has connected.
    SDL_DetachVirtualJoystick(id);
    ++checked;
  }
  // Undoes the SDL_Init above.
  SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
  // With no family classified as expected the test is skipped; otherwise all three must have been
  // checked, so a partial match fails.
  if (checked == 0) GTEST_SKIP() << "no virtual gamepad was classified by its vendor and product";
  EXPECT_EQ(checked, 3);
}

}  // namespace
}  // namespace talvenmor::input
