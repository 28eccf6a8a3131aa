// The headless run once its ROM is accepted, driven with test ROMs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/capture_output.h"
#include "app/headless_mode.h"
#include "app/options.h"
#include "files/rom.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::capture_output;
using testing::Output;
using testing::TempDir;
using testing::write_text;

// Loads a prebuilt test ROM from the folder the build passes in as TALVENMOR_TEST_ROM_DIR.
std::vector<std::uint8_t> test_rom(const char* name) { return bytes_of(fs::path(TALVENMOR_TEST_ROM_DIR) / name); }

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Runs a headless game with its save at game.sav in the temporary folder, and captures the exit
// code and both output streams.
Output run_game(const char* rom, const Options& options, const TempDir& dir) {
  return capture_output([&] { return run_headless_game(test_rom(rom), dir / "game.sav", options); });
}

// A supported ROM is verified. A matching header with the expected game code but no pinned
// fingerprint gets the middle verdict. A bad header or another game code is an unknown dump.
TEST(HeadlessGame, RomVerdicts) {
  struct Case {
    bool supported;
    bool header_ok;
    const char* game_code;
    const char* verdict;
  } cases[] = {
      {true, true, "A88E", "verified"},
      {false, true, "A88E", "header match, fingerprint not pinned"},
      {false, false, "A88E", "UNKNOWN DUMP"},
      {false, true, "A88P", "UNKNOWN DUMP"},
  };
  for (const Case& c : cases) {
    RomLoadResult rom;
    rom.supported = c.supported;
    rom.header_ok = c.header_ok;
    rom.game_code = c.game_code;
    EXPECT_STREQ(rom_verdict(rom), c.verdict) << c.game_code << " " << c.header_ok;
  }
}

TEST(HeadlessGame, DumpsTheConsolesLastFrameAndItsSound) {
  TempDir dir;
  Options options;
  options.frames = 30;  // the ROM takes a few frames to draw its picture
  options.dump_frame = dir / "f.bmp";
  options.dump_audio = dir / "a.wav";
  const Output o = run_game("video_mode3.gba", options, dir);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  // Without --bios, the run names the built-in HLE BIOS before the frame report.
  EXPECT_EQ(o.out.rfind("BIOS: built-in HLE\nran 30 frames in ", 0), 0u) << o.out;

  const auto bmp = bytes_of(dir / "f.bmp");
  ASSERT_EQ(bmp.size(), 54u + 720 * 160);
  // The picture is shifted 8 right and 4 down: the corner shows the magenta
  // backdrop, the middle the yellow square (blue, green, red bytes).
  auto pixel = [&](int x, int y) {
    // Rows are 720 bytes (240 pixels × 3) after the 54-byte header, so pixel (x, y) starts at 54 +
    // 720y + 3x.
    const std::size_t at = 54 + static_cast<std::size_t>(y) * 720 + static_cast<std::size_t>(x) * 3;
    return std::vector<std::uint8_t>(bmp.begin() + static_cast<std::ptrdiff_t>(at),
                                     bmp.begin() + static_cast<std::ptrdiff_t>(at + 3));
  };
  // Bytes are in blue, green, red order: magenta is 255, 0, 255 and yellow is 0, 255, 255.
  EXPECT_EQ(pixel(0, 0), (std::vector<std::uint8_t>{255, 0, 255}));
  EXPECT_EQ(pixel(120, 80), (std::vector<std::uint8_t>{0, 255, 255}));

  const auto wav = bytes_of(dir / "a.wav");
  ASSERT_GT(wav.size(), 44u);
  const std::uint32_t data_size = u32(wav, 40);
  // The header sizes must agree with the bytes actually written: the data size at byte 40, and
  // data plus 36 in the RIFF size.
  EXPECT_EQ(wav.size(), 44u + data_size);
  EXPECT_EQ(u32(wav, 4), data_size + 36);
  // Every frame's sound, about 549 stereo sample frames each (the first one
  // is shorter), not just the last frame's.
  EXPECT_EQ(data_size % 4, 0u);
  // Each stereo sample frame is 4 bytes, and more than 29 × 540 frames rules out a dump that holds
  // only the last frame.
  EXPECT_GT(data_size / 4, 29u * 540);
  EXPECT_LT(data_size / 4, 30u * 550);
}

TEST(HeadlessGame, FrameCount) {
  struct Case {
    std::int64_t frames;
    const char* report;
  } cases[] = {
      {-1, "ran 600 frames in "},  // no --frames
      {0, "ran 0 frames in 0.00 s (0 fps)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Options options;
    options.frames = c.frames;
    options.dump_frame = dir / "f.bmp";
    options.dump_audio = dir / "a.wav";
    const Output o = run_game("smoke.gba", options, dir);
    EXPECT_EQ(o.code, 0) << c.frames;
    EXPECT_NE(o.out.find(c.report), std::string::npos) << o.out;
    // The dumps are written even when no frame ran.
    EXPECT_EQ(bytes_of(dir / "f.bmp").size(), 54u + 720 * 160) << c.frames;
    // An empty recording still gets a 44-byte header, hence at least 44 bytes.
    EXPECT_GE(bytes_of(dir / "a.wav").size(), 44u) << c.frames;
  }
}

TEST(HeadlessGame, AnUnwritableFrameIsReportedAndTheRunStillSucceeds) {
  TempDir dir;
  Options options;
  options.frames = 1;
  options.dump_frame = dir / "missing" / "f.bmp";
  options.dump_audio = dir / "missing" / "a.wav";
  const Output o = run_game("smoke.gba", options, dir);
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("ran 1 frames in "), std::string::npos) << o.out;
  // The sound file that cannot be opened is not reported.
  EXPECT_EQ(o.err, "talvenmor: could not write " + options.dump_frame.string() + "\n");
}

TEST(HeadlessGame, RefusesABiosThatIsNotTheRetailDump) {
  TempDir dir;
  write_text(dir / "zeros.bin", std::string(16384, '\0'));
  struct Case {
    fs::path bios;
    const char* sha1;
  } cases[] = {
      {dir / "zeros.bin", "897256b6709e1a4da9daba92b6bde39ccfccd8c1"},
      {dir / "missing.bin", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const Case& c : cases) {
    Options options;
    options.frames = 1;
    options.bios = c.bios;
    options.dump_frame = dir / "f.bmp";
    const Output o = run_game("smoke.gba", options, dir);
    // A rejected BIOS, whether it has the wrong contents or is missing, exits with 1 before any
    // frame runs and names the file and its digest.
    EXPECT_EQ(o.code, 1) << c.bios;
    EXPECT_EQ(o.out, "") << c.bios;
    EXPECT_EQ(o.err, "talvenmor: BIOS " + c.bios.string() + " is not the expected GBA BIOS (SHA-1 " + c.sha1 + ")\n");
    EXPECT_FALSE(fs::exists(dir / "f.bmp")) << "nothing runs";
  }
}

}  // namespace
}  // namespace talvenmor
