// Save states of a real running console: a loaded state continues exactly
// like the original, and undoing a load brings back the machine as it was.
#include <gtest/gtest.h>

#include <memory>

#include "base/file_io.h"
#include "files/battery_save.h"
#include "gba/gba.h"
#include "states/store.h"
#include "support/temp_dir.h"

namespace talvenmor::states {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Used only as the identity under which the Store files states, so it need not match the loaded
// ROM.
constexpr char kRom[] = "0123456789abcdef0123456789abcdef01234567";

struct Trace {
  std::vector<std::vector<std::uint16_t>> frames;
  std::vector<std::vector<std::int16_t>> sound;
};

// Records every frame's picture and the audio taken during it, so two runs can be compared frame
// by frame.
Trace run(gba::Gba& g, int frames) {
  Trace t;
  for (int i = 0; i < frames; ++i) {
    g.run_frame();
    t.frames.emplace_back(g.framebuffer.begin(), g.framebuffer.end());
    t.sound.emplace_back();
    g.take_audio(t.sound.back());
  }
  return t;
}

void expect_same(const Trace& a, const Trace& b) {
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    // ASSERT stops at the first differing frame instead of reporting every later one.
    ASSERT_EQ(a.frames[i], b.frames[i]) << "frame " << i;
    ASSERT_EQ(a.sound[i], b.sound[i]) << "sound of frame " << i;
  }
}

class StoreConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path path = fs::path(TALVENMOR_TEST_ROM_DIR) / "snapshot_busy.gba";
    // An ASSERT in SetUp ends the test before its body runs, so no test runs with an empty ROM.
    ASSERT_TRUE(read_file(path, rom)) << path;
  }
  // Each console gets its own battery file, so machines in one test do not share battery memory.
  std::unique_ptr<gba::Gba> console(const char* battery) {
    return std::make_unique<gba::Gba>(rom, tmp.path() / "saves" / battery);
  }

  TempDir tmp;
  // HOME points into the temporary folder and XDG_DATA_HOME is unset, so any path derived from
  // them stays inside tmp.
  ScopedEnv home{"HOME", (tmp.path() / "home").c_str()};
  ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
  std::vector<std::uint8_t> rom;
};

TEST_F(StoreConsoleTest, LoadedStateContinuesWithTheSameFramesAndSound) {
  fs::create_directories(tmp / "saves");
  // The store's battery path is b.sav, the file of the console that later loads.
  Store store(tmp / "states", kRom, tmp / "saves" / "b.sav");
  auto original = console("a.sav");
  run(*original, 150);
  ASSERT_TRUE(store.save(3, *original));
  const SlotInfo& info = store.info(3);
  EXPECT_EQ(info.playtime, original->frame_count);
  EXPECT_TRUE(std::equal(info.thumbnail.begin(), info.thumbnail.end(),
                         original->framebuffer.begin()));
  Trace expected = run(*original, 90);

  auto fresh = console("b.sav");
  // Running fresh for 7 frames puts it in a different state, so the load has to replace
  // everything.
  run(*fresh, 7);  // somewhere else entirely
  std::string error;
  ASSERT_TRUE(store.load(3, *fresh, &error)) << error;
  // The restored frame_count is the 150 frames run before the save.
  EXPECT_EQ(fresh->frame_count, info.playtime);
  expect_same(run(*fresh, 90), expected);
}

TEST_F(StoreConsoleTest, UndoLoadRestoresThePreviousMachine) {
  fs::create_directories(tmp / "saves");
  Store store(tmp / "states", kRom, tmp / "saves" / "played.sav");
  auto donor = console("donor.sav");
  run(*donor, 40);
  ASSERT_TRUE(store.save(3, *donor));

  // Two identical machines; one loads slot 3 and then undoes it.
  auto played = console("played.sav");
  auto reference = console("reference.sav");
  run(*played, 200);
  run(*reference, 200);
  EXPECT_FALSE(store.can_undo());
  ASSERT_TRUE(store.load(3, *played));
  EXPECT_TRUE(store.can_undo());
  // After the load, played shows the donor's 40 frames instead of its own 200.
  EXPECT_EQ(played->frame_count, 40u);
  std::string error;
  ASSERT_TRUE(store.undo_load(*played, &error)) << error;
  EXPECT_EQ(played->frame_count, 200u);
  expect_same(run(*played, 60), run(*reference, 60));

  EXPECT_FALSE(store.undo_load(*played, &error));
  EXPECT_EQ(error, "There is nothing to undo.");

  // The load first put the game's battery memory on disk and backed it up.
  std::vector<fs::path> backups = list_backups(tmp / "saves" / "backups", "played");
  ASSERT_EQ(backups.size(), 1u);
  std::vector<std::uint8_t> backup;
  ASSERT_TRUE(read_file(backups[0], backup));
  EXPECT_FALSE(backup.empty());
}

TEST_F(StoreConsoleTest, RefusedLoadLeavesConsoleAndUndoAlone) {
  // An empty battery path here means a load has no battery file to back up.
  Store store(tmp / "states", kRom, fs::path());
  auto g = console("g.sav");
  run(*g, 30);
  ASSERT_TRUE(store.save(1, *g));
  // Slot 2 holds a file whose snapshot the console rejects.
  ASSERT_TRUE(store.save_snapshot(2, std::vector<std::uint8_t>(100, 0xAB), g->framebuffer, 5,
                                  nullptr, ""));
  run(*g, 10);
  // Frame trace: saved at 30 frames, run on to 40, loaded back to 30. Undo therefore holds the
  // machine at 40.
  ASSERT_TRUE(store.load(1, *g));
  std::vector<std::uint8_t> now = g->save_state();

  std::string error;
  EXPECT_FALSE(store.load(2, *g, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(store.load(9, *g, &error));
  EXPECT_EQ(error, "Slot 9 is empty.");
  // Neither refused load changed the machine.
  EXPECT_EQ(g->save_state(), now);
  ASSERT_TRUE(store.undo_load(*g));  // still the undo of the first load
  EXPECT_EQ(g->frame_count, 40u);
}

}  // namespace
}  // namespace talvenmor::states
