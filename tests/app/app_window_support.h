// Running the window application in a test: an offscreen window, the dummy
// sound driver, our own ROMs as the game, injected keys and saved pictures.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "files/hash.h"
#include "input/virtual_pad.h"
#include "support/temp_dir.h"
#include "platform/settings.h"
#include "ui/theme.h"

namespace talvenmor::testing {

namespace fs = std::filesystem;

inline const fs::path kRomDir = TALVENMOR_TEST_ROM_DIR;
inline const fs::path kFlowRom = kRomDir / "app_flow.gba";

inline VerifiedRom accept_any(const fs::path& path) { return identify_any_rom(path); }

class AppWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD)) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }

  AppOptions options() {
    AppOptions o;
    o.pref_dir = dir.path() / "prefs";
    o.window_width = 960;
    o.window_height = 640;
    o.frames = 3000;  // a bound for every run; hooks end them earlier
    o.test.identify_rom = accept_any;
    o.test.unpaced = true;
    return o;
  }

  TempDir dir;
};

inline void push_key(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.scancode = code;
  e.key.key = SDL_GetKeyFromScancode(code, SDL_KMOD_NONE, false);
  e.key.down = down;
  // The application's window: ImGui ignores keys addressed to no window.
  int count = 0;
  if (SDL_Window** windows = SDL_GetWindows(&count)) {
    if (count > 0) e.key.windowID = SDL_GetWindowID(windows[0]);
    SDL_free(windows);
  }
  SDL_PushEvent(&e);
}

// One step of a scripted session: a key tap, or something to do or check
// at that point (it may ask for a screenshot).
struct Step {
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  std::function<void(AppProbe&)> act;
  // Another device's press (true) and release (false), like a key's.
  std::function<void(bool)> press;
};

inline Step tap(SDL_Scancode key) { return {key, {}, {}}; }
inline Step at(std::function<void(AppProbe&)> act) { return {SDL_SCANCODE_UNKNOWN, std::move(act), {}}; }

// Plays the game for two seconds, then runs the steps, three passes each.
inline std::function<void(AppProbe&)> session(std::vector<Step> steps, int* done) {
  auto start = std::make_shared<std::int64_t>(-1);
  return [steps = std::move(steps), done, start](AppProbe& p) {
    if (p.finished) return;
    if (p.pass == 8) push_key(SDL_SCANCODE_RETURN, true);  // "Play" on the launcher
    if (p.pass == 9) push_key(SDL_SCANCODE_RETURN, false);
    if (*start < 0) {
      if (p.pass > 400) p.quit = true;
      if (p.screen != 2 || p.game_frames < 120 || !p.game) return;
      *start = p.pass;
    }
    const std::int64_t offset = p.pass - *start;
    const size_t index = static_cast<size_t>(offset / 3);
    if (index >= steps.size()) {
      p.quit = true;
      return;
    }
    const Step& step = steps[index];
    if (offset % 3 == 0) {
      if (step.act) step.act(p);
      if (step.key != SDL_SCANCODE_UNKNOWN) push_key(step.key, true);
      if (step.press) step.press(true);
      *done = static_cast<int>(index) + 1;
    } else if (offset % 3 == 1) {
      if (step.key != SDL_SCANCODE_UNKNOWN) push_key(step.key, false);
      if (step.press) step.press(false);
    }
  };
}

// A script of presses, each applied on its own three passes: an action
// either presses once, presses until its condition holds, or only looks.
struct Action {
  std::string name;
  std::function<bool(const AppProbe&)> until;  // null: once
  std::function<void(AppProbe&)> act;          // runs on each press pass
  std::function<void(bool)> press;             // down, then up on the next pass
};

inline Action once(std::string name, std::function<void(bool)> press) { return {std::move(name), {}, {}, std::move(press)}; }
inline Action look(std::string name, std::function<void(AppProbe&)> act) { return {std::move(name), {}, std::move(act), {}}; }
inline Action until(std::string name, std::function<bool(const AppProbe&)> cond, std::function<void(bool)> press) {
  return {std::move(name), std::move(cond), {}, std::move(press)};
}
inline std::function<void(bool)> key(SDL_Scancode code) {
  return [code](bool down) { push_key(code, down); };
}
inline std::function<bool(const AppProbe&)> focus_is(std::string label) {
  return [label](const AppProbe& p) { return p.focus == label; };
}

inline void append(std::vector<Action>& to, std::vector<Action> more) {
  for (Action& a : more) to.push_back(std::move(a));
}

