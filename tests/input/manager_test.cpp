/*
 * Drives Manager through SDL with virtual joysticks and synthetic key events, checking the
 * settings it writes, the button mask it reports, hotkey firing, remapping and rumble. The fixture
 * holds an SDL session that each test needs, an in-memory settings store whose values and written
 * record what the manager reads and stores, the manager built from that store by make(), and an
 * ActionLog of fired hotkeys. Input reaches the manager two ways: pump() drains queued SDL events
 * into handle_event, while poll, poll_frame and hotkey_held read the current pad and key state. So
 * device connection, hotkeys and remap captures need pump() after a state change, but a held
 * button shows in poll_frame without it.
 */
#include "input/manager.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_settings.h"
#include "input/virtual_pad.h"

namespace talvenmor::input {
namespace {

using testing::drain_events;
using testing::MemorySettings;
using testing::press_key;
using testing::VirtualPad;

// The mask bit of a button: a Button whose enum value is 3 gives 0x0008.
constexpr uint16_t bit(Button b) { return static_cast<uint16_t>(1u << static_cast<int>(b)); }

// Records which save-state hotkey fired, in order, as the application would
// carry it out.
struct ActionLog {
  std::vector<std::string> calls;
  // Only the five save-state hotkeys are logged; any other hotkey, and kNoHotkey, adds nothing.
  void note(Hotkey fired) {
    switch (fired) {
      case Hotkey::SaveState: calls.push_back("save"); break;
      case Hotkey::LoadState: calls.push_back("load"); break;
      case Hotkey::SaveNewSlot: calls.push_back("new slot"); break;
      case Hotkey::SlotPrev: calls.push_back("step -1"); break;
      case Hotkey::SlotNext: calls.push_back("step 1"); break;
      default: break;
    }
  }
};

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also skips the test body, so the tests below may assume SDL gamepads and
    // events work.
    if (!sdl.ok) GTEST_SKIP() << "SDL cannot start gamepads and events: " << sdl.error;
  }
  // press_key changes the simulated keyboard state, which would otherwise carry into the next
  // test.
  void TearDown() override { testing::release_all_keys(); }

  // Constructing a Manager reads the input settings from the store and writes any defaults that
  // are missing, so tests set values first and call make() after.
  Manager& make() {
    manager = std::make_unique<Manager>(settings.io());
    return *manager;
  }
  // Delivers queued events to the manager; returns how many it consumed,
  // leaving out the raw joystick events that come with every gamepad event.
  int pump() {
    // drain_events sums the true results of the callback over all queued events.
    return drain_events([&](const SDL_Event& e) {
      const input::EventResult result = manager->handle_event(e);
      log.note(result.fired);
      const bool consumed = result.used;
      // SDL's raw joystick event types lie from SDL_EVENT_JOYSTICK_AXIS_MOTION up to, but not
      // including, SDL_EVENT_GAMEPAD_AXIS_MOTION, so one pad press counts once even when its
      // joystick twin is also used.
      return consumed && !(e.type >= SDL_EVENT_JOYSTICK_AXIS_MOTION && e.type < SDL_EVENT_GAMEPAD_AXIS_MOTION);
    });
  }
  std::unique_ptr<VirtualPad> attach(VirtualPad::Options o = {}) {
    auto pad = std::make_unique<VirtualPad>(o);
    // A failed attach is reported but the pad is still returned, so the test goes on and its later
    // checks show what depended on it.
    if (!pad->attached()) ADD_FAILURE() << "virtual joystick: " << SDL_GetError();
    return pad;
  }

  // Starts SDL for the fixture; ok and error say whether that worked.
  testing::SdlSession sdl;
  // values holds what the manager reads; written records what it stores.
  MemorySettings settings;
  // Reset explicitly by tests that build several managers in one loop.
  std::unique_ptr<Manager> manager;
  ActionLog log;
};

TEST_F(ManagerTest, FillsMissingInputKeysButLeavesACompleteSectionAlone) {
  // Only A is preset: it must survive, while every absent key gets its default.
  settings.values["input.A"] = "key:Q";
  make();
  EXPECT_EQ(settings.values["input.A"], "key:Q");
  EXPECT_EQ(settings.values["input.hotkey.save_state"], "key:PageUp | pad:back+pad:rightshoulder");
  EXPECT_EQ(settings.values["input.deadzone"], "40");
  EXPECT_EQ(settings.values["input.hotkey.fast_forward_toggle"], "none");

  // A second manager over the now complete section must store nothing.
  settings.written.clear();
  make();
  EXPECT_TRUE(settings.written.empty());
}

