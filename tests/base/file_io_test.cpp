/*
 * Tests `read_file` and `write_file_atomic`. A write replaces the whole file through a temporary
 * file, and a failed write leaves the destination and the folder as they were. Both calls refuse
 * folders, pipes and devices, and they report a reason in plain words. A rewrite keeps the
 * existing file mode, while Private access forces owner-only permissions. A write also clears
 * temporary files left by writers that are gone. Tests that would block, or that change process
 * limits, run through `run_in_child`, which returns the child's exit code, or -1.
 */
#include "base/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using testing::read_text;

// The second, shorter write must drop the 5000 bytes from before. `read_file` replaces the
// vector's contents, so the {9, 9} that was already there does not survive.
TEST(FileIo, WriteReplacesWholeFileAndReadsBack) {
  testing::TempDir tmp;
  std::filesystem::path file = tmp / "save.sav";
  ASSERT_TRUE(write_file_atomic(file, std::string(5000, 'x')));
  std::vector<std::uint8_t> binary = {0, 1, 2, 0xFF, 0, '\n', '\r'};
  ASSERT_TRUE(write_file_atomic(file, binary));

  std::vector<std::uint8_t> back = {9, 9};
  ASSERT_TRUE(read_file(file, back));
  EXPECT_EQ(back, binary);  // shorter data truncates, nothing is appended
  EXPECT_FALSE(std::filesystem::exists(tmp / "save.sav.tmp"));

  ASSERT_TRUE(write_file_atomic(file, std::string_view{}));
  EXPECT_EQ(read_text(file), "");
}

TEST(FileIo, FailedWriteLeavesDestinationUntouched) {
  testing::TempDir tmp;
  // A folder that is missing is not created along the path.
  EXPECT_FALSE(write_file_atomic(tmp / "no" / "such" / "folder.sav", std::string_view("data")));
  EXPECT_FALSE(std::filesystem::exists(tmp / "no"));

  // The rename cannot replace a non-empty folder: nothing in it is lost.
  std::filesystem::create_directories(tmp / "dest");
  ASSERT_TRUE(write_file_atomic(tmp / "dest" / "inner", std::string_view("keep")));
  // The destination is a folder that holds a file, so the write fails without harming what is
  // inside it.
  EXPECT_FALSE(write_file_atomic(tmp / "dest", std::string_view("data")));
  EXPECT_EQ(read_text(tmp / "dest" / "inner"), "keep");
  EXPECT_FALSE(std::filesystem::exists(tmp / "dest.tmp")) << "a failed write leaves no temporary file";

  // A pipe (or device) named as the destination is never replaced by a file.
  ASSERT_EQ(mkfifo((tmp / "pipe").c_str(), 0600), 0);
  // The existing pipe must stay a pipe: the write neither writes into it nor renames a file over
  // it.
  EXPECT_FALSE(write_file_atomic(tmp / "pipe", std::string_view("data")));
  EXPECT_TRUE(std::filesystem::is_fifo(tmp / "pipe"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "pipe.tmp"));
}