// The three ways back: Esc, Backspace and the gamepad's right face button (B).
inline std::vector<std::pair<const char*, std::function<void(bool)>>> back_presses(VirtualPad& pad) {
  return {
      {"Esc", key(SDL_SCANCODE_ESCAPE)},
      {"Backspace", key(SDL_SCANCODE_BACKSPACE)},
      {"pad B", [&pad](bool down) { pad.button(SDL_GAMEPAD_BUTTON_EAST, down); }},
  };
}

class PressScript {
 public:
  explicit PressScript(std::vector<Action> actions, bool play = true) : actions_(std::move(actions)), play_(play) {}

  void operator()(AppProbe& p) {
    if (p.finished) return;
    if (play_ && p.pass == 8) push_key(SDL_SCANCODE_RETURN, true);  // "Play" on the launcher
    if (play_ && p.pass == 9) push_key(SDL_SCANCODE_RETURN, false);
    if (start_ < 0) {
      if (p.pass > 400) p.quit = true;
      if (play_ ? p.screen != 2 || p.game_frames < 60 : p.pass < 12) return;
      theme::record_item_labels(true);
      start_ = p.pass;
    }
    const std::int64_t offset = p.pass - start_;
    if (offset % 3 == 1) {
      if (held_) held_(false);
      held_ = {};
      return;
    }
    if (offset % 3 != 0) return;
    if (++steps_ > 5000) p.quit = true;
    while (index_ < actions_.size()) {
      Action& a = actions_[index_];
      reached = a.name;
      if (a.until) {
        if (a.until(p)) {
          ++index_;
          tries_ = 0;
          continue;
        }
        // Presses give up after 40 tries; waiting for something may take longer.
        if (++tries_ > (a.press ? 40 : 3000)) {
          p.quit = true;
          return;
        }
      } else {
        ++index_;
      }
      if (a.act) a.act(p);
      if (a.press) {
        a.press(true);
        held_ = a.press;
      }
      return;
    }
    reached = "all";
    p.quit = true;
  }

  std::string reached;

 private:
  std::vector<Action> actions_;
  bool play_;
  std::size_t index_ = 0;
  std::int64_t start_ = -1;
  int steps_ = 0;
  int tries_ = 0;
  std::function<void(bool)> held_;
};

// Presses at one pass, releases at the next.
struct KeyTap {
  SDL_Scancode code;
  std::int64_t pass;
};

// A BMP saved by the application, as RGBA rows.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  SDL_Color at(int x, int y) const {
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

inline Picture load_picture(const fs::path& path) {
  Picture pic;
  SDL_Surface* raw = SDL_LoadBMP(path.c_str());
  if (!raw) return pic;
  SDL_Surface* rgba = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_RGBA32);
  SDL_DestroySurface(raw);
  if (!rgba) return pic;
  pic.width = rgba->w;
  pic.height = rgba->h;
  pic.rgba.resize(static_cast<std::size_t>(pic.width) * pic.height * 4);
  for (int y = 0; y < pic.height; ++y)
    std::memcpy(&pic.rgba[static_cast<std::size_t>(y) * pic.width * 4],
                static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                static_cast<std::size_t>(pic.width) * 4);
  SDL_DestroySurface(rgba);
  return pic;
}

// Keeps the picture for a person to look at when TALVENMOR_KEEP_PICTURES names a folder.
inline void keep(const fs::path& bmp, const std::string& name) {
  if (const char* folder = std::getenv("TALVENMOR_KEEP_PICTURES")) {
    std::error_code ec;
    fs::copy_file(bmp, fs::path(folder) / (name + ".bmp"), fs::copy_options::overwrite_existing, ec);
  }
}

inline std::string picture_hash(const Picture& pic) {
  return to_hex(sha1(pic.rgba.data(), pic.rgba.size()));
}

// Share of pixels whose colour is close to `c`.
inline double share_near(const Picture& pic, SDL_Color c, int tolerance = 24) {
  if (pic.width == 0) return 0;
  std::size_t n = 0;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      const SDL_Color p = pic.at(x, y);
      if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance) ++n;
    }
  }
  return static_cast<double>(n) / (static_cast<double>(pic.width) * pic.height);
}

inline std::map<std::string, std::string> settings_in(const fs::path& pref) {
  Config c(pref);
  c.load();
  return c.values;
}

}  // namespace talvenmor::testing