TEST_F(ManagerTest, GamepadsConnectAndDisconnect) {
  auto before = attach({.name = "Early pad"});
  make();
  ASSERT_EQ(manager->devices().size(), 1u) << "a pad present at start is opened";
  EXPECT_NE(manager->devices()[0].gamepad, nullptr);
  pump();  // the early pad's own added events must not open it twice
  EXPECT_EQ(manager->devices().size(), 1u);
  // Discards the early pad's connection message so the next checks see only the second pad's.
  manager->take_message();

  auto pad = attach({.name = "Second pad"});
  EXPECT_EQ(pump(), 0) << "device events are never consumed";
  ASSERT_EQ(manager->devices().size(), 2u);
  EXPECT_NE(manager->device(pad->id), nullptr);
  EXPECT_EQ(manager->take_message(), "Controller connected: Second pad");
  // take_message hands a message out once, then returns empty.
  EXPECT_EQ(manager->take_message(), "");

  pad->detach();
  pump();
  EXPECT_EQ(manager->devices().size(), 1u);
  EXPECT_EQ(manager->device(pad->id), nullptr);
  // The disconnect message carries no device name.
  EXPECT_EQ(manager->take_message(), "Controller disconnected");
}

TEST_F(ManagerTest, PlainJoystickIsOpenedAndItsRawInputsBind) {
  settings.values["input.A"] = "joy:button2";
  settings.values["input.Left"] = "joy:axis1-";
  settings.values["input.Up"] = "joy:hat0up";
  make();
  // A device that is not a gamepad has no gamepad handle and is used through raw joy: bindings
  // only.
  auto joy = attach({.name = "Stick", .gamepad = false, .axes = 2, .buttons = 4, .hats = 1});
  pump();
  const Manager::Device* d = manager->device(joy->id);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->gamepad, nullptr);
  EXPECT_EQ(manager->take_message(), "Controller connected: Stick");

  joy->button(2, true);
  joy->raw_axis(1, -20000);
  joy->hat(0, SDL_HAT_LEFTUP);
  // The hat's left-up position includes up, which Up is bound to; Left comes from axis 1 at
  // -20000, past the dead zone of 40 % of 32767, about 13107.
  EXPECT_EQ(manager->poll(), bit(Button::A) | bit(Button::Left) | bit(Button::Up));
  joy->raw_axis(1, -10000);  // inside the 40 % dead zone
  // Right has no up part, so Up drops out with Left, and only A's held button remains.
  joy->hat(0, SDL_HAT_RIGHT);
  EXPECT_EQ(manager->poll(), bit(Button::A));
}

// Raw inputs that the gamepad mapping covers act only as gamepad inputs; a
// new mapping frees the rest for raw joystick bindings.
TEST_F(ManagerTest, NewGamepadMappingRefreshesTheRawInputsItCovers) {
  settings.values["input.Start"] = "joy:button3";
  make();
  auto pad = attach();
  pump();
  // pad:y is among A's default bindings, so the covered raw button reads as A and not as Start.
  pad->button(3, true);  // raw button 3 is the north button in the automatic mapping
  EXPECT_EQ(manager->poll(), bit(Button::A));

  // 32 hex digits and the terminating zero.
  char guid[33];
  SDL_GUIDToString(SDL_GetJoystickGUIDForID(pad->id), guid, sizeof guid);
  // The new mapping covers raw buttons 0 and 1 only, so raw button 3 is now free to act as
  // joy:button3.
  ASSERT_TRUE(SDL_SetGamepadMapping(pad->id, (std::string(guid) + ",Test pad,a:b0,b:b1,").c_str()))
      << SDL_GetError();
  pump();
  ASSERT_NE(manager->device(pad->id), nullptr);
  // The remapped pad stays one device and is not opened again as a second.
  EXPECT_EQ(manager->devices().size(), 1u);
  EXPECT_EQ(manager->poll(), bit(Button::Start));
}

TEST_F(ManagerTest, RemapCapturesPlainJoystickInputs) {
  make();
  auto joy = attach({.name = "Stick", .gamepad = false, .axes = 2, .buttons = 4, .hats = 1});
  pump();
  struct Case {
    const char* name;
    std::function<void()> press, release;
    const char* want;
  };
  const Case cases[] = {
      {"button", [&] { joy->button(3, true); }, [&] { joy->button(3, false); }, "joy:button3"},
      {"hat", [&] { joy->hat(0, SDL_HAT_LEFTUP); }, [&] { joy->hat(0, SDL_HAT_CENTERED); }, "joy:hat0up"},
      {"axis", [&] { joy->raw_axis(1, 30000); }, [&] { joy->raw_axis(1, 0); }, "joy:axis1+"},
  };
  for (const Case& c : cases) {
    // A controller remap of Start replaces its controller bindings, pad:start by default, with the
    // captured one and keeps key:Return after it.
    manager->start_remap(Button::Start, Source::controller);
    c.press();
    pump();
    EXPECT_EQ(manager->remap_target(), kNoButton) << c.name;
    EXPECT_EQ(settings.values["input.Start"], std::string(c.want) + " | key:Return") << c.name;
    // Releasing and pumping before the next case returns the input to rest, so the next remap
    // begins with nothing held.
    c.release();
    pump();
  }
}

