/*
 * Checks the named ROM, verifies it and stores it as the launcher's choice, printing progress
 * lines along the way.
 */
#include "app/prepare_mode.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/fail.h"
#include "app/options.h"
#include "app/settings.h"
#include "base/paths.h"
#include "files/rom.h"
#include "platform/settings.h"

namespace talvenmor {
namespace {

void progress(const char* fraction, const char* text) {
  std::printf("progress %s %s\n", fraction, text);
  // Flushing after each line lets a front-end reading the pipe see progress as it happens.
  std::fflush(stdout);
}

}  // namespace

int run_prepare_mode(const Options& options) {
  progress("0.1", "Checking your ROM");
  if (options.rom.empty()) {
    fail("No ROM file was given; name it with --game.");
    return 2;
  }
  std::error_code ec;
  // The error_code form returns false on a filesystem error instead of throwing, so that case is
  // also reported as not found.
  if (!std::filesystem::exists(options.rom, ec)) {
    fail("The ROM file could not be found: " + display_path(options.rom));
    return 2;
  }
  const VerifiedRom rom = verify_rom(options.rom);
  if (!rom.ok) {
    fail(rom.message);
    return 3;
  }
  progress("0.9", "Saving your ROM choice");
  Config config(options.pref_dir);
  // The absolute path, so the choice holds whatever folder the launcher starts in.
  store_rom(config, path_utf8(rom.path), rom.sha1);
  progress("1", "Ready");
  return 0;
}

}  // namespace talvenmor
