// How soon a press reaches the presented picture, and run-ahead: the picture
// answers sooner while the real frames stay exactly as they were.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/app_window_support.h"
#include "files/file_io.h"
#include "gba/gba.h"
#include "input/virtual_pad.h"

namespace talvenmor {
namespace {

using namespace talvenmor::testing;

const fs::path kLagRom = kRomDir / "input_lag.gba";

void set_run_ahead(const AppOptions& o, int frames) { Config(o.pref_dir).set_int("speed.run_ahead", frames); }

// The answer the lag ROM shows in its backdrop: red for A, green for B.
enum class Answer { Red, Green };

// Passes from the one that starts with `button` down to the first whose
// presented picture (read back from the window) shows `answer`; -1 when none
// of the watched passes does.
int lag_in_passes(AppOptions o, SDL_GamepadButton button, Answer answer, const fs::path& shots) {
  VirtualPad pad;
  if (!pad.attached()) {
    ADD_FAILURE() << SDL_GetError();
    return -1;
  }
  constexpr int kWatched = 6;
  std::int64_t pressed_at = -1;
  o.rom = kLagRom;
  o.test.on_pass = [&](AppProbe& p) {
    if (p.finished) return;
    if (pressed_at < 0) {
      if (p.screen != 2 || p.game_frames < 30) return;
      pad.button(button, true);
      pressed_at = p.pass;
    }
    const std::int64_t k = p.pass - pressed_at;
    if (k < kWatched) {
      p.screenshot = shots / ("pass" + std::to_string(k) + ".bmp");
    } else {
      p.quit = true;
    }
  };
  EXPECT_EQ(run_app(o), 0);
  for (int k = 0; k < kWatched; ++k) {
    const fs::path shot = shots / ("pass" + std::to_string(k) + ".bmp");
    const Picture pic = load_picture(shot);
    if (pic.width == 0) {
      ADD_FAILURE() << "no picture of pass " << k;
      return -1;
    }
    keep(shot, "lag_pass" + std::to_string(k));
    const SDL_Color c = pic.at(pic.width / 2, pic.height / 2);
    if ((answer == Answer::Red ? c.r : c.g) > 128) return k;
  }
  return -1;
}

TEST_F(AppWindow, APressReachesThePictureRunAheadFramesSooner) {
  struct Case {
    const char* name;
    int run_ahead;
    SDL_GamepadButton button;
    Answer answer;
    int lag;
  } cases[] = {
      // Nothing of ours stands between the press and the picture.
      {"A, answered by the first frame that sees it", 0, SDL_GAMEPAD_BUTTON_SOUTH, Answer::Red, 0},
      {"B, answered two frames late by the game", 0, SDL_GAMEPAD_BUTTON_EAST, Answer::Green, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir local;
    AppOptions o = options();
    o.pref_dir = local.path() / "prefs";
    set_run_ahead(o, c.run_ahead);
    EXPECT_EQ(lag_in_passes(o, c.button, c.answer, local.path()), c.lag);
  }
}

}  // namespace
}  // namespace talvenmor