TEST_F(ManagerTest, RemapTakesOnlyTheMiddleAndExtraMouseButtons) {
  make();
  struct Case {
    Uint8 button;
    Source source;
    bool consumed;
    const char* want;  // Select's bindings afterwards
  };
  // Select's defaults are two keys and pad:back. A taken mouse button replaces both keys, so mouse
  // buttons count with the keyboard. The left button is never taken, and X2 is not taken by a
  // controller-only remap.
  const Case cases[] = {
      {SDL_BUTTON_X1, Source::keyboard, true, "mouse:x1 | pad:back"},
      {SDL_BUTTON_MIDDLE, Source::any, true, "mouse:middle | pad:back"},
      {SDL_BUTTON_LEFT, Source::keyboard, false, "key:Backspace | key:Right Shift | pad:back"},
      {SDL_BUTTON_X2, Source::controller, false, "key:Backspace | key:Right Shift | pad:back"},
  };
  for (const Case& c : cases) {
    // Restores Select's defaults so each case starts from the same bindings.
    manager->reset_to_defaults();
    manager->start_remap(Button::Select, c.source);
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.button = c.button;
    e.button.down = true;
    // The event is handed to handle_event directly, without the SDL queue.
    EXPECT_EQ(manager->handle_event(e).used, c.consumed) << int(c.button);
    // Ends the remap that a refused button leaves open.
    manager->cancel_remap();
    EXPECT_EQ(settings.values["input.Select"], c.want) << int(c.button);
  }
}

TEST_F(ManagerTest, GamepadAndKeyboardPressesReachTheKeyMask) {
  make();
  auto pad = attach();
  pump();
  struct Case {
    const char* name;
    // Negative button and axis values and SDL_SCANCODE_UNKNOWN mean that input is not used in the
    // case.
    int button = -1;             // gamepad button held, or -1
    int axis = -1, value = 0;    // gamepad axis deflected, or -1
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    uint16_t want;
  };
  // 14000 is past the 40 % dead zone of about 13107 and 13000 is not; a light trigger at 8000
  // presses nothing. Opposite directions held together, from pad and keyboard, cancel to an empty
  // mask.
  const Case cases[] = {
      {"south is A", SDL_GAMEPAD_BUTTON_SOUTH, -1, 0, SDL_SCANCODE_UNKNOWN, bit(Button::A)},
      {"west is B", SDL_GAMEPAD_BUTTON_WEST, -1, 0, SDL_SCANCODE_UNKNOWN, bit(Button::B)},
      {"back is Select", SDL_GAMEPAD_BUTTON_BACK, -1, 0, SDL_SCANCODE_UNKNOWN, bit(Button::Select)},
      {"d-pad down", SDL_GAMEPAD_BUTTON_DPAD_DOWN, -1, 0, SDL_SCANCODE_UNKNOWN, bit(Button::Down)},
      {"stick past the dead zone", -1, SDL_GAMEPAD_AXIS_LEFTX, 14000, SDL_SCANCODE_UNKNOWN, bit(Button::Right)},
      {"stick inside the dead zone", -1, SDL_GAMEPAD_AXIS_LEFTX, 13000, SDL_SCANCODE_UNKNOWN, 0},
      {"stick up", -1, SDL_GAMEPAD_AXIS_LEFTY, -32768, SDL_SCANCODE_UNKNOWN, bit(Button::Up)},
      {"right trigger is R", -1, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767, SDL_SCANCODE_UNKNOWN, bit(Button::R)},
      {"light trigger", -1, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 8000, SDL_SCANCODE_UNKNOWN, 0},
      {"key X is A", -1, -1, 0, SDL_SCANCODE_X, bit(Button::A)},
      {"right shift is Select", -1, -1, 0, SDL_SCANCODE_RSHIFT, bit(Button::Select)},
      {"key and pad together", SDL_GAMEPAD_BUTTON_START, -1, 0, SDL_SCANCODE_Z, bit(Button::Start) | bit(Button::B)},
      {"left and right cancel", SDL_GAMEPAD_BUTTON_DPAD_LEFT, -1, 0, SDL_SCANCODE_RIGHT, 0},
      {"up and down cancel", -1, SDL_GAMEPAD_AXIS_LEFTY, 30000, SDL_SCANCODE_UP, 0},
      {"unbound key", -1, -1, 0, SDL_SCANCODE_Q, 0},
  };
  for (const Case& c : cases) {
    if (c.button >= 0) pad->button(c.button, true);
    if (c.axis >= 0) pad->axis(c.axis, c.value);
    if (c.key != SDL_SCANCODE_UNKNOWN) press_key(c.key, true);
    // Read before any pump: the mask comes from current pad and key state.
    EXPECT_EQ(manager->poll_frame(), c.want) << c.name;
    if (c.button >= 0) pad->button(c.button, false);
    if (c.axis >= 0) pad->axis(c.axis, 0);
    if (c.key != SDL_SCANCODE_UNKNOWN) press_key(c.key, false);
    // Drains the events of this case so they do not reach the next one.
    pump();
    EXPECT_EQ(manager->poll_frame(), 0) << c.name << " (released)";
  }
}

