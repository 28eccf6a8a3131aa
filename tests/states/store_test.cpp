/*
 * Tests the slot Store against real files in a temporary folder, with HOME pointed into it so that
 * trash and backup paths stay there too. State files are either written through the Store, tagged
 * with creator "talvenmor 1.7.1", or built directly with state_bytes, tagged "talvenmor 0.9", so
 * each test can tell which writer produced a file. Each slot n is a group of files next to each
 * other: slot-n.tvst, slot-n.png and slot-n.bak. The tests cover the cached listing, saving,
 * renaming, removing, export and import, moving the old auto slot, and battery backups, plus the
 * text helpers for slot names and play time.
 */
#include "states/store.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "files/battery_save.h"
#include "states/state_file.h"
#include "support/capture_output.h"
#include "support/temp_dir.h"

namespace talvenmor::states {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::bytes_of;
using testing::ScopedEnv;
using testing::TempDir;

constexpr char kRom[] = "7c303cdde5061ee329296948060b875cb50ba410";

void put(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(write_file_atomic(p, b));
}

// The mask keeps values to 15 bits, so the frame round-trips through a PNG of 5-bit channels.
std::vector<std::uint16_t> frame_of(std::uint16_t seed) {
  std::vector<std::uint16_t> f(kThumbnailPixels);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint16_t>(i * seed) & 0x7FFF;
  return f;
}

Bytes snapshot_of(std::uint8_t seed) {
  Bytes s(3000);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * seed + 1);
  return s;
}

// A slot file written directly, with a chosen time and ROM.
Bytes state_bytes(const std::string& rom, std::int64_t saved_at, const std::string& label = "") {
  StateFile s;
  s.rom_id = rom;
  s.creator = "talvenmor 0.9";
  s.saved_at = saved_at;
  s.playtime = 60;
  s.label = label;
  s.thumbnail = frame_of(3);
  s.snapshot = snapshot_of(5);
  return build_state_file(s);
}

class StoreTest : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv home{"HOME", (tmp.path() / "home").c_str()};
  ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
  fs::path dir = tmp.path() / "states" / kRom;
  fs::path battery = tmp.path() / "saves" / (std::string(kRom) + ".sav");
  fs::path trash = tmp.path() / "home" / ".local" / "share" / "Trash";

  // Takes an extension such as ".png" or ".bak" to name the slot's companion files.
  fs::path slot(int n, const char* ext = ".tvst") { return dir / ("slot-" + std::to_string(n) + ext); }
  bool save(Store& store, int n, std::uint8_t seed, const std::string& label = "",
            std::string* error = nullptr) {
    // Seed 2 gives playtime 2000, which tests compare against info().playtime.
    return store.save_snapshot(n, snapshot_of(seed), frame_of(seed), 1000u * seed, error, label);
  }
};

TEST_F(StoreTest, SaveWritesTheStateThumbnailAndKeepsTheLabel) {
  Store store(dir, kRom, battery);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(store.file(7), dir / "slot-7.tvst");
  EXPECT_FALSE(store.info(1).exists);

  std::time_t before = std::time(nullptr);
  // The first save of a slot writes no .bak, because there is no previous file to keep.
  ASSERT_TRUE(save(store, 1, 2));
  const SlotInfo& first = store.info(1);
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(first.label, "");
  EXPECT_EQ(first.playtime, 2000u);
  EXPECT_GE(first.saved_at, before);
  EXPECT_LE(first.saved_at, std::time(nullptr));
  EXPECT_EQ(first.thumbnail, frame_of(2));
  // The .png file is exactly what encode_png makes from the same frame.
  EXPECT_EQ(bytes_of(slot(1, ".png")), encode_png(frame_of(2)));
  EXPECT_FALSE(fs::exists(slot(1, ".bak")));

  StateFile parsed;
  ASSERT_TRUE(parse_state_file(bytes_of(slot(1)), true, parsed, nullptr));
  EXPECT_EQ(parsed.rom_id, kRom);
  EXPECT_EQ(parsed.creator, "talvenmor 1.7.1");
  EXPECT_EQ(parsed.snapshot, snapshot_of(2));

  ASSERT_TRUE(store.rename(1, "Boss"));
  Bytes labelled = bytes_of(slot(1));
  // An empty label leaves the stored label alone, so it cannot clear a name set by rename.
  ASSERT_TRUE(save(store, 1, 3));  // empty label: the slot keeps "Boss"
  EXPECT_EQ(store.info(1).label, "Boss");
  EXPECT_EQ(store.info(1).playtime, 3000u);
  // On overwrite, .bak holds the previous state file byte for byte.
  EXPECT_EQ(bytes_of(slot(1, ".bak")), labelled);  // the previous file
  ASSERT_TRUE(save(store, 1, 4, "Castle"));
  EXPECT_EQ(store.info(1).label, "Castle");
}

