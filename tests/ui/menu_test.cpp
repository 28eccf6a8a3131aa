/*
 * Checks the options menu as the application drives it: the column of rows ("Close", "Settings",
 * then one per page), the page bodies, keyboard and gamepad navigation, settings written to disk,
 * and the drawn picture. Each frame() sends events to menu_handle_event first; ImGui gets only the
 * events the menu did not consume, and menu_pad_ gets every event along with the consumed flag.
 * The frame then draws begin_menu, one page body and end_menu. The Display, Sound and Controls
 * pages are real, and the other pages are single buttons. Tests press keys with tap and gamepad
 * buttons with pad_tap, and saved() rereads the settings file, so they see only what was actually
 * written.
 */
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>
#include <imgui_internal.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display/settings.h"
#include "files/hash.h"
#include "support/temp_dir.h"
#include "input/binding.h"
#include "input/virtual_pad.h"
#include "platform/settings.h"
#include "ui/menu_pad.h"
#include "pages/pages.h"
#include "ui/theme.h"
#include "ui/ui_harness.h"

namespace talvenmor {
namespace {

using testing::press_key;
using testing::TempDir;
using testing::VirtualPad;

// A real window (offscreen driver), ImGui's SDL3 and SDL_Renderer backends,
// and events routed as the application routes them: the menu's input manager
// first, then ImGui and the gamepad navigation.
class OptionsMenuTest : public ::testing::Test {
 public:
  // The default 960x640 window is the size that the shape test expects to be capped at.
  void SetUp() override { start(960, 640); }

