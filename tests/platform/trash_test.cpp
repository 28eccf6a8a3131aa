#include "platform/trash.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "files/temp_dir.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void touch(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class TrashTest : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv home{"HOME", (tmp.path() / "home").c_str()};
  ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
  fs::path trash = tmp.path() / "home" / ".local" / "share" / "Trash";
};

TEST_F(TrashTest, SameNameTwiceGetsANumberedNameAndOwnRecord) {
  fs::path a = tmp / "one" / "talvenmor-play.desktop";
  fs::path b = tmp / "two" / "talvenmor-play.desktop";
  touch(a, "first");
  touch(b, "second");
  fs::path moved_a, moved_b;
  ASSERT_TRUE(move_to_trash(a, &moved_a));
  ASSERT_TRUE(move_to_trash(b, &moved_b));
  EXPECT_EQ(moved_a, trash / "files" / "talvenmor-play.desktop");
  EXPECT_EQ(moved_b, trash / "files" / "talvenmor-play.2.desktop");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(slurp(moved_a), "first");
  EXPECT_EQ(slurp(moved_b), "second");

  std::string record = slurp(trash / "info" / "talvenmor-play.2.desktop.trashinfo");
  std::regex shape(
      "\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(record, m, shape)) << record;
  EXPECT_EQ(m[1].str(), b.string());
  EXPECT_TRUE(fs::exists(trash / "info" / "talvenmor-play.desktop.trashinfo"));
}

TEST_F(TrashTest, LeftoverRecordReservesTheName) {
  touch(trash / "info" / "notes.trashinfo", "[Trash Info]\n");
  touch(tmp / "notes");
  fs::path moved;
  ASSERT_TRUE(move_to_trash(tmp / "notes", &moved));
  EXPECT_EQ(moved, trash / "files" / "notes.2");
  EXPECT_TRUE(fs::exists(trash / "info" / "notes.2.trashinfo"));
  EXPECT_EQ(slurp(trash / "info" / "notes.trashinfo"), "[Trash Info]\n");  // untouched
}

TEST_F(TrashTest, MissingPathFailsAndCreatesNothing) {
  EXPECT_FALSE(move_to_trash(tmp / "nothing-here"));
  EXPECT_FALSE(move_to_trash(fs::path()));
  EXPECT_FALSE(fs::exists(trash));
}

TEST_F(TrashTest, FoldersAndDanglingLinksAreMoved) {
  touch(tmp / "folder" / "inner.txt", "in");
  ASSERT_TRUE(move_to_trash(tmp / "folder/"));  // a trailing slash still names the folder
  EXPECT_EQ(slurp(trash / "files" / "folder" / "inner.txt"), "in");
  EXPECT_TRUE(fs::exists(trash / "info" / "folder.trashinfo"));

  fs::create_symlink(tmp / "gone", tmp / "link");
  ASSERT_TRUE(move_to_trash(tmp / "link"));
  EXPECT_TRUE(fs::is_symlink(trash / "files" / "link"));
}

TEST_F(TrashTest, XdgDataHomeHoldsTheTrash) {
  ScopedEnv data("XDG_DATA_HOME", (tmp.path() / "data").c_str());
  touch(tmp / "f.txt");
  fs::path moved;
  ASSERT_TRUE(move_to_trash(tmp / "f.txt", &moved));
  EXPECT_EQ(moved, tmp.path() / "data" / "Trash" / "files" / "f.txt");
  EXPECT_FALSE(fs::exists(trash));
}

TEST_F(TrashTest, NoDataFolderMeansNoTrash) {
  ScopedEnv no_home("HOME", nullptr);
  ScopedEnv relative("XDG_DATA_HOME", "relative/data");  // not a usable location
  touch(tmp / "keep.txt");
  EXPECT_FALSE(move_to_trash(tmp / "keep.txt"));
  EXPECT_TRUE(fs::exists(tmp / "keep.txt"));
}

TEST_F(TrashTest, FailedRenameLeavesTheItemAndNoRecord) {
  touch(trash / "files", "a file where the folder should be");
  touch(tmp / "stay.txt", "data");
  EXPECT_FALSE(move_to_trash(tmp / "stay.txt"));
  EXPECT_EQ(slurp(tmp / "stay.txt"), "data");
  EXPECT_FALSE(fs::exists(trash / "info" / "stay.txt.trashinfo"));
}

TEST_F(TrashTest, OriginalPathIsEscapedInTheRecord) {
  fs::path odd = tmp / "my file 100%.txt";
  touch(odd);
  ASSERT_TRUE(move_to_trash(odd));
  std::string record = slurp(trash / "info" / "my file 100%.txt.trashinfo");
  EXPECT_NE(record.find("Path=" + tmp.path().string() + "/my%20file%20100%25.txt\n"),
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