TEST_F(StoreTest, UnusableSlotsAreListedWithTheirReason) {
  Bytes wrong_version = state_bytes(kRom, 5);
  wrong_version[8] = 2;
  Bytes damaged = state_bytes(kRom, 5);
  damaged.resize(200);
  Bytes core_snapshot = {'R', 'E', 'D', 'O', 'Z', 'E', 'D', 'O', 1, 0, 0, 0, 0};
  // Slot 1 is a valid file with a foreign ROM id. Slot 3 is cut to 200 bytes, inside the thumbnail
  // block.
  put(slot(1), state_bytes("another rom", 100));
  put(slot(2), wrong_version);
  put(slot(3), damaged);
  put(slot(4), core_snapshot);
  put(slot(5), state_bytes(kRom, 50, "mine"));
  Store store(dir, kRom, battery);
  // The listing phrase for a foreign ROM differs from the one that read_snapshot returns further
  // down.
  EXPECT_EQ(store.info(1).error, "Made with a different ROM.");
  EXPECT_EQ(store.info(2).error, "This save state file is from a different version of Talvenmor.");
  EXPECT_EQ(store.info(3).error, "The save state file is damaged.");
  EXPECT_EQ(store.info(4).error, "Not a Talvenmor save state file.");
  // Unusable files still count as existing, so the listing shows them with their error.
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(store.info(n).exists) << n;
  EXPECT_EQ(store.info(5).label, "mine");
  // Slot numbers outside 1..10 are clamped, so 0 reads slot 1 and 11 reads slot 10.
  EXPECT_EQ(store.info(0).slot, 1);  // clamped
  EXPECT_EQ(store.info(11).slot, 10);

  struct Refusal {
    int slot;
    const char* message;
  } refusals[] = {{1, "That save state was made with a different ROM."},
                  {2, "This save state file is from a different version of Talvenmor."},
                  {3, "The save state file is damaged."},
                  {4, "Not a Talvenmor save state file."},
                  {6, "Slot 6 is empty."}};
  for (const Refusal& r : refusals) {
    Bytes snapshot;
    std::string error;
    EXPECT_FALSE(store.read_snapshot(r.slot, snapshot, &error)) << r.slot;
    EXPECT_EQ(error, r.message) << r.slot;
  }
  Bytes snapshot;
  ASSERT_TRUE(store.read_snapshot(5, snapshot, nullptr));
  EXPECT_EQ(snapshot, snapshot_of(5));
}

TEST_F(StoreTest, LatestIsTheNewestUsableSlot) {
  {
    Store empty(dir, kRom, battery);
    // With no usable slot, latest returns -1.
    EXPECT_EQ(empty.latest(), -1);
  }
  put(slot(2), state_bytes(kRom, 300));
  put(slot(4), state_bytes(kRom, 500));
  // The tie between slots 4 and 6 at time 500 goes to 4. Slot 8 is skipped despite being newest
  // because its ROM differs.
  put(slot(6), state_bytes(kRom, 500));       // same time: the lower slot wins
  put(slot(8), state_bytes("other", 9000));   // newer, but another ROM
  Store store(dir, kRom, battery);
  EXPECT_EQ(store.latest(), 4);
}