TEST_F(ManagerTest, TurboPulsesOnlyTheTurboButtons) {
  struct Case {
    int rate, on, off;
  };
  // Each row gives a rate and the pressed and released frames per period. The period is 60 frames
  // divided by the rate, with an odd frame pressed: rate 4 gives 15 frames, 8 on and 7 off. Rate 9
  // gives the same 6 and 6 as rate 5.
  const Case cases[] = {{5, 6, 6}, {4, 8, 7}, {3, 10, 10}, {1, 30, 30}, {9, 6, 6}};
  for (const Case& c : cases) {
    // Set before make() so the new manager reads them.
    settings.values["input.turbo"] = "true";
    settings.values["input.turbo.rate"] = std::to_string(c.rate);
    settings.values["input.turbo.buttons"] = "A";
    make();
    auto pad = attach();
    pump();
    pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad->button(SDL_GAMEPAD_BUTTON_EAST, true);
    std::string got, want;
    bool b_always = true;
    // Two full periods, so the pattern must repeat as well as start right.
    for (int frame = 0; frame < 2 * (c.on + c.off); ++frame) {
      const uint16_t mask = manager->poll_frame();
      got += (mask & bit(Button::A)) ? '1' : '0';
      b_always = b_always && (mask & bit(Button::B));
      // For rate 5 this yields six 1s, six 0s, then the same again.
      want += (frame % (c.on + c.off)) < c.on ? '1' : '0';
    }
    EXPECT_EQ(got, want) << "rate " << c.rate;
    EXPECT_TRUE(b_always) << "B is not a turbo button";

    // Letting go restarts the pattern with pressed frames.
    pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    // Released, A reads 0 on the next frame.
    EXPECT_EQ(manager->poll_frame() & bit(Button::A), 0);
    pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    // Pressing again restarts the phase, so the first frame is a pressed one.
    EXPECT_NE(manager->poll_frame() & bit(Button::A), 0) << "rate " << c.rate;
    // Destroyed before the next case builds its own manager from the changed settings.
    manager.reset();
  }
}

