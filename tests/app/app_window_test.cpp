// The window application in a real (offscreen) window with the dummy sound
// driver, driven by injected key events through the test hook.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_window_support.h"

namespace talvenmor {
namespace {

using namespace talvenmor::testing;
namespace fs = std::filesystem;

TEST_F(AppWindow, FirstRunCardWithoutARom) {
  AppOptions o = options();
  o.frames = 3;
  o.screenshot = dir.path() / "first_run.bmp";
  std::vector<AppProbe> seen;
  o.test.on_pass = [&](AppProbe& p) { seen.push_back(p); };
  EXPECT_EQ(run_app(o), 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().screen, 0);
  EXPECT_FALSE(seen.front().has_launcher_console);
  EXPECT_EQ(seen.back().loop_frames, 3);
  const Picture pic = load_picture(o.screenshot);
  ASSERT_EQ(pic.width, 960);
  ASSERT_EQ(pic.height, 640);
  keep(o.screenshot, "first_run");
  // The card (surface colour) sits in the middle of the backdrop.
  const SDL_Color surface{0x26, 0x15, 0x11, 255};
  EXPECT_GT(share_near(pic, surface, 6), 0.10);
  const SDL_Color centre = pic.at(480, 320);
  EXPECT_NEAR(centre.r, 0x26, 40);
  // Looked at: the logo, the two lines of text, the orange "Choose ROM..."
  // button with its focus ring and "Quit" on the warm backdrop.
  EXPECT_EQ(picture_hash(pic), "b427134c48669aac98a82c97d79aaf1e9a993ea8") << "first-run card changed; look at it and update the hash";
}

TEST_F(AppWindow, FromFirstRunThroughTheLauncherIntoTheGameAndBack) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  std::vector<std::string> events;
  std::int64_t game_entered_at = -1;
  std::int64_t menu_opened_at = -1;
  std::int64_t quit_at = -1;
  const fs::path shots = dir.path();
  o.test.on_pass = [&](AppProbe& p) {
    if (p.pass == 9) push_key(SDL_SCANCODE_RETURN, false);  // in game by now
    if (p.screen == 1 && !p.parked && game_entered_at < 0) {
      if (p.pass == 6) p.screenshot = shots / "launcher.bmp";
      if (p.pass == 8) push_key(SDL_SCANCODE_RETURN, true);  // "Play" has the focus
      if (p.pass > 40) p.quit = true;  // Play never reached the game
      return;
    }
    if (p.screen == 2 && game_entered_at < 0) {
      game_entered_at = p.pass;
      events.push_back("game");
    }
    if (p.screen == 2 && !p.menu_open && menu_opened_at < 0) {
      if (p.game_frames == 120) p.screenshot = shots / "game.bmp";
      if (p.game_frames == 121) push_key(SDL_SCANCODE_ESCAPE, true);
      if (p.game_frames == 122) push_key(SDL_SCANCODE_ESCAPE, false);
      return;
    }
    if (p.menu_open && menu_opened_at < 0) {
      menu_opened_at = p.pass;
      events.push_back("menu");
      p.screenshot = shots / "menu.bmp";
      return;
    }
    // Once the menu has settled, "Resume game" has the focus; "Quit to
    // launcher" is the last row, eleven steps down (Settings, nine pages).
    const std::int64_t step = p.menu_open ? p.pass - menu_opened_at : -1;
    if (step >= 3 && step < 25) push_key(SDL_SCANCODE_DOWN, step % 2 == 1);
    if (step == 25) push_key(SDL_SCANCODE_RETURN, true);
    if (step == 26) push_key(SDL_SCANCODE_RETURN, false);
    if (p.menu_open && p.pass > menu_opened_at + 38) p.quit = true;  // Quit never happened
    if (p.screen == 1 && p.parked && quit_at < 0) {
      quit_at = p.pass;
      events.push_back("parked");
    }
    if (quit_at >= 0 && p.pass == quit_at + 3) p.screenshot = shots / "parked.bmp";
    if (quit_at >= 0 && p.pass == quit_at + 4) p.quit = true;
  };
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"game", "menu", "parked"}));

  const auto settings = settings_in(o.pref_dir);
  ASSERT_TRUE(settings.count("rom.path"));
  EXPECT_EQ(fs::path(settings.at("rom.path")), kFlowRom);
  const std::string sha = accept_any(kFlowRom).sha1;
  EXPECT_EQ(settings.at("rom.sha1"), sha);
  // Quitting to the launcher saved the state into slot 1 and flushed the battery save.
  EXPECT_TRUE(fs::exists(o.pref_dir / "states" / sha / "slot-1.tvst")) << "states folder";
  EXPECT_TRUE(fs::exists(o.pref_dir / "saves" / (sha + ".sav")));

  const Picture launcher = load_picture(shots / "launcher.bmp");
  const Picture game = load_picture(shots / "game.bmp");
  const Picture menu = load_picture(shots / "menu.bmp");
  const Picture parked = load_picture(shots / "parked.bmp");
  for (const auto& [pic, name] : {std::pair{&launcher, "launcher"}, {&game, "game"}, {&menu, "menu"}, {&parked, "parked"}}) {
    ASSERT_EQ(pic->width, 960) << name;
    keep(shots / (std::string(name) + ".bmp"), name);
  }
  // In game the picture is the ROM's own: its white square and gradient,
  // scaled 4x into the middle of a 960 x 640 window.
  EXPECT_GT(share_near(game, {255, 255, 255, 255}, 8), 0.005);
  EXPECT_EQ(game.at(0, 0).r, 0);  // no menu, no card

  // A new start finds the remembered ROM and the saved state: "Continue"
  // has the focus and loads it.
  AppOptions again = options();
  again.pref_dir = o.pref_dir;
  std::vector<AppProbe> seen;
  again.test.on_pass = [&](AppProbe& p) {
    seen.push_back(p);
    if (p.pass == 5) p.screenshot = shots / "continue.bmp";
    if (p.pass == 6) push_key(SDL_SCANCODE_RETURN, true);
    if (p.pass == 7) push_key(SDL_SCANCODE_RETURN, false);
    if (p.pass == 12) p.quit = true;
  };
  ASSERT_EQ(run_app(again), 0);
  ASSERT_GE(seen.size(), 12u);
  EXPECT_EQ(seen[5].screen, 1);
  EXPECT_EQ(seen[10].screen, 2);
  EXPECT_EQ(seen[10].last_toast, "State loaded from slot 1");
  const Picture cont = load_picture(shots / "continue.bmp");
  ASSERT_EQ(cont.width, 960);
  keep(shots / "continue.bmp", "continue");
}

}  // namespace
}  // namespace talvenmor
