/*
 * Tests move_to_trash and file_url. HomeTest's temporary HOME puts the Trash at
 * home/.local/share/Trash. The tests cover how a name clash is numbered, how each move gets a
 * .trashinfo record with the escaped canonical original path, which inputs fail without touching
 * anything, and how XDG_DATA_HOME moves the Trash. file_url is checked separately as a plain
 * prefixing function.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/trash_fixture.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::read_text;
using testing::write_text;

using TrashTest = testing::HomeTest;

// A second item with the same name gets ".2" inserted before the extension, giving
// talvenmor-play.2.desktop, and its own record, while the first record stays.
TEST_F(TrashTest, SameNameTwiceGetsANumberedNameAndOwnRecord) {
  fs::path a = tmp / "one" / "talvenmor-play.desktop";
  fs::path b = tmp / "two" / "talvenmor-play.desktop";
  write_text(a, "first");
  write_text(b, "second");
  fs::path moved_a, moved_b;
  ASSERT_TRUE(move_to_trash(a, &moved_a));
  ASSERT_TRUE(move_to_trash(b, &moved_b));
  EXPECT_EQ(moved_a, trash / "files" / "talvenmor-play.desktop");
  EXPECT_EQ(moved_b, trash / "files" / "talvenmor-play.2.desktop");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(read_text(moved_a), "first");
  EXPECT_EQ(read_text(moved_b), "second");

  std::string record = read_text(trash / "info" / "talvenmor-play.2.desktop.trashinfo");
  // The record must be exactly three lines. DeletionDate is a date and time to the second, with no
  // zone.
  std::regex shape(
      "\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(record, m, shape)) << record;
  // Path holds the item's original absolute, canonical location, not its name in the Trash.
  EXPECT_EQ(m[1].str(), fs::canonical(b.parent_path()).string() + "/talvenmor-play.desktop");
  EXPECT_TRUE(fs::exists(trash / "info" / "talvenmor-play.desktop.trashinfo"));
}

// A record with no matching file still reserves the name. The name has no extension, so the number
// is appended: notes becomes notes.2.
TEST_F(TrashTest, LeftoverRecordReservesTheName) {
  write_text(trash / "info" / "notes.trashinfo", "[Trash Info]\n");
  write_text(tmp / "notes", "x");
  fs::path moved;
  ASSERT_TRUE(move_to_trash(tmp / "notes", &moved));
  EXPECT_EQ(moved, trash / "files" / "notes.2");
  EXPECT_TRUE(fs::exists(trash / "info" / "notes.2.trashinfo"));
  EXPECT_EQ(read_text(trash / "info" / "notes.trashinfo"), "[Trash Info]\n");  // untouched
}

TEST_F(TrashTest, MissingPathFailsAndCreatesNothing) {
  EXPECT_FALSE(move_to_trash(tmp / "nothing-here"));
  EXPECT_FALSE(move_to_trash(fs::path()));
  // The Trash folder is not created when nothing is moved.
  EXPECT_FALSE(fs::exists(trash));
}

TEST_F(TrashTest, FoldersAndDanglingLinksAreMoved) {
  write_text(tmp / "folder" / "inner.txt", "in");
  ASSERT_TRUE(move_to_trash(tmp / "folder/"));  // a trailing slash still names the folder
  EXPECT_EQ(read_text(trash / "files" / "folder" / "inner.txt"), "in");
  EXPECT_TRUE(fs::exists(trash / "info" / "folder.trashinfo"));

  // The link points at nothing. The link itself is moved and stays a link in the Trash.
  fs::create_symlink(tmp / "gone", tmp / "link");
  ASSERT_TRUE(move_to_trash(tmp / "link"));
  EXPECT_TRUE(fs::is_symlink(trash / "files" / "link"));
}

TEST_F(TrashTest, StepsBackThroughALinkFollowTheLink) {
  // To the system "link/../target" is real/target, whatever the text suggests.
  fs::create_directories(tmp / "real" / "sub");
  fs::create_directory_symlink(tmp / "real" / "sub", tmp / "link");
  write_text(tmp / "real" / "target", "meant");
  write_text(tmp / "target", "bystander");
  fs::path moved;
  // The record below shows the resolved location real/target, not the text with "..".
  ASSERT_TRUE(move_to_trash(tmp / "link" / ".." / "target", &moved));
  EXPECT_EQ(read_text(moved), "meant");
  EXPECT_FALSE(fs::exists(tmp / "real" / "target"));
  EXPECT_EQ(read_text(tmp / "target"), "bystander");
  std::string record = read_text(trash / "info" / "target.trashinfo");
  EXPECT_NE(record.find("\nPath=" + fs::canonical(tmp.path()).string() + "/real/target\n"),
            std::string::npos)
      << record;
}

// With XDG_DATA_HOME set, the Trash is its Trash subfolder and nothing appears under HOME.
TEST_F(TrashTest, XdgDataHomeHoldsTheTrash) {
  ScopedEnv data("XDG_DATA_HOME", (tmp.path() / "data").c_str());
  write_text(tmp / "f.txt", "x");
  fs::path moved;
  ASSERT_TRUE(move_to_trash(tmp / "f.txt", &moved));
  EXPECT_EQ(moved, tmp.path() / "data" / "Trash" / "files" / "f.txt");
  EXPECT_FALSE(fs::exists(trash));
}

// With HOME unset and only a relative XDG_DATA_HOME, there is no Trash, so the move fails and the
// file stays.
TEST_F(TrashTest, NoDataFolderMeansNoTrash) {
  ScopedEnv no_home("HOME", nullptr);
  ScopedEnv relative("XDG_DATA_HOME", "relative/data");  // not a usable location
  write_text(tmp / "keep.txt", "x");
  EXPECT_FALSE(move_to_trash(tmp / "keep.txt"));
  EXPECT_TRUE(fs::exists(tmp / "keep.txt"));
}

TEST_F(TrashTest, FailedRenameLeavesTheItemAndNoRecord) {
  // A file in place of the files folder makes the move fail. The item keeps its content and no
  // record is left behind.
  write_text(trash / "files", "a file where the folder should be");
  write_text(tmp / "stay.txt", "data");
  EXPECT_FALSE(move_to_trash(tmp / "stay.txt"));
  EXPECT_EQ(read_text(tmp / "stay.txt"), "data");
  EXPECT_FALSE(fs::exists(trash / "info" / "stay.txt.trashinfo"));
}

// Space and % are percent-escaped in Path: a space becomes %20 and % becomes %25.
TEST_F(TrashTest, OriginalPathIsEscapedInTheRecord) {
  fs::path odd = tmp / "my file 100%.txt";
  write_text(odd, "x");
  ASSERT_TRUE(move_to_trash(odd));
  std::string record = read_text(trash / "info" / "my file 100%.txt.trashinfo");
  EXPECT_NE(record.find("Path=" + fs::canonical(tmp.path()).string() + "/my%20file%20100%25.txt\n"),
            std::string::npos)
      << record;
}

TEST(FileUrl, PrefixesWithoutEncoding) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/home/me/My Games/states", "file:///home/me/My Games/states"},
      {"/", "file:///"},
      {"", "file:///"},
      {"relative/dir", "file:///relative/dir"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_url(c.path), c.url) << c.path;
}

}  // namespace
}  // namespace talvenmor
