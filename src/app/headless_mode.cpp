/*
 * Runs the game with no window: it finds a ROM, prints its identity and refuses any dump other
 * than the supported one. Then it builds the console with the optional verified BIOS, plays the
 * scripted frames, prints the speed report, writes the requested WAV and BMP dumps and flushes the
 * battery save. run_headless picks and checks the ROM; run_headless_game does the run.
 */
#include "app/headless_mode.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "app/bios_file.h"
#include "app/dumps.h"
#include "app/fail.h"
#include "app/headless.h"
#include "app/options.h"
#include "app/run_report.h"
#include "app/settings.h"
#include "base/paths.h"
#include "files/battery_save.h"
#include "files/rom.h"
#include "game/identity.h"
#include "gba/gba.h"
#include "platform/settings.h"

namespace talvenmor {
namespace {

constexpr std::int64_t kDefaultFrames = 600;

// SDL_GetBasePath can give null or an empty string; the current directory is used then.
std::filesystem::path base_dir() {
  const char* base = SDL_GetBasePath();
  return base != nullptr && *base != '\0' ? utf8_path(base) : std::filesystem::path(".");
}

}  // namespace

const char* rom_verdict(const RomLoadResult& rom) {
  if (rom.supported) return "verified";
  // A matching game code counts only when the header itself was read as valid.
  if (rom.header_ok && rom.game_code == game::kGameCode) return "header match, fingerprint not pinned";
  return "UNKNOWN DUMP";
}

int run_headless_game(std::vector<std::uint8_t> rom, const std::filesystem::path& save_path,
                      const Options& options) {
  BiosFile bios;
  if (!options.bios.empty()) {
    bios = read_bios_file(options.bios);
    // A BIOS that was given but is not the retail one ends the run with exit code 1.
    if (!bios.retail) {
      fail("BIOS " + display_path(options.bios) + " is not the expected GBA BIOS (SHA-1 " + bios.sha1 + ")");
      return 1;
    }
  }

  auto console = std::make_unique<gba::Gba>(std::move(rom), save_path);
  console->trace = options.verbose;
  if (bios.retail) {
    console->use_bios(bios.image);
    // The reset after use_bios makes the console start again on the loaded BIOS.
    console->reset();
    std::printf("BIOS: real BIOS dump (verified)\n");
  } else {
    std::printf("BIOS: built-in HLE\n");
  }
  std::fflush(stdout);

  KeyScriptPlayer keys{parse_input_script(options.input_script)};
  // A negative count means none was given and runs 600 frames; 0 runs none.
  const std::int64_t frames = options.frames < 0 ? kDefaultFrames : options.frames;
  std::vector<std::int16_t> audio;
  const bool record = !options.dump_audio.empty();
  const double seconds = run_scripted_frames(*console, keys, frames, record ? &audio : nullptr);

  if (record) write_wav(options.dump_audio, audio);  // a WAV that can't be written is not reported

  std::fputs(format_run_report(frames, seconds, console->debug_state()).c_str(), stdout);
  std::fflush(stdout);

  // A BMP that can't be written is reported, but the exit code stays 0.
  if (!options.dump_frame.empty() &&
      !write_bmp(options.dump_frame, console->framebuffer.data(), gba::kScreenWidth, gba::kScreenHeight)) {
    fail("could not write " + display_path(options.dump_frame));
  }
  // Flushed last so the battery file holds what the run wrote.
  console->flush_save();
  return 0;
}

int run_headless(const Options& options) {
  Config config(options.pref_dir);

  // The ROM is looked for in this order: the option, a default ROM next to the program, then the
  // stored settings.
  std::filesystem::path rom_path = options.rom;
  if (rom_path.empty()) rom_path = find_default_rom(base_dir());
  if (rom_path.empty()) rom_path = utf8_path(load_files(config).rom_path);
  if (rom_path.empty()) {
    fail("No ROM found. Pass the path to your own " + std::string(game::kTitle) +
         " dump, or put the .gba file in a 'rom' folder next to the game.");
    return 1;
  }

  RomLoadResult rom = load_rom(rom_path);
  if (!rom.ok) {
    fail("Could not load " + display_path(rom_path) + ": " + rom.error);
    return 1;
  }
  std::printf("ROM: %s [%s] rev %u\nSHA-1: %s (%s)\n", rom.title.c_str(), rom.game_code.c_str(),
              static_cast<unsigned>(rom.version), rom.sha1.c_str(), rom_verdict(rom));
  if (!rom.notes.empty()) std::printf("Cleaned up the dump: %s.\n", rom.notes.c_str());
  std::fflush(stdout);
  // The identity is printed before this check, so a refused dump still shows what was found.
  if (!rom.supported) {
    fail("This ROM is not the expected dump of " + std::string(game::kFullTitle) + ".\nExpected SHA-1 " +
         std::string(game::kSha1) + "\nGot " + rom.file_sha1);
    return 1;
  }

  const std::filesystem::path save = save_path_for(config, rom.sha1);
  return run_headless_game(std::move(rom.rom), save, options);
}

}  // namespace talvenmor
