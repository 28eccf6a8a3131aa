// The achievements client and the update notices inside the running
// application, against the stand-in services on 127.0.0.1.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_image.h"
#include "app/app_window_support.h"
#include "input/virtual_pad.h"
#include "online/credentials.h"
#include "online/http.h"
#include "online/local_server.h"
#include "online/release_site.h"
#include "ui/menu.h"
#include "ui/toast.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using testing::push_key;

// The ROM for every run in this file; its path is also handed to each server as its "--rom"
// argument.
const fs::path kKeysRom = testing::kRomDir / "achievement_keys.gba";

// One step of a run: done when `until` holds (checked every pass), after
// which `then` runs once. A step that never finishes ends the run at the
// frame bound and shows as the step reached.
struct Step {
  // Copied into `reached` while this step is current, so a run that stops early names the step it
  // was waiting on.
  std::string name;
  // An empty `until` lets the step finish on the first pass it is current.
  std::function<bool(AppProbe&)> until;
  std::function<void(AppProbe&)> then;
};

// Builds the on_pass hook. Only the current step is tested on each pass. Its `then` runs on the
// same pass that its `until` first holds, and the next step is looked at from the following pass.
// With `play` set, Return is held on pass 8 and let go on pass 9 to choose "Play" on the launcher.
// The update tests pass false so that the run stays on the launcher.
std::function<void(AppProbe&)> steps_hook(std::vector<Step> steps, std::string* reached, bool play = true) {
  // The position lives in a shared counter captured by value, so every copy of the returned
  // std::function moves through the same steps.
  auto index = std::make_shared<std::size_t>(0);
  return [steps = std::move(steps), reached, index, play](AppProbe& p) {
    // Once the application reports it has finished, no step runs and nothing more is pressed.
    if (p.finished) return;
    if (play && p.pass == 8) push_key(SDL_SCANCODE_RETURN, true);  // "Play" on the launcher
    if (play && p.pass == 9) push_key(SDL_SCANCODE_RETURN, false);
    // Past the last step the run is told to quit; `reached` already says "all".
    if (*index >= steps.size()) {
      p.quit = true;
      return;
    }
    const Step& step = steps[*index];
    *reached = step.name;
    // Not satisfied yet: stay on this step for another pass, which is what gives `passes` timers
    // their count.
    if (step.until && !step.until(p)) return;
    if (step.then) step.then(p);
    // Example with three steps: finishing the third sets the index to 3 and `reached` to "all",
    // and the pass after that sets quit.
    ++*index;
    if (*index == steps.size()) *reached = "all";
  };
}

// Waits `n` passes from the first time it is asked.
std::function<bool(AppProbe&)> passes(int n) {
  // -1 means "not asked yet". The count starts on the pass this condition is first called, which
  // under steps_hook is the pass its step becomes current. Example: first asked on pass 200 with n
  // = 20, it holds from pass 220 on.
  auto start = std::make_shared<std::int64_t>(-1);
  return [n, start](AppProbe& p) {
    if (*start < 0) *start = p.pass;
    return p.pass - *start >= n;
  };
}

// Each test gets its own server process, working in `server_dir_`, and an environment variable
// that points the application at it. Both are held in unique_ptrs, so they last until the fixture
// is destroyed.
class AppAchievements : public testing::AppWindow {
 protected:
  void SetUp() override {
    AppWindow::SetUp();
    // With no HTTP support no request could reach the server, so every test in this fixture stops
    // here.
    ASSERT_TRUE(http::available()) << "libcurl is needed for the achievement tests";
    // `server_dir_` is also where `logged` reads requests.log.
    server_ = std::make_unique<testing::LocalServer>(server_dir_.path(), 120, "ra_server.py",
                                                     std::vector<std::string>{"--rom", kKeysRom.string()});
    ASSERT_TRUE(server_->ok());
    // This is set in SetUp, before any run_app call, so every run in these tests sees it.
    host_ = std::make_unique<testing::ScopedEnv>("TALVENMOR_RA_HOST", server_->url("").c_str());
  }

