// Whole flows through the settings menu of the running application: what a
// page does must reach the game itself.
#include <string>
#include <vector>

#include "app/app_window_support.h"
#include "gba/gba.h"
#include "input/virtual_pad.h"
#include "ui/menu.h"

namespace talvenmor {
namespace {

using testing::AppWindow;
using testing::at;
using testing::kFlowRom;
using testing::session;
using testing::Step;
using testing::tap;
namespace fs = std::filesystem;

void add(std::vector<Step>& steps, SDL_Scancode key, int n) {
  for (int i = 0; i < n; ++i) steps.push_back(tap(key));
}

// Some frames of play: three passes per step.
void play(std::vector<Step>& steps, int n) {
  for (int i = 0; i < n; ++i) steps.push_back(at([](AppProbe&) {}));
}

TEST_F(AppWindow, UndoingALoadBringsBackTheConsoleAsItWasBeforeIt) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  const fs::path shots = dir.path();
  std::vector<std::uint8_t> saved, before_load, after_load, after_undo;
  std::string status;
  int done = 0;
  std::vector<Step> steps = {
      at([&](AppProbe& p) { saved = p.game->save_state(); }),
      tap(SDL_SCANCODE_PAGEUP),  // quick save into slot 1
  };
  play(steps, 10);
  // The load happens in this pass, before the console runs again.
  steps.push_back({SDL_SCANCODE_PAGEDOWN, [&](AppProbe& p) { before_load = p.game->save_state(); }, {}});
  steps.push_back(at([&](AppProbe& p) { after_load = p.game->save_state(); }));
  steps.push_back(at([](AppProbe& p) { p.menu->page = Page::States; }));
  steps.push_back(tap(SDL_SCANCODE_F1));
  add(steps, SDL_SCANCODE_DOWN, 6);  // Resume, Settings, Game, Display, Sound, Controls, States
  add(steps, SDL_SCANCODE_RIGHT, 1);  // "Undo last load", now enabled, takes the focus
  steps.push_back(at([&](AppProbe& p) { p.screenshot = shots / "undo.bmp"; }));
  add(steps, SDL_SCANCODE_RETURN, 1);
  // The menu stays open, so the console has not run since the undo.
  steps.push_back(at([&](AppProbe& p) {
    EXPECT_TRUE(p.menu_open);
    status = p.states_status;
    after_undo = p.game->save_state();
  }));
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  testing::keep(shots / "undo.bmp", "states_undo");
  ASSERT_FALSE(before_load.empty());
  // The load really went back in time, and the undo came forward again.
  EXPECT_NE(after_load, before_load);
  EXPECT_EQ(status, "Went back to before the last load.");
  EXPECT_TRUE(after_undo == before_load);
  EXPECT_FALSE(after_undo == saved);
}

void poke16(gba::Gba& console, std::uint32_t address, std::uint16_t value) {
  gba::put16(console.ewram.data() + (address & (gba::kEwramSize - 1)), value);
}

TEST_F(AppWindow, InfiniteHpCheatFillsTheGamesHitPoints) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  constexpr std::uint32_t kMarioHp = 0x02004866, kMarioMaxBp = 0x0200486E;
  constexpr std::uint32_t kLuigiHp = 0x020048A2, kLuigiMaxHp = 0x020048A4, kLuigiMaxBp = 0x020048AA;
  std::uint16_t mario_before = 0, luigi_before = 0, mario_after = 0, luigi_after = 0;
  int done = 0;
  // The stand-in game sets only Mario's HP (18 of 40); the rest of a loaded
  // save's party, so the cheat sees plausible maxima.
  std::vector<Step> steps = {at([](AppProbe& p) {
    poke16(*p.game, kMarioMaxBp, 10);
    poke16(*p.game, kLuigiHp, 7);
    poke16(*p.game, kLuigiMaxHp, 30);
    poke16(*p.game, kLuigiMaxBp, 12);
  })};
  play(steps, 3);
  steps.push_back(at([&](AppProbe& p) {
    mario_before = p.game->peek16(kMarioHp);
    luigi_before = p.game->peek16(kLuigiHp);
  }));
  steps.push_back(tap(SDL_SCANCODE_F1));
  add(steps, SDL_SCANCODE_DOWN, 7);  // Resume, Settings, Game, Display, Sound, Controls, States, Cheats
  add(steps, SDL_SCANCODE_RIGHT, 1);  // "Infinite HP" takes the focus
  add(steps, SDL_SCANCODE_SPACE, 1);
  add(steps, SDL_SCANCODE_F1, 1);
  play(steps, 3);
  steps.push_back(at([&](AppProbe& p) {
    EXPECT_FALSE(p.menu_open);
    mario_after = p.game->peek16(kMarioHp);
    luigi_after = p.game->peek16(kLuigiHp);
  }));
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  EXPECT_EQ(mario_before, 18);
  EXPECT_EQ(luigi_before, 7);
  EXPECT_EQ(mario_after, 40);
  EXPECT_EQ(luigi_after, 30);
  EXPECT_EQ(testing::settings_in(o.pref_dir).count("cheats.hp"), 1u);
}

