// What the user sees of the updater in the window: the check at start-up,
// a one-time toast, the launcher's notice with its dialog, the Updates page
// and the release notes. Main thread only; reads the updater only through
// its status.
#pragma once

#include <string>
#include <vector>

#include "online/updater.h"

namespace talvenmor {
class Config;
namespace toast {
class Toasts;
}
}

namespace talvenmor::update {

struct NoteLine {
  enum Kind : int { Text = 0, Heading = 1, Bullet = 2, Spacer = 3 };
  int kind = Text;
  std::string text;
};

// Release notes in Markdown, reduced to lines the panel draws.
std::vector<NoteLine> format_notes(const std::string& markdown);

}  // namespace talvenmor::update

namespace talvenmor::update_ui {

// What the window shows of the updater between frames; the application keeps one.
struct State {
  std::string last_announced;  // the version a toast announced in this run
  std::string install_error;
  bool open_modal = false;  // the dialog opens on the next draw
};

// Removes an earlier run's leftovers, then checks unless "updates.check" is off.
void init(update::Updater& updater, Config& config);
// Once per frame: announces a newly found version once per run.
void tick(State& state, update::Updater& updater, Config& config, toast::Toasts& toasts);
// The "Updates" page of the options menu. True when the update was installed:
// the application then saves the game and quits so that the new version starts.
[[nodiscard]] bool draw_tab(State& state, update::Updater& updater, Config& config);
// The launcher's one-line notice and the "Update Talvenmor" dialog; true as for draw_tab.
[[nodiscard]] bool draw_launcher_notice(State& state, update::Updater& updater, Config& config);

// "%.1f MB" of a byte count.
std::string megabytes(std::uint64_t bytes);

}  // namespace talvenmor::update_ui
