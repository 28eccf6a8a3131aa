// The window application: one window, its menus and the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/pacing.h"

namespace talvenmor {

namespace gba {
class Gba;
}
struct Menu;
namespace toast {
class Toasts;
}

// Where the time of the loop went, summed over the run (nanoseconds).
struct AppTimings {
  std::uint64_t emulation = 0;  // running the console, rumble, cheats, rewind
  std::uint64_t presenter = 0;  // drawing and presenting the game picture
  std::uint64_t audio = 0;      // queuing sound and the rate control
  std::uint64_t input = 0;      // draining and routing events
  std::uint64_t total = 0;      // whole passes
  std::int64_t passes = 0;
};

// What a test hook sees at the start of a loop pass, and what it may ask for.
struct AppProbe {
  std::int64_t pass = 0;
  int screen = 0;  // 0 first run, 1 launcher, 2 in game
  bool menu_open = false;
  bool has_launcher_console = false;
  bool has_game_console = false;
  bool parked = false;
  std::int64_t game_frames = 0;  // every emulated game frame of the run
  std::int64_t loop_frames = 0;  // the "--frames" counter
  int speed = 1;
  pacing::Mode pacing_mode = pacing::Mode::Timer;
  bool presents_decided = false;  // the first window of passes was judged
  bool presents_wait = true;
  bool has_audio = false;
  std::size_t audio_queued = 0;  // bytes in the stream
  float audio_gain = 0;
  std::string launcher_error;
  std::string save_warning;
  std::string last_toast;
  std::vector<std::string> game_message;  // the presenter's timed message
  std::string bios_message;
  double bios_message_seconds = 0;  // how much longer it is shown
  bool fullscreen = false;
  float ui_scale = 1;  // interface units to window points
  AppTimings timings;
  std::uint64_t wall_ns = 0;  // SDL's tick when the pass started
  // The running game's console, for reading and writing its memory; null
  // outside the game.
  gba::Gba* game = nullptr;
  // The settings menu: tests pick its page and open it through this.
  Menu* menu = nullptr;
  // The toasts queued and shown.
  toast::Toasts* toasts = nullptr;
  // The interface after the last frame: the label of the control holding the
  // keyboard and gamepad focus (empty when none; labels are kept only while
  // theme::record_item_labels is on), the window it sits in, and the name of
  // the innermost open popup (empty when none).
  std::string focus;
  std::uint32_t focus_id = 0;
  std::string focus_window;
  std::string popup;

  // Set by the hook: the window as shown at the end of this pass is saved
  // there as BMP.
  std::filesystem::path screenshot;
  // Set by the hook: paths answered in file dialogs, delivered the way a
  // dialog thread delivers them; the state ones are for `dialog_slot`.
  std::filesystem::path import_save, export_save, state_export, state_import;
  int dialog_slot = 0;
  // The status lines of the Game page's Saves part and of the States page.
  std::string saves_status;
  std::string states_status;
  // Set by the hook: end the run after this pass.
  bool quit = false;
  // True for one last call after the loop ended (nothing asked then is done).
  bool finished = false;
};

// Runs the window application; returns 0, or 1 when the window could not be
// created.
int run_app(const AppOptions& options);

// For tests and benchmarks, through AppOptions::test.identify_rom: accepts
// any readable file as the game, identified by its SHA-1.
VerifiedRom identify_any_rom(const std::filesystem::path& path);

}  // namespace talvenmor