TEST_F(ManagerTest, KeyHotkeysRunTheirActions) {
  settings.values["input.hotkey.fast_forward_toggle"] = "key:T";
  make();
  struct Case {
    SDL_Scancode key;
    bool repeat;
    bool consumed;
    const char* action;  // empty: none
    const char* message;
  };
  // Key repeats are not used and fire nothing. T toggles fast forward and only reports it by
  // message; Tab is a hold hotkey, used but logging nothing; X is a game button, so handle_event
  // leaves it unused.
  const Case cases[] = {
      {SDL_SCANCODE_PAGEUP, false, true, "save", ""},
      {SDL_SCANCODE_PAGEUP, true, false, "", ""},
      {SDL_SCANCODE_PAGEDOWN, false, true, "load", ""},
      {SDL_SCANCODE_F9, false, true, "new slot", ""},
      {SDL_SCANCODE_F6, false, true, "step -1", ""},
      {SDL_SCANCODE_F7, false, true, "step 1", ""},
      {SDL_SCANCODE_T, false, true, "", "Fast forward on"},
      {SDL_SCANCODE_T, false, true, "", "Fast forward off"},
      {SDL_SCANCODE_TAB, false, true, "", ""},  // a hold hotkey: used, nothing runs
      {SDL_SCANCODE_X, false, false, "", ""},
  };
  for (const Case& c : cases) {
    log.calls.clear();
    // Built directly and passed to handle_event without the SDL queue.
    SDL_Event e = testing::key_event(c.key, true, c.repeat);
    const input::EventResult result = manager->handle_event(e);
    log.note(result.fired);
    EXPECT_EQ(result.used, c.consumed) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(log.calls, *c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{})
        << SDL_GetScancodeName(c.key);
    EXPECT_EQ(manager->take_message(), c.message);
  }
  // T was pressed twice, so the toggle ends where it started.
  EXPECT_FALSE(manager->fast_forward_toggled);

  // With hotkeys off a hotkey key is neither used nor fires.
  manager->hotkeys_enabled = false;
  log.calls.clear();
  const input::EventResult off = manager->handle_event(testing::key_event(SDL_SCANCODE_PAGEUP, true));
  log.note(off.fired);
  EXPECT_FALSE(off.used);
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(ManagerTest, PadChordFiresOnceAndSuppressesItsButtonsUntilReleased) {
  make();
  auto pad = attach();
  pump();

  pad->button(SDL_GAMEPAD_BUTTON_BACK, true);
  // Back is part of a chord, yet alone it still presses Select.
  EXPECT_EQ(pump(), 0) << "Back alone is no hotkey";
  EXPECT_EQ(manager->poll_frame(), bit(Button::Select));

  pad->button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true);
  // Only the shoulder press, which completes the Back and right-shoulder chord, is consumed.
  EXPECT_EQ(pump(), 1);
  EXPECT_EQ(log.calls, std::vector<std::string>{"save"});
  EXPECT_EQ(manager->poll_frame(), 0) << "the chord's buttons press nothing";

  pad->button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, false);
  pump();
  EXPECT_EQ(manager->poll_frame(), 0) << "Back stays suppressed while held";
  pad->button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true);
  pump();
  EXPECT_EQ(log.calls.size(), 2u) << "Back still held: pressing the shoulder again saves again";
  EXPECT_EQ(manager->poll_frame(), 0);

  pad->button(SDL_GAMEPAD_BUTTON_BACK, false);
  pad->button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, false);
  pump();
  EXPECT_EQ(manager->poll_frame(), 0);
  pad->button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true);
  pump();
  EXPECT_EQ(manager->poll_frame(), bit(Button::R)) << "released buttons work again";
  EXPECT_EQ(log.calls.size(), 2u);
}

TEST_F(ManagerTest, LongerChordWinsOverAShorterOne) {
  // Left alone now fires slot_next, while a default chord with Back and d-pad left still fires
  // slot_prev.
  settings.values["input.hotkey.slot_next"] = "pad:dpleft";
  make();
  auto pad = attach();
  pump();
  pad->button(SDL_GAMEPAD_BUTTON_BACK, true);
  pad->button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
  pump();
  // Both fire on the second press, but only the chord with more buttons runs.
  EXPECT_EQ(log.calls, std::vector<std::string>{"step -1"}) << "Back + Left beats Left alone";

  log.calls.clear();
  pad->button(SDL_GAMEPAD_BUTTON_BACK, false);
  pad->button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, false);
  pump();
  pad->button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
  pump();
  // Without Back, Left alone fires slot_next.
  EXPECT_EQ(log.calls, std::vector<std::string>{"step 1"});
}

TEST_F(ManagerTest, HoldHotkeysFollowTheirChords) {
  make();
  auto pad = attach();
  pump();
  // hotkey_held reads the current state of the pad and keys, so no pump is needed.
  EXPECT_FALSE(manager->hotkey_held(Hotkey::FastForward));
  pad->button(SDL_GAMEPAD_BUTTON_RIGHT_STICK, true);
  press_key(SDL_SCANCODE_GRAVE, true);
  EXPECT_TRUE(manager->hotkey_held(Hotkey::FastForward));
  EXPECT_TRUE(manager->hotkey_held(Hotkey::Rewind));
  EXPECT_FALSE(manager->hotkey_held(Hotkey::SaveState));
  // kNoHotkey is never reported held.
  EXPECT_FALSE(manager->hotkey_held(kNoHotkey));

  // Without arguments start_remap begins the full remap of every button in order.
  manager->start_remap();
  EXPECT_FALSE(manager->hotkey_held(Hotkey::FastForward)) << "nothing is pressed during a remap";
  manager->cancel_remap();
  manager->hotkeys_enabled = false;
  // With hotkeys disabled no hold hotkey reads as held.
  EXPECT_FALSE(manager->hotkey_held(Hotkey::FastForward));
}

