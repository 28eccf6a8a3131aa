/*
 * Checks that MenuPad turns SDL gamepad buttons and axes into ImGui gamepad keys and analog
 * amounts, on a real offscreen window with ImGui's SDL3 and SDL_Renderer backends. Each frame()
 * drains the queued events into both the ImGui backend and menu_pad_, which gets a flag saying
 * whether the event was consumed. It then calls menu_pad_.new_frame() after the backends' NewFrame
 * and before ImGui::NewFrame, and draws a window with two buttons. Tests change a VirtualPad, run
 * one or more frames, and then read ImGui's key state.
 */
#include "ui/menu_pad.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <functional>
#include <memory>
#include <string>

#include "input/virtual_pad.h"

namespace talvenmor::menu_pad {
namespace {

using testing::VirtualPad;

// A real window (offscreen driver) with ImGui's SDL3 and SDL_Renderer
// backends, fed the way the application feeds them.
class MenuPadTest : public ::testing::Test {
 protected:
  // The hints are set before SDL_Init so that they apply to the subsystems it starts.
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    // Offscreen windows never get keyboard focus, which would hold back stick events.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS)) {
      GTEST_SKIP() << "SDL cannot start video, gamepads and events: " << SDL_GetError();
    }
    // sdl_ is set only after SDL_Init succeeds, so TearDown quits SDL only when it was started.
    sdl_ = true;
    if (!SDL_CreateWindowAndRenderer("menu", 640, 480, 0, &window_, &renderer_)) {
      GTEST_SKIP() << "no offscreen window: " << SDL_GetError();
    }
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // With no ini file, ImGui neither reads nor writes a saved layout between tests.
    io.IniFilename = nullptr;
    // Gamepad navigation must be on for the gamepad keys to move focus and press buttons.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL3_InitForSDLRenderer(window_, renderer_);
    ImGui_ImplSDLRenderer3_Init(renderer_);
    // menu_pad's init is called only once the context and both backends exist.
    init();
  }

  // The pads are removed first, and one last frame drains the events their removal queued. The
  // context check covers a SetUp that skipped before ImGui was created.
  void TearDown() override {
    pads_.clear();
    if (ImGui::GetCurrentContext()) {
      frame();
      ImGui_ImplSDLRenderer3_Shutdown();
      ImGui_ImplSDL3_Shutdown();
      ImGui::DestroyContext();
    }
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdl_) SDL_Quit();
  }

  VirtualPad& attach() {
    // Each pad is held through a unique_ptr, so the references that attach returns stay valid when
    // the vector grows.
    pads_.push_back(std::make_unique<VirtualPad>());
    if (!pads_.back()->attached()) ADD_FAILURE() << "virtual joystick: " << SDL_GetError();
    return *pads_.back();
  }

  // One pass of the main loop: queued events to the backend and menu_pad
  // (marked consumed when `consume` says so), then one ImGui frame with a
  // window holding a single focused button. Returns whether it was clicked.
  bool frame() {
    // menu_pad_ sees every event, including those the ImGui backend has already handled, and gets
    // the current value of consume with each one.
    testing::drain_events([&](const SDL_Event& e) {
      ImGui_ImplSDL3_ProcessEvent(&e);
      menu_pad_.handle_event(e, consume);
      return false;
    });
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    menu_pad_.new_frame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({300, 200});
    ImGui::Begin("Menu");
    // Focus is placed on "Item" on the first frame only; on later frames the focus stays wherever
    // navigation moved it.
    if (first_frame_) {
      ImGui::SetKeyboardFocusHere();
      ImGui::SetNavCursorVisible(true);
    }
    first_frame_ = false;
    const bool clicked = ImGui::Button("Item");
    // A second button gives navigation somewhere other than "Item" to move to.
    ImGui::Button("Other");
    ImGui::End();
    ImGui::Render();
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer_);
    return clicked;
  }
  bool frames(int n) {
    bool clicked = false;
    // Every frame runs even after a click, and a click on any of the n frames makes the result
    // true.
    for (int i = 0; i < n; ++i) clicked = frame() || clicked;
    return clicked;
  }

  static bool down(ImGuiKey key) { return ImGui::IsKeyDown(key); }
  // ImGui stores named keys from ImGuiKey_NamedKey_BEGIN onward, so the key is offset by that
  // value to index KeysData.
  static float amount(ImGuiKey key) { return ImGui::GetIO().KeysData[key - ImGuiKey_NamedKey_BEGIN].AnalogValue; }

  bool consume = false;
  MenuPad menu_pad_;

 private:
  bool sdl_ = false;
  bool first_frame_ = true;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::vector<std::unique_ptr<VirtualPad>> pads_;
};

