// Snapshot round trips on running programs: a console restored from a
// snapshot (into itself or into a fresh console) continues exactly like the
// one that was not interrupted: same picture, sound and processor state.
#include <gtest/gtest.h>

#include <vector>

#include "gba_tests_support.h"
#include "support/temp_dir.h"

namespace talvenmor::gba {
namespace {

using testing::load;
using testing::own_rom;

struct Frame {
  std::vector<u16> picture;
  std::vector<i16> sound;
  std::string state;
};

Frame step(Gba& g, u16 keys) {
  g.set_keys(keys);
  g.run_frame();
  Frame f;
  f.picture.assign(g.framebuffer.begin(), g.framebuffer.end());
  g.take_audio(f.sound);
  f.state = g.debug_state();
  return f;
}

void expect_same(const Frame& a, const Frame& b, int frame, const char* how) {
  ASSERT_EQ(a.state, b.state) << how << " frame " << frame;
  ASSERT_EQ(a.sound, b.sound) << how << " frame " << frame;
  ASSERT_TRUE(a.picture == b.picture) << how << " frame " << frame;
}

// Key presses vary over time so that input is part of the comparison.
u16 keys_at(int frame) { return (frame / 5) % 3 == 0 ? static_cast<u16>(1u << (frame % 10)) : 0; }

void round_trips(const char* name, int frames, int every, int follow) {
  const auto rom = load(own_rom(name));
  ASSERT_FALSE(rom.empty()) << name << " was not built";
  auto reference = std::make_unique<Gba>(rom, std::filesystem::path());
  auto reloaded = std::make_unique<Gba>(rom, std::filesystem::path());
  bool sound_seen = false;
  for (int f = 0; f < frames; ++f) {
    if (f % every == every - 1) {
      // The reference's snapshot goes into a fresh console, which then runs
      // alongside for a while; and the second console reloads its own.
      const auto bytes = reference->save_state();
      auto fresh = std::make_unique<Gba>(rom, std::filesystem::path());
      std::string error;
      ASSERT_TRUE(fresh->load_state(bytes, &error)) << error;
      ASSERT_TRUE(reloaded->load_state(reloaded->save_state(), &error)) << error;
      auto twin = std::make_unique<Gba>(rom, std::filesystem::path());
      ASSERT_TRUE(twin->load_state(bytes));
      for (int k = 0; k < follow; ++k) {
        const Frame a = step(*twin, keys_at(f + k));
        const Frame b = step(*fresh, keys_at(f + k));
        expect_same(a, b, f + k, "fresh console");
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    const Frame a = step(*reference, keys_at(f));
    const Frame b = step(*reloaded, keys_at(f));
    expect_same(a, b, f, "reloaded console");
    if (::testing::Test::HasFatalFailure()) return;
    for (i16 s : a.sound) sound_seen |= s != 0;
  }
  EXPECT_TRUE(sound_seen);
}

TEST(SnapshotRoms, BusyRomContinuesIdentically) { round_trips("snapshot_busy.gba", 240, 7, 12); }
TEST(SnapshotRoms, DmaSoundRomContinuesIdentically) { round_trips("sound_fifo.gba", 60, 5, 6); }
TEST(SnapshotRoms, SquareRomContinuesIdentically) { round_trips("sound_square.gba", 60, 9, 6); }

TEST(SnapshotRoms, BusyRomSnapshotsAtManyPointsLoadBackExactly) {
  const auto rom = load(own_rom("snapshot_busy.gba"));
  ASSERT_FALSE(rom.empty());
  auto g = std::make_unique<Gba>(rom, std::filesystem::path());
  auto other = std::make_unique<Gba>(rom, std::filesystem::path());
  for (int f = 0; f < 90; ++f) {
    g->run_frame();
    const auto bytes = g->save_state();
    ASSERT_TRUE(other->load_state(bytes));
    // Identical except the pending-write flag, which loading clears (this ROM writes SRAM every frame).
    auto expected = bytes;
    expected[429073] = 0;
    ASSERT_TRUE(other->save_state() == expected) << f;
    std::string error;
    std::vector<u8> cut(bytes.begin(), bytes.end() - 1 - f * 1000);
    ASSERT_FALSE(other->load_state(cut, &error));
    ASSERT_EQ(error, "The save state is truncated.");
  }
}

// Run-ahead: after every frame one console runs two frames ahead with other
// keys and comes back. It goes on exactly like a console that never left:
// picture (the widescreen frame too), sound, processor, and a battery file
// written at the same frames with the same bytes. The busy ROM changes
// everything every frame and writes its save every frame; the lag ROM keeps
// its rows still (so they are reused) unless a key changes its colour.
TEST(SnapshotRoms, LookingAheadAndComingBackLeavesNoTrace) {
  struct Case {
    const char* rom;
    int margin;  // widescreen; rows are reused only without one
    int writes;  // battery file writes in 200 frames, at least
  } cases[] = {{"snapshot_busy.gba", 22, 3}, {"input_lag.gba", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom);
    const auto rom = load(own_rom(c.rom));
    ASSERT_FALSE(rom.empty());
    talvenmor::testing::TempDir dir;
    const std::filesystem::path plain_file = dir.path() / "plain.sav";
    const std::filesystem::path ahead_file = dir.path() / "ahead.sav";
    auto plain = std::make_unique<Gba>(rom, plain_file);
    auto ahead = std::make_unique<Gba>(rom, ahead_file);
    plain->set_wide_margin(c.margin);
    ahead->set_wide_margin(c.margin);
    Gba::Checkpoint point;
    const u8* storage = nullptr;
    int writes = 0;
    std::vector<u8> last_written;
    for (int f = 0; f < 200; ++f) {
      expect_same(step(*plain, keys_at(f)), step(*ahead, keys_at(f)), f, "looked ahead");
      if (::testing::Test::HasFatalFailure()) return;
      ASSERT_TRUE(plain->wide_framebuffer == ahead->wide_framebuffer) << f;
      std::vector<u8> plain_bytes, ahead_bytes;
      read_file(plain_file, plain_bytes);
      read_file(ahead_file, ahead_bytes);
      ASSERT_TRUE(plain_bytes == ahead_bytes) << "battery file after frame " << f;
      if (plain_bytes != last_written) ++writes;
      last_written = plain_bytes;

      ahead->save_checkpoint(point);
      if (!storage) storage = point.snapshot.data();
      ASSERT_EQ(point.snapshot.data(), storage) << "the checkpoint keeps its storage";
      ahead->battery_writes = false;
      for (int k = 0; k < 2; ++k) {
        ahead->set_keys(keys_at(f + 7 + k));
        ahead->run_frame();
      }
      ahead->restore_checkpoint(point);
      ahead->battery_writes = true;
    }
    EXPECT_GE(writes, c.writes) << "the battery file was written along the way";
  }
}

}  // namespace
}  // namespace talvenmor::gba