TEST_F(ManagerTest, RemappingAControllerButton) {
  make();
  auto pad = attach();
  pump();
  manager->take_message();
  manager->start_remap(Button::A, Source::controller);
  EXPECT_EQ(manager->remap_target(), Button::A);
  // The prompt names the source asked for and lists only the controller bindings A has now.
  EXPECT_EQ(manager->remap_prompt(), "Press a controller button for A  (now: A Button, Y Button)");

  // West is pad:x, which B held by default.
  pad->button(SDL_GAMEPAD_BUTTON_WEST, true);
  EXPECT_EQ(manager->poll_frame(), 0) << "the game sees nothing during a remap";
  EXPECT_EQ(pump(), 1);
  EXPECT_EQ(manager->remap_target(), kNoButton);
  EXPECT_EQ(manager->remap_prompt(), "");
  EXPECT_EQ(manager->take_message(), "Controls saved");
  // The captured binding comes first; pad:a and pad:y are replaced and key:X kept.
  EXPECT_EQ(settings.values["input.A"], "pad:x | key:X") << "the keyboard binding stays";
  EXPECT_EQ(settings.values["input.B"], "key:Z | pad:b") << "the button left B";
  // The still-held West now reads as A, without a release.
  EXPECT_EQ(manager->poll_frame(), bit(Button::A));
}

TEST_F(ManagerTest, FullRemapWithKeys) {
  make();
  manager->start_remap();
  EXPECT_EQ(manager->take_message(), "Rebinding controls. Esc keeps the current binding.");
  EXPECT_EQ(manager->remap_target(), Button::Up);
  // Escape keeps Up; then Down, Left, Right, A, B, L, R, Start, Select.
  press_key(SDL_SCANCODE_ESCAPE, true);
  press_key(SDL_SCANCODE_ESCAPE, false);
  pump();
  EXPECT_EQ(manager->remap_target(), Button::Down);
  EXPECT_EQ(manager->remap_prompt(), "Press a key or pad button for Down  (now: Down Arrow, Down D-Pad, Left Stick Down)");
  settings.written.clear();
  const SDL_Scancode keys[] = {SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_L, SDL_SCANCODE_Z, SDL_SCANCODE_X,
                               SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_F5, SDL_SCANCODE_SPACE, SDL_SCANCODE_V};
  // Escape kept Up, so these ten keys go to Down through Select. F5 is ignored, which moves Space
  // to Start and V to Select.
  for (SDL_Scancode k : keys) {
    // All bindings are stored together when the last button is taken.
    EXPECT_TRUE(settings.written.empty()) << "nothing is stored before the end";
    press_key(k, true);
    press_key(k, true, true);  // a repeat does nothing
    press_key(k, false);
    pump();
  }
  EXPECT_EQ(manager->remap_target(), kNoButton);
  EXPECT_EQ(manager->take_message(), "Controls saved");
  // Up, skipped with Escape, keeps its stored bindings.
  EXPECT_EQ(settings.values["input.Up"], "key:Up | pad:dpup | axis:lefty-");
  EXPECT_EQ(settings.values["input.Down"], "key:K | pad:dpdown | axis:lefty+");
  // A keyboard remap replaces only the key binding; the pad bindings stay.
  EXPECT_EQ(settings.values["input.B"], "key:X | pad:b | pad:x");
  EXPECT_EQ(settings.values["input.A"], "key:Z | pad:a | pad:y") << "Z moved from B, X from A";
  EXPECT_EQ(settings.values["input.Start"], "key:Space | pad:start") << "F5 is ignored; Start took Space";
  EXPECT_EQ(settings.values["input.Select"], "key:V | pad:back");
}

TEST_F(ManagerTest, CancelledFullRemapRestoresTheStoredBindings) {
  make();
  manager->start_remap();
  // Drains events before K is pressed.
  pump();
  press_key(SDL_SCANCODE_K, true);
  pump();
  manager->cancel_remap();
  EXPECT_EQ(manager->take_message(), "Remap cancelled");
  // K had been taken for Up, but the cancel restores the stored Up Arrow.
  EXPECT_EQ(manager->describe(Button::Up, Source::keyboard), "Up Arrow");
  // A second cancel has no remap to end and leaves no message.
  manager->cancel_remap();
  EXPECT_EQ(manager->take_message(), "") << "nothing to cancel";
}

TEST_F(ManagerTest, BindingOfTheOtherFamilyEndsASingleRemap) {
  make();
  auto pad = attach();
  pump();
  manager->start_remap(Button::B, Source::keyboard);
  pad->button(SDL_GAMEPAD_BUTTON_NORTH, true);
  // The pad press is consumed and ends the remap without binding anything.
  EXPECT_EQ(pump(), 1);
  EXPECT_EQ(manager->remap_target(), kNoButton);
  // B keeps its Z key and both pad buttons.
  EXPECT_EQ(manager->describe(Button::B, Source::any), "Z, B Button, X Button");
}

