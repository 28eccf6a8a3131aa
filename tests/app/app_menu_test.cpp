// The settings menu inside the running application, driven by keys alone.
#include <functional>
#include <string>
#include <vector>

#include "app/app_window_support.h"
#include "states/store.h"
#include "ui/options_menu.h"


namespace talvenmor {
namespace {

using testing::AppWindow;
using testing::kFlowRom;
using testing::push_key;
namespace fs = std::filesystem;

// One step of a scripted session: a key tap, or something to do or check
// at that point (it may ask for a screenshot).
struct Step {
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  std::function<void(AppProbe&)> act;
};

Step tap(SDL_Scancode key) { return {key, {}}; }
Step at(std::function<void(AppProbe&)> act) { return {SDL_SCANCODE_UNKNOWN, std::move(act)}; }

// Plays the game for two seconds, then runs the steps, three passes each.
std::function<void(AppProbe&)> session(std::vector<Step> steps, int* done) {
  auto start = std::make_shared<std::int64_t>(-1);
  return [steps = std::move(steps), done, start](AppProbe& p) {
    if (p.finished) return;
    if (p.pass == 8) push_key(SDL_SCANCODE_RETURN, true);  // "Play" on the launcher
    if (p.pass == 9) push_key(SDL_SCANCODE_RETURN, false);
    if (*start < 0) {
      if (p.pass > 400) p.quit = true;
      if (p.screen != 2 || p.game_frames < 120) return;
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
      if (step.key != SDL_SCANCODE_UNKNOWN) push_key(step.key, true);
      if (step.act) step.act(p);
      *done = static_cast<int>(index) + 1;
    } else if (offset % 3 == 1 && step.key != SDL_SCANCODE_UNKNOWN) {
      push_key(step.key, false);
    }
  };
}

TEST_F(AppWindow, StatesPageSavesAndLoadsASlotWithTheKeyboard) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  const fs::path shots = dir.path();
  const std::string sha = testing::accept_any(kFlowRom).sha1;
  const fs::path slots = o.pref_dir / "states" / sha;
  bool menu_opened_by_f1 = false;
  int done = 0;
  auto down = [](int n) {
    std::vector<Step> out;
    for (int i = 0; i < n; ++i) out.push_back(tap(SDL_SCANCODE_DOWN));
    return out;
  };
  std::string after_load, after_f1;
  std::vector<Step> steps = {at([](AppProbe&) { options_select_tab("States"); }), tap(SDL_SCANCODE_F1),
                             at([&](AppProbe& p) {
                               menu_opened_by_f1 = p.menu_open;
                               after_f1 = options_current_page();
                             })};
  auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
  // Column: Resume, Settings, Display, Sound, Controls, States.
  add(down(5));
  add({tap(SDL_SCANCODE_RIGHT)});
  // Show folder, the shortcut choice, slot 1, its Save, slot 3, its Save.
  add(down(5));
  add({tap(SDL_SCANCODE_RETURN), at([&](AppProbe& p) { p.screenshot = shots / "states.bmp"; })});
  add({tap(SDL_SCANCODE_RIGHT), tap(SDL_SCANCODE_RETURN), at([&](AppProbe& p) {
         after_load = p.last_toast;
         EXPECT_FALSE(p.menu_open);
       })});
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  EXPECT_TRUE(menu_opened_by_f1);
  testing::keep(shots / "states.bmp", "states");
  EXPECT_EQ(after_f1, "States");
  EXPECT_TRUE(fs::exists(slots / "slot-3.tvst"));
  EXPECT_EQ(after_load, "State loaded from slot 3");
}

TEST_F(AppWindow, CheatSwitchesFlipWithTheKeyboardAndAreStored) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  int done = 0;
  std::vector<Step> steps = {tap(SDL_SCANCODE_F1)};
  // Column: Resume, Settings, Display, Sound, Controls, States, Cheats.
  for (int i = 0; i < 6; ++i) steps.push_back(tap(SDL_SCANCODE_DOWN));
  steps.push_back(tap(SDL_SCANCODE_RIGHT));  // "Infinite HP" takes the focus
  steps.push_back(tap(SDL_SCANCODE_DOWN));
  steps.push_back(tap(SDL_SCANCODE_DOWN));
  steps.push_back(tap(SDL_SCANCODE_SPACE));
  steps.push_back(at([](AppProbe& p) { EXPECT_EQ(options_current_page(), "Cheats"); }));
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  const auto settings = testing::settings_in(o.pref_dir);
  ASSERT_TRUE(settings.count("cheats.coins"));
  EXPECT_EQ(settings.at("cheats.coins"), "true");
  EXPECT_EQ(settings.count("cheats.hp"), 0u);
}

}  // namespace
}  // namespace talvenmor
