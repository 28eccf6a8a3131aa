// Test helpers for the command-line modes: capturing what a mode prints, and
// reading the files it wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_io.h"

namespace talvenmor::testing {

struct Output {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `fn`, capturing its return code, standard output and standard error.
template <typename Fn>
Output capture_output(Fn&& fn) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Output o;
  o.code = fn();
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  return o;
}

// The whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  std::vector<std::uint8_t> data;
  read_file(path, data);
  return data;
}

}  // namespace talvenmor::testing
