/*
 * Checks the update feed's parsing layer with table-driven cases, each pairing an input with its
 * exact expected outcome. It covers where the strict JSON reader accepts or rejects input and how
 * it decodes values. It also covers turning a release reply into a Release with only its usable
 * assets, and the user-facing errors for unusable replies. The rest checks version parsing,
 * ordering and printing, per-platform asset names with the choice among a release's assets, and
 * finding one file's hash in a checksum list. Every failing row streams its input into the gtest
 * message so the row can be found.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/json.h"
#include "online/release_feed.h"

namespace talvenmor::update {
namespace {

// Gives depth opening brackets followed by as many closing ones (depth 3 gives "[[[]]]"), so the
// table can probe the nesting limit: 64 levels must parse and 65 must not.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Json, AcceptsAndRejects) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Each row is a whole document. The reader must consume all input apart from space, tab, CR and
  // LF, so leftover text or a second document fails the parse.
  const Case cases[] = {
      {R"({"a":[1,2.5e3,-0.5,true,false,null,"x"]})", true},
      {" \t\r\n{}\n ", true},
      {nested_arrays(64), true},
      {nested_arrays(65), false},
      {"{\"a\":1} x", false},           // trailing text
      {"{\"a\":1}{}", false},           // two documents
      {"\f{}", false},                  // form feed is not JSON whitespace
      {"{\"a\":\"tab\there\"}", false}, // raw control character in a string
      {R"("\ud83d")", false},           // high surrogate alone
      {R"("\ud83dx")", false},
      {R"("\ude00")", false},           // low surrogate alone
      {R"("\ud83d\u0041")", false},     // high surrogate, then not a low one
      {R"("\x")", false},               // unknown escape
      {R"("\u12g4")", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"01", false},
      {"1.", false},
      {"-", false},
      {"tru", false},
      {"\"open", false},
      {"", false},
  };
  // Only acceptance is checked here; decoded content is checked in DecodesValues.
  for (const Case& c : cases) EXPECT_EQ(parse_json(c.text).has_value(), c.ok) << c.text;
}

TEST(Json, DecodesValues) {
  auto value = parse_json(R"({"s":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00","n":-12.5e1,"k":1,"k":2})");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->string_member("s"), "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  ASSERT_NE(value->find("n"), nullptr);
  // -12.5e1 is -12.5 × 10 = -125.
  EXPECT_DOUBLE_EQ(value->find("n")->number, -125.0);
  // Duplicate keys stay; lookups take the first.
  EXPECT_EQ(value->object.size(), 4u);
  // The object keeps every member in order (s, n, k, k gives the 4 above), so find stops at the
  // first k, which holds 1.
  EXPECT_DOUBLE_EQ(value->find("k")->number, 1.0);
}

TEST(ReleaseFeed, ReadsARelease) {
  const std::string digest(64, 'A');
  // Only two of the five asset entries are usable. Entries with no download URL or an empty name,
  // and the bare string, are dropped rather than failing the whole release.
  std::string text = R"({
    "tag_name": "v1.8.0", "name": "Talvenmor 1.8", "body": "Notes", "html_url": "https://example.test/r",
    "draft": false, "prerelease": "yes",
    "assets": [
      {"name": "Talvenmor-1.8.0-Linux-x64.AppImage", "browser_download_url": "https://example.test/a",
       "size": 1234, "digest": "sha256:)" + digest + R"("},
      {"name": "no-url.txt", "size": 5},
      {"name": "", "browser_download_url": "https://example.test/empty-name"},
      "not an object",
      {"name": "SHA256SUMS.txt", "browser_download_url": "https://example.test/s", "size": "9",
       "digest": "sha256:abc"}
    ]})";
  std::string error;
  auto release = parse_release_json(text, &error);
  // The error text is streamed so that a rejected reply shows why.
  ASSERT_TRUE(release) << error;
  EXPECT_EQ(release->tag, "v1.8.0");
  EXPECT_EQ(release->name, "Talvenmor 1.8");
  EXPECT_EQ(release->body, "Notes");
  EXPECT_EQ(release->page, "https://example.test/r");
  EXPECT_FALSE(release->draft);
  // The string "yes" is not the boolean true, so the release is not marked as a prerelease.
  EXPECT_FALSE(release->prerelease);  // only the boolean true counts
  ASSERT_EQ(release->assets.size(), 2u);
  EXPECT_EQ(release->assets[0].size, 1234u);
  // The "sha256:" prefix is stripped and the hex is lower-cased, so 64 'A' become 64 'a'.
  EXPECT_EQ(release->assets[0].sha256, std::string(64, 'a'));
  EXPECT_EQ(release->assets[1].name, "SHA256SUMS.txt");
  // A size given as a string reads as 0, and a digest that is not 64 hex digits is dropped to
  // empty instead of rejecting the asset.
  EXPECT_EQ(release->assets[1].size, 0u);
  EXPECT_EQ(release->assets[1].sha256, "");
  EXPECT_TRUE(release->find("SHA256SUMS.txt"));
  // Name lookup is case-sensitive.
  EXPECT_FALSE(release->find("sha256sums.txt"));
}

TEST(ReleaseFeed, ReportsUnusableReplies) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Every row fails, and the error is the exact text shown to the user. A top-level value that is
  // not an object, or trailing text, is unreadable. A reply with a "Not Found" message and no tag
  // means nothing is published, and any other message is quoted. A tag that is empty or not a
  // string counts as no version, even beside a non-string message.
  const Case cases[] = {
      {"not json", "The update server sent a reply Talvenmor couldn't read."},
      {"[1]", "The update server sent a reply Talvenmor couldn't read."},
      {R"({"tag_name": "v1"} trailing)", "The update server sent a reply Talvenmor couldn't read."},
      {R"({"message": "Not Found"})", "No releases have been published yet."},
      {R"({"message": "API rate limit exceeded"})", "The update server said: API rate limit exceeded"},
      {R"({"tag_name": ""})", "The update server's reply had no version in it."},
      {R"({"tag_name": 18, "message": 5})", "The update server's reply had no version in it."},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_release_json(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Versions, Parse) {
  struct Case {
    std::string text;
    bool ok;
    int major, minor, patch;
    std::string prerelease;
  };
  // Parsing is lenient. A leading v or V and surrounding whitespace are dropped, and a missing or
  // non-numeric minor or patch becomes 0. Reading stops at a fourth part or a space-separated
  // word, and text after '-' is kept as the prerelease while "+..." is dropped. It fails with no
  // leading number, or with a part above the accepted bound: 1000000 passes, 2000000 and a
  // 20-digit number do not.
  const Case cases[] = {
      {"v1.7.1", true, 1, 7, 1, ""},
      {"  1.7.1 \n", true, 1, 7, 1, ""},
      {"V2", true, 2, 0, 0, ""},
      {"1.7", true, 1, 7, 0, ""},
      {"1.x", true, 1, 0, 0, ""},
      {"1.7.1-rc.1+abc", true, 1, 7, 1, "rc.1"},
      {"1.7.1 beta", true, 1, 7, 1, ""},
      {"1.2.3.4", true, 1, 2, 3, ""},
      {"1.1000000.0", true, 1, 1000000, 0, ""},
      {"x1", false, 0, 0, 0, ""},
      {"1.2000000.0", false, 0, 0, 0, ""},
      {"99999999999999999999", false, 0, 0, 0, ""},
      {"   ", false, 0, 0, 0, ""},
      {"v", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    auto version = parse_version(c.text);
    // ASSERT stops the loop before fields of a missing version are read.
    ASSERT_EQ(version.has_value(), c.ok) << c.text;
    if (!version) continue;
    EXPECT_EQ(version->major, c.major) << c.text;
    EXPECT_EQ(version->minor, c.minor) << c.text;
    EXPECT_EQ(version->patch, c.patch) << c.text;
    EXPECT_EQ(version->prerelease, c.prerelease) << c.text;
  }
}

TEST(Versions, CompareAndPrint) {
  struct Case {
    std::string a, b;
    int order;
  };
  // Numeric parts compare as numbers (2 < 10), and a release outranks its own prerelease.
  // Prerelease text compares character by character, so "rc10" sorts before "rc9", and a
  // prerelease that is a prefix of a longer one sorts first.
  const Case cases[] = {
      {"1.7.1", "1.7.1", 0},       {"1.8.0", "1.7.9", 1},         {"1.7.1", "1.7.1-rc.1", 1},
      {"1.7.1-rc10", "1.7.1-rc9", -1}, {"1.7.1-rc", "1.7.1-rc.1", -1}, {"2", "10", -1},
      {"1.7.1-b", "1.7.1-a", 1},
  };
  for (const Case& c : cases) {
    auto a = parse_version(c.a);
    auto b = parse_version(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
    // Swapping the operands must negate the result, so the ordering stays antisymmetric.
    EXPECT_EQ(compare_versions(*b, *a), -c.order) << c.b << " vs " << c.a;
  }
  // Printing always gives three numeric parts with no leading v and no build metadata.
  EXPECT_EQ(to_string(*parse_version("v1.8")), "1.8.0");
  EXPECT_EQ(to_string(*parse_version("1.8.2-rc.1+build")), "1.8.2-rc.1");
}

TEST(Assets, NamesAndChoice) {
  // Each platform has its own fixed name pattern around the version; a Platform value outside the
  // known ones gives an empty name.
  EXPECT_EQ(asset_name(Platform::Linux, "1.8.0"), "Talvenmor-1.8.0-Linux-x64.AppImage");
  EXPECT_EQ(asset_name(Platform::Windows, "1.8.0"), "Talvenmor-1.8.0-Windows-x64.exe");
  EXPECT_EQ(asset_name(Platform::MacOS, "1.8.0"), "Talvenmor-1.8.0-macOS.dmg");
  EXPECT_EQ(asset_name(static_cast<Platform>(7), "1.8.0"), "");
  // This suite expects to be built and run on Linux.
  EXPECT_EQ(current_platform(), Platform::Linux);

  Release release;
  release.tag = "v1.8";
  // The assets are an older Linux build listed first, the Windows build, then the exact Linux name
  // for the tag.
  release.assets = {{"Talvenmor-1.7.9-Linux-x64.AppImage", "u0", 0, ""},
                    {"Talvenmor-1.8.0-Windows-x64.exe", "u1", 0, ""},
                    {"Talvenmor-1.8.0-Linux-x64.AppImage", "u2", 0, ""}};
  ASSERT_TRUE(pick_asset(release, Platform::Linux));
  // The tag v1.8 normalises to 1.8.0, so the exact 1.8.0 Linux name is preferred over the earlier
  // 1.7.9 entry.
  EXPECT_EQ(pick_asset(release, Platform::Linux)->url, "u2");  // exact name wins over the first match
  EXPECT_EQ(pick_asset(release, Platform::Windows)->url, "u1");
  EXPECT_FALSE(pick_asset(release, Platform::MacOS));

  release.tag = "nightly";  // no version: any product download for the platform
  // With no parsable version, the first asset carrying the product prefix and the platform's
  // suffix is taken, here the 1.7.9 file.
  EXPECT_EQ(pick_asset(release, Platform::Linux)->url, "u0");
  release.assets = {{"Other-1.8.0-Linux-x64.AppImage", "u3", 0, ""}};
  EXPECT_FALSE(pick_asset(release, Platform::Linux));
}

TEST(Checksums, FindsTheListedFile) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  const std::string lower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string other(64, 'b');
  const std::string file = "Talvenmor-1.8.0-Linux-x64.AppImage";
  struct Case {
    std::string list;
    std::string expected;
  };
  // A line is 64 hex digits in either case (returned lower-cased), then whitespace with an
  // optional '*' and "./" before the exact file name. Trailing spaces, tabs and CR are ignored,
  // and the last line needs no line feed. A longer name, a subfolder path, an empty name or a bad
  // hash field match nothing and give an empty result.
  const Case cases[] = {
      {upper + " *./" + file + "\n", lower},
      {other + "  other.bin\r\n" + lower + "\t" + file + " \t\r\n", lower},
      {lower + "  " + file, lower},  // no final line feed
      {lower + "x " + file + "\n", ""},          // 65th character is not a separator
      {lower.substr(1) + "g  " + file + "\n", ""},  // not hex
      {lower + "  " + file + ".zsync\n", ""},
      {lower + "  sub/" + file + "\n", ""},
      {lower + "  \n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(checksum_for(c.list, file), c.expected) << c.list;
}

}  // namespace
}  // namespace talvenmor::update
