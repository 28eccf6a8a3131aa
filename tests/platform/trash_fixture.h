// Test fixture for code that writes below the home folder (Trash, shortcuts):
// HOME is a temporary folder and XDG_DATA_HOME and APPIMAGE are unset, so the
// real Desktop, applications menu and Trash are never touched.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace talvenmor::testing {

class HomeTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::filesystem::path home = tmp.path() / "home";
  ScopedEnv home_env{"HOME", home.c_str()};
  ScopedEnv xdg_env{"XDG_DATA_HOME", nullptr};
  ScopedEnv appimage_env{"APPIMAGE", nullptr};
  std::filesystem::path trash = home / ".local" / "share" / "Trash";
};

}  // namespace talvenmor::testing
