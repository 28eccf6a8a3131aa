// Moving through the settings menu of the running application with keys and
// with a virtual gamepad, at the smallest window and on a 1920x1080 screen:
// which control holds the focus after each press, and which popup is open.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_window_support.h"
#include "input/virtual_pad.h"
#include "ui/menu.h"
#include "ui/theme.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using testing::at;
using testing::AppWindow;
using testing::kFlowRom;
using testing::push_key;
using testing::session;
using testing::Step;
using testing::tap;
using testing::Action;
using testing::once;
using testing::look;
using testing::until;
using testing::key;
using testing::focus_is;

enum class Input { Up, Down, Left, Right, Back, Accept };

// The same moves by keyboard or by gamepad.
struct Hand {
  const char* name;
  bool pad;
};
constexpr Hand kKeys{"keys", false};
constexpr Hand kPad{"pad", true};

struct Size {
  int width, height;
};

SDL_Scancode key_of(Input in) {
  switch (in) {
    case Input::Up: return SDL_SCANCODE_UP;
    case Input::Down: return SDL_SCANCODE_DOWN;
    case Input::Left: return SDL_SCANCODE_LEFT;
    case Input::Right: return SDL_SCANCODE_RIGHT;
    case Input::Back: return SDL_SCANCODE_BACKSPACE;
    case Input::Accept: return SDL_SCANCODE_RETURN;
  }
  return SDL_SCANCODE_UNKNOWN;
}

int button_of(Input in) {
  switch (in) {
    case Input::Up: return SDL_GAMEPAD_BUTTON_DPAD_UP;
    case Input::Down: return SDL_GAMEPAD_BUTTON_DPAD_DOWN;
    case Input::Left: return SDL_GAMEPAD_BUTTON_DPAD_LEFT;
    case Input::Right: return SDL_GAMEPAD_BUTTON_DPAD_RIGHT;
    case Input::Back: return SDL_GAMEPAD_BUTTON_EAST;
    case Input::Accept: return SDL_GAMEPAD_BUTTON_SOUTH;
  }
  return -1;
}

// Presses and releases one input on the next passes of the loop.
struct Presser {
  bool pad = false;
  testing::VirtualPad* device = nullptr;
  void operator()(Input in, bool down) const {
    if (pad) {
      device->button(button_of(in), down);
    } else {
      push_key(key_of(in), down);
    }
  }
  Step step(Input in) const {
    Presser self = *this;
    return {SDL_SCANCODE_UNKNOWN, {}, [self, in](bool down) { self(in, down); }};
  }
};

bool in_page(const AppProbe& p) { return p.focus_window.find("/body_") != std::string::npos; }

std::string joined(const std::vector<std::string>& list) {
  std::ostringstream out;
  for (const std::string& s : list) out << "[" << s << "] ";
  return out.str();
}

// True when `wanted` appears in `seen` in this order (other controls may lie between).
bool in_order(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
  auto it = seen.begin();
  for (const std::string& w : wanted) {
    it = std::find(it, seen.end(), w);
    if (it == seen.end()) return false;
    ++it;
  }
  return true;
}

// One page walked from its first control down to its last and back up.
struct Walk {
  std::vector<std::string> down, up;
  bool left_page = false;  // the focus was ever outside the page while walking
  std::string back_on;     // the focus after leaving the page
};

// Opens the menu, then for each page: down the column to its row, Right
// into it, Down until the focus stops moving, Up until it stops again, and
// Back out to the column.
class MenuWalker {
 public:
  MenuWalker(std::vector<std::string> pages, Presser press) : pages_(std::move(pages)), press_(press) {}

  void operator()(AppProbe& p) {
    if (p.finished) return;
    if (p.pass == 8) push_key(SDL_SCANCODE_RETURN, true);  // "Play" on the launcher
    if (p.pass == 9) push_key(SDL_SCANCODE_RETURN, false);
    if (start_ < 0) {
      if (p.pass > 400) p.quit = true;
      if (p.screen != 2 || p.game_frames < 60) return;
      theme::record_item_labels(true);
      start_ = p.pass;
    }
    const std::int64_t offset = p.pass - start_;
    if (offset % 3 == 1) {
      release();
      return;
    }
    if (offset % 3 != 0) return;
    if (++steps_ > 2500) {
      p.quit = true;
      return;
    }
    decide(p);
  }

  std::string opened_on;
  std::vector<Walk> walks;

 private:
  enum class Phase { Open, Opened, ToRow, Down, Up, Back, Done };

  void send(Input in) {
    press_(in, true);
    held_ = in;
    holding_ = true;
  }
  void release() {
    if (holding_) press_(held_, false);
    if (f1_) push_key(SDL_SCANCODE_F1, false);
    holding_ = f1_ = false;
  }

