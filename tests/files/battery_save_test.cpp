/*
 * Tests how an imported battery save is reduced to the 8 KiB that the game uses, where save files
 * are kept, and the rotating backups with timestamps in their names. normalize_save looks at the
 * file name and bytes, refuses save states and files that are empty, the wrong size or from
 * another game, and accepts padded, mirrored, trailer and footer forms; when it accepts a file it
 * returns the first 8 KiB with a description and any warning. backup_save copies the current save
 * into a backup folder under the stem plus a local-time stamp, numbers repeats within one second
 * and prunes the folder to a limit; list_backups returns them newest first. The BatteryBackup
 * fixture fixes the time zone so the names come out the same on every machine.
 */
#include "files/battery_save.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/file_io.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The body depends on seed, so saves built with different seeds differ, and the first eight bytes
// are overwritten with the header that has_game_header checks.
Bytes game_save(std::uint8_t seed = 1) {
  Bytes s(8192);
  // The cast keeps the low 8 bits, so the pattern wraps every time i * 13 + seed passes 255.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 13 + seed);
  const std::uint8_t header[] = {0x00, 0x00, 0x47, 0x50, 0x52, 0x4C, 0x41, 0x4D};
  std::memcpy(s.data(), header, sizeof header);
  return s;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(BatterySave, AcceptedFormats) {
  const Bytes save = game_save();
  Bytes mirrored;
  // Four copies make a 32 KiB file whose later quarters repeat the first. Eight copies make 65536
  // bytes, and the resize adds 64 trailer bytes of 0x5A, for 65600.
  for (int i = 0; i < 4; ++i) mirrored = concat(mirrored, save);
  Bytes mirrored_64k_trailer = mirrored;
  for (int i = 0; i < 4; ++i) mirrored_64k_trailer = concat(mirrored_64k_trailer, save);
  mirrored_64k_trailer.resize(65536 + 64, 0x5A);

  struct Case {
    const char* name;
    Bytes bytes;
    std::string description;
  };
  // Every accepted form must give back exactly the original 8 KiB with no warning. Worked sizes:
  // 8192 + 24576 = 32768 is a padded 32 KiB save, 32768 + 8 is still taken as 32 KiB, and 8192 +
  // (131072 - 8192) is 128 KiB. The footer cases cut at kDsvFooter, so text after it is ignored
  // and 8 bytes before it are dropped like a short trailer.
  const Case cases[] = {
      {"game.sav", save, "raw 8 KiB EEPROM"},
      {"game.srm", concat(save, Bytes(16, 0x42)), "8 KiB EEPROM with 16 extra bytes (ignored)"},
      {"game.sav", concat(save, Bytes(64, 0x42)), "8 KiB EEPROM with 64 extra bytes (ignored)"},
      {"game.sav", concat(save, Bytes(24576, 0xFF)), "32 KiB save (padded), first 8 KiB used"},
      {"game.sav", concat(save, Bytes(24576 + 8, 0x00)), "32 KiB save (padded), first 8 KiB used"},
      {"game.sav", mirrored, "32 KiB save (mirrored), first 8 KiB used"},
      {"game.sav", mirrored_64k_trailer, "64 KiB save (mirrored), first 8 KiB used"},
      {"game.sav", concat(save, Bytes(131072 - 8192, 0xFF)), "128 KiB save (padded), first 8 KiB used"},
      {"game.dsv", concat(concat(save, text_bytes(kDsvFooter)), text_bytes("|-->\0\0\0\0 trailing data")),
       "DeSmuME .dsv, raw 8 KiB EEPROM"},
      {"game.dsv", concat(concat(save, Bytes(8, 0)), text_bytes(kDsvFooter)),
       "DeSmuME .dsv, 8 KiB EEPROM with 8 extra bytes (ignored)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    NormalizedSave r = normalize_save(c.bytes, c.name);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.data, save);
    EXPECT_EQ(r.warning, "");
  }
}

TEST(BatterySave, BlankSavesWarn) {
  // A file filled with 0xFF or 0x00 has no game header, yet it is accepted and cut to 8 KiB with a
  // warning, while a non-blank file without the header is refused below.
  for (std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
    for (std::size_t size : {std::size_t{8192}, std::size_t{32768}}) {
      NormalizedSave r = normalize_save(Bytes(size, fill), "blank.sav");
      EXPECT_TRUE(r.ok);
      EXPECT_EQ(r.warning, "This save is blank, so importing it starts the game with no progress.");
      EXPECT_EQ(r.data, Bytes(8192, fill));
    }
  }
}

TEST(BatterySave, Refusals) {
  const std::string state =
      "That is a save state, not a battery save. Save states from other emulators can't be imported; use the "
      "in-game save file instead (.sav or .srm).";
  const Bytes save = game_save();
  // Byte 20000 lies in the region past the first 8 KiB, so a single 0x12 there means the extra
  // data is not all 0xFF and the file is judged to be from another game.
  Bytes other_game = concat(save, Bytes(24576, 0xFF));
  other_game[20000] = 0x12;
  Bytes foreign = save;
  // Changing one header byte is enough to make an otherwise valid save foreign.
  foreign[2] = 'X';

  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  // Save states are caught by extension (such as ss1, State, state7, st, sgm, ml0, save_state) or
  // by the leading bytes "RASTATE", a PNG signature or "RZIPv1", even under .sav or .srm. For the
  // size errors, 8257 = 8192 + 65 and 32833 = 32768 + 65, one byte more than the 64-byte trailer
  // that is accepted; a .dsv that holds only the footer counts as empty.
  const Case cases[] = {
      {"game.ss1", save, state},
      {"game.State", save, state},
      {"game.state7", save, state},
      {"game.st", save, state},
      {"game.sgm", save, state},
      {"game.ml0", save, state},
      {"game.save_state", save, state},
      {"game.sav", concat(text_bytes("RASTATE"), Bytes(8185, 0)), state},
      {"game.sav", concat(text_bytes("\x89PNG\r\n"), Bytes(8186, 0)), state},
      {"game.srm", text_bytes("RZIPv1"), state},
      {"game.sav", {}, "The file is empty."},
      {"game.dsv", text_bytes(std::string(kDsvFooter) + "|-->"), "The file is empty."},
      {"game.sav", Bytes(512, 0xFF),
       "Unrecognized save size (512 bytes). Mario & Luigi: Superstar Saga uses a 8 KiB EEPROM save (8192 bytes, "
       ".sav or .srm)."},
      {"game.sav", concat(save, Bytes(65, 0)),
       "Unrecognized save size (8257 bytes). Mario & Luigi: Superstar Saga uses a 8 KiB EEPROM save (8192 bytes, "
       ".sav or .srm)."},
      {"game.sav", Bytes(32768 + 65, 0xFF),
       "Unrecognized save size (32833 bytes). Mario & Luigi: Superstar Saga uses a 8 KiB EEPROM save (8192 bytes, "
       ".sav or .srm)."},
      {"game.sav", other_game,
       "This save is 32 KiB and its extra data is not padding, so it is from another game. Mario & Luigi: Superstar "
       "Saga uses a 8 KiB EEPROM save."},
      {"game.sav", foreign,
       "This save doesn't belong to Mario & Luigi: Superstar Saga (its game header is missing)."},
  };
  for (const Case& c : cases) {
    NormalizedSave r = normalize_save(c.bytes, c.name);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    // A refused import never carries data, so the caller has nothing partial to write.
    EXPECT_TRUE(r.data.empty());
  }
  // Not save-state names: a plain .sav, a two-digit slot, other letters.
  for (const char* name : {"game.sav", "game.ss10", "game.sx1", "game.srm", "state.sav"})
    EXPECT_TRUE(normalize_save(save, name).ok) << name;
}

TEST(BatterySave, GameHeader) {
  Bytes save = game_save();
  // The header check needs at least 8 bytes: an 8-byte prefix passes, while 7 bytes or an empty
  // buffer fail.
  EXPECT_TRUE(has_game_header(save));
  EXPECT_TRUE(has_game_header(Bytes(save.begin(), save.begin() + 8)));
  EXPECT_FALSE(has_game_header(Bytes(save.begin(), save.begin() + 7)));
  EXPECT_FALSE(has_game_header({}));
}

TEST(BatterySave, PathFollowsRomSha1) {
  testing::TempDir tmp;
  Config cfg(tmp / "settings");
  // The save is named after the ROM's SHA-1 hex string in a saves folder under the config folder,
  // and save_path_for creates that folder.
  std::filesystem::path p = save_path_for(cfg, "7c303cdde5061ee329296948060b875cb50ba410");
  EXPECT_EQ(p, tmp / "settings" / "saves" / "7c303cdde5061ee329296948060b875cb50ba410.sav");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "settings" / "saves"));
}