// A failed read empties the output vector. The size limit is inclusive: a 1025-byte file fails
// with a limit of 1024 and passes with 1025.
TEST(FileIo, ReadFailures) {
  testing::TempDir tmp;
  std::vector<std::uint8_t> out = {1, 2, 3};
  EXPECT_FALSE(read_file(tmp / "missing", out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(read_file(tmp.path(), out));

  ASSERT_TRUE(write_file_atomic(tmp / "big", std::string(1025, 'b')));
  EXPECT_FALSE(read_file(tmp / "big", out, 1024));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(read_file(tmp / "big", out, 1025));
  EXPECT_EQ(out.size(), 1025u);
}

// Files under /proc report a size of 0 yet have content. So the read has to go until end of file
// instead of trusting the reported size.
TEST(FileIo, ReadsFilesWhoseSizeIsNotKnownAhead) {
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(read_file("/proc/self/status", out));
  EXPECT_FALSE(out.empty());
}


// Everything in the folder, by name.
std::vector<std::string> names_in(const fs::path& folder) {
  // The names are sorted, so comparisons do not depend on the order the directory is listed in.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, and drops the file
  // type bits.
  return st.st_mode & 07777;
}

// A symlink and a folder are placed at the plain "<name>.tmp" paths. Writes must still succeed and
// leave both entries in place, so the temporary name cannot be that fixed path.
TEST(FileIo, PlantedLinkOrFolderBesideTheTargetIsNeverUsed) {
  testing::TempDir tmp;
  const fs::path target = tmp / "settings.ini";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("old")));
  ASSERT_TRUE(write_file_atomic(tmp / "unrelated", std::string_view("precious")));
  fs::create_symlink(tmp / "unrelated", tmp / "settings.ini.tmp");
  fs::create_directory(tmp / "state.tvst.tmp");

  ASSERT_TRUE(write_file_atomic(target, std::string_view("new")));
  EXPECT_EQ(read_text(tmp / "unrelated"), "precious") << "nothing is written through the link";
  EXPECT_FALSE(fs::is_symlink(target)) << "the link is not renamed onto the target";
  EXPECT_EQ(read_text(target), "new");
  EXPECT_TRUE(fs::is_symlink(tmp / "settings.ini.tmp"));

  // A leftover folder named like the old temporary file does not stop writes.
  EXPECT_TRUE(write_file_atomic(tmp / "state.tvst", std::string_view("state")));
  EXPECT_TRUE(write_file_atomic(tmp / "state.tvst", std::string_view("state 2")));
  EXPECT_EQ(read_text(tmp / "state.tvst"), "state 2");
  EXPECT_EQ(names_in(tmp.path()),
            (std::vector<std::string>{"settings.ini", "settings.ini.tmp", "state.tvst", "state.tvst.tmp", "unrelated"}));
}

TEST(FileIo, ReplacedFileKeepsItsModeAndPrivateFilesAreOwnerOnly) {
  testing::TempDir tmp;
  // A umask of 022 makes the mode of a new shared file predictable (0644). The old umask is
  // restored after the loop.
  const mode_t old_umask = ::umask(022);
  struct Case {
    const char* name;
    int existing;  // mode of the file being replaced; -1 when there is none
    NewFileAccess access;
    mode_t expected;
  };
  const Case cases[] = {
      {"private file rewritten", 0600, NewFileAccess::Shared, 0600},
      {"group-readable file rewritten", 0640, NewFileAccess::Shared, 0640},
      {"executable file rewritten", 0755, NewFileAccess::Shared, 0755},
      {"readable file rewritten as private", 0644, NewFileAccess::Private, 0600},
      {"new shared file", -1, NewFileAccess::Shared, 0644},
      {"new private file", -1, NewFileAccess::Private, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp / c.name;
    if (c.existing >= 0) {
      ASSERT_TRUE(write_file_atomic(file, std::string_view("before")));
      fs::permissions(file, fs::perms(c.existing), fs::perm_options::replace);
    }
    // With Shared, an existing file keeps its mode. With Private, the result is 0600 even when an
    // existing file was more open.
    ASSERT_TRUE(write_file_atomic(file, std::string_view("after"), nullptr, c.access));
    EXPECT_EQ(mode_of(file), c.expected);
  }
  ::umask(old_umask);
}

// Exceeding RLIMIT_FSIZE raises SIGXFSZ, whose default action kills the process. A return of 0
// therefore shows that the write failed cleanly and gave the expected reason.
TEST(FileIo, FileSizeLimitFailsTheWriteWithAReason) {
  testing::TempDir tmp;
  const fs::path target = tmp / "game.sav";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("old save")));
  // In a child, so the lowered limit cannot touch the rest of the suite.
  const int code = testing::run_in_child([&] {
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    // The codes 10, 11 and 12 tell apart a failure to set the limit, a write that wrongly
    // succeeded, and a wrong reason.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    std::string why;
    if (write_file_atomic(target, std::string(100000, 'x'), &why)) return 11;
    return why == "the file would be larger than this system allows" ? 0 : 12;
  });
  EXPECT_EQ(code, 0) << "-1 means the program was killed by the signal";
  EXPECT_EQ(read_text(target), "old save");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"game.sav"}) << "the temporary file is removed";
}

