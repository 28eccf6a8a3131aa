/*
 * Loads a Game Boy Advance ROM file, checks it against the one supported dump and explains any
 * mismatch. load_rom reads the file within size limits and passes it to normalize_dump.
 * normalize_dump tries removing a 512-byte copier header, cutting overdump, restoring trimmed
 * padding and restoring the cartridge header until the SHA-1 matches. Header fields are then read
 * from the result. verify_rom turns the outcome into a message, and find_default_rom looks for a
 * .gba file in a fixed list of folders.
 */
#include "files/rom.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

#include "base/file_io.h"
#include "base/paths.h"
#include "files/hash.h"
#include "game/identity.h"

namespace talvenmor {

namespace {

// The header bytes this code reads and repairs lie at 0xA0 through 0xBF.
constexpr std::size_t kHeaderStart = 0xA0;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kCopierHeaderSize = 512;

std::uint8_t header_checksum(std::span<const std::uint8_t> rom, std::size_t base) {
  unsigned sum = 0;
  // Sums the 29 bytes from 0xA0 through 0xBC, counted from base. The checksum is the negated sum
  // minus 0x19, taken modulo 256.
  for (std::size_t i = base + 0xA0; i <= base + 0xBC; ++i) sum += rom[i];
  return static_cast<std::uint8_t>(0u - sum - 0x19u);
}

bool header_valid_at(std::span<const std::uint8_t> rom, std::size_t base) {
  // The check reads the byte at 0xBD, so anything shorter than base + 0xBE is invalid.
  if (rom.size() < base + 0xBE) return false;
  return rom[base + 0xB2] == 0x96 && rom[base + 0xBD] == header_checksum(rom, base);
}

std::string header_text(std::span<const std::uint8_t> rom, std::size_t offset, std::size_t max_len) {
  std::string out;
  // Stops at the first zero byte, at max_len characters or at the end of the data.
  for (std::size_t i = 0; i < max_len && offset + i < rom.size() && rom[offset + i] != 0; ++i)
    out += static_cast<char>(rom[offset + i]);
  return out;
}

bool sha1_is(std::span<const std::uint8_t> bytes, std::string_view expected) {
  return to_hex(sha1(bytes.data(), bytes.size())) == expected;
}

// A starting point for repair, either the raw bytes or the bytes after a copier header, with a
// note describing it.
struct Base {
  std::span<const std::uint8_t> bytes;
  std::string note;
};

}  // namespace

std::string mib(std::uint64_t bytes) {
  // 3145728 gives "3 MiB", 2048 gives "2 KiB" and 1536 gives "1536 bytes".
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// Joins two notes with "; " and skips an empty part, so "A" and "" give "A".
std::string join(std::string_view first, std::string_view second) {
  std::string out(first);
  if (second.empty()) return out;
  if (!out.empty()) out += "; ";
  out += second;
  return out;
}

// Builds the 32 bytes that belong at 0xA0: the text first, zeros after it, then the fixed byte and
// the checksum byte at their offsets within the header.
void canonical_header(std::span<std::uint8_t, 32> out) {
  constexpr std::string_view kText = "MARIO&LUIGIUA88E01";
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  std::memcpy(out.data(), kText.data(), kText.size());
  // 0xB2 minus 0xA0 puts this at offset 18 within the header.
  out[0xB2 - kHeaderStart] = 0x96;
  out[0xBD - kHeaderStart] = 0x8D;
}

bool has_copier_header(std::span<const std::uint8_t> bytes) {
  // Requires at least 704 bytes, which holds a full header region after a 512-byte prefix.
  if (bytes.size() <= 703) return false;
  // A valid header at offset 0 means the file starts with the ROM itself.
  if (header_valid_at(bytes, 0)) return false;
  if (header_valid_at(bytes, kCopierHeaderSize)) return true;
  // Otherwise size decides. 4 MiB plus 512 bytes leaves 512 over a multiple of 1024, so it counts
  // as having a copier header.
  return bytes.size() % 1024 == 512;
}

NormalizedDump normalize_dump(std::span<const std::uint8_t> bytes, std::string_view expected_sha1,
                              std::size_t expected_size, std::span<const std::uint8_t, 32> header) {
  NormalizedDump result;
  // The common case: the file is already the exact dump and needs no repair.
  if (bytes.size() == expected_size && sha1_is(bytes, expected_sha1)) {
    result.ok = true;
    result.rom.assign(bytes.begin(), bytes.end());
    return result;
  }
  // A candidate too small to hold a header can't be repaired into the dump.
  if (expected_size < kHeaderStart + kHeaderSize) return result;

  // When a copier header seems present, the stripped bytes are tried before the raw bytes.
  std::vector<Base> bases;
  if (has_copier_header(bytes))
    bases.push_back({bytes.subspan(kCopierHeaderSize), "Removed a 512-byte copier header"});
  bases.push_back({bytes, ""});

  std::vector<std::uint8_t> candidate;
  // (a) the repair alone, (b) the repair plus the original header.
  auto try_candidate = [&](std::string note) {
    if (!note.empty() && sha1_is(candidate, expected_sha1)) {
      result = {true, std::move(note), std::move(candidate)};
      return true;
    }
    // expected_size is at least 0xC0 by the check above and each candidate has exactly that size,
    // so the header range is in bounds.
    auto at = candidate.begin() + kHeaderStart;
    // If the header already matches, rewriting it changes nothing, and the hash has already been
    // checked.
    if (!std::equal(header.begin(), header.end(), at)) {
      std::copy(header.begin(), header.end(), at);
      if (sha1_is(candidate, expected_sha1)) {
        result = {true, join(note, "Restored the original cartridge header"), std::move(candidate)};
        return true;
      }
    }
    return false;
  };

  for (const Base& base : bases) {
    std::size_t n = base.bytes.size();
    if (n > expected_size) {
      candidate.assign(base.bytes.begin(), base.bytes.begin() + static_cast<std::ptrdiff_t>(expected_size));
      // An oversized base is cut to expected_size; a 32 MiB file for a 16 MiB dump gets the note
      // "Cut 16 MiB of overdump".
      if (try_candidate(join(base.note, "Cut " + mib(n - expected_size) + " of overdump"))) return result;
    } else if (n < expected_size) {
      // A base below the minimum ROM size gets no padding restored.
      if (n < kMinRomFileSize) continue;
      std::string note = join(base.note, "Restored " + mib(expected_size - n) + " of trimmed padding");
      // Fills with 0xFF first, then 0x00. Each fill starts again from the base bytes because
      // try_candidate may have overwritten the header.
      for (std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
        candidate.assign(base.bytes.begin(), base.bytes.end());
        candidate.resize(expected_size, fill);
        if (try_candidate(note)) return result;
      }
    } else {
      candidate.assign(base.bytes.begin(), base.bytes.end());
      if (try_candidate(base.note)) return result;
    }
  }
  // No candidate matched, so result is still the default with ok false.
  return result;
}

RomLoadResult load_rom(const std::filesystem::path& path) {
  RomLoadResult r;
  // Only regular files can be ROMs; read_file says what else it is.
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(path, ec);
  std::uintmax_t size = regular ? std::filesystem::file_size(path, ec) : 0;
  // Size is checked early only when it could be read. Otherwise the read below decides, and its
  // reason becomes the error.
  if (regular && !ec && (size < kMinRomFileSize || size > kMaxRomFileSize)) {
    r.error = "file size " + std::to_string(size) + " is not a plausible GBA ROM";
    return r;
  }
  std::vector<std::uint8_t> bytes;
  std::string why;
  // The file may change between the size check and the read; check again.
  if (!read_file(path, bytes, kMaxRomFileSize, &why)) {
    r.error = why;
    r.unreadable = true;
    return r;
  }
  // Refuses a file that shrank below the minimum since the size check.
  if (bytes.size() < kMinRomFileSize) {
    r.error = "file size " + std::to_string(bytes.size()) + " is not a plausible GBA ROM";
    return r;
  }
  // Hash of the file exactly as read, before any repair, used in user messages.
  r.file_sha1 = to_hex(sha1(bytes.data(), bytes.size()));

  std::array<std::uint8_t, 32> header;
  canonical_header(header);
  NormalizedDump dump = normalize_dump(bytes, game::kSha1, game::kRomSize, header);
  if (dump.ok) {
    r.rom = std::move(dump.rom);
    r.notes = std::move(dump.note);
    r.supported = true;
  } else {
    // An unsupported file still loses its copier header, so the header fields below are read from
    // the right place.
    if (has_copier_header(bytes)) bytes.erase(bytes.begin(), bytes.begin() + kCopierHeaderSize);
    r.rom = std::move(bytes);
  }

  r.title = header_text(r.rom, 0xA0, 12);
  r.game_code = header_text(r.rom, 0xAC, 4);
  r.maker_code = header_text(r.rom, 0xB0, 2);
  r.version = r.rom[0xBC];
  r.header_checksum = r.rom[0xBD];
  r.header_ok = header_valid_at(r.rom, 0);
  // A repaired ROM reports the dump's SHA-1 rather than the file's.
  r.sha1 = r.supported ? std::string(game::kSha1) : r.file_sha1;

  if (!r.supported) {
    for (const game::OtherRelease& other : game::kOtherReleases) {
      // If more than one release matches, the last in the list wins.
      if (r.game_code == other.game_code) r.other_release = other.description;
    }
    // An unsupported file with a valid header still ends with ok true, which lets verify_rom tell
    // a wrong dump from a non-ROM.
    if (!r.header_ok) {
      r.error = "not a valid GBA ROM (header check failed)";
      return r;
    }
  }
  r.ok = true;
  return r;
}

VerifiedRom verify_rom(const std::filesystem::path& given) {
  VerifiedRom v;
  std::error_code ec;
  v.path = std::filesystem::absolute(given, ec);
  // If the absolute path cannot be formed, the given path is used as it stands.
  if (ec) v.path = given;
  if (!std::filesystem::exists(v.path, ec)) {
    v.message = "The ROM file could not be found:\n" + display_path(v.path);
    return v;
  }

  RomLoadResult r = load_rom(v.path);
  if (r.unreadable) {
    // Say why rather than judge contents never seen.
    v.message = "The ROM file could not be read (" + r.error + "):\n" + display_path(v.path);
    return v;
  }
  if (r.supported) {
    v.ok = true;
    v.rom = std::move(r.rom);
    v.title = std::move(r.title);
    v.game_code = std::move(r.game_code);
    v.maker_code = std::move(r.maker_code);
    v.version = r.version;
    v.header_checksum = r.header_checksum;
    v.header_ok = r.header_ok;
    v.sha1 = std::move(r.sha1);
    v.supported = true;
    v.notes = std::move(r.notes);
    v.file_sha1 = std::move(r.file_sha1);
    v.other_release = std::move(r.other_release);
    return v;
  }

  // Messages are chosen in this order: a known other release, then a file that failed to load,
  // then a valid ROM that is not the supported dump.
  if (!r.other_release.empty()) {
    v.message = "That ROM is " + r.other_release + " of " + std::string(game::kTitle) + ".\nTalvenmor only runs the " +
                std::string(game::kRegion) + " release [" + std::string(game::kGameCode) + "] rev " +
                std::string(game::kRevision) + ".\nSHA-1 " + r.file_sha1;
  } else if (!r.ok) {
    // This also covers files refused only for their size.
    v.message = "That file is not a Game Boy Advance ROM.";
  } else {
    v.message = "That ROM is not the supported dump.\nFound: " + r.title + " [" + r.game_code + "] rev " +
                std::to_string(r.version) + "\nNeeded: " + std::string(game::kFullTitle) + " [" +
                std::string(game::kGameCode) + "] rev " + std::string(game::kRevision) + "\nSHA-1 " + r.file_sha1;
  }
  return v;
}

std::filesystem::path find_default_rom(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  // Folders are searched in this order: dir, the working folder, its "rom" subfolder, dir's "rom"
  // sibling, then dir's parent.
  std::vector<std::filesystem::path> folders = {dir};
  if (!cwd.empty()) {
    folders.push_back(cwd);
    folders.push_back(cwd / "rom");
  }
  folders.push_back(dir / ".." / "rom");
  folders.push_back(dir / "..");

  // The first matching entry wins; order within a folder is whatever the directory listing
  // returns.
  for (const std::filesystem::path& folder : folders) {
    if (!std::filesystem::is_directory(folder, ec)) continue;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::filesystem::path ext = it->path().extension();
      // Only ".gba" and ".GBA" match, not mixed case such as ".Gba".
      if (ext != ".gba" && ext != ".GBA") continue;
      // A folder named like a ROM is not one.
      std::error_code type_ec;
      if (!it->is_directory(type_ec)) return it->path();
    }
    // Clears any error from this folder so the next folder is still searched.
    ec.clear();
  }
  return {};
}

}  // namespace talvenmor
