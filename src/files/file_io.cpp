#include "files/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenmor {

namespace {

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

bool write_and_sync(const std::filesystem::path& tmp, std::span<const std::uint8_t> data) {
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return false;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename makes it the file, or a crash
  // could leave an empty file where the old one was.
  if (::fsync(fd.get()) != 0) return false;
  return fd.close();
}


}  // namespace

bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
               std::uintmax_t max_bytes) {
  out.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  std::uintmax_t expected = st.st_size > 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
  if (expected > max_bytes) return false;
  try {
    out.reserve(static_cast<std::size_t>(expected));
    // Read until end of file rather than trusting the size: files in /proc
    // and pipes report 0, and a file may change while it is read.
    std::uint8_t chunk[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        out.clear();
        return false;
      }
      if (n == 0) break;
      if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
        out.clear();
        return false;
      }
      out.insert(out.end(), chunk, chunk + n);
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  return true;
}

bool write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  // The rename would replace a device, pipe or socket with a plain file
  // (as root, even /dev/full): only regular files are ever replaced.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  if (write_and_sync(tmp, data) && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  // A partial temporary file is of no use to anyone; the destination is untouched.
  ::unlink(tmp.c_str());
  return false;
}
bool write_file_atomic(const std::filesystem::path& path, std::string_view text) {
  return write_file_atomic(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace talvenmor
