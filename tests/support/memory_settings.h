// Test helper: settings kept in memory, recording the order of writes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/settings.h"

namespace talvenmor::testing {

// Key and value of each write, in order.
using Writes = std::vector<std::pair<std::string, std::string>>;

struct MemorySettings {
  std::map<std::string, std::string> values;
  std::vector<std::string> written;  // keys, in the order they were set
  Writes writes;

  SettingsIO io() {
    SettingsIO io;
    io.get = [this](std::string_view key, std::string_view fallback) {
      auto it = values.find(std::string(key));
      return it == values.end() ? std::string(fallback) : it->second;
    };
    io.set = [this](std::string_view key, std::string_view value) {
      values[std::string(key)] = value;
      written.emplace_back(key);
      writes.emplace_back(key, value);
    };
    io.flush = [] {};
    return io;
  }
};

}  // namespace talvenmor::testing
