// The battery file: loading, the one-second write delay, retries with a
// warning, flushing on destruction, and that a failed write never damages
// the file already on disk.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

using talvenmor::testing::TempDir;
using talvenmor::testing::bytes_of;
using talvenmor::testing::write_bytes;

// A cartridge that only loops at its entry point, with or without the EEPROM marker.
std::vector<u8> idle_rom(bool eeprom) {
  std::vector<u8> rom(1024, 0);
  put32(rom.data(), 0xEAFFFFFE);
  if (eeprom) std::memcpy(rom.data() + 0x200, "EEPROM_V124", 11);
  return rom;
}

// The save path names a file that does not exist, so every byte of save_ram must start at 0xFF and
// save_dirty must stay false.
TEST(BatteryFile, MissingFileGivesBlankMemory) {
  TempDir dir;
  auto g = std::make_unique<Gba>(idle_rom(true), dir / "none.sav");
  for (u8 b : g->save_ram) ASSERT_EQ(b, 0xFF);
  EXPECT_FALSE(g->save_dirty);
  g = nullptr;  // destroying a console with unchanged memory writes nothing
  EXPECT_FALSE(std::filesystem::exists(dir / "none.sav"));
}

TEST(BatteryFile, A512ByteFileSelectsTheSmallEeprom) {
  TempDir dir;
  std::vector<u8> image(512);
  // Multiplying the index by 7 gives a pattern that repeats only every 256 bytes, so a shifted or
  // truncated load would fail the memcmp below.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i * 7);
  write_bytes(dir / "small.sav", image);
  auto g = std::make_unique<Gba>(idle_rom(true), dir / "small.sav");
  // On a ROM with the EEPROM marker, a 512-byte file sets eeprom_size to 512. save_ram[512]
  // staying 0xFF shows the load stopped at the file's length.
  EXPECT_EQ(g->eeprom_size, 512u);
  EXPECT_EQ(0, std::memcmp(g->save_ram.data(), image.data(), 512));
  EXPECT_EQ(g->save_ram[512], 0xFF);
  g->save_ram[3] ^= 0xFF;
  g->save_dirty = true;
  // After one byte is flipped, the flush must write back exactly 512 bytes to match the small
  // size, not the whole of save_ram.
  g->flush_save();
  image[3] ^= 0xFF;
  EXPECT_EQ(bytes_of(dir / "small.sav"), image);
}

// Without the marker the save is SRAM. A 512-byte file fills only the first 512 bytes, the rest
// stay 0xFF, and the flush writes the full 32768 bytes.
TEST(BatteryFile, SramRomsKeepThirtyTwoKilobytes) {
  TempDir dir;
  write_bytes(dir / "sram.sav", std::vector<u8>(512, 0x33));
  auto g = std::make_unique<Gba>(idle_rom(false), dir / "sram.sav");
  EXPECT_EQ(g->save_ram[511], 0x33);
  EXPECT_EQ(g->save_ram[512], 0xFF);
  // A byte store to 0x0E000000 lands in save_ram[0] and sets save_dirty.
  g->write8(0x0E000000, 0x44);
  EXPECT_TRUE(g->save_dirty);
  g->flush_save();
  const auto bytes = bytes_of(dir / "sram.sav");
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(bytes[0], 0x44);
  EXPECT_EQ(bytes[1], 0x33);
  EXPECT_EQ(bytes[600], 0xFF);
}

TEST(BatteryFile, WrittenSixtyFramesAfterTheChangeAndNotBefore) {
  TempDir dir;
  const auto path = dir / "game.sav";
  auto g = std::make_unique<Gba>(idle_rom(false), path);
  g->write8(0x0E000010, 0x42);
  // After 59 frames the file must still be missing. The 60th frame writes it and also clears
  // save_dirty and dirty_frames.
  for (int f = 0; f < 59; ++f) g->run_frame();
  EXPECT_FALSE(std::filesystem::exists(path));
  g->run_frame();
  const auto bytes = bytes_of(path);
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(bytes[0x10], 0x42);
  EXPECT_FALSE(g->save_dirty);
  EXPECT_EQ(g->dirty_frames, 0u);
  // Writing the same byte again changes nothing.
  g->write8(0x0E000010, 0x42);
  EXPECT_FALSE(g->save_dirty);
}

