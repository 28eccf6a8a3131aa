/*
 * Drives run_scripted_frames directly on a console built from the smoke test ROM. It checks that
 * exactly the asked number of frames run and that the keys held at the end match the script. A
 * script such as "0:1,3:8" lists frame:mask pairs for KeyScriptPlayer, and the held keys are read
 * back from the console's KEYINPUT register.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/headless.h"
#include "base/file_io.h"
#include "gba/gba.h"

namespace talvenmor {
namespace {

std::unique_ptr<gba::Gba> smoke_console() {
  std::vector<std::uint8_t> rom;
  if (!read_file(std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / "smoke.gba", rom)) return nullptr;
  return std::make_unique<gba::Gba>(std::move(rom), std::filesystem::path());
}

// KEYINPUT reads a clear bit for every held key.
std::uint16_t held_keys(gba::Gba& console) { return static_cast<std::uint16_t>(~console.io_read16(0x130) & 0x3FF); }

TEST(HeadlessLoop, RunsTheFramesWithTheScriptedKeys) {
  struct Case {
    const char* script;
    std::int64_t frames;
    std::uint16_t last_keys;
  } cases[] = {
      {"", 5, 0},
      {"0:1,3:8", 3, 1},   // frames 0-2 hold A
      {"0:1,3:8", 4, 8},   // frame 3 holds Start
      {"3:8,1:2", 3, 0},   // the unsorted entry waits for frame 3
      {"3:8,1:2", 4, 2},   // ... and then both apply, the last one winning
      {"0:FFFF", 1, 0x3FF},
  };
  for (const Case& c : cases) {
    auto console = smoke_console();
    ASSERT_NE(console, nullptr);
    KeyScriptPlayer keys{parse_input_script(c.script)};
    std::vector<std::int16_t> audio;
    const double seconds = run_scripted_frames(*console, keys, c.frames, &audio);
    EXPECT_GE(seconds, 0.0);
    EXPECT_EQ(console->frame_count, static_cast<std::uint64_t>(c.frames)) << c.script;
    EXPECT_EQ(held_keys(*console), c.last_keys) << c.script << " over " << c.frames;
    EXPECT_EQ(audio.size() % 2, 0u) << "stereo pairs";
  }
}

TEST(HeadlessLoop, ZeroFramesRunsNothing) {
  auto console = smoke_console();
  ASSERT_NE(console, nullptr);
  KeyScriptPlayer keys{parse_input_script("0:1")};
  // A null audio buffer is accepted, and with zero frames even the keys scripted for frame 0 are
  // never applied.
  run_scripted_frames(*console, keys, 0, nullptr);
  EXPECT_EQ(console->frame_count, 0u);
  EXPECT_EQ(held_keys(*console), 0);
}

}  // namespace
}  // namespace talvenmor
