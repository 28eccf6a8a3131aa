#include "online/credentials.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "base/file_io.h"

namespace talvenmor::credentials {

namespace {

constexpr std::uintmax_t kMaxTokenFile = 4096;

// lstat: a link is seen as a link, never followed.
bool stat_entry(const std::filesystem::path& path, struct stat& info) {
  return lstat(path.c_str(), &info) == 0;
}

// One line of the file: no line breaks or NUL bytes, and short enough that
// the file stays well under what `load` accepts.
bool storable(const std::string& text, std::size_t limit) {
  return !text.empty() && text.size() <= limit && text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

struct Read {
  std::optional<std::string> account;
  std::optional<std::string> token;
  std::string ignored;  // why a file that is there was not used
};

Read read_token_file(const std::filesystem::path& path) {
  Read r;
  struct stat info {};
  if (!stat_entry(path, info)) return r;
  if (S_ISLNK(info.st_mode)) {
    r.ignored = "it is a link";
    return r;
  }
  if (!S_ISREG(info.st_mode)) {
    r.ignored = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
    return r;
  }
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    r.ignored = "other users may read it";
    return r;
  }
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!read_file(path, bytes, kMaxTokenFile, &why)) {
    r.ignored = why;
    return r;
  }
  std::optional<Saved> saved =
      parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (saved) {
    r.account = std::move(saved->account);
    r.token = std::move(saved->token);
  }
  if (!r.token) r.ignored = "it is not a saved sign-in";
  return r;
}

}  // namespace

std::filesystem::path token_file(const std::filesystem::path& settings_dir) {
  return settings_dir / "retroachievements.token";
}

std::optional<Saved> parse(std::string_view text) {
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos) return std::nullopt;
  const std::size_t second_end = text.find('\n', first_end + 1);
  Saved saved;
  saved.account = std::string(text.substr(0, first_end));
  saved.token = std::string(text.substr(
      first_end + 1, second_end == std::string_view::npos ? std::string_view::npos : second_end - first_end - 1));
  if (saved.token.empty()) return std::nullopt;
  return saved;
}

bool store(const std::filesystem::path& settings_dir, const std::string& account, const std::string& token) {
  if (!storable(account, kMaxAccountLength) || !storable(token, kMaxTokenLength)) return false;
  const std::filesystem::path path = token_file(settings_dir);
  struct stat info {};
  if (stat_entry(path, info)) {
    if (!S_ISREG(info.st_mode)) return false;
    // Signing in with the saved token hands back the same token: leave the
    // file alone rather than rewrite it at every start.
    const Read current = read_token_file(path);
    if (current.account == account && current.token == token) return true;
  }
  // One rename replaces the old file, so a kill at any moment leaves either
  // sign-in in place, never none.
  return write_file_atomic(path, account + "\n" + token + "\n", nullptr, NewFileAccess::Private);
}

std::optional<std::string> load(const std::filesystem::path& settings_dir, const std::string& account,
                                std::string* ignored) {
  Read r = read_token_file(token_file(settings_dir));
  if (ignored) *ignored = r.ignored;
  if (!r.token || r.account != account) return std::nullopt;
  return std::move(r.token);
}

bool erase(const std::filesystem::path& settings_dir, std::string* why) {
  std::error_code ec;
  std::filesystem::remove(token_file(settings_dir), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    if (why) *why = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted
                        ? "permission denied"
                    : ec == std::errc::read_only_file_system ? "the disk is read-only"
                                                             : ec.message();
    return false;
  }
  return true;
}

std::string location() { return "a private file in the settings folder"; }

}  // namespace talvenmor::credentials