  // Options for a run of the keys ROM by the account whose token was saved earlier.
  AppOptions signed_in_options(bool hardcore) {
    // The settings are written into pref_dir before the run, so the application starts with the
    // account already set and the token stored.
    AppOptions o = options();
    o.frames = 30000;  // ends early; the bound only matters when a step never comes
    o.select_rom = kKeysRom;
    Config c(o.pref_dir);
    c.load();
    c.set_bool("ra.enabled", true);
    c.set_bool("ra.hardcore", hardcore);
    c.set_string("ra.user", "alice");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
    // function returning AppOptions. A failed store is recorded, and the options are still
    // returned.
    EXPECT_TRUE(credentials::store(o.pref_dir, "alice", "tok-alice"));
    return o;
  }

  // This is a substring search over the whole log, which is read afresh on each call.
  // "awardachievement a=101" therefore also matches lines that carry more text after it.
  bool logged(const std::string& text) const {
    return testing::read_text(server_dir_ / "requests.log").find(text) != std::string::npos;
  }

  // Opens the menu on the Achievements page with the focus inside it.
  static std::vector<testing::Action> into_the_page() {
    // The `look` sets the page before F1 opens the menu. Down then moves through the column until
    // the row is focused, and Right enters the page.
    return {
        testing::look("page", [](AppProbe& p) { p.menu->page = Page::Achievements; }),
        testing::once("menu", testing::key(SDL_SCANCODE_F1)),
        testing::until("Achievements row", testing::focus_is("Achievements"), testing::key(SDL_SCANCODE_DOWN)),
        testing::once("into", testing::key(SDL_SCANCODE_RIGHT)),
    };
  }

  // The set is loaded and the game has run a while with no keys, so the
  // first achievement is armed.
  Step game_ready() {
    // The step only waits. It needs the game screen (2), more than 60 game frames, and a
    // startsession request already in the log.
    return {"set loaded", [this](AppProbe& p) { return p.screen == 2 && p.game_frames > 60 && logged("startsession"); },
            {}};
  }

  testing::TempDir server_dir_;
  std::unique_ptr<testing::LocalServer> server_;
  std::unique_ptr<testing::ScopedEnv> host_;
};

// A and B are each held until their award request is logged. The run then opens the Achievements
// page and walks the keyboard to sign out. Afterwards the token is gone and no third award was
// requested.
TEST_F(AppAchievements, SavedTokenKeysUnlockAndSignOutForgetsTheToken) {
  AppOptions o = signed_in_options(false);
  testing::VirtualPad pad;
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  // Screenshots go into the fixture's directory and are kept under fixed names after the run.
  const fs::path shots = dir.path();
  std::string reached;
  std::vector<Step> steps = {
      game_ready(),
      {"A pressed", passes(20), [&](AppProbe&) { pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true); }},
      {"A award sent", [this](AppProbe&) { return logged("awardachievement a=101"); },
       [&](AppProbe&) { pad.button(SDL_GAMEPAD_BUTTON_SOUTH, false); }},
      {"unlock toast", passes(10), [&](AppProbe& p) {
         // Ten passes after the first award, the unlock toast must still be showing.
         EXPECT_TRUE(p.toasts->active());
         p.screenshot = shots / "unlock.bmp";
       }},
      {"B pressed", passes(30), [&](AppProbe&) { pad.button(SDL_GAMEPAD_BUTTON_EAST, true); }},
      {"B award sent", [this](AppProbe&) { return logged("awardachievement a=102"); },
       [&](AppProbe&) { pad.button(SDL_GAMEPAD_BUTTON_EAST, false); }},
      {"menu", passes(5), [](AppProbe& p) {
         // The page is chosen before F1 goes down, so the menu opens on Achievements.
         p.menu->page = Page::Achievements;
         push_key(SDL_SCANCODE_F1, true);
       }},
      {"page", passes(30), [&](AppProbe& p) {
         push_key(SDL_SCANCODE_F1, false);
         EXPECT_TRUE(p.menu_open);
         EXPECT_EQ(p.menu->page, Page::Achievements);
         p.screenshot = shots / "achievements.bmp";
         // From here on, each key is held for three passes and released in the next step as the
         // following key goes down.
         push_key(SDL_SCANCODE_RIGHT, true);  // "Achievements on" takes the focus
       }},
      {"account line", passes(3), [](AppProbe&) {
         push_key(SDL_SCANCODE_RIGHT, false);
         push_key(SDL_SCANCODE_DOWN, true);
       }},
      {"sign out focused", passes(3), [](AppProbe&) {
         push_key(SDL_SCANCODE_DOWN, false);
         push_key(SDL_SCANCODE_RIGHT, true);
       }},
      {"sign out", passes(3), [](AppProbe&) {
         push_key(SDL_SCANCODE_RIGHT, false);
         push_key(SDL_SCANCODE_RETURN, true);
       }},
      {"signed out", passes(3), [&](AppProbe& p) {
         push_key(SDL_SCANCODE_RETURN, false);
         p.screenshot = shots / "signed_out.bmp";
       }},
  };
  o.test.on_pass = steps_hook(steps, &reached);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(reached, "all");
  testing::keep(shots / "unlock.bmp", "app_unlock");
  testing::keep(shots / "achievements.bmp", "app_achievements_page");
  testing::keep(shots / "signed_out.bmp", "app_signed_out");
  // Both the loaded token and its file must be gone.
  EXPECT_FALSE(credentials::load(o.pref_dir, "alice")) << "signing out forgets the token";
  EXPECT_FALSE(fs::exists(credentials::token_file(o.pref_dir)));
  EXPECT_FALSE(logged("awardachievement a=103"));
  EXPECT_TRUE(logged("login2")) << "signed in with the saved token";
}