TEST(BatteryFile, DestructionFlushesAPendingWrite) {
  TempDir dir;
  const auto path = dir / "game.sav";
  {
    auto g = std::make_unique<Gba>(idle_rom(false), path);
    // 0x0E007FFF is offset 32767, the last SRAM byte. One frame is far short of the 60-frame
    // delay, so only the destructor can have written it.
    g->write8(0x0E007FFF, 0x99);
    g->run_frame();
  }
  const auto bytes = bytes_of(path);
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(bytes[0x7FFF], 0x99);
  EXPECT_FALSE(std::filesystem::exists(dir / "game.sav.tmp"));
}

TEST(BatteryFile, UnwritableLocationWarnsOncePerFrame) {
  TempDir dir;
  // The parent directory does not exist. The name holds a quote and a backslash, and the warning
  // escapes each of them with a backslash.
  const auto path = dir / "missing" / "a\"b\\c.sav";
  auto g = std::make_unique<Gba>(idle_rom(false), path);
  g->write8(0x0E000000, 1);
  ::testing::internal::CaptureStderr();
  // The first attempt comes on frame 60 and the retries on frames 61 and 62, so exactly three
  // warnings are expected.
  for (int f = 0; f < 62; ++f) g->run_frame();
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "warning: could not write save file \"" + (dir / "missing").string() +
                           "/a\\\"b\\\\c.sav\"\n";
  std::string expected;
  for (int i = 0; i < 3; ++i) expected += line;
  EXPECT_EQ(err, expected);
  // A failed write keeps save_dirty set, which is what makes the next frame try again.
  EXPECT_TRUE(g->save_dirty);
  // Once the location exists, the next frame writes the file.
  std::filesystem::create_directory(dir / "missing");
  g->run_frame();
  EXPECT_FALSE(g->save_dirty);
  EXPECT_EQ(bytes_of(path).size(), 32768u);
}

TEST(BatteryFile, AWriteFailingHalfwayLeavesTheOldFileWhole) {
  TempDir dir;
  const auto path = dir / "game.sav";
  const std::vector<u8> old(32768, 0x11);
  write_bytes(path, old);
  auto g = std::make_unique<Gba>(idle_rom(false), path);
  // A step of 97 changes offsets 0, 97, 194 and so on to 0x22, while every other byte keeps the
  // old 0x11.
  for (u32 i = 0; i < 32768; i += 97) g->write8(0x0E000000 + i, 0x22);
  ASSERT_TRUE(g->save_dirty);

  // The file system refuses everything past 4 KiB: the write stops partway.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that going past the size limit makes the write fail with an error
  // instead of ending the process. The limit and the handler are restored before any check runs.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ::testing::internal::CaptureStderr();
  g->flush_save();
  const std::string err = ::testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_NE(err.find("warning: could not write save file"), std::string::npos);
  // The old file must be unchanged byte for byte, and save_dirty stays set so the change is not
  // lost.
  EXPECT_EQ(bytes_of(path), old);
  EXPECT_TRUE(g->save_dirty);
  EXPECT_FALSE(std::filesystem::exists(dir / "game.sav.tmp")) << "the partial temporary file stays behind";

  // With the limit lifted, the retry succeeds. Offsets 0 and 97 hold 0x22, and offset 1 keeps
  // 0x11.
  g->flush_save();
  const auto bytes = bytes_of(path);
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(bytes[0], 0x22);
  EXPECT_EQ(bytes[1], 0x11);
  EXPECT_EQ(bytes[97], 0x22);
}

