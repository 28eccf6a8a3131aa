/*
 * Checks the dump writers byte by byte against the files they leave in a temporary folder.
 * write_bmp turns 15-bit pixels into a 24-bit top-down BMP, write_wav wraps interleaved stereo
 * 16-bit samples in a 44-byte WAV header, and format_run_report builds the two-line run summary.
 * The little-endian readers u32 and u16 pull header fields back out of the bytes. Failure cases
 * check only the returned flag.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dumps.h"
#include "app/run_report.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;

using testing::bytes_of;
using testing::TempDir;
using testing::write_text;


// The top byte is cast before shifting so that a value of 128 or more shifted by 24 stays in
// unsigned arithmetic instead of overflowing a signed int.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(Bmp, HeaderPixelsAndRowPadding) {
  TempDir dir;
  // 3 × 2: rows of 9 bytes padded to 12. Red, green, blue / white, black, mid grey.
  const std::uint16_t pixels[] = {0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x0000, 0x8000 | (16 << 10) | (16 << 5) | 16};
  const fs::path path = dir / "f.bmp";
  ASSERT_TRUE(write_bmp(path, pixels, 3, 2));
  const auto b = bytes_of(path);
  // Each row of 3 pixels takes 9 bytes and is padded to 12 to reach a 4-byte boundary, so the file
  // holds the 54 header bytes plus 2 × 12.
  ASSERT_EQ(b.size(), 54u + 12 * 2);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(u32(b, 2), 54u + 24);
  EXPECT_EQ(u32(b, 6), 0u);
  EXPECT_EQ(u32(b, 10), 54u);
  EXPECT_EQ(u32(b, 14), 40u);
  EXPECT_EQ(u32(b, 18), 3u);
  // A negative height marks the rows as stored top to bottom, so row0 below is the first image
  // row.
  EXPECT_EQ(static_cast<std::int32_t>(u32(b, 22)), -2);
  EXPECT_EQ(u16(b, 26), 1);
  EXPECT_EQ(u16(b, 28), 24);
  EXPECT_EQ(u32(b, 30), 0u);
  EXPECT_EQ(u32(b, 34), 24u);
  for (std::size_t i = 38; i < 54; ++i) EXPECT_EQ(b[i], 0) << i;

  const std::vector<std::uint8_t> row0(b.begin() + 54, b.begin() + 66);
  const std::vector<std::uint8_t> row1(b.begin() + 66, b.end());
  // Blue, green, red byte order; 31 becomes 255, 16 becomes 132; bit 15 ignored.
  EXPECT_EQ(row0, (std::vector<std::uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}));
  EXPECT_EQ(row1, (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0, 132, 132, 132, 0, 0, 0}));
}

TEST(Bmp, FullFrameSizeAndTruncation) {
  TempDir dir;
  const fs::path path = dir / "frame.bmp";
  write_text(path, std::string(200000, 'x'));
  std::vector<std::uint16_t> frame(240 * 160, 0x1234);
  ASSERT_TRUE(write_bmp(path, frame.data(), 240, 160));
  const auto b = bytes_of(path);
  // A row of 240 × 3 = 720 bytes is already a multiple of 4, so it gets no padding, and the larger
  // file that was there before must be cut to this size.
  ASSERT_EQ(b.size(), 54u + 720 * 160);
  EXPECT_EQ(static_cast<std::int32_t>(u32(b, 22)), -160);
}

TEST(Bmp, FailsWhenTheFileCannotBeWritten) {
  TempDir dir;
  const std::uint16_t pixel = 0;
  // Open failures (a missing folder, a folder as the target), a zero width, and a device that
  // fails every write for lack of space must all return false.
  EXPECT_FALSE(write_bmp(dir / "missing" / "f.bmp", &pixel, 1, 1));
  EXPECT_FALSE(write_bmp(dir.path(), &pixel, 1, 1)) << "a folder";
  EXPECT_FALSE(write_bmp(dir / "g.bmp", &pixel, 0, 1));
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(write_bmp("/dev/full", &pixel, 1, 1)) << "a full disk";
  }
}

TEST(Wav, LayoutAndSamples) {
  TempDir dir;
  const fs::path path = dir / "a.wav";
  const std::vector<std::int16_t> samples = {1, -1, 0x1234, -32768, 32767, 0};  // 3 stereo frames
  ASSERT_TRUE(write_wav(path, samples));
  const auto b = bytes_of(path);
  ASSERT_EQ(b.size(), 44u + 12);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(u32(b, 4), 12u + 36);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(b, 16), 16u);
  EXPECT_EQ(u16(b, 20), 1);
  EXPECT_EQ(u16(b, 22), 2);
  // With a sample rate of 32768, the byte rate is 32768 × 2 channels × 2 bytes = 131072, and each
  // stereo frame takes 4 bytes.
  EXPECT_EQ(u32(b, 24), 32768u);
  EXPECT_EQ(u32(b, 28), 131072u);
  EXPECT_EQ(u16(b, 32), 4);
  EXPECT_EQ(u16(b, 34), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(u32(b, 40), 12u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 44, b.end()),
            (std::vector<std::uint8_t>{0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00}));
}

TEST(Wav, EmptyAndLongRecordings) {
  TempDir dir;
  ASSERT_TRUE(write_wav(dir / "empty.wav", {}));
  auto b = bytes_of(dir / "empty.wav");
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(u32(b, 4), 36u);
  EXPECT_EQ(u32(b, 40), 0u);

  // Longer than the internal write chunk.
  std::vector<std::int16_t> samples(2 * 10000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7);
  ASSERT_TRUE(write_wav(dir / "long.wav", samples));
  b = bytes_of(dir / "long.wav");
  ASSERT_EQ(b.size(), 44u + 40000);
  EXPECT_EQ(u32(b, 40), 40000u);
  // The last sample sits at 44 + 2 × 19999. Its value 19999 × 7 = 139993 wraps to 8921 in 16 bits
  // on both sides of the comparison.
  EXPECT_EQ(u16(b, 44 + 2 * 19999), static_cast<std::uint16_t>(19999 * 7));

  EXPECT_FALSE(write_wav(dir / "missing" / "a.wav", samples));
}

TEST(RunReport, Lines) {
  EXPECT_EQ(format_run_report(600, 2.0, "pc=08000000"), "ran 600 frames in 2.00 s (300 fps)\npc=08000000\n");
  EXPECT_EQ(format_run_report(0, 0.0, "x"), "ran 0 frames in 0.00 s (0 fps)\nx\n");
  // Zero seconds gives 0 fps. 10 frames in 0.004 s prints as 0.00 s yet reports 2500 fps, so the
  // rate uses the unrounded time.
  EXPECT_EQ(format_run_report(10, 0.004, ""), "ran 10 frames in 0.00 s (2500 fps)\n\n");
}

}  // namespace
}  // namespace talvenmor