constexpr std::uint16_t kUpBit = 1u << 6;

TEST_F(AppWindow, ControllerButtonBoundOnTheControlsPageReachesTheGame) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  testing::VirtualPad pad;
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  const fs::path shots = dir.path();
  constexpr int kPaddle = SDL_GAMEPAD_BUTTON_LEFT_PADDLE1;
  std::uint16_t keys_before = 0xFFFF, keys_after = 0;
  std::string waiting_page;
  int done = 0;
  // Unbound at first: the game sees nothing.
  std::vector<Step> steps = {at([&](AppProbe&) { pad.button(kPaddle, true); }),
                             at([&](AppProbe& p) { keys_before = p.game->keys; }),
                             at([&](AppProbe&) { pad.button(kPaddle, false); })};
  steps.push_back(tap(SDL_SCANCODE_F1));
  add(steps, SDL_SCANCODE_DOWN, 5);  // Resume, Settings, Game, Display, Sound, Controls
  add(steps, SDL_SCANCODE_RIGHT, 2);  // Up's keyboard cell, then its controller cell
  add(steps, SDL_SCANCODE_RETURN, 1);
  steps.push_back(at([&](AppProbe& p) {
    p.screenshot = shots / "waiting.bmp";
    waiting_page = page_info(p.menu->page).name;
    pad.button(kPaddle, true);
  }));
  steps.push_back(at([&](AppProbe&) { pad.button(kPaddle, false); }));
  steps.push_back(at([&](AppProbe& p) { p.screenshot = shots / "bound.bmp"; }));
  add(steps, SDL_SCANCODE_F1, 1);
  play(steps, 2);
  steps.push_back(at([&](AppProbe& p) {
    EXPECT_FALSE(p.menu_open);
    pad.button(kPaddle, true);
  }));
  steps.push_back(at([&](AppProbe& p) { keys_after = p.game->keys; }));
  steps.push_back(at([&](AppProbe&) { pad.button(kPaddle, false); }));
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  testing::keep(shots / "waiting.bmp", "controls_waiting");
  testing::keep(shots / "bound.bmp", "controls_bound");
  EXPECT_EQ(waiting_page, "Controls");
  EXPECT_EQ(keys_before, 0);
  EXPECT_EQ(keys_after, kUpBit);
}

TEST_F(AppWindow, FitToWindowChosenInTheMenuFillsTheWindowAfterItCloses) {
  AppOptions o = options();
  // Not a whole multiple of the GBA screen: pixel perfect leaves borders.
  o.window_width = 1000;
  o.window_height = 700;
  o.select_rom = kFlowRom;
  const fs::path shots = dir.path();
  int done = 0;
  std::vector<Step> steps = {at([&](AppProbe& p) { p.screenshot = shots / "integer.bmp"; }),
                             tap(SDL_SCANCODE_F1)};
  add(steps, SDL_SCANCODE_DOWN, 3);  // Resume, Settings, Game, Display
  add(steps, SDL_SCANCODE_RIGHT, 1);  // "Pixel perfect (integer scaling)"
  add(steps, SDL_SCANCODE_DOWN, 1);   // "Fit to window"
  add(steps, SDL_SCANCODE_SPACE, 1);
  add(steps, SDL_SCANCODE_F1, 1);
  play(steps, 2);
  steps.push_back(at([&](AppProbe& p) {
    EXPECT_FALSE(p.menu_open);
    p.screenshot = shots / "fit.bmp";
  }));
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  testing::keep(shots / "integer.bmp", "display_integer");
  testing::keep(shots / "fit.bmp", "display_fit");
  const testing::Picture integer = testing::load_picture(shots / "integer.bmp");
  const testing::Picture fit = testing::load_picture(shots / "fit.bmp");
  ASSERT_EQ(integer.width, 1000);
  ASSERT_EQ(fit.width, 1000);
  // 4x is 960 wide: a 20-pixel border each side. Fit fills the width.
  // The stand-in game's gradient always has some blue, so it is never black.
  auto is_black = [](const testing::Picture& pic, int x, int y) {
    const SDL_Color c = pic.at(x, y);
    return c.r < 8 && c.g < 8 && c.b < 8;
  };
  EXPECT_TRUE(is_black(integer, 5, 350));
  EXPECT_FALSE(is_black(fit, 5, 350));
  EXPECT_FALSE(is_black(fit, 994, 350));
  EXPECT_EQ(testing::settings_in(o.pref_dir).at("display.scale"), "Fit");
}

}  // namespace
}  // namespace talvenmor