TEST_F(ManagerTest, DeflectedStickIsCapturedOnlyAfterReturningToRest) {
  make();
  auto pad = attach();
  // Deflected fully before the remap starts.
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -32768);
  pump();
  manager->start_remap(Button::L, Source::controller);
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -30000);
  pump();
  EXPECT_EQ(manager->remap_target(), Button::L) << "still deflected since the start";
  // Half the dead zone is about 6553. -7000 is past it, so the stick has not returned to rest;
  // -6000 below is inside it.
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -7000);  // inside the dead zone, not inside half of it
  pump();
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -30000);
  pump();
  EXPECT_EQ(manager->remap_target(), Button::L);
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -6000);
  pump();
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -30000);
  pump();
  EXPECT_EQ(manager->remap_target(), kNoButton);
  // Taken as axis:leftx- ahead of L's key binding, which stays.
  EXPECT_EQ(settings.values["input.L"], "axis:leftx- | key:A");
  EXPECT_EQ(settings.values["input.Left"], "key:Left | pad:dpleft") << "the stick direction left Left";
}

TEST_F(ManagerTest, RemappingAPadChordHotkey) {
  make();
  auto pad = attach();
  pump();
  manager->start_remap(Hotkey::SaveState, Source::controller);
  EXPECT_EQ(manager->remap_prompt(),
            "Press a controller button for Save state  (now: Back Button + Right Bumper)");
  pad->button(SDL_GAMEPAD_BUTTON_START, true);
  pad->button(SDL_GAMEPAD_BUTTON_NORTH, true);
  // Both presses are consumed while the chord is captured.
  EXPECT_EQ(pump(), 2);
  EXPECT_EQ(manager->remap_hotkey(), Hotkey::SaveState) << "the chord completes on release";
  pad->button(SDL_GAMEPAD_BUTTON_NORTH, false);
  pump();
  EXPECT_EQ(manager->remap_hotkey(), kNoHotkey);
  // The message lists the new chord, then the keyboard binding the hotkey keeps.
  EXPECT_EQ(manager->take_message(), "Save state: Start Button + Y Button, Page Up");
  // Buttons are stored in the order they were pressed.
  EXPECT_EQ(settings.values["input.hotkey.save_state"], "pad:start+pad:y | key:PageUp");
  EXPECT_EQ(manager->poll_frame(), 0) << "Start stays suppressed until released";
  // Capturing the chord fired nothing.
  EXPECT_TRUE(log.calls.empty());

  pad->button(SDL_GAMEPAD_BUTTON_START, false);
  pump();
  // Pressed in the opposite order, the chord still fires.
  pad->button(SDL_GAMEPAD_BUTTON_NORTH, true);
  pad->button(SDL_GAMEPAD_BUTTON_START, true);
  pump();
  EXPECT_EQ(log.calls, std::vector<std::string>{"save"});
}

TEST_F(ManagerTest, RemappingAKeyHotkeyTakesTheKeyFromButtons) {
  make();
  manager->start_remap(Hotkey::LoadState, Source::keyboard);
  EXPECT_EQ(manager->remap_prompt(), "Press a key for Load state  (now: Page Down)");
  // F1 is not taken for the hotkey; the next key, X, is.
  press_key(SDL_SCANCODE_F1, true);  // kept for the menu
  press_key(SDL_SCANCODE_X, true);
  pump();
  EXPECT_EQ(manager->remap_hotkey(), kNoHotkey);
  EXPECT_EQ(settings.values["input.hotkey.load_state"], "key:X | pad:back+pad:leftshoulder");
  // X is removed from A, which keeps its pad bindings.
  EXPECT_EQ(settings.values["input.A"], "pad:a | pad:y");
  EXPECT_EQ(manager->take_message(), "Load state: X, Back Button + Left Bumper");
}

