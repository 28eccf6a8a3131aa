/*
 * Tests that write_file_atomic replaces a file as a whole by writing a sibling ".tmp" file and
 * renaming it over the target. Whatever stands in the way, whether a folder, a pipe or a missing
 * parent, is left as it was, and no temporary file remains after success or failure. read_file
 * reads a whole file into a byte vector with an optional size cap; on failure it returns false and
 * leaves the vector empty.
 */
#include "files/file_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/temp_dir.h"

namespace talvenmor {
namespace {

using testing::read_text;

TEST(FileIo, WriteReplacesWholeFileAndReadsBack) {
  testing::TempDir tmp;
  std::filesystem::path file = tmp / "save.sav";
  ASSERT_TRUE(write_file_atomic(file, std::string(5000, 'x')));
  std::vector<std::uint8_t> binary = {0, 1, 2, 0xFF, 0, '\n', '\r'};
  // The shorter binary write replaces the 5000-byte file entirely; zero bytes and CR/LF are kept
  // as they are.
  ASSERT_TRUE(write_file_atomic(file, binary));

  // back is filled first, so the check shows that read_file replaces the contents rather than
  // appending.
  std::vector<std::uint8_t> back = {9, 9};
  ASSERT_TRUE(read_file(file, back));
  EXPECT_EQ(back, binary);  // shorter data truncates, nothing is appended
  EXPECT_FALSE(std::filesystem::exists(tmp / "save.sav.tmp"));

  ASSERT_TRUE(write_file_atomic(file, std::string_view{}));
  EXPECT_EQ(read_text(file), "");
}

TEST(FileIo, FailedWriteLeavesDestinationUntouched) {
  testing::TempDir tmp;
  // Missing parent folders are not created, so the write fails and leaves nothing behind.
  EXPECT_FALSE(write_file_atomic(tmp / "no" / "such" / "folder.sav", std::string_view("data")));
  EXPECT_FALSE(std::filesystem::exists(tmp / "no"));

  // The rename cannot replace a non-empty folder: nothing in it is lost.
  std::filesystem::create_directories(tmp / "dest");
  ASSERT_TRUE(write_file_atomic(tmp / "dest" / "inner", std::string_view("keep")));
  EXPECT_FALSE(write_file_atomic(tmp / "dest", std::string_view("data")));
  EXPECT_EQ(read_text(tmp / "dest" / "inner"), "keep");
  EXPECT_FALSE(std::filesystem::exists(tmp / "dest.tmp")) << "a failed write leaves no temporary file";

  // A folder in the way of the temporary file: the old file stays whole.
  ASSERT_TRUE(write_file_atomic(tmp / "s.ini", std::string_view("old")));
  std::filesystem::create_directory(tmp / "s.ini.tmp");
  EXPECT_FALSE(write_file_atomic(tmp / "s.ini", std::string_view("new")));
  EXPECT_EQ(read_text(tmp / "s.ini"), "old");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "s.ini.tmp")) << "a folder in the way is not removed";

  // A pipe (or device) named as the destination is never replaced by a file.
  ASSERT_EQ(mkfifo((tmp / "pipe").c_str(), 0600), 0);
  // Renaming over a FIFO would replace it, so a non-regular destination must be refused before the
  // temporary file is made.
  EXPECT_FALSE(write_file_atomic(tmp / "pipe", std::string_view("data")));
  EXPECT_TRUE(std::filesystem::is_fifo(tmp / "pipe"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "pipe.tmp"));
}

TEST(FileIo, ReadFailures) {
  testing::TempDir tmp;
  std::vector<std::uint8_t> out = {1, 2, 3};
  EXPECT_FALSE(read_file(tmp / "missing", out));
  EXPECT_TRUE(out.empty());
  // A folder can't be read as a file.
  EXPECT_FALSE(read_file(tmp.path(), out));

  ASSERT_TRUE(write_file_atomic(tmp / "big", std::string(1025, 'b')));
  // The cap is inclusive: 1025 bytes fail with a cap of 1024 and pass with a cap of 1025.
  EXPECT_FALSE(read_file(tmp / "big", out, 1024));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(read_file(tmp / "big", out, 1025));
  EXPECT_EQ(out.size(), 1025u);
}

TEST(FileIo, ReadsFilesWhoseSizeIsNotKnownAhead) {
  std::vector<std::uint8_t> out;
  // Files under /proc report a size of 0 yet have content, so read_file has to read until end of
  // file instead of trusting the reported size.
  ASSERT_TRUE(read_file("/proc/self/status", out));
  EXPECT_FALSE(out.empty());
}

}  // namespace
}  // namespace talvenmor