// The account's "Options" popup closes on Esc, Backspace or the gamepad's B
// and leaves the menu open.
TEST_F(AppAchievements, OptionsPopupClosesFirst) {
  testing::VirtualPad pad;
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  // Each named closer gets a whole fresh run of the application.
  const auto closers = testing::back_presses(pad);
  for (const auto& [name, close] : closers) {
    SCOPED_TRACE(name);
    AppOptions o = signed_in_options(false);
    std::string opened, after;
    std::vector<testing::Action> actions = into_the_page();
    testing::append(actions, {
        testing::until("Options", testing::focus_is("Options"), testing::key(SDL_SCANCODE_DOWN)),
        testing::once("open", testing::key(SDL_SCANCODE_RETURN)),
        testing::look("opened", [&](AppProbe& p) { opened = p.popup; }),
        testing::once("close", close),
        testing::look("closed", [&](AppProbe& p) {
          // The layout matches the string expected after the run: an empty popup name, the menu
          // state, and the focused control.
          after = "popup [" + p.popup + "] menu " + (p.menu_open ? "open" : "closed") + " focus [" + p.focus + "]";
        }),
    });
    auto script = std::make_shared<testing::PressScript>(actions);
    o.test.on_pass = [script](AppProbe& p) { (*script)(p); };
    ASSERT_EQ(run_app(o), 0);
    EXPECT_EQ(script->reached, "all");
    EXPECT_NE(opened, "");
    EXPECT_EQ(after, "popup [] menu open focus [Options]");
  }
}