TEST(BatteryFile, ResetReloadsTheFileAndRestartsTheDelay) {
  TempDir dir;
  const auto path = dir / "game.sav";
  write_bytes(path, std::vector<u8>(32768, 0x55));
  auto g = std::make_unique<Gba>(idle_rom(false), path);
  g->write8(0x0E000000, 0x66);
  for (int f = 0; f < 30; ++f) g->run_frame();
  // Thirty frames have passed since the change, so it was never flushed. The reset reloads the
  // file and restarts the delay, so the new change needs a full 60 frames of its own.
  g->reset();  // unflushed changes are discarded
  EXPECT_EQ(g->save_ram[0], 0x55);
  EXPECT_FALSE(g->save_dirty);
  g->write8(0x0E000000, 0x77);
  for (int f = 0; f < 59; ++f) g->run_frame();
  EXPECT_EQ(bytes_of(path)[0], 0x55);
  g->run_frame();
  EXPECT_EQ(bytes_of(path)[0], 0x77);
}

// A battery file that is there but cannot be read may still be the player's
// progress: the console starts blank, says why, and drops the game's saves
// instead of writing the blank memory over it.
TEST(BatteryFile, AnUnreadableFileIsNeverOverwritten) {
  struct Case {
    const char* name;
    const char* reason;
    // make builds the unreadable object at the given path before the console opens it.
    void (*make)(const std::filesystem::path& file);
    bool as_other_user;  // root reads any file: drop to another user first
  };
  const Case cases[] = {
      {"permission denied", "permission denied",
       [](const std::filesystem::path& file) {
         write_bytes(file, std::vector<u8>(8192, 0x5A));
         ::chmod(file.c_str(), 0200);
       },
       true},
      {"larger than the limit", "it is larger than 1 MiB",
       [](const std::filesystem::path& file) { write_bytes(file, std::vector<u8>((1u << 20) + 1, 0x5A)); }, false},
      {"a pipe", "it is not a regular file",
       [](const std::filesystem::path& file) { ::mkfifo(file.c_str(), 0600); }, false},
      {"a folder", "it is a folder",
       [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }, false},
      {"a dangling link", "it is a link to a file that does not exist",
       [](const std::filesystem::path& file) { std::filesystem::create_symlink("elsewhere.sav", file); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "game.sav";
    c.make(file);
    struct stat before {};
    // lstat is used so that the dangling link's own inode and mode are recorded; stat would fail
    // on the missing target.
    ASSERT_EQ(::lstat(file.c_str(), &before), 0);
    // play returns a code instead of asserting, so it can also run in a child process. 2, 3 and 4
    // name the check that failed, and the child returns 9 if dropping privileges fails.
    auto play = [&]() -> int {
      ::testing::internal::CaptureStderr();
      auto g = std::make_unique<Gba>(idle_rom(true), file);
      const std::string why = g->save_unreadable;
      // Marking 8 KiB of zeros as changed, running past the 60-frame delay, flushing and then
      // destroying the console covers every path that could write the file.
      g->eeprom_size = 8192;
      g->save_ram.fill(0);
      g->save_dirty = true;
      for (int f = 0; f < 70; ++f) g->run_frame();
      g->flush_save();
      const bool dirty = g->save_dirty;
      g = nullptr;
      const std::string err = ::testing::internal::GetCapturedStderr();
      if (why != c.reason) return 2;
      if (dirty) return 3;  // dropped, not retried every frame
      if (err.find("could not read save file") == std::string::npos) return 4;
      return 0;
    };
    if (c.as_other_user && ::geteuid() == 0) {
      // The temporary directory gets all permission bits added so the unprivileged child can reach
      // the file at all.
      std::filesystem::permissions(dir.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
      EXPECT_EQ(talvenmor::testing::run_in_child([&] { return ::setgid(65534) == 0 && ::setuid(65534) == 0 ? play() : 9; }),
                0);
    } else {
      EXPECT_EQ(play(), 0);
    }
    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0);
    // An unchanged inode shows the path still names the same file, not one written in its place.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

}  // namespace
}  // namespace talvenmor::gba