// Temporary names follow ".<name>.tmp-<pid>-<8 hex digits>". Writing any file in the folder
// removes such files when their process is gone or when they are old. It keeps names that break
// the pattern, and it also removes a plain "<target>.tmp" beside the target.
TEST(FileIo, WritingClearsTemporaryFilesOfKilledWritersOnly) {
  testing::TempDir tmp;
  const std::string gone_pid = "99999999";  // beyond the largest process number
  // The parent process is alive while the test runs, so this number stands for a writer that is
  // still working.
  const std::string live_pid = std::to_string(::getppid());
  struct Leftover {
    const char* name_pattern;  // %s is the process number
    const std::string* pid;
    bool old;
    bool removed;
  };
  const Leftover leftovers[] = {
      {".game-20250101-120000-10.sav.tmp-%s-0a1b2c3d", &gone_pid, false, true},
      {".slot-1.tvst.tmp-%s-0a1b2c3d", &live_pid, false, false},  // another writer at work
      {".slot-2.tvst.tmp-%s-00000000", &live_pid, true, true},    // that number was reused long ago
      {"notes.tmp-%s-0a1b2c3d", &gone_pid, false, false},         // not one of ours
      {".slot-3.tvst.tmp-%s-xyz", &gone_pid, false, false},
  };
  // "other.sav.tmp" is not in this list: writing other.sav is expected to remove it.
  std::vector<std::string> expected = {"other.sav", "slot-1.tvst.tmp-notes"};
  for (const Leftover& l : leftovers) {
    char name[128];
    std::snprintf(name, sizeof name, l.name_pattern, l.pid->c_str());
    ASSERT_TRUE(write_file_atomic(tmp / name, std::string_view("partial")));
    if (l.old) {
      // Backdating by two hours makes the file count as stale even though its process is alive.
      fs::last_write_time(tmp / name, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    if (!l.removed) expected.push_back(name);
  }
  ASSERT_TRUE(write_file_atomic(tmp / "slot-1.tvst.tmp-notes", std::string_view("a user's own file")));
  ASSERT_TRUE(write_file_atomic(tmp / "other.sav.tmp", std::string_view("left by an older version")));

  ASSERT_TRUE(write_file_atomic(tmp / "other.sav", std::string_view("save")));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(tmp.path()), expected);
}

// An empty reason means that operation is not checked for that path. Reads use a limit of 1024, so
// the 2048-byte file fails as too large. The pipe read is tested in a child in the next test,
// because opening a pipe can block.
TEST(FileIo, FailuresSayWhatIsWrong) {
  testing::TempDir tmp;
  fs::create_directory(tmp / "folder");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(tmp / "big", std::string(2048, 'b')));
  struct Case {
    const char* name;
    fs::path path;
    std::string read_why;
    std::string write_why;
  };
  const Case cases[] = {
      {"folder", tmp / "folder", "it is a folder", "it is a folder"},
      {"pipe", tmp / "pipe", "", "it is not a regular file"},  // read in a child below
      {"device", "/dev/null", "it is not a regular file", "it is not a regular file"},
      {"missing", tmp / "missing", "it does not exist", ""},
      {"missing folder", tmp / "no" / "file", "it does not exist", "its folder does not exist"},
      {"too large", tmp / "big", "it is larger than 1 KiB", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out;
    std::string why;
    if (!c.read_why.empty()) {
      EXPECT_FALSE(read_file(c.path, out, 1024, &why));
      EXPECT_EQ(why, c.read_why);
    }
    if (!c.write_why.empty()) {
      why.clear();
      EXPECT_FALSE(write_file_atomic(c.path, std::string_view("x"), &why));
      EXPECT_EQ(why, c.write_why);
    }
  }
}

// Opening a pipe for reading normally waits for a writer. The child gets five seconds and yields
// -1 if it does not finish.
TEST(FileIo, PipeIsRefusedWithoutWaitingForAWriter) {
  testing::TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "settings.ini").c_str(), 0600), 0);
  const int code = testing::run_in_child([&] {
    std::vector<std::uint8_t> out;
    std::string why;
    if (read_file(tmp / "settings.ini", out, 1024, &why)) return 1;
    return why == "it is not a regular file" ? 0 : 2;
  }, std::chrono::seconds(5));
  EXPECT_EQ(code, 0) << "-1 means the read blocked";
}

}  // namespace
}  // namespace talvenmor
