// Snapshot round trips on running programs: a console restored from a
// snapshot (into itself or into a fresh console) continues exactly like the
// one that was not interrupted: same picture, sound and processor state.
#include <gtest/gtest.h>

#include <vector>

#include "gba_tests_support.h"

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

}  // namespace
}  // namespace talvenmor::gba
