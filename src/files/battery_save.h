// Where the game's battery save lives, turning save files from other
// emulators into the 8 KiB EEPROM image the game expects, and the dated
// backups kept whenever a save is replaced.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvenmor {

class Config;

inline constexpr std::size_t kBatterySaveSize = 8192;

// DeSmuME .dsv files put this after the raw save data.
inline constexpr std::string_view kDsvFooter = "|<--Snip above here to create a raw sav";

struct NormalizedSave {
  bool ok = false;
  std::string error;        // why the file was refused
  std::string description;  // what the file was and what was done to it
  std::string warning;      // shown before importing
  std::vector<std::uint8_t> data;  // exactly kBatterySaveSize bytes when ok
};

// settings folder / "saves" / <rom_sha1>.sav; the "saves" folder is created.
std::filesystem::path save_path_for(const Config& config, std::string_view rom_sha1);

// `name` is the file's name; only its extension is used.
NormalizedSave normalize_save(std::span<const std::uint8_t> bytes, std::string_view name);

// The game's own save data starts with these eight bytes.
bool has_game_header(std::span<const std::uint8_t> bytes);

// Copies the battery file into `folder` as <stem>-<YYYYmmdd-HHMMSS>[-N].sav
// and removes the oldest backups beyond `keep`. Returns the new backup, or an
// empty path when there was no file or the copy failed.
std::filesystem::path backup_save(const std::filesystem::path& file, const std::filesystem::path& folder, int keep);
std::filesystem::path backup_save(const std::filesystem::path& file, const std::filesystem::path& folder, int keep,
                                  std::time_t now);

// The backups of `stem` in `folder`, newest first.
std::vector<std::filesystem::path> list_backups(const std::filesystem::path& folder, std::string_view stem);

}  // namespace talvenmor
