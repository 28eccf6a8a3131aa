/*
 * Checks that read_bios_file loads any readable file into image with a SHA-1 hex digest, and
 * leaves retail false for both a zero-filled 16 KiB file and a three-byte file.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/bios_file.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

TEST(BiosFile, OnlyTheRetailImageIsAccepted) {
  testing::TempDir dir;
  testing::write_text(dir / "zeros.bin", std::string(16384, '\0'));
  testing::write_text(dir / "short.bin", "abc");

  BiosFile f = read_bios_file(dir / "zeros.bin");
  EXPECT_FALSE(f.retail) << "right size, wrong contents";
  EXPECT_EQ(f.image.size(), 16384u);
  EXPECT_EQ(f.sha1, "897256b6709e1a4da9daba92b6bde39ccfccd8c1");

  f = read_bios_file(dir / "short.bin");
  EXPECT_FALSE(f.retail);
  EXPECT_EQ(f.sha1, "a9993e364706816aba3e25717850c26c9cd0d89d");

  // A missing file is not an error here: it gives an empty image and still gives a digest.
  f = read_bios_file(dir / "missing.bin");
  EXPECT_FALSE(f.retail);
  EXPECT_TRUE(f.image.empty());
  EXPECT_EQ(f.sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
}  // namespace talvenmor
