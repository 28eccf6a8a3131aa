// Whole-file reading and the atomic writer used for every file the program
// writes for the user (settings, imported saves, save states, thumbnails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace talvenmor {

// Reads the whole file in binary into `out`. False when it cannot be opened
// or read, or when it is larger than `max_bytes` (so a stray multi-gigabyte
// file never exhausts memory); `out` is then empty.
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
               std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max());

// Writes `data` to path + ".tmp", flushes it to disk and renames it over
// `path`. True only when every step succeeded; the destination is never left
// half-written, a failed attempt removes its ".tmp" file, and an existing
// destination that is not a regular file (a folder, device or pipe) is refused.
bool write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data);
bool write_file_atomic(const std::filesystem::path& path, std::string_view text);

}  // namespace talvenmor
