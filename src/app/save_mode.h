// "--import-save" and "--export-save": move the battery save in or out
// without opening a window.
#pragma once

#include <filesystem>

namespace talvenmor {

struct Options;

// Exports first, then imports, when both are asked for. Returns the exit code.
int run_save_mode(const Options& options);

// The two steps on a known battery file; each reports its own messages and
// returns the exit code.
// Writes the save as exactly 8192 bytes (0xFF padding) to `target`.
int export_battery_save(const std::filesystem::path& save_path, const std::filesystem::path& target);
// Converts `source` to the game's save, backs up the current one into the
// "backups" folder beside it and replaces it.
int import_battery_save(const std::filesystem::path& save_path, const std::filesystem::path& source);
// Both steps, each only when its path is set; a failed export skips the import.
int export_then_import(const std::filesystem::path& save_path, const std::filesystem::path& export_target,
                       const std::filesystem::path& import_source);

}  // namespace talvenmor
