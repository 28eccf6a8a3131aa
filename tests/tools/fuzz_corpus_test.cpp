// The fuzzers' seed generator keeps producing inputs the harnesses accept
// whole: a snapshot that loads and a state file that parses and loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "gba/gba.h"
#include "states/state_file.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The generator runs with the test's own HOME and working folder and writes only into the
// temporary "seeds" folder, taking the smoke ROM as its source.
TEST(FuzzCorpus, SeedsAreWholeSnapshotsAndStateFiles) {
  testing::TempDir tmp;
  const std::string rom = TALVENMOR_TEST_ROM_DIR "/smoke.gba";
  const testing::ProgramResult r =
      testing::run_program(TALVENMOR_MAKE_FUZZ_CORPUS, {(tmp / "seeds").string(), rom}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  int snapshots = 0, states = 0;
  for (const auto& entry : fs::directory_iterator(tmp / "seeds" / "snapshot")) {
    SCOPED_TRACE(entry.path().string());
    Bytes seed;
    ASSERT_TRUE(read_file(entry.path(), seed));
    ASSERT_FALSE(seed.empty());
    // A snapshot seed is a zero mode byte followed by the snapshot, so everything after the first
    // byte goes straight to load_state.
    EXPECT_EQ(seed[0], 0) << "mode byte: raw snapshot";
    gba::Gba console(Bytes(1024, 0), fs::path{});
    std::string error;
    EXPECT_TRUE(console.load_state(Bytes(seed.begin() + 1, seed.end()), &error)) << error;
    ++snapshots;
  }
  for (const auto& entry : fs::directory_iterator(tmp / "seeds" / "state_file")) {
    SCOPED_TRACE(entry.path().string());
    Bytes seed;
    ASSERT_TRUE(read_file(entry.path(), seed));
    ASSERT_FALSE(seed.empty());
    // Only the low bit of the mode byte is checked; an even byte marks a whole state file.
    EXPECT_EQ(seed[0] & 1, 0) << "mode byte: a whole file, not patches";
    states::StateFile state;
    std::string error;
    // The bytes after the mode byte must parse, and the snapshot they hold must then load into a
    // fresh console.
    ASSERT_TRUE(states::parse_state_file(std::span(seed).subspan(1), true, state, &error)) << error;
    gba::Gba console(Bytes(1024, 0), fs::path{});
    EXPECT_TRUE(console.load_state(state.snapshot, &error)) << error;
    ++states;
  }
  // These counts match the generator's current seed set: two snapshot seeds and four state-file
  // seeds.
  EXPECT_EQ(snapshots, 2);
  EXPECT_EQ(states, 4);
}

}  // namespace
}  // namespace talvenmor