  void start(int width, int height) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS)) {
      GTEST_SKIP() << "SDL cannot start: " << SDL_GetError();
    }
    sdl_ = true;
    window_ = SDL_CreateWindow("menu", width, height, 0);
    // A renderer is requested only when the window exists; without either one, the test is
    // skipped.
    renderer_ = window_ ? SDL_CreateRenderer(window_, SDL_SOFTWARE_RENDERER) : nullptr;
    if (!renderer_) GTEST_SKIP() << "no offscreen window: " << SDL_GetError();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL3_InitForSDLRenderer(window_, renderer_);
    ImGui_ImplSDLRenderer3_Init(renderer_);
    menu_pad::init();
    // The theme is applied before its fonts are handed to the menu.
    theme::apply(1.0f);
    menu_.button_font = theme::font_button();
    menu_.small_font = theme::font_small();
    // Settings live in the test's temporary folder, which is removed afterwards.
    config_ = std::make_unique<Config>(tmp_.path());
    menu_.page = Page::Game;
    open_menu();
  }

  void TearDown() override {
    pads_.clear();
    // Keys are released and the menu is closed before the last frame, so that frame processes the
    // releases with the menu shut.
    testing::release_all_keys();
    set_menu_open(menu_, false);
    menu_.in_game = false;
    if (ImGui::GetCurrentContext()) {
      frame();
      menu_release_input(menu_);
      ImGui_ImplSDLRenderer3_Shutdown();
      ImGui_ImplSDL3_Shutdown();
      ImGui::DestroyContext();
    }
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdl_) SDL_Quit();
  }

  void open_menu() {
    // Resetting menu_pad_ right after opening ignores any input still held, as the application
    // does for the press that opened the menu. Two frames pass before a test checks the focus.
    set_menu_open(menu_, true);
    menu_pad_.reset();
    frame();
    frame();
  }

  void frame() {
    const SDL_WindowID window = SDL_GetWindowID(window_);
    testing::drain_events([this, window](SDL_Event& e) {
      // Injected keys come from the focused window.
      if (e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_KEY_UP) e.key.windowID = window;
      // The menu decides first whether it takes an event. ImGui sees the event only if the menu
      // did not consume it, and menu_pad_ is told either way.
      const bool consumed = menu_handle_event(menu_, e);
      if (!consumed) ImGui_ImplSDL3_ProcessEvent(&e);
      menu_pad_.handle_event(e, consumed);
      return consumed;
    });
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    menu_pad_.new_frame();
    ImGui::NewFrame();
    draw_menu();
    ImGui::Render();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer_);
    if (capture_) read_back();
    SDL_RenderPresent(renderer_);
  }

  // The menu as the application draws it; the pages the application brings
  // itself are stood in for by one button each.
  void draw_menu() {
    const MenuFrame f = begin_menu(menu_, *config_, controls_.last_focused_cell);
    if (f.draw_body) {
      // Body draws are counted per page value, so a test can tell that only the current page was
      // drawn.
      ++body_draws_[static_cast<int>(menu_.page)];
      switch (menu_.page) {
        case Page::Display: options_pages::display_tab(*config_); break;
        case Page::Sound: options_pages::sound_tab(*config_); break;
        case Page::Controls: options_pages::controls_tab(controls_, *menu_.input, *config_); break;
        case Page::About: ImGui::TextUnformatted("About text"); break;
        default: {
          const std::string label = std::string(page_info(menu_.page).name) + " button";
          theme::button(label.c_str(), ImVec2(160, 36));
        }
      }
    }
    end_menu(menu_);
    // Any choice closes the menu, and only QuitToLauncher is counted.
    if (f.choice == MenuChoice::QuitToLauncher) ++quits_;
    if (f.choice != MenuChoice::None) set_menu_open(menu_, false);
  }

  void tap(SDL_Scancode key) {
    // A press gets one frame and its release gets two, so ImGui sees a full press-and-release
    // before the next step.
    press_key(key, true);
    frame();
    press_key(key, false);
    frame();
    frame();
  }

  VirtualPad& pad() {
    if (pads_.empty()) {
      pads_.push_back(std::make_unique<VirtualPad>());
      // A new pad gets one frame, so its connection is handled before the first press.
      frame();
    }
    return *pads_.front();
  }

  void pad_tap(int button) {
    pad().button(button, true);
    frame();
    pad().button(button, false);
    frame();
    frame();
  }

  // Which part of the menu has the keyboard and gamepad focus.
  static std::string focus() {
    ImGuiContext& g = *GImGui;
    // The focus is classified by substrings of the navigation window's name, and "none" means
    // nothing is focused.
    if (g.NavId == 0 || !g.NavWindow) return "none";
    const std::string name = g.NavWindow->Name;
    if (name.find("/nav_") != std::string::npos) return "column";
    if (name.find("/body_") != std::string::npos || name.find("/page_") != std::string::npos) return "page";
    return name;
  }

  // The rendered frame as RGBA rows, read before it is presented.
  void read_back() {
    SDL_Surface* shot = SDL_RenderReadPixels(renderer_, nullptr);
    SDL_Surface* rgba = shot ? SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGBA32) : nullptr;
    pixels_.clear();
    if (rgba) {
      width_ = rgba->w;
      height_ = rgba->h;
      for (int y = 0; y < rgba->h; ++y) {
        // Rows are stepped by pitch, which can be wider than the visible row; pixels_ ends up
        // tightly packed at width × 4 bytes per row.
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch;
        pixels_.insert(pixels_.end(), row, row + size_t(rgba->w) * 4);
      }
    }
    SDL_DestroySurface(rgba);
    SDL_DestroySurface(shot);
  }

  std::string frame_sha1() const { return to_hex(sha1(pixels_.data(), pixels_.size())); }

  std::string saved(const char* key) {
    // A fresh Config reads the file back from the folder, so a value that was set but never
    // written reads as "<missing>".
    Config reread(tmp_.path());
    return reread.get_string(key, "<missing>");
  }

  // Saves the captured frame for a person to look at (TALVENMOR_SCREENSHOT_DIR).
  void screenshot(const std::string& name) const { testing::save_png(name, width_, height_, pixels_); }

  Menu menu_;
  menu_pad::MenuPad menu_pad_;
  options_pages::ControlsPage controls_;
  // Indexed by the page's enum value and sized to the number of pages.
  int body_draws_[std::size(kPages)] = {};
  int quits_ = 0;
  bool capture_ = false;
  std::vector<uint8_t> pixels_;
  int width_ = 0, height_ = 0;
  TempDir tmp_;
  std::unique_ptr<Config> config_;
  bool sdl_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::vector<std::unique_ptr<VirtualPad>> pads_;
};

