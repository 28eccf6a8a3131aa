// The speed shortcuts change nothing but speed: skipping the repeating
// iterations of idle loops, and reusing drawn lines whose inputs did not
// change. Every test ROM runs twice, with both and without, and after every
// frame the two consoles hold the same picture, sound and registers, and at
// the end the same whole machine state.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

struct RomCase {
  std::string name;
  std::filesystem::path path;
  friend void PrintTo(const RomCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<RomCase> all_test_roms() {
  std::vector<RomCase> out;
  for (const auto& e : std::filesystem::directory_iterator(TALVENMOR_TEST_ROM_DIR)) {
    if (e.path().extension() == ".gba") out.push_back({"own_" + e.path().stem().string(), e.path()});
  }
  const auto shared = testing::shared_dir();
  if (!shared.empty()) {
    const auto dir = shared / "test-roms" / "gba-tests";
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      if (e.path().extension() == ".gba") out.push_back({"public_" + e.path().stem().string(), e.path()});
    }
  }
  return out;
}

class Shortcuts : public ::testing::TestWithParam<RomCase> {};

TEST_P(Shortcuts, SameMachineWithAndWithout) {
  const auto rom = testing::load(GetParam().path);
  ASSERT_FALSE(rom.empty());
  auto with = testing::make_console(rom);
  auto without = testing::make_console(rom);
  without->idle_skip = false;
  without->line_reuse = false;
  std::vector<i16> sound_with;
  std::vector<i16> sound_without;
  constexpr int kFrames = 90;
  for (int f = 0; f < kFrames; ++f) {
    // Some frames press keys, so loops that wait for input end too.
    const u16 keys = (f / 10) % 3 == 1 ? 0x0009 : 0;
    with->set_keys(keys);
    without->set_keys(keys);
    with->run_frame();
    without->run_frame();
    sound_with.clear();
    sound_without.clear();
    with->take_audio(sound_with);
    without->take_audio(sound_without);
    ASSERT_EQ(with->debug_state(), without->debug_state()) << "frame " << f;
    ASSERT_TRUE(with->framebuffer == without->framebuffer) << "frame " << f;
    ASSERT_TRUE(sound_with == sound_without) << "frame " << f;
  }
  EXPECT_TRUE(with->save_state() == without->save_state());
}

INSTANTIATE_TEST_SUITE_P(Roms, Shortcuts, ::testing::ValuesIn(all_test_roms()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvenmor::gba