  void decide(AppProbe& p) {
    switch (phase_) {
      case Phase::Open:
        push_key(SDL_SCANCODE_F1, true);
        f1_ = true;
        phase_ = Phase::Opened;
        return;
      case Phase::Opened:
        opened_on = p.focus;
        phase_ = Phase::ToRow;
        [[fallthrough]];
      case Phase::ToRow:
        if (p.focus == pages_[page_]) {
          walks.emplace_back();
          last_id_ = 0;
          phase_ = Phase::Down;
          send(Input::Right);
        } else if (++moves_ > 20) {
          p.quit = true;
        } else {
          send(Input::Down);
        }
        return;
      case Phase::Down:
      case Phase::Up: {
        Walk& w = walks.back();
        if (!in_page(p)) w.left_page = true;
        std::vector<std::string>& seen = phase_ == Phase::Down ? w.down : w.up;
        // Cells may share a label ("None"): the focus moved when its id changed.
        const bool stuck = !seen.empty() && p.focus_id == last_id_;
        last_id_ = p.focus_id;
        if (!stuck) seen.push_back(p.focus);
        // Pages without a focusable control give the focus back at once.
        if (stuck || seen.size() > 120 || !in_page(p)) {
          if (phase_ == Phase::Down && in_page(p)) {
            phase_ = Phase::Up;
            w.up.push_back(p.focus);
            last_id_ = p.focus_id;
            send(Input::Up);
          } else {
            phase_ = Phase::Back;
            // Backspace would clear a focused binding cell; Left at the page's edge leaves too.
            send(!press_.pad && pages_[page_] == "Controls" ? Input::Left : Input::Back);
          }
        } else {
          send(phase_ == Phase::Down ? Input::Down : Input::Up);
        }
        return;
      }
      case Phase::Back:
        // Left gives the focus back after a few frames.
        if (in_page(p) && ++waits_ < 4) return;
        waits_ = 0;
        walks.back().back_on = p.focus;
        moves_ = 0;
        if (++page_ >= pages_.size()) {
          phase_ = Phase::Done;
          p.quit = true;
          return;
        }
        phase_ = Phase::ToRow;
        send(Input::Down);
        return;
      case Phase::Done:
        p.quit = true;
        return;
    }
  }

  std::vector<std::string> pages_;
  Presser press_;
  Phase phase_ = Phase::Open;
  std::size_t page_ = 0;
  std::int64_t start_ = -1;
  int steps_ = 0;
  int moves_ = 0;
  int waits_ = 0;
  std::uint32_t last_id_ = 0;
  Input held_ = Input::Down;
  bool holding_ = false;
  bool f1_ = false;
};

// Controls each page must offer on the way down, in this order (others may lie between).
struct PageControls {
  const char* page;
  std::vector<std::string> controls;
};

const std::vector<PageControls>& page_controls() {
  static const std::vector<PageControls> table = {
      {"Game", {"Change ROM...", "Auto-load save state on launch", "Show save folder", "Use a BIOS file..."}},
      {"Display",
       {"Pixel perfect (integer scaling)", "Fit to window", "Widescreen view", "Fullscreen", "Menu size",
        "Original GBA screen colors", "Frame blending", "Screen overlay"}},
      {"Sound", {"Game volume"}},
      {"Controls",
       {"Controller rumble", "Rumble strength", "Test rumble", "Turbo buttons", "Fast forward speed",
        "Sound while fast forwarding", "Rewind", "Reset to defaults", "Stick dead zone"}},
      {"States", {"Show folder", "##quicksave", "##picture", "Save"}},
      {"Cheats", {"Infinite HP", "Infinite BP", "Max coins"}},
      {"Achievements", {"Earn achievements while playing"}},
      {"Updates", {"Check for updates when Talvenmor opens"}},
      {"About", {"Talvenmor license (MIT)", "Third-party notices", "DM Sans font license (SIL OFL 1.1)"}},
  };
  return table;
}

struct NavCase {
  Hand hand;
  Size size;
};

class MenuNavigation : public AppWindow, public ::testing::WithParamInterface<NavCase> {};