// Signed in from the form with the keyboard: the focus stays on a control
// that exists after the form is gone.
TEST_F(AppAchievements, SigningInKeepsTheFocusOnAVisibleControl) {
  // Only the user and the enabled flag are set, and no token is stored, unlike signed_in_options.
  AppOptions o = options();
  o.frames = 30000;
  o.select_rom = kKeysRom;
  {
    Config c(o.pref_dir);
    c.load();
    c.set_bool("ra.enabled", true);
    c.set_string("ra.user", "alice");
  }
  // Static, so the text the event points to stays valid after the lambda returns, until the
  // application reads the event.
  static char kTyped[] = "correct horse";
  std::string signed_in_focus, window;
  std::vector<testing::Action> actions = into_the_page();
  testing::append(actions, {
      testing::until("Password", testing::focus_is("Password"), testing::key(SDL_SCANCODE_DOWN)),
      testing::once("edit", testing::key(SDL_SCANCODE_RETURN)),
      testing::look("type", [](AppProbe&) {
        // The password arrives as a text-input event addressed to the first window. If no window
        // is listed, windowID stays 0.
        SDL_Event e{};
        e.type = SDL_EVENT_TEXT_INPUT;
        int count = 0;
        if (SDL_Window** windows = SDL_GetWindows(&count)) {
          if (count > 0) e.text.windowID = SDL_GetWindowID(windows[0]);
          SDL_free(windows);
        }
        e.text.text = kTyped;
        SDL_PushEvent(&e);
      }),
      testing::once("submit", testing::key(SDL_SCANCODE_RETURN)),
      testing::until("signed in", [](const AppProbe& p) { return p.focus == "Options"; }, {}),
      testing::look("focus", [&](AppProbe& p) {
        // Read on the first pass where "Options" has the focus. The window name must still contain
        // "/body_", meaning the focus is inside the page body.
        signed_in_focus = p.focus;
        window = p.focus_window;
      }),
  });
  auto script = std::make_shared<testing::PressScript>(actions);
  o.test.on_pass = [script](AppProbe& p) { (*script)(p); };
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(script->reached, "all");
  EXPECT_EQ(signed_in_focus, "Options");
  EXPECT_NE(window.find("/body_"), std::string::npos) << window;
  EXPECT_TRUE(logged("login2")) << "signed in with the password";
}

TEST_F(AppAchievements, HardcoreRefusesLoadingRewindAndCheats) {
  // Hardcore is on, and a cheat is switched on in the config before the run starts.
  AppOptions o = signed_in_options(true);
  testing::VirtualPad pad;
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  {
    Config c(o.pref_dir);
    c.load();
    c.set_bool("cheats.coins", true);
  }
  const fs::path shots = dir.path();
  std::string reached, refusal;
  std::vector<std::string> rewind_message;
  std::vector<Step> steps = {
      game_ready(),
      {"saved", passes(5), [](AppProbe&) { push_key(SDL_SCANCODE_PAGEUP, true); }},
      {"load", passes(3), [](AppProbe&) {
         push_key(SDL_SCANCODE_PAGEUP, false);
         push_key(SDL_SCANCODE_PAGEDOWN, true);
       }},
      {"load refused", passes(3), [&](AppProbe& p) {
         push_key(SDL_SCANCODE_PAGEDOWN, false);
         // The refusal is read from the last toast three passes after PageDown goes down.
         refusal = p.last_toast;
         // The left stick button asks for rewind. Five passes later the game's message list must
         // hold exactly the one refusal line.
         pad.button(SDL_GAMEPAD_BUTTON_LEFT_STICK, true);
       }},
      {"rewind refused", passes(5), [&](AppProbe& p) {
         rewind_message = p.game_message;
         pad.button(SDL_GAMEPAD_BUTTON_LEFT_STICK, false);
         p.menu->page = Page::Cheats;
         push_key(SDL_SCANCODE_F1, true);
       }},
      {"cheats page", passes(30), [&](AppProbe& p) {
         push_key(SDL_SCANCODE_F1, false);
         p.screenshot = shots / "cheats.bmp";
       }},
  };
  o.test.on_pass = steps_hook(steps, &reached);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(reached, "all");
  testing::keep(shots / "cheats.bmp", "app_hardcore_cheats");
  EXPECT_EQ(refusal, "Loading save states is off in RetroAchievements hardcore mode.");
  EXPECT_EQ(rewind_message, std::vector<std::string>{"Rewind is off in RetroAchievements hardcore mode"});
  EXPECT_TRUE(fs::exists(o.pref_dir / "states" / testing::accept_any(kKeysRom).sha1 / "slot-1.tvst"))
      << "saving stays allowed";
}

