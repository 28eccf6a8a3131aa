/*
 * Parses the command line, answers the print-and-exit actions, and then runs the first mode that
 * matches, in a fixed order: prepare, save import or export, update, shortcut, and finally
 * headless or windowed. Only the last two start SDL, through an SdlSession that calls SDL_Quit on
 * the way out when initialisation succeeded.
 */
#include "app/entry.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/fail.h"
#include "app/headless_mode.h"
#include "pages/licenses.h"
#include "app/options.h"
#include "app/prepare_mode.h"
#include "app/save_mode.h"
#include "app/shortcut_mode.h"
#include "app/update_mode.h"

namespace talvenmor {
namespace {

// Shuts SDL down on every way out of a run that initialised it.
struct SdlSession {
  bool ok = false;
  // A failed SDL_Init is reported with SDL's error text, and each caller then returns exit code 1.
  explicit SdlSession(SDL_InitFlags flags) : ok(SDL_Init(flags)) {
    if (!ok) fail(std::string("SDL_Init failed: ") + SDL_GetError());
  }
  ~SdlSession() {
    if (ok) SDL_Quit();
  }
  // Copying is deleted so that exactly one object can call SDL_Quit.
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

int run_headless_session(const Options& options) {
  // Headless runs initialise no SDL subsystems at all.
  SdlSession sdl(0);
  if (!sdl.ok) return 1;
  return run_headless(options);
}

int run_windowed(const Options& options) {
  SdlSession sdl(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD);
  if (!sdl.ok) return 1;
  return run_app(to_app_options(options));
}

}  // namespace

int run_main(int argc, char** argv) {
  const ParsedCommandLine parsed = parse_command_line(argc, argv);
  switch (parsed.action) {
    case ImmediateAction::Usage:
      std::fputs(usage_text(), stdout);
      std::fflush(stdout);
      return 0;
    case ImmediateAction::Licenses:
      licenses::print_all();
      return 0;
    case ImmediateAction::None:
      break;
  }

  const Options& options = parsed.options;
  if (options.prepare) return run_prepare_mode(options);
  if (!options.import_save.empty() || !options.export_save.empty()) return run_save_mode(options);
  if (!options.update_mode.empty()) return run_update_mode(options.update_mode);
  if (!options.shortcut_place.empty()) return run_shortcut_mode(options.shortcut_place, options.remove_shortcut);

  // The metadata and app id are set before either SDL mode initialises.
  SDL_SetAppMetadata("Talvenmor", nullptr, nullptr);
  SDL_SetHint(SDL_HINT_APP_ID, "Talvenmor");
  if (options.headless) return run_headless_session(options);
  return run_windowed(options);
}

}  // namespace talvenmor
