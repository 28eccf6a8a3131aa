// The settings file reader: arbitrary text as "settings.ini" in a temporary
// folder, loaded and read back through every typed getter, then saved.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings.h"

namespace {
std::filesystem::path g_dir;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_dir.empty()) {
    char pattern[] = "/tmp/talvenmor-fuzz-settings-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_dir = pattern;
  }
  {
    std::ofstream out(g_dir / "settings.ini", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  talvenmor::Config config(g_dir);
  for (const auto& [key, value] : config.values) {
    (void)config.get_int(key, 1);
    (void)config.get_float(key, 1.0f);
    (void)config.get_bool(key, false);
    (void)config.get_file(key);
  }
  if (!config.values.empty()) {
    // A round trip keeps every key and value.
    auto before = config.values;
    config.save();
    config.load();
    if (config.values != before) __builtin_trap();
  }
  return 0;
}
