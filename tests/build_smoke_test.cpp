#include <gtest/gtest.h>

#include <filesystem>

// The test ROM toolchain produced a cartridge image.
TEST(Build, TestRomsAreBuilt) {
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / "smoke.gba"));
}
