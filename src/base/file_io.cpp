#include "base/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace talvenmor {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempMark = ".tmp-";
// File names longer than this are shortened inside the temporary name, which
// must stay within the system's 255-byte limit.
constexpr std::size_t kTempNameKept = 200;
// A temporary file this old belongs to no write in progress, whatever its
// process number says (numbers are reused after a restart).
constexpr std::time_t kStaleSeconds = 3600;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (it can report a
  // delayed write error).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string size_text(std::uintmax_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// The failure in words for the user; `missing` is what ENOENT means here.
std::string reason(int err, const char* missing) {
  switch (err) {
    case ENOENT: return missing;
    case EACCES:
    case EPERM: return "permission denied";
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file would be larger than this system allows";
    case EROFS: return "the disk is read-only";
    case EISDIR: return "it is a folder";
    case ENOTDIR: return "a part of its path is not a folder";
    case ENAMETOOLONG: return "its name is too long";
    case ENOMEM: return "there is not enough memory";
    default: break;
  }
  std::string text = std::generic_category().message(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

bool set_why(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

std::string not_regular(mode_t mode) { return S_ISDIR(mode) ? "it is a folder" : "it is not a regular file"; }

// Hitting the file-size limit must fail the write, not kill the program.
// Checked on every write, in case something restored the default since; a
// handler installed on purpose is left alone.
void ignore_file_size_signal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

std::uint32_t random_word() {
  std::uint32_t word = 0;
  if (::getrandom(&word, sizeof word, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof word)) return word;
  static std::atomic<std::uint32_t> counter{0};
  return static_cast<std::uint32_t>(std::time(nullptr)) * 2654435761u + counter.fetch_add(1);
}

// ".<name>.tmp-<pid>-<8 hex digits>"
std::string temporary_name(const std::string& name) {
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, "%ld-%08x", static_cast<long>(::getpid()), random_word());
  std::string temp(1, '.');
  temp.append(name, 0, std::min(name.size(), kTempNameKept));
  temp += kTempMark;
  temp += suffix;
  return temp;
}

// The process number in one of our temporary names; 0 when it is not one.
long temporary_owner(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view rest = name.substr(mark + kTempMark.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || rest.size() - dash - 1 != 8) return 0;
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  }
  return pid;
}

// Removes temporary files that writers killed part-way left in `folder`:
// those of processes that are gone, and any older than an hour. Files of
// writes still running elsewhere stay.
void clear_stale_temporaries(const fs::path& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const long self = static_cast<long>(::getpid());
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const long owner = temporary_owner(entry->d_name);
    if (owner <= 0 || owner == self) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool gone = ::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH;
    if (gone || now - st.st_mtime > kStaleSeconds) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// The name earlier versions wrote through, "<name>.tmp": removed when it is a
// plain file, never followed when it is a link.
void clear_old_temporary(const fs::path& path) {
  fs::path old = path;
  old += ".tmp";
  struct stat st {};
  if (::lstat(old.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(old.c_str());
}

bool write_all(int fd, std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void sync_folder(const fs::path& folder) {
  Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::uintmax_t max_bytes,
               std::string* why) {
  out.clear();
  // Check the kind before opening: opening a pipe waits for a writer, and
  // opening a device may have effects of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return set_why(why, reason(errno, "it does not exist"));
  if (!S_ISREG(st.st_mode)) return set_why(why, not_regular(st.st_mode));
  // Non-blocking, in case it was swapped for a pipe since.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return set_why(why, reason(errno, "it does not exist"));
  if (::fstat(fd.get(), &st) != 0) return set_why(why, reason(errno, "it does not exist"));
  if (!S_ISREG(st.st_mode)) return set_why(why, not_regular(st.st_mode));
  const std::string too_large = "it is larger than " + size_text(max_bytes);
  std::uintmax_t expected = st.st_size > 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
  if (expected > max_bytes) return set_why(why, too_large);
  try {
    out.reserve(static_cast<std::size_t>(expected));
    // Read until end of file rather than trusting the size: files in /proc
    // report 0, and a file may change while it is read.
    std::uint8_t chunk[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        out.clear();
        return set_why(why, reason(err, "it does not exist"));
      }
      if (n == 0) break;
      if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
        out.clear();
        return set_why(why, too_large);
      }
      out.insert(out.end(), chunk, chunk + n);
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    out.shrink_to_fit();
    return set_why(why, reason(ENOMEM, ""));
  }
  return true;
}

bool write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data, std::string* why,
                       NewFileAccess access) {
  ignore_file_size_signal();
  // The rename would replace a device, pipe or socket with a plain file
  // (as root, even /dev/full): only regular files are ever replaced.
  struct stat st {};
  const bool replacing = ::stat(path.c_str(), &st) == 0;
  if (replacing && !S_ISREG(st.st_mode)) return set_why(why, not_regular(st.st_mode));

  const fs::path folder = path.parent_path();
  clear_stale_temporaries(folder);
  clear_old_temporary(path);

  // A fresh name opened exclusively never follows a link planted beside the
  // target, and never meets a leftover of another write.
  const mode_t create_mode = access == NewFileAccess::Private ? 0600 : 0644;
  fs::path tmp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 16 && raw_fd < 0; ++attempt) {
    tmp = folder / temporary_name(path.filename().native());
    raw_fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode);
    if (raw_fd < 0 && errno != EEXIST) break;
  }
  if (raw_fd < 0) return set_why(why, reason(errno, "its folder does not exist"));
  Fd fd(raw_fd);

  int err = 0;
  // A replaced file keeps who may read it (a private file stays private); a
  // private one is private whatever the file it replaces allowed.
  if (replacing && access == NewFileAccess::Shared && ::fchmod(fd.get(), st.st_mode & 07777) != 0) err = errno;
  // The data must be on disk before the rename makes it the file, or a crash
  // could leave an empty file where the old one was.
  if (err == 0 && !write_all(fd.get(), data)) err = errno;
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (err == 0 && !fd.close()) err = errno;
  if (err == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    // A partial temporary file is of no use to anyone; the destination is untouched.
    ::unlink(tmp.c_str());
    return set_why(why, reason(err, "its folder does not exist"));
  }
  sync_folder(folder);
  return true;
}

bool write_file_atomic(const std::filesystem::path& path, std::string_view text, std::string* why,
                       NewFileAccess access) {
  return write_file_atomic(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), why,
      access);
}

}  // namespace talvenmor
