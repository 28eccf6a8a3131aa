// Test helpers: a fresh temporary folder removed afterwards, reading and
// writing whole files, and an environment variable set (or unset) for the
// length of a scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <SDL3/SDL_stdinc.h>

#include "base/file_io.h"

namespace talvenmor::testing {

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/talvenmor-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code perm_ec;
      if (it->is_directory(perm_ec) && !it->is_symlink(perm_ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, perm_ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  std::vector<std::uint8_t> data;
  read_file(path, data);
  return data;
}

inline std::string read_text(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> data = bytes_of(path);
  return std::string(data.begin(), data.end());
}

// Writes the whole file, creating its folders; a failed write fails the test.
inline void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) ADD_FAILURE() << "could not write " << path;
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  write_bytes(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

class ScopedEnv {
 public:
  // A null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = std::string(old);
    set(name, value);
  }
  ~ScopedEnv() { set(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // SDL keeps its own copy of the environment, taken on first use: update both.
  static void set(const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
      SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
    } else {
      unsetenv(name);
      SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace talvenmor::testing