// Backup names use local time; pin it so the expected names are fixed.
class BatteryBackup : public ::testing::Test {
 protected:
  // tz_ has already set TZ to UTC when the fixture members were built, so tzset only makes the C
  // library reread it before the test runs.
  void SetUp() override { tzset(); }
  // Destroying tz_ before calling tzset makes the zone left after tz_ is gone take effect for
  // later tests; reversing the two would reread UTC.
  void TearDown() override {
    tz_.reset();
    tzset();
  }
  // A unique_ptr lets TearDown destroy the ScopedEnv before tzset instead of at the end of the
  // fixture.
  std::unique_ptr<testing::ScopedEnv> tz_ = std::make_unique<testing::ScopedEnv>("TZ", "UTC");
  testing::TempDir tmp_;
  // 2026-12-12 13:00:00 UTC
  static constexpr std::time_t kNoon = 1797080400;
};

TEST_F(BatteryBackup, NamesAndNumbering) {
  std::filesystem::path file = tmp_ / "saves" / "abc.sav";
  std::filesystem::path folder = tmp_ / "saves" / "backups";
  // With no save file there is nothing to copy, so the result is an empty path and the backup
  // folder must not be created.
  EXPECT_TRUE(backup_save(file, folder, 10, kNoon).empty());
  EXPECT_FALSE(std::filesystem::exists(folder));  // nothing to back up, nothing created

  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(write_file_atomic(file, game_save(1)));
  // The name is the stem, then the date as YYYYMMDD and the time as HHMMSS, then .sav.
  std::filesystem::path first = backup_save(file, folder, 10, kNoon);
  EXPECT_EQ(first, folder / "abc-20261212-130000.sav");
  ASSERT_TRUE(write_file_atomic(file, game_save(2)));
  std::filesystem::path second = backup_save(file, folder, 10, kNoon);
  // A second backup in the same second gets a -2 suffix; one second later the plain name is free
  // again.
  EXPECT_EQ(second, folder / "abc-20261212-130000-2.sav");
  std::filesystem::path third = backup_save(file, folder, 10, kNoon + 1);
  EXPECT_EQ(third, folder / "abc-20261212-130001.sav");

  Bytes data;
  ASSERT_TRUE(read_file(first, data));
  EXPECT_EQ(data, game_save(1));
  ASSERT_TRUE(read_file(second, data));
  EXPECT_EQ(data, game_save(2));

  // Other stems and other files in the folder are not backups of this save.
  ASSERT_TRUE(write_file_atomic(folder / "abcd-20300101-000000.sav", game_save()));
  ASSERT_TRUE(write_file_atomic(folder / "abc-20300101-000000.txt", game_save()));
  ASSERT_TRUE(write_file_atomic(folder / "abc-notes.sav", game_save()));
  // Only the exact stem followed by a stamp and .sav counts as a backup. The list is newest first,
  // and -2 sorts ahead of the unsuffixed name from the same second.
  EXPECT_EQ(list_backups(folder, "abc"),
            (std::vector<std::filesystem::path>{third, second, first}));
}