TEST_F(StoreTest, ListingIsCachedUntilAWriteOrRefresh) {
  Store store(dir, kRom, battery);
  EXPECT_FALSE(store.info(3).exists);
  put(slot(3), state_bytes(kRom, 1));
  // The listing is read once and cached, so a file written behind the store's back stays unseen
  // until refresh.
  EXPECT_FALSE(store.info(3).exists);  // cached
  store.refresh();
  EXPECT_TRUE(store.info(3).exists);
  ASSERT_TRUE(save(store, 4, 1));
  EXPECT_TRUE(store.info(4).exists);  // a write invalidates
}

// Each file goes to Trash/files with a matching .trashinfo under Trash/info, as in the freedesktop
// trash layout.
TEST_F(StoreTest, RemoveMovesAllThreeFilesToTheTrash) {
  Store store(dir, kRom, battery);
  ASSERT_TRUE(save(store, 2, 1));
  ASSERT_TRUE(save(store, 2, 2));  // now with a .bak
  Bytes state = bytes_of(slot(2));
  ASSERT_TRUE(store.info(2).exists);
  ASSERT_TRUE(store.remove(2));
  EXPECT_FALSE(store.info(2).exists);
  for (const char* ext : {".tvst", ".png", ".bak"}) {
    std::string name = std::string("slot-2") + ext;
    EXPECT_FALSE(fs::exists(slot(2, ext))) << ext;
    EXPECT_TRUE(fs::exists(trash / "files" / name)) << ext;
    EXPECT_TRUE(fs::exists(trash / "info" / (name + ".trashinfo"))) << ext;
  }
  EXPECT_EQ(bytes_of(trash / "files" / "slot-2.tvst"), state);
  // Removing an empty slot succeeds and does nothing.
  EXPECT_TRUE(store.remove(5));  // nothing there: nothing to do
}

TEST_F(StoreTest, RemoveWithoutATrashKeepsTheFiles) {
  Store store(dir, kRom, battery);
  ASSERT_TRUE(save(store, 1, 1));
  // With HOME unset, the trash folder cannot be found, so remove fails and leaves the file and the
  // listing entry in place.
  ScopedEnv no_home("HOME", nullptr);
  std::string error;
  EXPECT_FALSE(store.remove(1, &error));
  EXPECT_EQ(error, "Could not move " + slot(1).string() + " to the Trash.");
  EXPECT_TRUE(fs::exists(slot(1)));
  EXPECT_TRUE(store.info(1).exists);
}

TEST_F(StoreTest, RenameKeepsEverythingButTheLabel) {
  put(slot(1), state_bytes("another rom", 77, "old"));
  Store store(dir, kRom, battery);
  Bytes before = bytes_of(slot(1));
  StateFile old_state;
  ASSERT_TRUE(parse_state_file(before, false, old_state, nullptr));

  // Rename works on a slot from another ROM and cuts the label to 200 bytes.
  ASSERT_TRUE(store.rename(1, std::string(300, 'L')));  // the ROM is not compared
  Bytes after = bytes_of(slot(1));
  StateFile renamed;
  ASSERT_TRUE(parse_state_file(after, true, renamed, nullptr));
  EXPECT_EQ(renamed.label, std::string(200, 'L'));
  EXPECT_EQ(renamed.rom_id, "another rom");
  EXPECT_EQ(renamed.creator, "talvenmor 0.9");
  EXPECT_EQ(renamed.saved_at, 77);
  EXPECT_EQ(renamed.playtime, 60u);
  // Thumbnail and snapshot blocks are the old file's bytes, untouched.
  EXPECT_TRUE(std::equal(before.begin() + static_cast<std::ptrdiff_t>(old_state.thumbnail_offset),
                         before.end(),
                         after.begin() + static_cast<std::ptrdiff_t>(renamed.thumbnail_offset),
                         after.end()));

  std::string error = "untouched";
  // A missing slot makes rename return false without setting a message.
  EXPECT_FALSE(store.rename(9, "x", &error));  // no file: no message
  EXPECT_EQ(error, "untouched");
  put(slot(3), Bytes(50, 'z'));
  EXPECT_FALSE(store.rename(3, "x", &error));
  EXPECT_EQ(error, "Not a Talvenmor save state file.");
}