// Run-ahead never shows the achievements library a frame looked ahead: an
// achievement that counts frames (A and B held for 30) unlocks after as many
// real frames with run-ahead 2 as without.
TEST_F(AppAchievements, RunAheadUnlocksAtTheSameRealFrame) {
  // A second server, working in its own directory with "--hold 30", so its log holds only this
  // test's requests. `host` points the application at it for the whole loop.
  testing::TempDir hold_dir;
  testing::LocalServer server(hold_dir.path(), 120, "ra_server.py",
                              {"--rom", kKeysRom.string(), "--hold", "30"});
  ASSERT_TRUE(server.ok());
  testing::ScopedEnv host("TALVENMOR_RA_HOST", server.url("").c_str());
  std::vector<std::int64_t> frames_to_unlock;
  for (int run_ahead : {0, 2}) {
    SCOPED_TRACE(run_ahead);
    // The log is removed before each run, so the "startsession" check in the second run cannot
    // match the first run's entry.
    fs::remove(hold_dir.path() / "requests.log");
    AppOptions o = signed_in_options(false);
    Config(o.pref_dir).set_int("speed.run_ahead", run_ahead);
    // The badge is at hand, so the unlock toast comes in the frame of the unlock.
    Image badge;
    // An 8x8 picture with every RGBA byte set to 255, written where the badge is looked for.
    badge.width = badge.height = 8;
    badge.pixels.assign(8 * 8 * 4, 255);
    testing::write_bytes(o.pref_dir / "retroachievements" / "badges" / "00104.png", encode_png(badge));
    testing::VirtualPad pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    // wall_ns is compared in nanoseconds, so the wait below is 2.5 s after the set loaded.
    std::uint64_t ready_at = 0;
    std::int64_t pressed = -1;
    std::int64_t unlocked = -1;
    std::string reached;
    std::vector<Step> steps = {
        {"set loaded",
         [&](AppProbe& p) {
           return p.screen == 2 && p.game_frames > 60 &&
                  testing::read_text(hold_dir.path() / "requests.log").find("startsession") != std::string::npos;
         },
         [&](AppProbe& p) { ready_at = p.wall_ns; }},
        // Earlier notices are shown or dropped by then (their pictures wait at most 1.5 s).
        {"notices over", [&](AppProbe& p) { return p.wall_ns > ready_at + 2'500'000'000u; },
         [](AppProbe& p) { p.toasts->clear(); }},
        {"A and B pressed", [](AppProbe& p) { return !p.toasts->active(); },
         [&](AppProbe& p) {
           pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
           pad.button(SDL_GAMEPAD_BUTTON_EAST, true);
           // Game frames at the press. `unlocked` is taken on the first pass the toast shows, and
           // the difference is the count compared between runs.
           pressed = p.game_frames;
         }},
        {"unlocked", [](AppProbe& p) { return p.toasts->active(); },
         [&](AppProbe& p) {
           unlocked = p.game_frames;
           pad.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
           pad.button(SDL_GAMEPAD_BUTTON_EAST, false);
         }},
    };
    o.test.on_pass = steps_hook(steps, &reached);
    ASSERT_EQ(run_app(o), 0);
    ASSERT_EQ(reached, "all");
    // Example: pressed at frame 500 and toast first seen at frame 530 gives 30, the value the run
    // without run-ahead must reach.
    frames_to_unlock.push_back(unlocked - pressed);
  }
  EXPECT_EQ(frames_to_unlock[0], 30) << "the frames that saw the buttons held";
  // Run-ahead 2 must take exactly as many real frames as no run-ahead.
  EXPECT_EQ(frames_to_unlock[1], frames_to_unlock[0]);
}

// These tests do not use AppWindow. SDL is started here with offscreen video and dummy audio
// before the release site's own SetUp, and it is quit in TearDown.
class AppUpdates : public testing::ReleaseSiteTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD)) << SDL_GetError();
    ReleaseSiteTest::SetUp();
  }
  void TearDown() override { SDL_Quit(); }

  // A run that starts on the launcher with our own ROM.
  AppOptions launcher_options(const std::string& prefs, int width, int height) {
    // The options are built fresh, not from options(). Each `prefs` name gives the run its own
    // preference directory under dir_.
    AppOptions o;
    o.pref_dir = dir_ / prefs;
    o.window_width = width;
    o.window_height = height;
    o.test.identify_rom = testing::accept_any;
    o.test.unpaced = true;
    o.select_rom = testing::kFlowRom;
    return o;
  }
};

