// Reading a ROM file, repairing common dump faults (copier header,
// overdump, trimmed padding, edited header) and checking that the result is
// the supported dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvenmor {

struct RomLoadResult {
  bool ok = false;
  std::string error;
  bool unreadable = false;  // the file itself could not be read; `error` says why
  std::vector<std::uint8_t> rom;
  std::string title;
  std::string game_code;
  std::string maker_code;
  std::uint8_t version = 0;
  std::uint8_t header_checksum = 0;
  bool header_ok = false;
  std::string sha1;  // the expected SHA-1 when supported, else file_sha1
  bool supported = false;
  std::string notes;      // the repairs made, joined by "; "
  std::string file_sha1;  // of the file as read
  std::string other_release;
};

// The ROM the application runs. Only `path` and `message` are set when the
// file was refused.
struct VerifiedRom {
  bool ok = false;
  std::string message;
  std::filesystem::path path;
  std::vector<std::uint8_t> rom;
  std::string title;
  std::string game_code;
  std::string maker_code;
  std::uint8_t version = 0;
  std::uint8_t header_checksum = 0;
  bool header_ok = false;
  std::string sha1;
  bool supported = false;
  std::string notes;
  std::string file_sha1;
  std::string other_release;
};

struct NormalizedDump {
  bool ok = false;
  std::string note;
  std::vector<std::uint8_t> rom;
};

// Smallest and largest files worth reading: a bare header, and a 32 MiB
// cartridge with a copier header.
inline constexpr std::size_t kMinRomFileSize = 192;
inline constexpr std::size_t kMaxRomFileSize = 32 * 1024 * 1024 + 512;

RomLoadResult load_rom(const std::filesystem::path& path);
VerifiedRom verify_rom(const std::filesystem::path& path);

// Tries the repairs in a fixed order until the bytes hash to `expected_sha1`.
// The input is never modified.
NormalizedDump normalize_dump(std::span<const std::uint8_t> bytes, std::string_view expected_sha1,
                              std::size_t expected_size, std::span<const std::uint8_t, 32> header);

bool has_copier_header(std::span<const std::uint8_t> bytes);

// The supported dump's 32 header bytes at 0xA0-0xBF.
void canonical_header(std::span<std::uint8_t, 32> out);

// The first .gba file next to the program or in a "rom" folder nearby; empty
// when there is none. Not verified.
std::filesystem::path find_default_rom(const std::filesystem::path& dir);

// "16 MiB", "1 KiB", "1536 bytes".
std::string mib(std::uint64_t bytes);

// `first`, then "; " and `second` when `first` is not empty.
std::string join(std::string_view first, std::string_view second);

}  // namespace talvenmor
