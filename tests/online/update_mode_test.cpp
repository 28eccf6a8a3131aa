/*
 * Drives run_update_mode in-process for its check and install modes against the local release
 * site, capturing stdout and stderr. The run helper pairs the exit code with the captured text.
 * Each test publishes a feed, may point TALVENMOR_UPDATE_URL at another server path, then checks
 * the output and whether the AppImage changed. One test seeds the leftovers of an interrupted run
 * to check the start-up cleanup.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/update_mode.h"
#include "online/release_site.h"

namespace talvenmor {
namespace {

using namespace talvenmor::testing;

class UpdateMode : public ReleaseSiteTest {
 protected:
  struct Run {
    int code;
    std::string out;
    std::string err;
  };
  // Capture starts before the call and both streams are flushed before reading back, so buffered
  // output from run_update_mode is not lost. limit defaults to kUpdateCheckLimit.
  Run run(const std::string& mode, std::chrono::milliseconds limit = kUpdateCheckLimit) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = run_update_mode(mode, limit);
    std::fflush(stdout);
    std::fflush(stderr);
    std::string out = ::testing::internal::GetCapturedStdout();
    return Run{code, out, ::testing::internal::GetCapturedStderr()};
  }
};

TEST_F(UpdateMode, ReportsAndInstalls) {
  const std::string available =
      "Talvenmor 1.7.1\nUpdate available: 1.8.0 (" + std::string(kAsset) + ")\nhttps://example.test/release\n";
  Feed same;
  same.tag = "1.7.1";
  Feed no_sums;
  no_sums.with_sums = false;
  Feed no_asset;
  no_asset.with_asset = false;
  Feed bad_sums;
  // Only the checksum download is sent to a path that answers 404; the feed and the asset still
  // resolve.
  bad_sums.sums_path = "/status/404";
  struct Case {
    const char* what;
    std::string mode;
    Feed feed;
    std::string feed_path;  // empty: the published feed
    int code;
    std::string out;
    std::string err;
  };
  // In check mode, being up to date, having nothing published and lacking a download all exit 0,
  // while a server error exits 1 with the message on stderr. In install mode the availability
  // report is printed first, then why the install stopped.
  const Case cases[] = {
      {"check, newer", "check", Feed{}, "", 0, available, ""},
      {"check, same", "check", same, "", 0, "Talvenmor 1.7.1\nUp to date (latest release: 1.7.1).\n", ""},
      {"check, none published", "check", Feed{}, "/status/404", 0,
       "Talvenmor 1.7.1\nNo releases have been published yet.\n", ""},
      {"check, server trouble", "check", Feed{}, "/status/502", 1, "Talvenmor 1.7.1\n",
       "talvenmor: Couldn't check for updates right now (GitHub had a problem). Try again later.\n"},
      {"check, no download", "check", no_asset, "", 0,
       "Talvenmor 1.7.1\nUpdate available: 1.8.0 (no download for this computer)\nhttps://example.test/release\n"
       "This release has no download for your computer.\n",
       ""},
      {"install, no checksums", "install", no_sums, "", 1,
       available + "This release has no checksum file, so it can't be installed automatically.\n", ""},
      {"install, checksums missing", "install", bad_sums, "", 1, available,
       "talvenmor: Couldn't download the checksums: The update server answered with HTTP 404.\n"},
  };
  for (const Case& c : cases) {
    publish(c.feed);
    // The override is scoped to this row, so the next row starts from the published feed path
    // again.
    ScopedEnv feed("TALVENMOR_UPDATE_URL", server_->url(c.feed_path.empty() ? "/files/feed.json" : c.feed_path).c_str());
    Run r = run(c.mode);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // No row may touch the AppImage, since every install row stops before replacing it.
    EXPECT_EQ(read_text(appimage_), "old version") << c.what;
  }
}

TEST_F(UpdateMode, ACheckThatGetsNoAnswerGivesUpAndSaysSo) {
  // The server holds its reply for 6000 ms against a one-second limit, so the check gives up and
  // reports the limit in whole seconds.
  ScopedEnv feed("TALVENMOR_UPDATE_URL", server_->url("/hold?ms=6000").c_str());
  Run r = run("check", std::chrono::seconds(1));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Talvenmor 1.7.1\n");
  EXPECT_EQ(r.err, "talvenmor: The update server did not answer within 1 second, so the check gave up. Try again "
                   "later.\n");
}

TEST_F(UpdateMode, InstallNeedsAnAppImage) {
  publish(Feed{});
  // With APPIMAGE unset, install still reports the release, then explains that this copy can't
  // update itself.
  ScopedEnv appimage("APPIMAGE", nullptr);
  Run r = run("install");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Talvenmor 1.7.1\nUpdate available: 1.8.0 (" + std::string(kAsset) +
                       ")\nhttps://example.test/release\nOnly the AppImage version of Talvenmor updates itself. "
                       "Update this copy the way you installed it.\n");
}

TEST_F(UpdateMode, InstallReplacesTheAppImage) {
  publish(Feed{});
  Run r = run("install");
  EXPECT_EQ(r.code, 0) << r.err;
  // Only the end of stdout is checked, since the availability lines come first.
  EXPECT_TRUE(r.out.ends_with("Installed Talvenmor 1.8.0. Open Talvenmor again to use it.\n")) << r.out;
  EXPECT_EQ(read_text(appimage_), download_);
}

TEST_F(UpdateMode, StartsByClearingWhatAKilledRunLeft) {
  publish(Feed{});
  write_text(staged(), "half a download");
  fs::create_directories(dir_ / "tmp" / "talvenmor-update");
  write_text(dir_ / "tmp" / "talvenmor-update" / "scratch", "x");
  // The pid 99999999 is taken to belong to no running process, so this fetch file counts as
  // abandoned.
  write_text(dir_ / "tmp" / "talvenmor-http-99999999-1.tmp", "half a feed");  // its program is gone
  // A fetch file named after a live process (this test's parent) must be kept by the cleanup.
  const std::string live = "talvenmor-http-" + std::to_string(::getppid()) + "-1.tmp";
  write_text(dir_ / "tmp" / live, "a fetch at work");
  Run r = run("check");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(staged()));
  EXPECT_FALSE(fs::exists(dir_ / "tmp" / "talvenmor-update"));
  EXPECT_FALSE(fs::exists(dir_ / "tmp" / "talvenmor-http-99999999-1.tmp"));
  EXPECT_TRUE(fs::exists(dir_ / "tmp" / live));
}

}  // namespace
}  // namespace talvenmor
