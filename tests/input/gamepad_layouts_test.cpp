/*
 * Tests GamepadLayouts, which keeps mapping lines of the form GUID, name, fields and an optional
 * platform field, and returns the lines that match a device GUID. The first test feeds parse a
 * text with a comment, mixed CR, LF and CRLF line ends, a repeated GUID, a line for another
 * platform and malformed GUIDs, then checks size and matching. The second writes files to a
 * temporary directory and checks that load refuses one larger than kMaxLayoutFileBytes, reporting
 * why and keeping nothing, then accepts a one-line file.
 */
#include "input/gamepad_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace talvenmor::input {
namespace {

// Converts 32 hex digits of text into the SDL_GUID that matching takes.
SDL_GUID guid_of(const char* text) { return SDL_StringToGUID(text); }

TEST(GamepadLayouts, KeepsTheLastLayoutPerDeviceForThisPlatformOnly) {
  // Three lines are kept: the second Pad One line replaces the first with the same GUID, and the
  // v2 line differs only in its version digits, so it counts separately. The line with no platform
  // field applies anywhere. The Windows line, the text that is no GUID and the GUID one digit
  // short are dropped.
  const std::string text =
      "# a comment\r\n"
      "03000000aaaa0000bbbb000011010000,Pad One,a:b0,b:b1,platform:Linux,\r\n"
      "03000000aaaa0000bbbb000011010000,Pad One again,a:b1,b:b0,platform:Linux,\r"
      "03000000aaaa0000bbbb000022020000,Pad One v2,a:b0,platform:Linux,\n"
      "03000000cccc0000dddd000000000000,Pad Two,a:b0,platform:Windows,\n"
      "03000000eeee0000ffff000000000000,Any Platform,a:b0,\n"
      "not a guid,Broken,a:b0,platform:Linux,\n"
      "03000000eeee0000ffff00000000000,Short GUID,a:b0,\n";
  GamepadLayouts layouts;
  layouts.parse(text);
  EXPECT_EQ(layouts.size(), 3u);
  // A device of any version and name CRC finds both versions' layouts.
  EXPECT_EQ(layouts.matching(guid_of("0300abcdaaaa0000bbbb000033030000")),
            (std::vector<std::string>{"03000000aaaa0000bbbb000011010000,Pad One again,a:b1,b:b0,platform:Linux,",
                                      "03000000aaaa0000bbbb000022020000,Pad One v2,a:b0,platform:Linux,"}));
  EXPECT_TRUE(layouts.matching(guid_of("03000000cccc0000dddd000000000000")).empty()) << "another platform";
  // A line without a platform field matches on any platform.
  EXPECT_EQ(layouts.matching(guid_of("03000000eeee0000ffff000000000000")).size(), 1u);
  // A vendor and product that no line names match nothing.
  EXPECT_TRUE(layouts.matching(guid_of("03000000999900008888000000000000")).empty());
}

TEST(GamepadLayouts, AFileOverTheLimitIsNotRead) {
  // The temporary directory and the file in it are removed when tmp goes out of scope.
  testing::TempDir tmp;
  const auto file = tmp / "gamecontrollerdb.txt";
  const std::string line = "03000000aaaa0000bbbb000011010000,Pad,a:b0,platform:Linux,\n";
  std::string big;
  while (big.size() <= kMaxLayoutFileBytes) big += line;
  // The loop stops as soon as the text passes the limit, so the file is just over it by less than
  // one line.
  testing::write_text(file, big);
  GamepadLayouts layouts;
  std::string why;
  // load reports failure through its return value and writes the reason into why.
  EXPECT_FALSE(layouts.load(file, &why));
  EXPECT_EQ(why, "it is larger than 4 MiB");
  // The refused file leaves the object empty rather than partly filled.
  EXPECT_EQ(layouts.size(), 0u);
  // The same object and path are reused, showing that a file within the limit loads after a
  // refused one.
  testing::write_text(file, line);
  EXPECT_TRUE(layouts.load(file, &why));
  EXPECT_EQ(layouts.size(), 1u);
}

}  // namespace
}  // namespace talvenmor::input
