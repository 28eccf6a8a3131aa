// Test helpers for the command-line modes: capturing what a mode prints, and
// reading the files it wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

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

}  // namespace talvenmor::testing