// Every page, top to bottom and back: arrows and the D-pad never leave the
// page, every listed control is reached, and Back returns to the page's row.
TEST_P(MenuNavigation, EveryPageIsWalkedTopToBottomAndBackWithoutLeavingIt) {
  const NavCase c = GetParam();
  AppOptions o = options();
  o.select_rom = kFlowRom;
  o.window_width = c.size.width;
  o.window_height = c.size.height;
  o.frames = 60000;
  std::unique_ptr<testing::VirtualPad> pad;
  if (c.hand.pad) {
    pad = std::make_unique<testing::VirtualPad>();
    ASSERT_TRUE(pad->attached()) << SDL_GetError();
  }
  std::vector<std::string> pages;
  for (const PageControls& pc : page_controls()) pages.push_back(pc.page);
  auto walker = std::make_shared<MenuWalker>(pages, Presser{c.hand.pad, pad.get()});
  o.test.on_pass = [walker](AppProbe& p) { (*walker)(p); };
  ASSERT_EQ(run_app(o), 0);
  theme::record_item_labels(false);

  EXPECT_EQ(walker->opened_on, "Resume game");
  ASSERT_EQ(walker->walks.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Walk& w = walker->walks[i];
    const PageControls& pc = page_controls()[i];
    SCOPED_TRACE(pc.page);
    EXPECT_FALSE(w.left_page) << "down: " << joined(w.down) << " up: " << joined(w.up);
    EXPECT_TRUE(in_order(w.down, pc.controls)) << joined(w.down);
    // The walk back up ends where the walk down began.
    ASSERT_FALSE(w.down.empty());
    ASSERT_FALSE(w.up.empty());
    EXPECT_EQ(w.up.back(), w.down.front()) << "up: " << joined(w.up);
    EXPECT_EQ(w.back_on, pc.page);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MenuNavigation,
                         ::testing::Values(NavCase{kKeys, {720, 480}}, NavCase{kPad, {720, 480}},
                                           NavCase{kKeys, {1920, 1080}}, NavCase{kPad, {1920, 1080}}),
                         [](const ::testing::TestParamInfo<NavCase>& info) {
                           return std::string(info.param.hand.name) + "_" + std::to_string(info.param.size.width) +
                                  "x" + std::to_string(info.param.size.height);
                         });


// Esc, Backspace and the gamepad's B close the open combo, popup or dialog
// and nothing else; a popup open when the menu closes is gone when it opens.
TEST_F(AppWindow, EscBackspaceAndPadBCloseOnlyTheOpenPopup) {
  testing::VirtualPad pad;
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  for (const auto& [name, close] : testing::back_presses(pad)) {
    SCOPED_TRACE(name);
    AppOptions o = options();
    o.select_rom = kFlowRom;
    o.window_width = 720;
    o.window_height = 480;
    o.frames = 60000;
    const fs::path slots = o.pref_dir / "states" / testing::accept_any(kFlowRom).sha1;
    const fs::path save_file = dir.path() / ("import-" + std::string(name) + ".sav");
    {
      std::vector<char> data(8192, 0x22);
      const char header[] = {0x00, 0x00, 0x47, 0x50, 0x52, 0x4C, 0x41, 0x4D};
      std::copy(std::begin(header), std::end(header), data.begin());
      std::ofstream(save_file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    }
    const Presser keys{false, nullptr};
    auto down = [&](Input in) { return [keys, in](bool d) { keys(in, d); }; };
    std::vector<std::string> opened, after;
    auto note_open = [&](const char* what) {
      return look(std::string(what) + " open", [&, what](AppProbe& p) { opened.push_back(what + std::string(": ") + p.popup); });
    };
    auto note_closed = [&](const char* what) {
      return look(std::string(what) + " closed", [&, what](AppProbe& p) {
        after.push_back(std::string(what) + ": popup [" + p.popup + "] menu " + (p.menu_open ? "open" : "closed") +
                        " focus [" + p.focus + "]");
      });
    };
    std::vector<Action> actions = {
        once("quick save", key(SDL_SCANCODE_PAGEUP)),
        once("menu", key(SDL_SCANCODE_F1)),
        until("Display row", focus_is("Display"), down(Input::Down)),
        once("into Display", down(Input::Right)),
        until("combo", focus_is("Widescreen view"), down(Input::Down)),
        once("open combo", down(Input::Accept)),
        note_open("combo"),
        once("close combo", close),
        note_closed("combo"),
        once("to the column", down(Input::Left)),
        until("States row", focus_is("States"), down(Input::Down)),
        once("into States", down(Input::Right)),
        until("slot 1 Save", focus_is("Save"), down(Input::Down)),
        until("slot 1 more", focus_is("...##more"), down(Input::Right)),
        once("open more", down(Input::Accept)),
        until("Delete...", focus_is("Delete..."), down(Input::Down)),
        once("ask", down(Input::Accept)),
        note_open("delete"),
        once("close delete", close),
        note_closed("delete"),
        once("open more again", down(Input::Accept)),
        note_open("more"),
        once("close menu", key(SDL_SCANCODE_F1)),
        once("open menu", key(SDL_SCANCODE_F1)),
        note_closed("reopened"),
        look("import", [&](AppProbe& p) { p.import_save = save_file; }),
        note_open("replace"),
        once("close replace", close),
        note_closed("replace"),
    };
    auto script = std::make_shared<testing::PressScript>(actions);
    o.test.on_pass = [script](AppProbe& p) { (*script)(p); };
    ASSERT_EQ(run_app(o), 0);
    theme::record_item_labels(false);
    EXPECT_EQ(script->reached, "all");
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_NE(opened[0], "combo: ") << "the combo opened";
    EXPECT_EQ(opened[1], "delete: Delete state?");
    EXPECT_NE(opened[2], "more: ") << "the card's menu opened";
    EXPECT_EQ(opened[3], "replace: Replace your save?");
    EXPECT_EQ(after, (std::vector<std::string>{
                         "combo: popup [] menu open focus [Widescreen view]",
                         "delete: popup [] menu open focus [...##more]",
                         "reopened: popup [] menu open focus [Resume game]",
                         "replace: popup [] menu open focus [Resume game]",
                     }));
    EXPECT_TRUE(fs::exists(slots / "slot-1.tvst")) << "nothing was deleted";
  }
}

}  // namespace
}  // namespace talvenmor