TEST_F(MenuPadTest, GamepadInputBecomesImGuiKeys) {
  VirtualPad& pad = attach();
  frame();
  // The gamepad backend flag is checked after a pad is attached and one frame has processed its
  // arrival.
  EXPECT_TRUE(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad);
  struct Case {
    const char* name;
    int button = -1;
    int axis = -1, value = 0;
    ImGuiKey key;
    bool want_down;
    float want_amount;  // checked for analog keys only (axis rows)
  };
  // The stick rows imply a dead zone of 8000, with the rest rescaled over 24767. For example,
  // 10000 gives (10000-8000)/24767 ≈ 0.081, which is not enough to count as down. A value of 20000
  // gives 12000/24767 ≈ 0.485, and -7000 falls inside the dead zone. The triggers have no dead
  // zone: 8192/32767 ≈ 0.25.
  const Case cases[] = {
      {"south", SDL_GAMEPAD_BUTTON_SOUTH, -1, 0, ImGuiKey_GamepadFaceDown, true, 0},
      {"start", SDL_GAMEPAD_BUTTON_START, -1, 0, ImGuiKey_GamepadStart, true, 0},
      {"d-pad left", SDL_GAMEPAD_BUTTON_DPAD_LEFT, -1, 0, ImGuiKey_GamepadDpadLeft, true, 0},
      {"right stick press", SDL_GAMEPAD_BUTTON_RIGHT_STICK, -1, 0, ImGuiKey_GamepadR3, true, 0},
      {"guide has no key", SDL_GAMEPAD_BUTTON_GUIDE, -1, 0, ImGuiKey_GamepadFaceDown, false, 0},
      {"quarter trigger", -1, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 8192, ImGuiKey_GamepadL2, true, 0.25f},
      {"full trigger", -1, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767, ImGuiKey_GamepadR2, true, 1.0f},
      {"stick barely out", -1, SDL_GAMEPAD_AXIS_LEFTX, 10000, ImGuiKey_GamepadLStickRight, false, 2000.0f / 24767},
      {"stick up", -1, SDL_GAMEPAD_AXIS_LEFTY, -32768, ImGuiKey_GamepadLStickUp, true, 1.0f},
      {"right stick left", -1, SDL_GAMEPAD_AXIS_RIGHTX, -20000, ImGuiKey_GamepadRStickLeft, true,
       12000.0f / 24767},
      {"stick in the centre", -1, SDL_GAMEPAD_AXIS_LEFTX, -7000, ImGuiKey_GamepadLStickLeft, false, 0},
  };
  for (const Case& c : cases) {
    if (c.button >= 0) pad.button(c.button, true);
    if (c.axis >= 0) pad.axis(c.axis, c.value);
    frame();
    EXPECT_EQ(down(c.key), c.want_down) << c.name;
    if (c.axis >= 0) {
      EXPECT_NEAR(amount(c.key), c.want_amount, 0.002) << c.name;
    }
    if (c.button >= 0) pad.button(c.button, false);
    if (c.axis >= 0) pad.axis(c.axis, 0);
    // The release gets two frames before the key is checked again.
    frames(2);
    EXPECT_FALSE(down(c.key)) << c.name << " (released)";
  }
}

TEST_F(MenuPadTest, ConsumedPressDoesNotActivateTheFocusedItem) {
  VirtualPad& pad = attach();
  frames(3);
  // Marking the press as consumed stands in for the press that opened the menu. menu_pad_ must
  // keep it away from ImGui through both the press and the release.
  consume = true;  // the press that opened the menu
  pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  bool clicked = frames(2);
  EXPECT_FALSE(down(ImGuiKey_GamepadFaceDown));
  consume = false;
  pad.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  clicked = frames(3) || clicked;
  EXPECT_FALSE(clicked);

  // With consume off again, a new press and release on the same button must reach the focused
  // "Item".
  pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  clicked = frames(2);
  pad.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  clicked = frames(3) || clicked;
  EXPECT_TRUE(clicked) << "a fresh press activates the item";
}

