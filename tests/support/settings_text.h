// Test helper: a settings file written by hand and read by the program's own
// reader, so settings records are checked against the text a player's file holds.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/settings.h"
#include "support/temp_dir.h"

namespace talvenmor::testing {

struct SettingsText {
  TempDir dir;
  std::unique_ptr<Config> config;

  explicit SettingsText(std::string_view text) {
    write_text(dir.path() / "settings.ini", text);
    config = std::make_unique<Config>(dir.path());
  }
  GetFunction get() { return settings_io(*config).get; }
};

// A hand-written settings text and the record it must load as.
template <typename Record>
struct LoadCase {
  const char* name;
  const char* text;
  Record want;
};

template <typename Record, std::size_t N>
void expect_loads(Record (*load)(const GetFunction&), const LoadCase<Record> (&cases)[N]) {
  for (const LoadCase<Record>& c : cases) {
    SettingsText file(c.text);
    EXPECT_EQ(load(file.get()), c.want) << c.name;
  }
}

}  // namespace talvenmor::testing