TEST_F(OptionsMenuTest, TheColumnListsEveryPageInOrderAndOnlyTheCurrentPageIsDrawn) {
  // "Close", "Settings", then the pages.
  ASSERT_EQ(menu_.rows_previous.size(), 2 + std::size(kPages));
  for (std::size_t i = 0; i < std::size(kPages); ++i) EXPECT_EQ(menu_.rows_previous[i + 2].page, kPages[i].page);
  EXPECT_GT(body_draws_[static_cast<int>(Page::Game)], 0);
  // Indexing by position from 1 relies on kPages listing the pages in enum order with Game first.
  for (std::size_t i = 1; i < std::size(kPages); ++i) EXPECT_EQ(body_draws_[i], 0) << kPages[i].name;
}

TEST(PageNamed, FindsPagesByNameWhateverTheCaseOfTheFirstLetter) {
  struct Case {
    const char* name;
    std::optional<Page> page;
  };
  // Only the first letter may differ in case, so "sOUND" finds nothing. The empty name finds
  // nothing either.
  for (const Case& c : {Case{"Sound", Page::Sound}, Case{"states", Page::States}, Case{"about", Page::About},
                        Case{"sOUND", std::nullopt}, Case{"Nonexistent", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(page_named(c.name), c.page) << c.name;
  }
}

TEST_F(OptionsMenuTest, DescriptionsBelongToTheirPages) {
  EXPECT_EQ(page_info(Page::Sound).description, "How loud the game is.");
  EXPECT_EQ(page_info(Page::Cheats).description, "Optional changes to the game.");
}

// Every page is reached from the column by moving down to its row and right
// into it, with the keyboard alone and with a gamepad alone.
TEST_F(OptionsMenuTest, EveryPageIsReachedWithTheKeyboardAndWithAGamepad) {
  struct Case {
    const char* name;
    std::function<void(OptionsMenuTest&)> down, right, leave, close;
  };
  // Each case supplies four actions: move down one row, enter the page, go back to the column, and
  // close the menu.
  const std::vector<Case> cases = {
      // Backspace would clear a focused binding cell, so the keyboard leaves a page with Left.
      {"keyboard", [](OptionsMenuTest& t) { t.tap(SDL_SCANCODE_DOWN); },
       [](OptionsMenuTest& t) { t.tap(SDL_SCANCODE_RIGHT); },
       [](OptionsMenuTest& t) {
         t.tap(SDL_SCANCODE_LEFT);
         // Two extra frames after Left give the focus time to settle back on the column.
         t.frame();
         t.frame();
       },
       [](OptionsMenuTest& t) { t.tap(SDL_SCANCODE_BACKSPACE); }},
      {"gamepad", [](OptionsMenuTest& t) { t.pad_tap(SDL_GAMEPAD_BUTTON_DPAD_DOWN); },
       [](OptionsMenuTest& t) { t.pad_tap(SDL_GAMEPAD_BUTTON_DPAD_RIGHT); },
       [](OptionsMenuTest& t) { t.pad_tap(SDL_GAMEPAD_BUTTON_EAST); },
       [](OptionsMenuTest& t) { t.pad_tap(SDL_GAMEPAD_BUTTON_EAST); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < std::size(kPages); ++i) {
      const Page page = kPages[i].page;
      SCOPED_TRACE(kPages[i].name);
      // The menu is closed and reopened for each page, so every walk starts from the top of the
      // column.
      set_menu_open(menu_, false);
      frame();
      open_menu();
      ASSERT_EQ(focus(), "column");
      // "Close", "Settings", then the pages.
      for (size_t step = 0; step < i + 2; ++step) c.down(*this);
      c.right(*this);
      EXPECT_EQ(menu_.page, page);
      // A page with something to focus takes the focus, and gives it back.
      if (page != Page::About) {
        EXPECT_EQ(focus(), "page");
        c.leave(*this);
        EXPECT_EQ(focus(), "column");
        EXPECT_EQ(menu_.page, page);
      }
      EXPECT_TRUE(menu_.open);
      c.close(*this);
      EXPECT_FALSE(menu_.open);
    }
  }
}

TEST_F(OptionsMenuTest, LeftAtThePageEdgeReturnsToTheColumn) {
  menu_.page = Page::Display;
  frame();
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_RIGHT);
  ASSERT_EQ(focus(), "page");
  tap(SDL_SCANCODE_LEFT);
  // Four frames pass before the focus is checked, giving it time to return to the column.
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(focus(), "column");
  EXPECT_EQ(menu_.page, Page::Display);
}

TEST_F(OptionsMenuTest, TheColumnOffersQuitOnlyInGame) {
  // Outside the game the last row is the last page: moving past it and
  // pressing Enter opens that page and leaves the menu open.
  for (int i = 0; i < 12; ++i) tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(menu_.open);
  EXPECT_EQ(menu_.page, Page::About);

  menu_.in_game = true;
  set_menu_open(menu_, false);
  frame();
  open_menu();
  // In game a Quit row follows the last page, so the same walk ends on Quit, which counts once and
  // closes the menu.
  for (int i = 0; i < 12; ++i) tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(quits_, 1);
  EXPECT_FALSE(menu_.open);
}

TEST_F(OptionsMenuTest, TheMenuWindowKeepsItsShapeInsideTheViewport) {
  struct Case {
    int w, h;
    ImVec2 size;
  };
  // Every expected size keeps a 3:2 shape: 648x432, 960x640 and 708x472. The 1920x1080 window
  // shows that the size stops growing at 960x640.
  for (const Case& c : {Case{720, 480, ImVec2(648, 432)}, Case{1920, 1080, ImVec2(960, 640)},
                        Case{1280, 520, ImVec2(708, 472)}}) {
    SDL_SetWindowSize(window_, c.w, c.h);
    // Two frames after the resize let the window take its new size before it is measured.
    frame();
    frame();
    ImGuiWindow* w = ImGui::FindWindowByName("Settings");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, c.size.x) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(w->Size.y, c.size.y) << c.w << "x" << c.h;
  }
}

TEST_F(OptionsMenuTest, DisplaySettingsChangeWithKeyboardAndGamepadAndAreWrittenAtOnce) {
  menu_.page = Page::Display;
  frame();
  for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_RIGHT);
  ASSERT_EQ(focus(), "page");
  // First item "Pixel perfect", then "Fit to window".
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_SPACE);
  // The choice must already be on disk after one press, without the menu being closed.
  EXPECT_EQ(saved("display.scale"), "Fit");
  tap(SDL_SCANCODE_UP);
  pad_tap(SDL_GAMEPAD_BUTTON_SOUTH);
  EXPECT_EQ(saved("display.scale"), "Integer");
}