// A binding another action used is taken from it, and the note says what
// that action is left with.
TEST_F(ManagerTest, ABindingTakenFromAnotherActionIsNamed) {
  struct Case {
    const char* name;
    std::function<void(Manager&)> start;
    std::function<void(VirtualPad&)> press;
    const char* note;
  };
  // The note names the key or pad button taken and the action it came from, and what that action
  // is left with from the same source. B had only Z as a key, so it is left with none, but it
  // keeps pad:b. A free key gives an empty note.
  const Case cases[] = {
      {"key from a button", [](Manager& m) { m.start_remap(Button::A, Source::keyboard); },
       [](VirtualPad&) { press_key(SDL_SCANCODE_Z, true); }, "Z was also B; B now has no key."},
      {"pad button from a button", [](Manager& m) { m.start_remap(Button::A, Source::controller); },
       [](VirtualPad& pad) { pad.button(SDL_GAMEPAD_BUTTON_WEST, true); }, "X Button was also B; B keeps B Button."},
      {"key from a button to a shortcut", [](Manager& m) { m.start_remap(Hotkey::LoadState, Source::keyboard); },
       [](VirtualPad&) { press_key(SDL_SCANCODE_X, true); }, "X was also A; A now has no key."},
      {"a free key", [](Manager& m) { m.start_remap(Button::A, Source::keyboard); },
       [](VirtualPad&) { press_key(SDL_SCANCODE_K, true); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the store so each case starts from the defaults.
    settings.values.clear();
    make();
    auto pad = attach();
    pump();
    c.start(*manager);
    c.press(*pad);
    pump();
    EXPECT_FALSE(manager->remapping());
    EXPECT_EQ(manager->taken_note(), c.note);
    testing::release_all_keys();
    // Keys are released and the manager destroyed before the next case builds another.
    manager.reset();
  }
}

TEST_F(ManagerTest, KeyboardHotkeyRemapEndsOnAPadPressThatThenPressesNothing) {
  make();
  auto pad = attach();
  pump();
  manager->start_remap(Hotkey::Rewind, Source::keyboard);
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  EXPECT_EQ(pump(), 1);
  EXPECT_EQ(manager->remap_hotkey(), kNoHotkey);
  // The remap ended without change: Rewind keeps its key and pad binding.
  EXPECT_EQ(manager->describe(Hotkey::Rewind, Source::any), "`, Left Stick Press");
  // South is still held from the press that ended the remap, so it presses nothing.
  EXPECT_EQ(manager->poll_frame(), 0);
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  pump();
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  pump();
  // After a release and a fresh press, south acts as A again.
  EXPECT_EQ(manager->poll_frame(), bit(Button::A));
}

TEST_F(ManagerTest, ClearAndResetToDefaults) {
  make();
  // Clearing only controller bindings leaves the key, and the message lists what remains.
  manager->clear(Button::A, Source::controller);
  EXPECT_EQ(manager->take_message(), "A: X");
  EXPECT_EQ(settings.values["input.A"], "key:X");
  manager->clear(Hotkey::SaveState, Source::keyboard);
  EXPECT_EQ(manager->take_message(), "Save state unbound");
  EXPECT_EQ(manager->describe(Hotkey::SaveState, Source::keyboard), "None");
  // A keyboard clear leaves the pad chord untouched.
  EXPECT_EQ(manager->describe(Hotkey::SaveState, Source::controller), "Back Button + Right Bumper");
  manager->clear(Button::A, Source::any);
  // With both sources cleared the stored value is none.
  EXPECT_EQ(settings.values["input.A"], "none");

  settings.values["input.turbo"] = "true";
  // reload picks up settings changed in the store after construction.
  manager->reload();
  EXPECT_TRUE(manager->config().turbo);
  manager->reset_to_defaults();
  EXPECT_EQ(manager->take_message(), "Controls reset to defaults");
  EXPECT_EQ(settings.values["input.A"], "key:X | pad:a | pad:y");
  // Reset rewrites turbo as well as the bindings.
  EXPECT_EQ(settings.values["input.turbo"], "false");
}

TEST_F(ManagerTest, RumbleReachesEveryDeviceThatHasMotors) {
  make();
  // The result is the number of devices the call reached; none are connected yet.
  EXPECT_EQ(manager->rumble(1000, 2000, 100), 0) << "no device";
  auto pad = attach();
  auto quiet = attach({.name = "No motors", .rumble = false});
  pump();
  ASSERT_EQ(manager->devices().size(), 2u);
  // Only the pad with motors is counted.
  EXPECT_EQ(manager->rumble(0x1234, 0x5678, 300), 1);
  ASSERT_FALSE(pad->rumbles.empty());
  EXPECT_EQ(pad->rumbles.back().low, 0x1234);
  EXPECT_EQ(pad->rumbles.back().high, 0x5678);
  // A negative duration sends zero strength to both motors.
  EXPECT_GE(manager->rumble(0, 0, -5), 1) << "a negative duration stops the motors";
  EXPECT_EQ(pad->rumbles.back().low, 0);
  EXPECT_EQ(pad->rumbles.back().high, 0);
}

}  // namespace
}  // namespace talvenmor::input
