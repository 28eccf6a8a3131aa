#include "platform/trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/paths.h"

namespace talvenmor {
namespace fs = std::filesystem;

namespace {

// Percent-encodes the original location as the Trash format asks, so names
// with '%', line breaks or other special bytes restore to the right place.
std::string escape_path(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Creates the record exclusively, so two deletions never share a name.
// Returns 1 when written, 0 when the name is taken, -1 on any other failure.
int write_record(const fs::path& info, const std::string& text) {
  int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(info.c_str());
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    ::unlink(info.c_str());
    return -1;
  }
  return 1;
}

}  // namespace

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

fs::path data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return utf8_path(xdg);
  fs::path home = home_dir();
  if (home.empty()) return {};
  return home / ".local" / "share";
}

fs::path trash_dir() {
  fs::path data = data_home();
  return data.empty() ? fs::path() : data / "Trash";
}

bool move_to_trash(const fs::path& path, fs::path* moved_to) {
  if (path.empty() || !entry_exists(path)) return false;
  fs::path trash = trash_dir();
  if (trash.empty()) return false;

  // Resolve the folder the item sits in, but not the item itself (a link is
  // trashed as a link). Cleaning "a/link/../x" as text could name another file
  // than the one the system resolves, so the folder goes through the system.
  std::error_code ec;
  fs::path given = fs::absolute(path, ec);
  if (ec) return false;
  while (given.filename().empty() && given.has_relative_path())
    given = given.parent_path();  // "folder/" names the folder
  if (given.filename() == "." || given.filename() == "..") given = fs::canonical(given, ec);
  if (ec) return false;
  fs::path folder = fs::canonical(given.parent_path(), ec);
  if (ec) return false;
  fs::path item = folder / given.filename();
  if (item.filename().empty()) return false;  // the root folder
  fs::path files = trash / "files";
  fs::path info = trash / "info";
  fs::create_directories(files, ec);
  fs::create_directories(info, ec);

  std::time_t now = std::time(nullptr);
  std::tm tm = local_time(now);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string record = "[Trash Info]\nPath=" + escape_path(path_utf8(item)) +
                       "\nDeletionDate=" + date + "\n";

  const fs::path base = item.filename();
  const std::string stem = path_utf8(base.stem());
  const std::string extension = path_utf8(base.extension());
  fs::path name = base;
  fs::path record_path;
  for (int n = 2;; ++n) {
    record_path = info / (path_utf8(name) + ".trashinfo");
    if (!entry_exists(files / name) && !entry_exists(record_path)) {
      int written = write_record(record_path, record);
      if (written < 0) return false;
      if (written > 0) break;
    }
    name = utf8_path(stem + "." + std::to_string(n) + extension);
  }

  fs::path target = files / name;
  if (std::rename(item.c_str(), target.c_str()) != 0) {
    ::unlink(record_path.c_str());
    return false;
  }
  if (moved_to) *moved_to = target;
  return true;
}

std::string file_url(const fs::path& path) {
  std::string text = path.generic_string();
  if (text.empty() || text[0] != '/') text.insert(text.begin(), '/');
  return "file://" + text;
}

}  // namespace talvenmor
