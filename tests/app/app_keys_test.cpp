// Keys the application handles itself (F1, Esc, F11), the start options
// that decide the first screen, and the sound stream's rules.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <vector>

#include "app/app.h"
#include "app/app_window_support.h"
#include "base/file_io.h"
#include "input/virtual_pad.h"
#include "ui/menu.h"

namespace talvenmor {
namespace {

using namespace talvenmor::testing;

// One key event per listed pass; the probe of every pass is kept.
struct Script {
  struct Step {
    std::int64_t pass;
    SDL_Scancode code;
    bool down;
  };
  std::vector<Step> steps;
  std::vector<AppProbe> seen;

  void operator()(AppProbe& p) {
    seen.push_back(p);
    for (const Step& s : steps)
      if (s.pass == p.pass) push_key(s.code, s.down);
  }
  // The probe at the start of pass n, which shows what the events of pass n-1 did.
  const AppProbe& at(std::int64_t n) const { return seen.at(static_cast<std::size_t>(n)); }
};

void remember_rom(const AppOptions& o) {
  Config c(o.pref_dir);
  c.set_file("rom.path", kFlowRom.string());
  c.set_string("rom.sha1", identify_any_rom(kFlowRom).sha1);
}

TEST_F(AppWindow, MenuKeysLatchUntilReleased) {
  AppOptions o = options();
  remember_rom(o);
  o.frames = 12;
  Script script;
  script.steps = {
      {1, SDL_SCANCODE_F1, true},      // opens
      {2, SDL_SCANCODE_F1, true},      // a second press without release: ignored
      {3, SDL_SCANCODE_F1, false},     // release clears the latch
      {4, SDL_SCANCODE_F1, true},      // closes
      {5, SDL_SCANCODE_F1, false},
      {6, SDL_SCANCODE_ESCAPE, true},  // Esc on the launcher does not open the menu
      {7, SDL_SCANCODE_ESCAPE, false},
  };
  o.test.on_pass = std::ref(script);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(script.at(1).screen, 1);
  EXPECT_FALSE(script.at(1).menu_open);
  EXPECT_TRUE(script.at(2).menu_open);
  EXPECT_TRUE(script.at(3).menu_open);
  EXPECT_TRUE(script.at(4).menu_open);
  EXPECT_FALSE(script.at(5).menu_open);
  EXPECT_FALSE(script.at(8).menu_open);
}

TEST_F(AppWindow, F1DoesNothingOnTheFirstRunCard) {
  AppOptions o = options();
  o.frames = 5;
  Script script;
  script.steps = {{1, SDL_SCANCODE_F1, true}, {2, SDL_SCANCODE_F1, false}, {3, SDL_SCANCODE_ESCAPE, true}};
  o.test.on_pass = std::ref(script);
  ASSERT_EQ(run_app(o), 0);
  for (const AppProbe& p : script.seen) {
    EXPECT_EQ(p.screen, 0);
    EXPECT_FALSE(p.menu_open);
  }
}

TEST_F(AppWindow, EscInGameOpensAndClosesTheMenu) {
  AppOptions o = options();
  o.rom = kFlowRom;
  o.frames = 12;
  Script script;
  script.steps = {{2, SDL_SCANCODE_ESCAPE, true},
                  {3, SDL_SCANCODE_ESCAPE, false},
                  {5, SDL_SCANCODE_ESCAPE, true},
                  {6, SDL_SCANCODE_ESCAPE, false}};
  o.test.on_pass = std::ref(script);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(script.at(1).screen, 2);
  EXPECT_TRUE(script.at(3).menu_open);
  // The game does not run while the menu is open.
  EXPECT_EQ(script.at(3).game_frames, script.at(5).game_frames);
  EXPECT_FALSE(script.at(7).menu_open);
  EXPECT_GT(script.at(8).game_frames, script.at(7).game_frames);
}

TEST_F(AppWindow, F11TogglesFullscreenAndStoresIt) {
  AppOptions o = options();
  o.frames = 8;
  Script script;
  script.steps = {{1, SDL_SCANCODE_F11, true}, {2, SDL_SCANCODE_F11, false}};
  o.test.on_pass = std::ref(script);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_FALSE(script.at(1).fullscreen);
  EXPECT_EQ(settings_in(o.pref_dir).at("display.fullscreen"), "1");

  // The next start comes back in fullscreen; F11 leaves it and stores that.
  Script again;
  again.steps = {{1, SDL_SCANCODE_F11, true}, {2, SDL_SCANCODE_F11, false}};
  o.test.on_pass = std::ref(again);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_TRUE(again.at(1).fullscreen);
  EXPECT_EQ(settings_in(o.pref_dir).at("display.fullscreen"), "0");
}

TEST_F(AppWindow, StartOptionsChooseTheFirstScreen) {
  struct Case {
    const char* name;
    bool remembered;
    bool play;
    bool rom_on_command_line;
    bool test_pattern;
    int screen;
    bool launcher_console;
  } cases[] = {
      {"nothing remembered", false, false, false, false, 0, false},
      {"--play without a ROM", false, true, false, false, 0, false},
      {"remembered ROM", true, false, false, false, 1, true},
      {"remembered ROM and --play", true, true, false, false, 2, false},
      {"ROM on the command line", false, false, true, false, 2, false},
      {"--test-pattern", false, false, false, true, 2, false},
      {"--test-pattern with a remembered ROM", true, false, false, true, 2, false},
  };
  for (const Case& c : cases) {
    TempDir local;
    AppOptions o = options();
    o.pref_dir = local.path() / "prefs";
    if (c.remembered) remember_rom(o);
    o.play = c.play;
    if (c.rom_on_command_line) o.rom = kFlowRom;
    o.test_pattern = c.test_pattern;
    o.frames = 2;
    std::vector<AppProbe> seen;
    o.test.on_pass = [&](AppProbe& p) { seen.push_back(p); };
    ASSERT_EQ(run_app(o), 0) << c.name;
    EXPECT_EQ(seen.front().screen, c.screen) << c.name;
    EXPECT_EQ(seen.front().has_launcher_console, c.launcher_console) << c.name;
    // A ROM given on the command line is not remembered.
    EXPECT_EQ(settings_in(o.pref_dir).count("rom.path"), c.remembered ? 1u : 0u) << c.name;
  }
}

TEST_F(AppWindow, ARomThatFailsIdentificationShowsTheLauncherError) {
  AppOptions o = options();
  o.rom = dir.path() / "missing.gba";
  o.frames = 2;
  std::vector<AppProbe> seen;
  o.test.on_pass = [&](AppProbe& p) { seen.push_back(p); };
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(seen.front().screen, 0);
  EXPECT_NE(seen.front().launcher_error.find("missing.gba"), std::string::npos);
}

TEST_F(AppWindow, OneFrameWithPlay) {
  AppOptions o = options();
  o.rom = kFlowRom;
  o.play = true;
  o.frames = 1;
  AppProbe last;
  o.test.on_pass = [&](AppProbe& p) { last = p; };
  ASSERT_EQ(run_app(o), 0);
  EXPECT_TRUE(last.finished);
  EXPECT_EQ(last.game_frames, 1);
  EXPECT_EQ(last.loop_frames, 1);
  EXPECT_EQ(last.pass, 1);
}

TEST_F(AppWindow, OpenSettingsSelectsTheTabOutsideTheFirstRunCard) {
  AppOptions o = options();
  o.open_settings = true;
  o.settings_tab = "about";
  o.frames = 2;
  std::vector<AppProbe> seen;
  std::string page;
  o.test.on_pass = [&](AppProbe& p) {
    seen.push_back(p);
    page = page_info(p.menu->page).name;
  };
  ASSERT_EQ(run_app(o), 0);
  // The first-run card has no menu; it says why instead of ignoring the request.
  EXPECT_FALSE(seen.front().menu_open);
  EXPECT_EQ(seen.front().launcher_error, "The settings open once your ROM is chosen.");

  remember_rom(o);
  seen.clear();
  ASSERT_EQ(run_app(o), 0);
  EXPECT_TRUE(seen.front().menu_open);
  EXPECT_EQ(seen.front().launcher_error, "");
  EXPECT_EQ(page, "About");
}

// Without a ROM the test pattern keeps its hint ("F1 or Esc: settings
// menu"), and "Quit to launcher" leads to the first-run card.
TEST_F(AppWindow, TestPatternEscOpensTheMenuAndQuitLeadsToTheFirstRunCard) {
  AppOptions o = options();
  o.test_pattern = true;
  o.frames = 40;
  Script script;
  script.steps = {{3, SDL_SCANCODE_ESCAPE, true}, {4, SDL_SCANCODE_ESCAPE, false}};
  o.test.on_pass = std::ref(script);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_TRUE(script.at(5).menu_open);
  EXPECT_EQ(script.at(5).screen, 2);

  script = {};
  o.frames = 80;
  o.test.on_pass = [&](AppProbe& p) {
    script.seen.push_back(p);
    if (p.pass == 3) push_key(SDL_SCANCODE_F1, true);
    if (p.pass == 4) push_key(SDL_SCANCODE_F1, false);
    // Down the column past its end lands on "Quit to launcher".
    if (p.pass >= 6 && p.pass < 50) push_key(SDL_SCANCODE_DOWN, p.pass % 2 == 0);
    if (p.pass == 52) push_key(SDL_SCANCODE_RETURN, true);
    if (p.pass == 53) push_key(SDL_SCANCODE_RETURN, false);
  };
  ASSERT_EQ(run_app(o), 0);
  EXPECT_TRUE(script.at(5).menu_open);
  EXPECT_EQ(script.at(55).screen, 0);
  EXPECT_FALSE(script.at(55).menu_open);
}

SDL_Window* app_window() {
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  SDL_Window* w = windows && count > 0 ? windows[0] : nullptr;
  SDL_free(windows);
  return w;
}

// The plain window's size is kept as "display.window" for the next start;
// a size given on the command line is for its run only.
TEST_F(AppWindow, TheWindowSizeIsRememberedForTheNextStart) {
  AppOptions o = options();
  o.window_width = 0;
  o.window_height = 0;
  o.frames = 8;
  o.test.on_pass = [](AppProbe& p) {
    if (p.pass == 2) SDL_SetWindowSize(app_window(), 1000, 700);
  };
  ASSERT_EQ(run_app(o), 0);
  const std::string stored = settings_in(o.pref_dir)["display.window"];
  EXPECT_TRUE(stored.starts_with("1000,700,")) << stored;

  int w = 0, h = 0;
  o.test.on_pass = [&](AppProbe& p) {
    if (p.pass == 1) SDL_GetWindowSize(app_window(), &w, &h);
  };
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 700);

