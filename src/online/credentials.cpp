#include "online/credentials.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "files/file_io.h"

namespace talvenmor::credentials {

namespace {

constexpr std::uintmax_t kMaxTokenFile = 4096;

// lstat: a link is seen as a link, never followed.
bool stat_entry(const std::filesystem::path& path, struct stat& info) {
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::filesystem::path token_file(const std::filesystem::path& settings_dir) {
  return settings_dir / "retroachievements.token";
}

bool store(const std::filesystem::path& settings_dir, const std::string& account, const std::string& token) {
  const std::filesystem::path path = token_file(settings_dir);
  struct stat info {};
  if (stat_entry(path, info)) {
    if (!S_ISREG(info.st_mode)) return false;
    // A replaced file keeps its mode; remove it so the new one starts private.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return write_file_atomic(path, account + "\n" + token + "\n", nullptr, NewFileAccess::Private);
}

std::optional<std::string> load(const std::filesystem::path& settings_dir, const std::string& account) {
  const std::filesystem::path path = token_file(settings_dir);
  struct stat info {};
  if (!stat_entry(path, info) || !S_ISREG(info.st_mode)) return std::nullopt;
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes, kMaxTokenFile)) return std::nullopt;
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string::npos) return std::nullopt;
  const std::size_t second_end = text.find('\n', first_end + 1);
  const std::string first = text.substr(0, first_end);
  const std::string second =
      text.substr(first_end + 1, second_end == std::string::npos ? std::string::npos : second_end - first_end - 1);
  if (first != account || second.empty()) return std::nullopt;
  return second;
}

void erase(const std::filesystem::path& settings_dir) {
  std::error_code ignored;
  std::filesystem::remove(token_file(settings_dir), ignored);
}

std::string location() { return "a private file in the settings folder"; }

}  // namespace talvenmor::credentials