TEST_F(OptionsMenuTest, SoundVolumeIsStoredClampedAndMutedAtZero) {
  // The stored 250 is above the slider's range; the first step down from the clamped 100 must save
  // 99.
  config_->set_int("audio.volume", 250);
  menu_.page = Page::Sound;
  frame();
  for (int i = 0; i < 4; ++i) tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_RIGHT);
  ASSERT_EQ(focus(), "page");
  // Space takes hold of the slider; Left steps it down from the clamped 100.
  tap(SDL_SCANCODE_SPACE);
  tap(SDL_SCANCODE_LEFT);
  tap(SDL_SCANCODE_SPACE);
  EXPECT_EQ(saved("audio.volume"), "99");
  // A gamepad drags it to the bottom, where it reads "Muted".
  pad_tap(SDL_GAMEPAD_BUTTON_SOUTH);
  pad().button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
  // Holding the d-pad moves the slider a little each frame, so the loop runs until 0 is saved, or
  // for at most 400 frames.
  for (int i = 0; i < 400 && saved("audio.volume") != "0"; ++i) frame();
  pad().button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, false);
  pad_tap(SDL_GAMEPAD_BUTTON_SOUTH);
  EXPECT_EQ(saved("audio.volume"), "0");
}

}  // namespace
}  // namespace talvenmor