  o.window_width = 960;
  o.window_height = 640;
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(w, 960);
  EXPECT_TRUE(settings_in(o.pref_dir)["display.window"].starts_with("1000,700,"));

  // A stored size below the window's minimum is not used.
  Config c(o.pref_dir);
  c.load();
  c.set_string("display.window", "300,200,0,0");
  o.window_width = 0;
  o.window_height = 0;
  ASSERT_EQ(run_app(o), 0);
  EXPECT_GE(w, 720);
  EXPECT_GE(h, 480);
}

TEST_F(AppWindow, BadBiosKeepsTheBuiltInOne) {
  AppOptions o = options();
  remember_rom(o);
  o.bios = dir.path() / "bios.bin";
  ASSERT_TRUE(write_file_atomic(o.bios, std::vector<std::uint8_t>(16384, 0x5A)));
  o.frames = 3;
  std::vector<AppProbe> seen;
  o.test.on_pass = [&](AppProbe& p) { seen.push_back(p); };
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(seen.front().bios_message, "The BIOS file is not the retail GBA BIOS; using the built-in BIOS.");
  EXPECT_TRUE(seen.front().has_launcher_console);
  EXPECT_GT(seen.front().bios_message_seconds, 5.9);
  EXPECT_LE(seen.front().bios_message_seconds, 6.0);
}

TEST_F(AppWindow, SoundStreamRules) {
  struct Case {
    const char* name;
    bool mute;
    bool silent;
    bool music;
    bool in_game;
    bool stream;
    float gain;
    bool queued;
  } cases[] = {
      {"in game", false, false, false, true, true, 1.0f, true},
      {"--mute opens no stream", true, false, false, true, false, 0.0f, false},
      {"--silent-audio feeds silence", false, true, false, true, true, 0.0f, true},
      {"launcher without music", false, false, false, false, true, 0.0f, false},
      {"launcher with music", false, false, true, false, true, 0.35f, true},
  };
  for (const Case& c : cases) {
    TempDir local;
    AppOptions o = options();
    o.pref_dir = local.path() / "prefs";
    remember_rom(o);
    if (c.music) Config(o.pref_dir).set_bool("launcher.music", true);
    o.mute = c.mute;
    o.silent_audio = c.silent;
    o.play = c.in_game;
    o.frames = 120;
    AppProbe last;
    std::size_t most = 0;
    o.test.on_pass = [&](AppProbe& p) {
      if (!p.finished) {
        last = p;
        most = std::max(most, p.audio_queued);
      }
    };
    ASSERT_EQ(run_app(o), 0) << c.name;
    EXPECT_EQ(last.has_audio, c.stream) << c.name;
    if (!c.stream) continue;
    EXPECT_FLOAT_EQ(last.audio_gain, c.gain) << c.name;
    EXPECT_EQ(most > 0, c.queued) << c.name;
    // Unpaced, the loop outruns the device: the queue stops growing at the
    // drop limit (one frame of sound may land just under it).
    EXPECT_LE(most, 26212u + 2200u) << c.name;
  }
}

// A renderer that accepts vsync but whose presents return at once (the
// offscreen driver here, Xvfb and some real setups) must not leave the loop
// spinning: after a window of passes it is paced by the timer.
TEST_F(AppWindow, PresentsThatDoNotWaitFallBackToTimerPacing) {
  AppOptions o = options();
  o.test.unpaced = false;
  o.test.display_rate = 60.0;
  o.rom = kFlowRom;  // the game path: cheap passes even with software rendering
  o.frames = 150;
  o.verbose = true;
  std::vector<AppProbe> seen;
  o.test.on_pass = [&](AppProbe& p) { seen.push_back(p); };
  ASSERT_EQ(run_app(o), 0);
  ASSERT_GE(seen.size(), 45u);
  EXPECT_EQ(seen[2].pacing_mode, pacing::Mode::OnePerRefresh);
  const double period = 1e9 / 60.0;
  // The first window of passes was judged; presents found not waiting hand
  // the loop to the timer. (Whether they count as waiting depends on how
  // long this machine takes to draw a pass; the judgement itself is tested
  // with a simulated clock.)
  const AppProbe& last = seen.back();
  ASSERT_TRUE(last.presents_decided);
  EXPECT_EQ(last.pacing_mode, last.presents_wait ? pacing::Mode::OnePerRefresh : pacing::Mode::Timer);
  // Either way the loop does not spin: later passes average at least half
  // a refresh period.
  const std::size_t from = 60;
  const std::size_t to = seen.size() - 1;
  EXPECT_GE(static_cast<double>(seen[to].wall_ns - seen[from].wall_ns) / static_cast<double>(to - from), 0.5 * period);
}

// A gamepad plays: its D-pad reaches the game, a held stick click fast
// forwards (no sound by default), and the ROM's light hit on Mario rumbles.
TEST_F(AppWindow, AGamepadPlaysFastForwardsAndRumbles) {
  VirtualPad pad;
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  AppOptions o = options();
  o.rom = kFlowRom;
  o.frames = 400;
  std::vector<AppProbe> seen;
  const fs::path shot = dir.path() / "pad.bmp";
  o.test.on_pass = [&](AppProbe& p) {
    seen.push_back(p);
    if (p.pass == 70) pad.button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    if (p.pass == 76) p.screenshot = shot;
    if (p.pass == 77) pad.button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
    if (p.pass == 80) pad.button(SDL_GAMEPAD_BUTTON_RIGHT_STICK, true);
    if (p.pass == 90) pad.button(SDL_GAMEPAD_BUTTON_RIGHT_STICK, false);
    if (p.pass == 95) p.quit = true;
  };
  ASSERT_EQ(run_app(o), 0);
  ASSERT_GE(seen.size(), 95u);

  // Up lights the seventh square (Up is key bit 6); the picture is 4x.
  const Picture pic = load_picture(shot);
  ASSERT_EQ(pic.width, 960);
  keep(shot, "pad");
  const SDL_Color up = pic.at((6 * 24 + 12) * 4, 150 * 4);
  const SDL_Color right = pic.at((4 * 24 + 12) * 4, 150 * 4);
  EXPECT_EQ(up.r, 255);
  EXPECT_GT(up.g, 180);
  EXPECT_LT(right.r, 60);

  EXPECT_EQ(seen[79].speed, 1);
  EXPECT_EQ(seen[85].speed, 2);
  EXPECT_FLOAT_EQ(seen[85].audio_gain, 0.0f);
  EXPECT_GT(seen[85].game_frames - seen[84].game_frames, 1);
  EXPECT_EQ(seen[94].speed, 1);
  EXPECT_FLOAT_EQ(seen[94].audio_gain, 1.0f);

  // The light hit on frame 60 (20 of 40 to 18): kLightHit at 0.875, times
  // the default strength of 75 %.
  ASSERT_FALSE(pad.rumbles.empty());
  EXPECT_EQ(pad.rumbles.front().low, static_cast<Uint16>(0.3f * 0.875f * 0.75f * 65535 + 0.5f));
  EXPECT_EQ(pad.rumbles.front().high, static_cast<Uint16>(0.65f * 0.875f * 0.75f * 65535 + 0.5f));
}

}  // namespace
}  // namespace talvenmor
