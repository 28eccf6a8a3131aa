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
#include "base/file_io.h"
#include "gba/gba.h"
#include "input/virtual_pad.h"
#include "states/state_file.h"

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
      {"B with run-ahead 1", 1, SDL_GAMEPAD_BUTTON_EAST, Answer::Green, 1},
      {"B with run-ahead 2", 2, SDL_GAMEPAD_BUTTON_EAST, Answer::Green, 0},
      {"A with run-ahead 2 is never early", 2, SDL_GAMEPAD_BUTTON_SOUTH, Answer::Red, 0},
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

// What the real frames left behind in a run of the lag ROM with scripted
// presses of A and B.
struct Timeline {
  std::vector<std::int16_t> sound;  // every frame's, in order
  // The battery file whenever it changed, with the frames run before.
  std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> battery;
  std::vector<std::uint8_t> state;  // the snapshot inside the state saved after frame 150
  std::vector<std::uint8_t> last;   // the console when the run ended
};

Timeline play(AppOptions o, int run_ahead) {
  Timeline t;
  set_run_ahead(o, run_ahead);
  o.rom = kLagRom;
  o.frames = 300;
  o.input_script = "20:1,24:0,60:2,70:3,75:0,130:1,131:0,200:2,201:1,210:0";
  o.state_script = "150:s1";
  const fs::path battery = o.pref_dir / "saves" / (accept_any(kLagRom).sha1 + ".sav");
  o.test.on_sound = [&](const std::vector<std::int16_t>& sound) {
    t.sound.insert(t.sound.end(), sound.begin(), sound.end());
  };
  o.test.on_pass = [&](AppProbe& p) {
    std::vector<std::uint8_t> bytes;
    read_file(battery, bytes);
    if (!bytes.empty() && (t.battery.empty() || t.battery.back().second != bytes))
      t.battery.emplace_back(p.game_frames, std::move(bytes));
    if (p.finished && p.game) t.last = p.game->save_state();
  };
  EXPECT_EQ(run_app(o), 0);
  std::vector<std::uint8_t> file;
  states::StateFile state;
  if (read_file(o.pref_dir / "states" / accept_any(kLagRom).sha1 / "slot-1.tvst", file) &&
      states::parse_state_file(file, true, state, nullptr))
    t.state = std::move(state.snapshot);
  return t;
}

TEST_F(AppWindow, RunAheadLeavesTheRealFramesAsTheyWere) {
  TempDir off_dir, on_dir;
  AppOptions off = options();
  off.pref_dir = off_dir.path() / "prefs";
  AppOptions on = off;
  on.pref_dir = on_dir.path() / "prefs";
  const Timeline without = play(off, 0);
  const Timeline with = play(on, 2);

  ASSERT_GT(without.sound.size(), 300u * 548 * 2) << "about 549 stereo samples a frame";
  EXPECT_TRUE(with.sound == without.sound) << "the same sound, frame by frame";
  // Presses of A on frames 20 and 70 reach the file together on frame 80, then 130 and 201 on 190 and 261.
  ASSERT_EQ(without.battery.size(), 3u) << "the file is written 60 frames after the game changes it";
  EXPECT_TRUE(with.battery == without.battery) << "the same battery writes at the same frames";
  ASSERT_FALSE(without.state.empty());
  EXPECT_TRUE(with.state == without.state) << "the state saved after frame 150";
  ASSERT_FALSE(without.last.empty());
  EXPECT_TRUE(with.last == without.last) << "the console at the end";
}

}  // namespace
}  // namespace talvenmor