TEST_F(StoreTest, ExportAddsTheExtensionAndCopiesTheBytes) {
  Store store(dir, kRom, battery);
  ASSERT_TRUE(save(store, 1, 1));
  Bytes state = bytes_of(slot(1));
  struct Case {
    const char* given;
    const char* written;
  } cases[] = {{"out/game.sav", "out/game.sav.tvst"},
               {"out/plain", "out/plain.tvst"},
               {"out/kept.tvst", "out/kept.tvst"},
               {"out/upper.TVST", "out/upper.TVST.tvst"}};
  fs::create_directories(tmp / "out");
  for (const Case& c : cases) {
    ASSERT_TRUE(store.export_slot(1, tmp / c.given)) << c.given;
    EXPECT_EQ(bytes_of(tmp / c.written), state) << c.given;
  }
  // Export writes only the state file, not the thumbnail PNG.
  EXPECT_FALSE(fs::exists(tmp / "out" / "game.sav.png"));

  std::string error;
  EXPECT_FALSE(store.export_slot(2, tmp / "out" / "x.tvst", &error));
  EXPECT_EQ(error, "Slot 2 is empty.");
  EXPECT_FALSE(store.export_slot(1, tmp / "missing-folder" / "x.tvst", &error));
  EXPECT_EQ(error, "Could not write " + (tmp / "missing-folder" / "x.tvst").string() + ": its folder does not exist");
}

