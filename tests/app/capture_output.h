// Test helper: runs a function that prints, capturing its return code,
// standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace talvenmor::testing {

struct Output {
  int code = -1;
  std::string out;
  std::string err;
};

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
