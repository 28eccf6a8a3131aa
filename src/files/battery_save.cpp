/*
 * Checks and converts imported battery save files, and keeps dated backups of the save in use.
 * normalize_save refuses save states by extension or leading bytes and cuts a trailing emulator
 * footer. It then takes the game's 8 KiB from a raw, lightly trailed, mirrored or padded image,
 * and requires the game header unless the data is blank. backup_save copies the current save under
 * a time-stamped name, using backup_key to find the next free number within the same second. It
 * then relies on the newest-first order of list_backups to delete everything past the keep count.
 */
#include "files/battery_save.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "base/file_io.h"
#include "base/paths.h"
#include "base/text.h"
#include "game/identity.h"
#include "platform/settings.h"

namespace talvenmor {

namespace {

// Used in descriptions and error messages; the size itself comes from kBatterySaveSize.
constexpr std::string_view kSaveKind = "8 KiB EEPROM";
// Compared by has_game_header with the first eight bytes of the 8 KiB save data.
constexpr std::array<std::uint8_t, 8> kGameHeader = {0x00, 0x00, 0x47, 0x50, 0x52, 0x4C, 0x41, 0x4D};
// Larger images are accepted when everything past the first 8 KiB is a mirror or padding. With
// kTrailerSlack added these ranges never overlap, so at most one can match.
constexpr std::size_t kLargeSaveSizes[] = {32768, 65536, 131072};
// Extra bytes tolerated after a recognized size, so for example 8192 to 8256 bytes all count as an
// 8 KiB save.
constexpr std::size_t kTrailerSlack = 64;

// Expects the extension already lower-cased and including its dot, as normalize_save passes it.
bool is_save_state_extension(std::string_view ext) {
  for (std::string_view known : {".state", ".ss", ".st", ".sgm", ".save_state"}) {
    if (ext == known) return true;
  }
  // Also catches longer names that begin with ".state", such as ".state1" or ".state.auto".
  if (ext.starts_with(".state")) return true;
  // Numbered slots: .ss1, .st0, .sg9, .ml3.
  if (ext.size() == 4 && std::isdigit(static_cast<unsigned char>(ext[3]))) {
    // For ".ss1" the stem is ".ss", and the digit at index 3 is the slot.
    std::string_view stem = ext.substr(0, 3);
    return stem == ".ss" || stem == ".st" || stem == ".sg" || stem == ".ml";
  }
  return false;
}

// Compares each prefix character as an unsigned byte, so a prefix byte above 0x7F such as "\x89"
// matches the raw data. Input shorter than the prefix never matches.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// True for an empty span, because all_of over no elements is true.
bool all_equal(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

// 8192 gives "8 KiB", 65536 gives "64 KiB" and 8200 gives "8200 bytes".
std::string size_text(std::size_t bytes) {
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// With stem "game" and n 2 this gives "game-<stamp>-2.sav". For n 1 the number is left off, which
// backup_key reads back as sequence 1.
std::string backup_name(const std::string& stem, const std::string& stamp, int n) {
  std::string name = stem + "-" + stamp;
  if (n > 1) {
    name += '-';
    name += std::to_string(n);
  }
  name += ".sav";
  return name;
}

// When a backup was made: its time stamp, then its number within that second.
struct BackupKey {
  std::string stamp;  // "YYYYmmdd-HHMMSS"
  int sequence = 1;   // 1 for the unnumbered name
  auto operator<=>(const BackupKey&) const = default;
};

// Reads "<stem>-YYYYmmdd-HHMMSS[-N].sav"; false for any other name.
bool backup_key(std::string_view name, std::string_view stem, BackupKey& key) {
  // These checks leave at least four characters between the dash and ".sav", so the length
  // computed below cannot wrap.
  if (!name.starts_with(stem) || name.size() <= stem.size() || name[stem.size()] != '-' || !name.ends_with(".sav"))
    return false;
  // The part between "<stem>-" and ".sav": either the stamp alone or the stamp plus "-N".
  std::string_view rest = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - 4);
  auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  constexpr std::size_t kStampSize = 15;  // YYYYmmdd-HHMMSS
  // Requires eight digits, a dash and six digits. Only that the characters are digits is checked,
  // not that the date and time are real.
  if (rest.size() < kStampSize || !digits(rest.substr(0, 8)) || rest[8] != '-' || !digits(rest.substr(9, 6)))
    return false;
  key.stamp = std::string(rest.substr(0, kStampSize));
  key.sequence = 1;
  if (rest.size() == kStampSize) return true;
  std::string_view number = rest.substr(kStampSize + 1);
  // More than six digits is refused, so std::stoi cannot overflow.
  if (rest[kStampSize] != '-' || !digits(number) || number.size() > 6) return false;
  key.sequence = std::stoi(std::string(number));
  // An explicit "-1" or "-0" is rejected, so each backup has one valid name and sequence 1 always
  // means the bare stamp.
  return key.sequence >= 2;
}

}  // namespace

std::filesystem::path save_path_for(const Config& config, std::string_view rom_sha1) {
  std::filesystem::path folder = config.dir / "saves";
  std::error_code ec;
  // A failure to create the folder is ignored here; it only shows when the save is later read or
  // written.
  std::filesystem::create_directories(folder, ec);
  return folder / utf8_path(std::string(rom_sha1) + ".sav");
}

bool has_game_header(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kGameHeader.size() && std::equal(kGameHeader.begin(), kGameHeader.end(), bytes.begin());
}

NormalizedSave normalize_save(std::span<const std::uint8_t> bytes, std::string_view name) {
  NormalizedSave r;
  // Lower-casing lets ".SS1" or ".State" match the save-state list.
  std::string ext = lower(utf8_path(name).extension().native());
  if (is_save_state_extension(ext) || starts_with(bytes, "RASTATE") || starts_with(bytes, "\x89PNG") ||
      starts_with(bytes, "RZIP")) {
    r.error =
        "That is a save state, not a battery save. Save states from other emulators can't be imported; use the "
        "in-game save file instead (.sav or .srm).";
    return r;
  }

  // Starts as the whole file and is shortened only when the footer is found, which drops the
  // footer and everything after it.
  std::span<const std::uint8_t> used = bytes;
  if (bytes.size() >= 40) {
    auto it = std::search(bytes.begin(), bytes.end(), kDsvFooter.begin(), kDsvFooter.end(),
                          [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (it != bytes.end()) {
      // Keeps the bytes before the first footer. A footer at offset 0 leaves this empty, and the
      // empty-file error follows.
      used = bytes.first(static_cast<std::size_t>(it - bytes.begin()));
      r.description = "DeSmuME .dsv, ";
    }
  }

  const std::size_t n = used.size();
  const std::string title(game::kTitle);
  if (n == 0) {
    r.error = "The file is empty.";
    return r;
  }
  if (n == kBatterySaveSize) {
    r.description += "raw " + std::string(kSaveKind);
  } else if (n > kBatterySaveSize && n <= kBatterySaveSize + kTrailerSlack) {
    r.description += std::string(kSaveKind) + " with " + std::to_string(n - kBatterySaveSize) + " extra bytes (ignored)";
  } else {
    std::size_t base = 0;
    // For n 32800 only 32768 matches, so base is 32768 and the 32 extra bytes are ignored.
    for (std::size_t size : kLargeSaveSizes) {
      if (n >= size && n <= size + kTrailerSlack) base = size;
    }
    if (base == 0) {
      r.error = "Unrecognized save size (" + std::to_string(n) + " bytes). " + title + " uses a " +
                std::string(kSaveKind) + " save (" + std::to_string(kBatterySaveSize) + " bytes, .sav or .srm).";
      return r;
    }
    std::span<const std::uint8_t> first = used.first(kBatterySaveSize);
    bool mirrored = true;
    // Compares each later 8 KiB slice within base with the first. For base 32768 that is the
    // slices at 8192, 16384 and 24576, stopping at the first mismatch.
    for (std::size_t at = kBatterySaveSize; at < base && mirrored; at += kBatterySaveSize)
      mirrored = std::equal(first.begin(), first.end(), used.begin() + static_cast<std::ptrdiff_t>(at));
    // Covers everything after the first 8 KiB up to base; trailer bytes beyond base are not
    // examined.
    std::span<const std::uint8_t> rest = used.subspan(kBatterySaveSize, base - kBatterySaveSize);
    // Mirrored is tested first. Padding must be entirely 0xFF or entirely 0x00, not a mix of both.
    const char* kind = mirrored                                            ? "mirrored"
                       : all_equal(rest, 0xFF) || all_equal(rest, 0x00) ? "padded"
                                                                          : nullptr;
    if (kind == nullptr) {
      r.error = "This save is " + size_text(base) + " and its extra data is not padding, so it is from another game. " +
                title + " uses a " + std::string(kSaveKind) + " save.";
      return r;
    }
    r.description += size_text(base) + " save (" + kind + "), first " + size_text(kBatterySaveSize) + " used";
  }

  // Every path that reaches here has at least kBatterySaveSize bytes in used.
  std::span<const std::uint8_t> data = used.first(kBatterySaveSize);
  // A blank save skips the header check and is accepted with only a warning.
  if (all_equal(data, 0xFF) || all_equal(data, 0x00)) {
    r.warning = "This save is blank, so importing it starts the game with no progress.";
  } else if (!has_game_header(data)) {
    r.error = "This save doesn't belong to " + title + " (its game header is missing).";
    // A save refused for its header carries only the error, no description.
    r.description.clear();
    return r;
  }
  r.ok = true;
  r.data.assign(data.begin(), data.end());
  return r;
}

std::filesystem::path backup_save(const std::filesystem::path& file, const std::filesystem::path& folder, int keep) {
  return backup_save(file, folder, keep, std::time(nullptr));
}

std::filesystem::path backup_save(const std::filesystem::path& file, const std::filesystem::path& folder, int keep,
                                  std::time_t now) {
  std::error_code ec;
  // With no battery file yet there is nothing to back up, reported as an empty path.
  if (!std::filesystem::exists(file, ec)) return {};
  std::vector<std::uint8_t> data;
  if (!read_file(file, data)) return {};
  std::filesystem::create_directories(folder, ec);

  std::tm tm = local_time(now);
  char stamp[32];
  // Produces fifteen characters, the width backup_key expects.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string stem = path_utf8(file.stem());
  // Within one second the number only grows, so a pruned low number is never
  // reused for a newer backup.
  int n = 1;
  // Only backups with this same second's stamp matter. If sequences 1 and 3 exist, n becomes 4.
  for (const std::filesystem::path& existing : list_backups(folder, stem)) {
    BackupKey key;
    if (backup_key(path_utf8(existing.filename()), stem, key) && key.stamp == stamp) n = std::max(n, key.sequence + 1);
  }
  std::filesystem::path backup;
  for (;; ++n) {
    backup = folder / utf8_path(backup_name(stem, stamp, n));
    // exists follows symbolic links and reports false for a dangling one, so is_symlink is checked
    // too and such a name is skipped.
    if (!std::filesystem::exists(backup, ec) && !std::filesystem::is_symlink(backup, ec)) break;
  }
  if (!write_file_atomic(backup, data)) return {};

  std::vector<std::filesystem::path> backups = list_backups(folder, stem);
  // The one just made counts as the newest, even with a clock set back.
  std::erase(backups, backup);
  backups.insert(backups.begin(), backup);
  // A keep of zero or less still keeps the new backup.
  const std::size_t limit = static_cast<std::size_t>(std::max(keep, 1));
  // Index 0 is the new backup and the rest are newest first, so everything from limit onward is
  // older. Removal failures are ignored.
  for (std::size_t i = limit; i < backups.size(); ++i) std::filesystem::remove(backups[i], ec);
  return backup;
}

std::vector<std::filesystem::path> list_backups(const std::filesystem::path& folder, std::string_view stem) {
  std::vector<std::pair<BackupKey, std::filesystem::path>> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    BackupKey key;
    if (backup_key(path_utf8(it->path().filename()), stem, key)) found.emplace_back(std::move(key), it->path());
  }
  // Sorts by stamp, then sequence, in descending order. Fixed-width digit stamps compare as text
  // in time order.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  std::vector<std::filesystem::path> paths;
  for (auto& [key, path] : found) paths.push_back(std::move(path));
  return paths;
}

}  // namespace talvenmor