TEST_F(StoreTest, ImportChecksTheFileBeforeWriting) {
  Store store(dir, kRom, battery);
  ASSERT_TRUE(save(store, 4, 1));
  Bytes original = bytes_of(slot(4));

  put(tmp / "foreign.tvst", state_bytes("another rom", 1));
  Bytes damaged = state_bytes(kRom, 1);
  // Dropping the last byte cuts the snapshot, so this case fails only because import parses the
  // whole file, snapshot included.
  damaged.pop_back();  // the snapshot is checked on import
  put(tmp / "damaged.tvst", damaged);
  struct Case {
    const char* file;
    std::string message;
  } cases[] = {{"foreign.tvst", "That save state was made with a different ROM."},
               {"damaged.tvst", "The save state file is damaged."},
               {"absent.tvst", "Could not read " + (tmp / "absent.tvst").string() + ": it does not exist"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(store.import_into(4, tmp / c.file, &error)) << c.file;
    EXPECT_EQ(error, c.message) << c.file;
    // A refused import leaves the slot's file untouched and creates no .bak.
    EXPECT_EQ(bytes_of(slot(4)), original) << c.file;
    EXPECT_FALSE(fs::exists(slot(4, ".bak"))) << c.file;
  }

  Bytes incoming = state_bytes(kRom, 123, "imported");
  put(tmp / "good.tvst", incoming);
  ASSERT_TRUE(store.import_into(4, tmp / "good.tvst"));
  EXPECT_EQ(bytes_of(slot(4)), incoming);
  EXPECT_EQ(bytes_of(slot(4, ".bak")), original);
  // The PNG is made again from the imported file's own thumbnail.
  EXPECT_EQ(bytes_of(slot(4, ".png")), encode_png(frame_of(3)));
  EXPECT_EQ(store.info(4).label, "imported");
  EXPECT_EQ(store.info(4).saved_at, 123);
}

TEST_F(StoreTest, FailedWriteIsReported) {
  Store store(dir, kRom, battery);
  // A folder at the slot path makes the write fail, and no PNG is left behind without its state
  // file.
  fs::create_directories(slot(2));  // a folder in the way of the slot file
  std::string error;
  EXPECT_FALSE(save(store, 2, 1, "", &error));
  EXPECT_EQ(error, "Could not write " + slot(2).string() + ": it is a folder");
  EXPECT_FALSE(fs::exists(slot(2, ".png")));
}

TEST_F(StoreTest, AutoSlotMovesIntoSlotOne) {
  // Old layout: auto.tvst becomes slot 1, and each slot up to the first gap moves up by one,
  // taking its .png and .bak with it. Slot 4 stays because slot 3 is free.
  fs::create_directories(dir);
  put(slot(1), Bytes{1});
  put(slot(1, ".png"), Bytes{11});
  put(slot(2), Bytes{2});
  put(slot(2, ".bak"), Bytes{22});
  put(slot(4), Bytes{4});  // after the gap: stays
  put(dir / "auto.tvst", Bytes{9});
  put(dir / "auto.png", Bytes{99});
  Store store(dir, kRom, battery);
  // migrated counts the slots that moved up, which is 2 here. The auto file itself is not counted.
  EXPECT_EQ(store.migrated, 2);
  EXPECT_EQ(bytes_of(slot(1)), Bytes{9});
  EXPECT_EQ(bytes_of(slot(1, ".png")), Bytes{99});
  EXPECT_FALSE(fs::exists(slot(1, ".bak")));
  EXPECT_EQ(bytes_of(slot(2)), Bytes{1});
  EXPECT_EQ(bytes_of(slot(2, ".png")), Bytes{11});
  EXPECT_FALSE(fs::exists(slot(2, ".bak")));
  EXPECT_EQ(bytes_of(slot(3)), Bytes{2});
  EXPECT_EQ(bytes_of(slot(3, ".bak")), Bytes{22});
  EXPECT_FALSE(fs::exists(slot(3, ".png")));
  EXPECT_EQ(bytes_of(slot(4)), Bytes{4});
  EXPECT_FALSE(fs::exists(dir / "auto.tvst"));
  EXPECT_FALSE(fs::exists(dir / "auto.png"));
}

// With slots 1 to 10 all in use, slots 1..9 move to 2..10 and the old slot 10 is dropped, which
// gives a count of 9.
TEST_F(StoreTest, AutoSlotWithAllSlotsFullDropsSlotTen) {
  for (int n = 1; n <= 10; ++n) put(slot(n), Bytes{static_cast<std::uint8_t>(n)});
  put(dir / "auto.tvst", Bytes{0});
  EXPECT_EQ(migrate_auto_slot(dir, ".tvst"), 9);
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(bytes_of(slot(n)), Bytes{static_cast<std::uint8_t>(n - 1)});
  // Once auto.tvst is gone, a second call finds nothing and returns 0.
  EXPECT_EQ(migrate_auto_slot(dir, ".tvst"), 0);  // nothing left to move
}

TEST_F(StoreTest, BatteryBackupOnlyWhenTheSaveChanged) {
  Store store(dir, kRom, battery);
  fs::path backups = battery.parent_path() / "backups";
  // Without a battery file, not even the backups folder is created.
  store.backup_battery_save();  // no battery file yet: nothing
  EXPECT_FALSE(fs::exists(backups));

  put(battery, Bytes(8192, 0x11));
  store.backup_battery_save();
  // A second backup with bytes equal to the newest backup adds no new file.
  store.backup_battery_save();  // same bytes as the newest backup
  std::vector<fs::path> list = list_backups(backups, kRom);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(bytes_of(list[0]), Bytes(8192, 0x11));

  put(battery, Bytes(8192, 0x22));
  store.backup_battery_save();
  list = list_backups(backups, kRom);
  ASSERT_EQ(list.size(), 2u);
  // Either order is accepted, because the test does not rely on the order of list_backups.
  EXPECT_TRUE(bytes_of(list[0]) == Bytes(8192, 0x22) || bytes_of(list[1]) == Bytes(8192, 0x22));
}

TEST(StateTexts, SlotNamesAndPlayTime) {
  EXPECT_EQ(slot_name(1), "Slot 1");
  EXPECT_EQ(slot_name(10), "Slot 10");
  struct Case {
    std::uint64_t frames;
    const char* text;
  } cases[] = {{0, "0:00:00"},        {59, "0:00:00"},         {60, "0:00:01"},
               {215019, "0:59:59"},   {215020, "1:00:00"},     {3584, "0:01:00"},
               {21501901, "100:00:00"}, {~0ull, "85791227276602:01:35"}};
  for (const Case& c : cases) EXPECT_EQ(format_playtime(c.frames), c.text) << c.frames;
}

}  // namespace
}  // namespace talvenmor::states
