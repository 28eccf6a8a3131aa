/*
 * Moves the battery save in or out without a window. run_save_mode takes the ROM from the command
 * line or the stored config, verifies it and derives the save path from its sha1. Export reads the
 * save, pads or cuts it and writes it atomically. Import reads the source with a size cap,
 * normalizes it, backs up the current save and writes it atomically. Failures go through fail, and
 * successes are printed to stdout.
 */
#include "app/save_mode.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/fail.h"
#include "app/options.h"
#include "app/settings.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "files/battery_save.h"
#include "files/rom.h"
#include "gba/gba.h"
#include "platform/settings.h"

namespace talvenmor {
namespace {

constexpr int kBackupsKept = 10;
// Far above any save format; a larger file is not read into memory.
constexpr std::uintmax_t kMaxSaveFileSize = 64 * 1024 * 1024;

}  // namespace

int export_battery_save(const std::filesystem::path& save_path, const std::filesystem::path& target) {
  std::vector<std::uint8_t> data;
  std::string unreadable;
  // A failed read with no reason means there is no save file yet. A failed read with a reason is
  // reported along with it.
  if (!gba::read_battery_file(save_path, data, &unreadable)) {
    fail(unreadable.empty() ? "There is no save to export yet."
                            : "Could not read the save file " + display_path(save_path) + ": " + unreadable + ".");
    return 1;
  }
  // Shorter data is padded with 0xFF bytes and longer data is cut, so the export always has
  // kBatterySaveSize bytes.
  data.resize(kBatterySaveSize, 0xFF);
  std::string why;
  if (!write_file_atomic(target, data, &why)) {
    fail("Could not write " + display_path(target) + ": " + why);
    return 1;
  }
  std::printf("Exported %s -> %s\n", display_path(save_path).c_str(), display_path(target).c_str());
  std::fflush(stdout);
  return 0;
}

int import_battery_save(const std::filesystem::path& save_path, const std::filesystem::path& source) {
  std::vector<std::uint8_t> data;
  std::string why;
  if (!read_file(source, data, kMaxSaveFileSize, &why)) {
    fail("Could not read " + display_path(source) + ": " + why);
    return 1;
  }
  const NormalizedSave save = normalize_save(data, path_utf8(source.filename()));
  if (!save.ok) {
    fail(save.error);
    return 1;
  }
  // Never replace a save that could not be backed up first.
  std::error_code ec;
  // Checked before backup_save, because an empty backup path is an error only when a save existed.
  // A failed exists check counts as no save.
  const bool had_save = std::filesystem::exists(save_path, ec);
  const std::filesystem::path backup = backup_save(save_path, save_path.parent_path() / "backups", kBackupsKept);
  if (had_save && backup.empty()) {
    fail("Could not back up the current save to " + display_path(save_path.parent_path() / "backups") +
         ", so nothing was imported.");
    return 1;
  }
  if (!write_file_atomic(save_path, save.data, &why)) {
    fail("Could not write " + display_path(save_path) + ": " + why);
    return 1;
  }
  std::printf("Imported %s (%s) -> %s\n", display_path(source).c_str(), save.description.c_str(),
              display_path(save_path).c_str());
  if (!backup.empty()) std::printf("Previous save backed up to %s\n", display_path(backup).c_str());
  if (!save.warning.empty()) std::printf("Note: %s\n", save.warning.c_str());
  std::fflush(stdout);
  return 0;
}

int export_then_import(const std::filesystem::path& save_path, const std::filesystem::path& export_target,
                       const std::filesystem::path& import_source) {
  if (!export_target.empty()) {
    // Exporting first means the exported file holds the save that the import is about to replace.
    const int code = export_battery_save(save_path, export_target);
    if (code != 0) return code;
  }
  if (!import_source.empty()) return import_battery_save(save_path, import_source);
  return 0;
}

int run_save_mode(const Options& options) {
  Config config(options.pref_dir);
  const std::filesystem::path rom_path =
      !options.rom.empty() ? options.rom : utf8_path(load_files(config).rom_path);
  if (rom_path.empty()) {
    fail("No ROM is configured; choose it in the launcher first.");
    return 1;
  }
  const VerifiedRom rom = verify_rom(rom_path);
  if (!rom.ok) {
    fail(rom.message);
    return 1;
  }
  return export_then_import(save_path_for(config, rom.sha1), options.export_save, options.import_save);
}

}  // namespace talvenmor