namespace talvenmor {
namespace {

// The Controls page, reached with the keyboard; the focus lands on the
// keyboard cell of Up.
void open_controls(OptionsMenuTest& t) {
  t.menu_.page = Page::Controls;
  t.frame();
  // Five steps from the top reach the Controls row, and Right enters the page with the focus on
  // Up's keyboard cell.
  for (int i = 0; i < 5; ++i) t.tap(SDL_SCANCODE_DOWN);
  t.tap(SDL_SCANCODE_RIGHT);
}

TEST_F(OptionsMenuTest, AGamepadButtonRemapsTheControllerCellItWasPressedOn) {
  // The pad is attached first, so its connection frame does not fall inside the Controls walk.
  pad();
  open_controls(*this);
  ASSERT_EQ(focus(), "page");
  const std::string before = saved("input.Up");
  // Right moves from Up's keyboard cell to its controller cell.
  pad_tap(SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
  // A starts the remap; its own release must not become the binding.
  pad_tap(SDL_GAMEPAD_BUTTON_SOUTH);
  EXPECT_EQ(saved("input.Up"), before);
  pad_tap(SDL_GAMEPAD_BUTTON_WEST);
  const std::string after = saved("input.Up");
  input::Binding west{input::Binding::pad_button, SDL_GAMEPAD_BUTTON_WEST};
  EXPECT_NE(after.find(input::to_string(west)), std::string::npos) << after;
  // The keyboard binding is kept.
  EXPECT_NE(after.find("key:"), std::string::npos) << after;
  EXPECT_TRUE(menu_.open);
}

TEST_F(OptionsMenuTest, BackspaceOnABindingCellClearsItAndStaysOnThePage) {
  open_controls(*this);
  ASSERT_EQ(focus(), "page");
  ASSERT_NE(saved("input.Up").find("key:"), std::string::npos);
  // Backspace here goes to the binding cell and removes the keyboard binding, instead of leaving
  // the page.
  tap(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(saved("input.Up").find("key:"), std::string::npos) << saved("input.Up");
  EXPECT_EQ(focus(), "page");
  EXPECT_TRUE(menu_.open);
}

TEST_F(OptionsMenuTest, ClosingTheMenuCancelsAWaitingRemap) {
  open_controls(*this);
  const std::string before = saved("input.Up");
  // Return starts the remap. Closing the menu must then cancel it, so a later K binds nothing.
  tap(SDL_SCANCODE_RETURN);  // waits for a key now
  set_menu_open(menu_, false);
  frame();
  tap(SDL_SCANCODE_K);
  EXPECT_EQ(saved("input.Up"), before);
}

}  // namespace
}  // namespace talvenmor

namespace talvenmor {
namespace {

TEST_F(OptionsMenuTest, EveryPageDrawsItsOwnPicture) {
  std::set<std::string> hashes;
  for (const PageInfo& page : kPages) {
    menu_.page = page.page;
    frame();
    // Only the second frame after switching pages is captured, after the new page has been drawn
    // once.
    capture_ = true;
    frame();
    capture_ = false;
    screenshot("menu_" + std::string(page.name));
    hashes.insert(frame_sha1());
  }
  // Distinct hashes show that no two pages draw the same picture.
  EXPECT_EQ(hashes.size(), std::size(kPages));
}

}  // namespace
}  // namespace talvenmor
