/*
 * Tests path helpers: byte-exact conversion between UTF-8 text and paths, the home folder taken
 * from HOME, the running executable's path, local time under a set TZ, and escaping of paths for
 * display.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace talvenmor {
namespace {

// The path's native form is compared byte for byte, so invalid bytes such as \xff\xfe must pass
// through without validation or transcoding.
TEST(Paths, Utf8TextIsKeptByteForByte) {
  // Valid UTF-8, and bytes that are not UTF-8 at all: both must survive.
  for (std::string text : {std::string("/home/\xc3\xa9l\xc3\xa8ve/Mario & Luigi.gba"),
                           std::string("/tmp/\xff\xfe raw"), std::string("relative/x")}) {
    std::filesystem::path p = utf8_path(text);
    EXPECT_EQ(p.native(), text);
    EXPECT_EQ(path_utf8(p), text);
  }
}

// `ScopedEnv` sets or unsets the variable for its scope. With HOME unset, the result is an empty
// path rather than some fallback.
TEST(Paths, HomeFromEnvironment) {
  {
    testing::ScopedEnv env("HOME", "/home/someone");
    EXPECT_EQ(home_dir(), std::filesystem::path("/home/someone"));
  }
  testing::ScopedEnv env("HOME", nullptr);
  EXPECT_TRUE(home_dir().empty());
}

TEST(Paths, ExecutableIsThisProgram) {
  std::filesystem::path exe = executable_path();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(exe));
}

TEST(Paths, LocalTimeMatchesTimezone) {
  std::tm tm{};
  {
    testing::ScopedEnv tz("TZ", "UTC");
    tzset();
    // 1970 has 365 days, so 86400 * 365 seconds lands on 1971-01-01. 3661 seconds adds 1 h 1 min 1
    // s, and tm_year counts from 1900, giving 71.
    tm = local_time(86400 * 365 + 3661);  // 1971-01-01 01:01:01
  }
  // After TZ is restored, `tzset` runs again so later code sees the original zone.
  tzset();
  EXPECT_EQ(tm.tm_year, 71);
  EXPECT_EQ(tm.tm_yday, 0);
  EXPECT_EQ(tm.tm_hour, 1);
  EXPECT_EQ(tm.tm_min, 1);
  EXPECT_EQ(tm.tm_sec, 1);
}

// Valid multibyte sequences are kept. Each byte outside them becomes \xHH in uppercase hex. That
// includes overlong forms, surrogates and cut sequences, and also control characters such as ESC,
// newline and the two-byte C1 character U+009B, even though they are valid UTF-8. Backslashes are
// doubled, so an escape in the output cannot be confused with a real backslash.
TEST(Paths, DisplayTextEscapesWhatIsNotPrintableUtf8) {
  struct Case {
    const char* name;
    std::string native;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "/home/u/game.gba", "/home/u/game.gba"},
      {"accents and symbols", "/home/u/p\xC3\xA9li \xE2\x82\xAC \xF0\x9F\x8E\xAE.sav",
       "/home/u/p\xC3\xA9li \xE2\x82\xAC \xF0\x9F\x8E\xAE.sav"},
      {"Latin-1 byte", "/home/u/p\xE9li.sav", "/home/u/p\\xE9li.sav"},
      {"cut sequence", "a\xE2\x82", "a\\xE2\\x82"},
      {"overlong slash", "a\xC0\xAF", "a\\xC0\\xAF"},
      {"surrogate", "a\xED\xA0\x80", "a\\xED\\xA0\\x80"},
      {"terminal escape", "a\x1B[2Jb\nc", "a\\x1B[2Jb\\x0Ac"},
      {"C1 control", "a\xC2\x9B" "b", "a\\xC2\\x9Bb"},
      {"backslash", "a\\b", "a\\\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_path(utf8_path(c.native)), c.shown) << c.name;
}

}  // namespace
}  // namespace talvenmor