// A bounded run (as with "--frames") still checks when the feed address is set.
TEST_F(AppUpdates, LauncherShowsTheNewVersionAndTheUpdatesPage) {
  // The default feed is published before the run, so the launcher has a version to announce.
  publish(testing::Feed{});
  AppOptions o = launcher_options("prefs", 960, 640);
  o.frames = 30000;
  const fs::path shots = dir_ / "shots";
  fs::create_directories(shots);
  std::string reached;
  std::vector<Step> steps = {
      {"announced", [](AppProbe& p) { return p.screen == 1 && p.toasts->active(); }, {}},
      {"launcher", passes(10), [&](AppProbe& p) { p.screenshot = shots / "launcher.bmp"; }},
      {"menu", passes(2), [](AppProbe& p) {
         p.menu->page = Page::Updates;
         push_key(SDL_SCANCODE_F1, true);
       }},
      {"page", passes(30), [&](AppProbe& p) {
         push_key(SDL_SCANCODE_F1, false);
         EXPECT_TRUE(p.menu_open);
         EXPECT_EQ(p.menu->page, Page::Updates);
         p.screenshot = shots / "updates.bmp";
       }},
  };
  // `play` is false, so nothing presses "Play" and the run stays on the launcher.
  o.test.on_pass = steps_hook(steps, &reached, false);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(reached, "all");
  testing::keep(shots / "launcher.bmp", "app_update_launcher");
  testing::keep(shots / "updates.bmp", "app_updates_page");
}

// The update dialog fits a 720x480 window with "Close" on screen, and Esc,
// Backspace or the gamepad's B close it and leave the launcher.
TEST_F(AppUpdates, UpdateDialogFitsTheSmallestWindowAndClosesFirst) {
  publish(testing::Feed{});
  testing::VirtualPad pad;
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  const auto closers = testing::back_presses(pad);
  for (const auto& [name, close] : closers) {
    SCOPED_TRACE(name);
    // Each closer gets its own preference directory and its own run.
    AppOptions o = launcher_options(std::string("prefs-") + name, 720, 480);
    o.frames = 3000;
    const fs::path shots = dir_ / "shots";
    fs::create_directories(shots);
    std::string opened, after;
    bool fits = false;
    std::vector<testing::Action> actions = {
        // The notice shows once the check has answered (its toast came in an earlier run).
        testing::until("checked", [](const AppProbe& p) { return p.screen == 1 && p.pass > 90; }, {}),
        testing::until("Update...", testing::focus_is("Update..."), testing::key(SDL_SCANCODE_DOWN)),
        testing::once("open", testing::key(SDL_SCANCODE_RETURN)),
        testing::look("opened", [&](AppProbe& p) {
          opened = p.popup;
          p.screenshot = shots / "update_dialog.bmp";
          // The whole dialog, its last row ("Close") included, lies inside the window.
          ImGuiWindow* w = ImGui::FindWindowByName("Update Talvenmor");
          const ImVec2 display = ImGui::GetIO().DisplaySize;
          fits = w && w->Pos.y >= 0 && w->Pos.y + w->Size.y <= display.y &&
                 w->ContentSize.y + 2 * w->WindowPadding.y + w->TitleBarHeight <= w->Size.y + 1;
        }),
        testing::once("close", close),
        testing::look("closed", [&](AppProbe& p) {
          // " menu" is appended only if the menu is open. The expected "popup [] screen 1"
          // therefore means the dialog closed, the launcher stayed, and no menu opened.
          after = "popup [" + p.popup + "] screen " + std::to_string(p.screen) + (p.menu_open ? " menu" : "");
        }),
    };
    auto script = std::make_shared<testing::PressScript>(actions, false);
    o.test.on_pass = [script](AppProbe& p) { (*script)(p); };
    ASSERT_EQ(run_app(o), 0);
    EXPECT_EQ(script->reached, "all");
    ASSERT_EQ(opened, "Update Talvenmor");
    EXPECT_TRUE(fits);
    EXPECT_EQ(after, "popup [] screen 1");
    testing::keep(shots / "update_dialog.bmp", "app_update_dialog_720x480");
  }
}

}  // namespace
}  // namespace talvenmor
