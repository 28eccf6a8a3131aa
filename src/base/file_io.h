// Whole-file reading and the atomic writer used for every file the program
// writes for the user (settings, imported saves, save states, thumbnails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvenmor {

// Reads the whole file in binary into `out`. Only regular files are read: a
// folder, pipe, device or socket is refused without being waited on. False
// when it cannot be read or is larger than `max_bytes` (so a stray
// multi-gigabyte file never exhausts memory); `out` is then empty and `why`,
// when given, says what is wrong ("it is a folder", "it does not exist", ...).
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
               std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max(),
               std::string* why = nullptr);

// Permissions of the file the writer puts in place.
enum class NewFileAccess {
  Shared,   // 0644 (less the umask); a replaced file keeps its own
  Private,  // 0600 always: only the user may read it (sign-in token)
};

// Writes `data` to a new, uniquely named temporary file beside `path`, flushes
// it to disk and renames it over `path`. True only when every step succeeded;
// the destination is never left half-written, a failed attempt removes its
// temporary file, and an existing destination that is not a regular file (a
// folder, device or pipe) is refused. On failure `why`, when given, says why
// in words for the user. Temporary files that earlier, killed runs left in the
// folder are removed on the way.
bool write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                       std::string* why = nullptr, NewFileAccess access = NewFileAccess::Shared);
bool write_file_atomic(const std::filesystem::path& path, std::string_view text, std::string* why = nullptr,
                       NewFileAccess access = NewFileAccess::Shared);

}  // namespace talvenmor
