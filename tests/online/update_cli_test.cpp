/*
 * Runs the built program as a child process against the local release site. Each test publishes a
 * feed, starts the binary in the temporary folder, and compares stdout, stderr, the exit code and
 * the AppImage file left on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "online/release_site.h"

namespace talvenmor {
namespace {

using namespace talvenmor::testing;

// The program runs through env(1) so that it sees this test's APPIMAGE (the
// helper clears it) and, where asked, another search path.
ProgramResult run_talvenmor(const std::string& argument, const fs::path& dir, const std::string& path = "") {
  // APPIMAGE comes from this process's environment, as set by the fixture, and is passed on as an
  // env(1) assignment.
  std::vector<std::string> args = {"APPIMAGE=" + std::string(std::getenv("APPIMAGE"))};
  // Setting PATH to a folder without curl shows how the program reports a missing download tool.
  if (!path.empty()) args.push_back("PATH=" + path);
  args.push_back(TALVENMOR_BINARY);
  args.push_back(argument);
  return run_program("/usr/bin/env", args, dir);
}

// Everything (the server, the temporary folder and the environment) comes from the release-site
// fixture's SetUp.
class UpdateCommandLine : public ReleaseSiteTest {};

TEST_F(UpdateCommandLine, UpdateNowInstallsTheRelease) {
  publish(Feed{});
  ProgramResult run = run_talvenmor("--update-now", dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Talvenmor 1.7.1\nUpdate available: 1.8.0 (" + std::string(kAsset) +
                         ")\nhttps://example.test/release\nInstalled Talvenmor 1.8.0. Open Talvenmor again to use it.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_text(appimage_), download_);
  // The installed file must carry mode 0755, and no staged copy may remain.
  EXPECT_EQ(fs::status(appimage_).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_FALSE(fs::exists(staged()));
}

TEST_F(UpdateCommandLine, UpdateNowLeavesTheAppImageAloneOnAMismatch) {
  // A listed hash of 64 'e' cannot match the served bytes, so verification fails and exit code 1
  // leaves the old file in place.
  set_download(appimage_bytes(64 * 1024), std::string(64, 'e'));
  publish(Feed{});
  ProgramResult run = run_talvenmor("--update-now", dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "talvenmor: The download didn't match the release's SHA-256 checksum, so it was thrown away. Nothing was "
            "changed. Try again later.\n");
  EXPECT_EQ(read_text(appimage_), "old version");
}

TEST_F(UpdateCommandLine, CheckUpdateWithoutCurl) {
  publish(Feed{});
  // PATH points at the empty tmp folder. The version line is still printed before the error about
  // curl.
  ProgramResult run = run_talvenmor("--check-update", dir_.path(), (dir_ / "tmp").string());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "Talvenmor 1.7.1\n");
  EXPECT_EQ(run.err, "talvenmor: Downloading updates needs the curl command, which wasn't found.\n");
}

}  // namespace
}  // namespace talvenmor