TEST_F(BatteryBackup, ManyInOneSecondKeepExactlyTheNewest) {
  std::filesystem::path file = tmp_ / "abc.sav";
  std::filesystem::path folder = tmp_ / "backups";
  std::vector<std::filesystem::path> made;
  // Twelve backups in one second with a limit of 2: suffixes run from -2 to -12, and pruning after
  // each one leaves only the two newest.
  for (int i = 1; i <= 12; ++i) {
    ASSERT_TRUE(write_file_atomic(file, game_save(static_cast<std::uint8_t>(i))));
    made.push_back(backup_save(file, folder, 2, kNoon));
    ASSERT_FALSE(made.back().empty());
  }
  // Numbers keep growing after pruning: -10, -11 and -12 are newer than -2.
  EXPECT_EQ(made.back(), folder / "abc-20261212-130000-12.sav");
  EXPECT_EQ(list_backups(folder, "abc"), (std::vector<std::filesystem::path>{made[11], made[10]}));
  Bytes data;
  ASSERT_TRUE(read_file(made[11], data));
  EXPECT_EQ(data, game_save(12));
}

TEST_F(BatteryBackup, KeepsTheNewest) {
  std::filesystem::path file = tmp_ / "abc.sav";
  std::filesystem::path folder = tmp_ / "backups";
  ASSERT_TRUE(write_file_atomic(file, game_save()));
  // Ten backups one second apart fill the limit of 10 exactly.
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(backup_save(file, folder, 10, kNoon + i).empty());
  ASSERT_EQ(list_backups(folder, "abc").size(), 10u);

  // The eleventh backup, 100 seconds later, pushes out only the oldest (130000); 130001 is still
  // there.
  std::filesystem::path newest = backup_save(file, folder, 10, kNoon + 100);
  std::vector<std::filesystem::path> left = list_backups(folder, "abc");
  ASSERT_EQ(left.size(), 10u);
  EXPECT_EQ(left.front(), newest);
  EXPECT_FALSE(std::filesystem::exists(folder / "abc-20261212-130000.sav"));
  EXPECT_TRUE(std::filesystem::exists(folder / "abc-20261212-130001.sav"));

  // A backup made with the clock set back is still kept, with the newest others.
  std::filesystem::path past = backup_save(file, folder, 3, kNoon - 3600);
  EXPECT_TRUE(std::filesystem::exists(past));
  // With a limit of 3, the backups at kNoon + 100 (130140) and kNoon + 9 (130009) are kept as the
  // two newest, and the new one, stamped an hour earlier, comes last because the order follows the
  // stamps.
  EXPECT_EQ(list_backups(folder, "abc"),
            (std::vector<std::filesystem::path>{folder / "abc-20261212-130140.sav", folder / "abc-20261212-130009.sav",
                                                past}));
}

TEST_F(BatteryBackup, FailedCopyGivesEmptyPath) {
  std::filesystem::path file = tmp_ / "abc.sav";
  ASSERT_TRUE(write_file_atomic(file, game_save()));
  // A file where the backup folder should be.
  ASSERT_TRUE(write_file_atomic(tmp_ / "backups", std::string_view("x")));
  // A copy that can't be made gives an empty path, and listing a folder that doesn't exist gives
  // an empty list.
  EXPECT_TRUE(backup_save(file, tmp_ / "backups", 10, kNoon).empty());
  EXPECT_TRUE(list_backups(tmp_ / "missing", "abc").empty());
}

}  // namespace
}  // namespace talvenmor
