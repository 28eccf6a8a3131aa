// A folder of its own for a harness that works on files, made on first use
// and kept for the whole run.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& fuzz_folder(const char* name) {
  static const std::filesystem::path folder = [name] {
    std::string pattern = std::string("/tmp/talvenmor-fuzz-") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}