TEST_F(MenuPadTest, ResetIgnoresHeldInputUntilReleasedOrCentred) {
  VirtualPad& pad = attach();
  frame();
  pad.axis(SDL_GAMEPAD_AXIS_LEFTX, -30000);
  pad.button(SDL_GAMEPAD_BUTTON_EAST, true);
  frame();
  ASSERT_TRUE(down(ImGuiKey_GamepadLStickLeft));
  ASSERT_TRUE(down(ImGuiKey_GamepadFaceRight));

  // After reset, the stick and button that are still held are ignored. They stay ignored even when
  // the stick moves further out without passing through the centre.
  menu_pad_.reset();
  frame();
  EXPECT_FALSE(down(ImGuiKey_GamepadLStickLeft));
  EXPECT_FALSE(down(ImGuiKey_GamepadFaceRight));
  pad.axis(SDL_GAMEPAD_AXIS_LEFTX, -32768);  // pushed further, never centred
  frame();
  EXPECT_FALSE(down(ImGuiKey_GamepadLStickLeft));

  pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
  pad.button(SDL_GAMEPAD_BUTTON_EAST, false);
  // The release and centring get a frame of their own, so menu_pad_ sees them before the new
  // press.
  frame();
  pad.axis(SDL_GAMEPAD_AXIS_LEFTX, -30000);
  pad.button(SDL_GAMEPAD_BUTTON_EAST, true);
  frame();
  EXPECT_TRUE(down(ImGuiKey_GamepadLStickLeft)) << "acts again after passing the centre";
  EXPECT_TRUE(down(ImGuiKey_GamepadFaceRight)) << "acts again after a release";
}

TEST_F(MenuPadTest, MissedReleaseIsRepairedOnTheNextFrame) {
  VirtualPad& pad = attach();
  frame();
  pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
  pad.axis(SDL_GAMEPAD_AXIS_RIGHTY, 32767);
  frame();
  ASSERT_TRUE(down(ImGuiKey_GamepadDpadDown));
  ASSERT_TRUE(down(ImGuiKey_GamepadRStickDown));

  pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
  pad.axis(SDL_GAMEPAD_AXIS_RIGHTY, 0);
  // With the release events dropped, the keys can only come up from the pad's current state read
  // during the next frames.
  SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);  // the release events are lost
  frames(2);
  EXPECT_FALSE(down(ImGuiKey_GamepadDpadDown));
  EXPECT_FALSE(down(ImGuiKey_GamepadRStickDown));
}

TEST_F(MenuPadTest, TwoGamepadsMerge) {
  VirtualPad& first = attach();
  VirtualPad& second = attach();
  frame();
  first.button(SDL_GAMEPAD_BUTTON_NORTH, true);
  frame();
  EXPECT_TRUE(down(ImGuiKey_GamepadFaceUp));
  second.button(SDL_GAMEPAD_BUTTON_NORTH, true);
  first.button(SDL_GAMEPAD_BUTTON_NORTH, false);
  // The first pad's release must not clear a key that the second pad still holds.
  frames(2);
  EXPECT_TRUE(down(ImGuiKey_GamepadFaceUp)) << "held on the second pad";

  first.axis(SDL_GAMEPAD_AXIS_LEFTX, 16000);
  second.axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
  frame();
  EXPECT_NEAR(amount(ImGuiKey_GamepadLStickRight), 1.0f, 0.001) << "the stronger deflection wins";
  second.axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
  frame();
  // Once the second pad is centred, the first pad's 16000 gives (16000-8000)/24767 = 8000/24767.
  EXPECT_NEAR(amount(ImGuiKey_GamepadLStickRight), 8000.0f / 24767, 0.002);
}

TEST_F(MenuPadTest, LogsConnectionsOnce) {
  ::testing::internal::CaptureStderr();
  VirtualPad& pad = attach();
  VirtualPad::Options o;
  o.name = "Bare stick";
  o.gamepad = false;
  o.axes = 2;
  o.buttons = 2;
  // A device with no gamepad layout is logged separately and never gets a mapping line.
  VirtualPad stick(o);
  frame();
  pad.detach();
  stick.detach();
  frame();
  const std::string log = ::testing::internal::GetCapturedStderr();
  auto count = [&](const std::string& needle) {
    int n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("talvenmor: controller connected: Test pad (type "), 1) << log;
  EXPECT_EQ(count("talvenmor:   mapping: "), 1) << log;
  EXPECT_EQ(count("talvenmor: joystick connected without a gamepad layout: Bare stick (vendor 0000, product 0000)"), 1)
      << log;
  // Two devices are detached, but only the gamepad's removal is expected to print this line, and
  // only once.
  EXPECT_EQ(count("talvenmor: controller disconnected\n"), 1) << log;
}

}  // namespace
}  // namespace talvenmor::menu_pad
