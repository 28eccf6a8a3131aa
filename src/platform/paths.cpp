/*
 * Linux path helpers: text and paths share the same bytes, the home folder comes from $HOME, the
 * program from /proc/self/exe, and local time from the reentrant localtime_r.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <system_error>

namespace talvenmor {

std::filesystem::path utf8_path(std::string_view text) {
  // On Linux the native encoding is bytes; no conversion may touch them.
  return std::filesystem::path(std::string(text));
}

std::string path_utf8(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return {};
  return utf8_path(home);
}

std::filesystem::path executable_path() {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty path, which create_shortcut reports as the program not being
  // found.
  if (ec) return {};
  return target;
}

std::tm local_time(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

}  // namespace talvenmor
