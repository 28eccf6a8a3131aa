#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "online/release_site.h"

namespace talvenmor {
namespace {

using namespace talvenmor::testing;

struct ProgramRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the built program with the given arguments in the current environment.
ProgramRun run_program(const std::string& arguments, const fs::path& scratch) {
  fs::path err_file = scratch / "stderr.txt";
  std::string command = std::string("'") + TALVENMOR_BINARY + "' " + arguments + " 2>'" + err_file.string() + "'";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, got);
  int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = read_text(err_file);
  return run;
}

class UpdateCommandLine : public ReleaseSiteTest {};

TEST_F(UpdateCommandLine, UpdateNowInstallsTheRelease) {
  publish(Feed{});
  ProgramRun run = run_program("--update-now", dir_.path());
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Talvenmor 1.7.1\nUpdate available: 1.8.0 (" + std::string(kAsset) +
                         ")\nhttps://example.test/release\nInstalled Talvenmor 1.8.0. Open Talvenmor again to use it.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_text(appimage_), download_);
  EXPECT_EQ(fs::status(appimage_).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_FALSE(fs::exists(staged()));
}

TEST_F(UpdateCommandLine, UpdateNowLeavesTheAppImageAloneOnAMismatch) {
  set_download(appimage_bytes(64 * 1024), std::string(64, 'e'));
  publish(Feed{});
  ProgramRun run = run_program("--update-now", dir_.path());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err,
            "talvenmor: The download didn't match the release's SHA-256 checksum, so it was thrown away. Nothing was "
            "changed. Try again later.\n");
  EXPECT_EQ(read_text(appimage_), "old version");
}

TEST_F(UpdateCommandLine, CheckUpdateWithoutCurl) {
  publish(Feed{});
  ScopedEnv path("PATH", (dir_ / "tmp").c_str());
  ProgramRun run = run_program("--check-update", dir_.path());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "Talvenmor 1.7.1\n");
  EXPECT_EQ(run.err, "talvenmor: Downloading updates needs the curl command, which wasn't found.\n");
}

}  // namespace
}  // namespace talvenmor
