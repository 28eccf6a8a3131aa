/*
 * Checks the battery save commands through their return codes and printed messages. Export copies
 * the current save to a chosen file as exactly 8 KiB; import checks a source file and replaces the
 * save after backing up the old one; export_then_import chains the two. Every refusal must leave
 * the existing save untouched and make no backup. game_save builds an 8 KiB image with a fixed
 * eight-byte header after which a fill byte repeats, so two saves differ only by that fill.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/capture_output.h"
#include "app/save_mode.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::capture_output;
using testing::Output;
using testing::TempDir;
using testing::write_bytes;
using testing::write_text;

// An 8 KiB save as the game writes it: its header, then some progress.
std::vector<std::uint8_t> game_save(std::uint8_t fill) {
  std::vector<std::uint8_t> data(8192, fill);
  const std::uint8_t header[] = {0x00, 0x00, 0x47, 0x50, 0x52, 0x4C, 0x41, 0x4D};
  std::copy(std::begin(header), std::end(header), data.begin());
  return data;
}

TEST(SaveExport, AlwaysWritesExactly8KiB) {
  struct Case {
    std::size_t size;
  } cases[] = {{100}, {8192}, {10000}, {1}};
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::uint8_t> save(c.size);
    // Bytes follow i × 13 truncated to 8 bits, so any shift or truncation in the copy shows up.
    for (std::size_t i = 0; i < save.size(); ++i) save[i] = static_cast<std::uint8_t>(i * 13);
    write_bytes(dir / "saves" / "game.sav", save);
    // The source is the current save and the destination is out.sav; the success line names both
    // paths.
    const Output o = capture_output([&] { return export_battery_save(dir / "saves" / "game.sav", dir / "out.sav"); });
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "Exported " + (dir / "saves" / "game.sav").string() + " -> " + (dir / "out.sav").string() + "\n");
    const auto out = bytes_of(dir / "out.sav");
    ASSERT_EQ(out.size(), 8192u) << c.size;
    for (std::size_t i = 0; i < 8192; ++i) {
      // Shorter saves are padded with 0xFF up to 8192 bytes, and longer ones are cut at 8192.
      ASSERT_EQ(out[i], i < save.size() ? save[i] : 0xFF) << c.size << " at " << i;
    }
    // No temporary file is left beside the output after a successful export.
    EXPECT_FALSE(fs::exists(dir / "out.sav.tmp"));
  }
}

TEST(SaveExport, Failures) {
  TempDir dir;
  Output o = capture_output([&] { return export_battery_save(dir / "none.sav", dir / "out.sav"); });
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "talvenmor: There is no save to export yet.\n");
  EXPECT_FALSE(fs::exists(dir / "out.sav"));

  // A save that is there but cannot be read is not "no save".
  ::mkfifo((dir / "pipe.sav").c_str(), 0600);
  o = capture_output([&] { return export_battery_save(dir / "pipe.sav", dir / "out.sav"); });
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "talvenmor: Could not read the save file " + (dir / "pipe.sav").string() +
                       ": it is not a regular file.\n");
  EXPECT_FALSE(fs::exists(dir / "out.sav"));

  write_bytes(dir / "game.sav", game_save(1));
  o = capture_output([&] { return export_battery_save(dir / "game.sav", dir / "missing" / "out.sav"); });
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err,
            "talvenmor: Could not write " + (dir / "missing" / "out.sav").string() + ": its folder does not exist\n");
}

TEST(SaveImport, ReplacesTheSaveAndKeepsABackup) {
  TempDir dir;
  const fs::path save = dir / "saves" / "game.sav";
  const fs::path source = dir / "other" / "mine.srm";
  write_bytes(save, game_save(1));
  write_bytes(source, game_save(2));

  const Output o = capture_output([&] { return import_battery_save(save, source); });
  EXPECT_EQ(o.code, 0) << o.err;
  // The save now holds the source bytes, and exactly one backup holding the old bytes sits in a
  // backups folder beside it.
  EXPECT_EQ(bytes_of(save), game_save(2));
  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(dir / "saves" / "backups")) backups.push_back(entry.path());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(bytes_of(backups[0]), game_save(1));
  // The message names the source format and, since a backup was made, where the old save went.
  EXPECT_EQ(o.out, "Imported " + source.string() + " (raw 8 KiB EEPROM) -> " + save.string() +
                       "\nPrevious save backed up to " + backups[0].string() + "\n");
  EXPECT_EQ(o.err, "");
}

TEST(SaveImport, FirstImportOfABlankSave) {
  TempDir dir;
  const fs::path save = dir / "saves" / "game.sav";
  fs::create_directories(save.parent_path());
  write_bytes(dir / "blank.sav", std::vector<std::uint8_t>(8192, 0xFF));
  const Output o = capture_output([&] { return import_battery_save(save, dir / "blank.sav"); });
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Imported " + (dir / "blank.sav").string() + " (raw 8 KiB EEPROM) -> " + save.string() +
                       "\nNote: This save is blank, so importing it starts the game with no progress.\n");
  EXPECT_EQ(bytes_of(save), std::vector<std::uint8_t>(8192, 0xFF));
  EXPECT_FALSE(fs::exists(save.parent_path() / "backups"));
}

TEST(SaveImport, RefusalsLeaveTheSaveUntouched) {
  TempDir dir;
  const fs::path save = dir / "saves" / "game.sav";
  write_bytes(save, game_save(1));
  write_bytes(dir / "small.sav", std::vector<std::uint8_t>(512, 0));
  write_bytes(dir / "game.ss1", game_save(2));

  struct Case {
    fs::path source;
    std::string err_start;
  } cases[] = {
      {dir / "missing.sav", "talvenmor: Could not read " + (dir / "missing.sav").string() + ": it does not exist\n"},
      {dir.path(), "talvenmor: Could not read " + dir.path().string() + ": it is a folder\n"},
      {dir / "small.sav", "talvenmor: Unrecognized save size (512 bytes)."},
      {dir / "game.ss1", "talvenmor: That is a save state, not a battery save."},
  };
  for (const Case& c : cases) {
    const Output o = capture_output([&] { return import_battery_save(save, c.source); });
    EXPECT_EQ(o.code, 1) << c.source;
    EXPECT_EQ(o.out, "") << c.source;
    EXPECT_EQ(o.err.rfind(c.err_start, 0), 0u) << o.err;
    // Each refusal comes before any backup: the save keeps its bytes and no backups folder is
    // made.
    EXPECT_EQ(bytes_of(save), game_save(1)) << c.source;
    EXPECT_FALSE(fs::exists(save.parent_path() / "backups")) << c.source;
  }
}

TEST(SaveImport, RefusedWhenTheCurrentSaveCannotBeBackedUp) {
  TempDir dir;
  const fs::path save = dir / "saves" / "game.sav";
  write_bytes(save, game_save(1));
  write_bytes(dir / "new.sav", game_save(2));
  // A plain file named backups blocks creating the backup folder, and without a backup the import
  // is not attempted.
  write_text(save.parent_path() / "backups", "a file where the folder should be");
  const Output o = capture_output([&] { return import_battery_save(save, dir / "new.sav"); });
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("nothing was imported"), std::string::npos) << o.err;
  EXPECT_EQ(bytes_of(save), game_save(1));
}

TEST(SaveExportThenImport, TheExportTakesTheOldSaveBeforeTheImportReplacesIt) {
  TempDir dir;
  const fs::path save = dir / "saves" / "game.sav";
  write_bytes(save, game_save(1));
  write_bytes(dir / "new.sav", game_save(2));
  const Output o = capture_output([&] { return export_then_import(save, dir / "old.sav", dir / "new.sav"); });
  EXPECT_EQ(o.code, 0) << o.err;
  // The export runs first, so old.sav receives the save as it was before the import replaced it.
  EXPECT_EQ(bytes_of(dir / "old.sav"), game_save(1));
  EXPECT_EQ(bytes_of(save), game_save(2));
  EXPECT_EQ(o.out.rfind("Exported " + save.string() + " -> " + (dir / "old.sav").string() + "\nImported ", 0), 0u)
      << o.out;
}

TEST(SaveExportThenImport, AFailedExportSkipsTheImport) {
  TempDir dir;
  const fs::path save = dir / "saves" / "game.sav";
  write_bytes(save, game_save(1));
  write_bytes(dir / "new.sav", game_save(2));
  const fs::path unwritable = dir / "missing" / "old.sav";
  // A failed export returns 1 before the import starts: nothing is printed, the save is unchanged
  // and no backup is made.
  const Output o = capture_output([&] { return export_then_import(save, unwritable, dir / "new.sav"); });
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(bytes_of(save), game_save(1));
  EXPECT_FALSE(fs::exists(dir / "saves" / "backups"));
}

}  // namespace
}  // namespace talvenmor
