/*
 * Exercises the asynchronous Updater against the local release site. A check fills a Status from
 * the feed, download fetches, verifies and stages the new AppImage beside the old one, and install
 * moves it into place. Work runs in the background, so helpers call check or download, then
 * wait_idle, then read status(). The revision changes only when the status does, which several
 * tests use to show that a call was refused. Later tests cover feed server answers, rejected
 * downloads, cancelling, an Updater destroyed mid-download, an unreplaceable target, install
 * eligibility, feed address overrides and leftover cleanup.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "online/release_site.h"
#include "online/updater.h"

namespace talvenmor::update {
namespace {

namespace fs = std::filesystem;
using namespace talvenmor::testing;

class UpdaterTest : public ReleaseSiteTest {
 protected:
  // Passing true marks the check as manual, which CheckOutcomes expects in status.manual. EXPECT
  // rather than ASSERT still returns whatever status a timed-out wait left.
  Status checked(Updater& updater) {
    updater.check(true);
    EXPECT_TRUE(wait_idle(updater));
    return updater.status();
  }

  // A release whose download trickles in over about ten seconds.
  void publish_slow_download() {
    // 400 KiB behind the server's slow flag makes the transfer last long enough to see progress
    // and to cancel mid-way.
    set_download(appimage_bytes(400 * 1024));
    Feed slow;
    slow.asset_path = std::string("/files/") + kAsset + "?slow=1";
    publish(slow);
  }

  Status downloaded(Updater& updater) {
    EXPECT_EQ(checked(updater).state, Status::Available);
    updater.download();
    // busy() is already true right after download() returns, showing the work runs off the calling
    // thread.
    EXPECT_TRUE(updater.busy());
    EXPECT_TRUE(wait_idle(updater));
    return updater.status();
  }

};

TEST_F(UpdaterTest, StartsIdleWithAnInstallPlan) {
  // A fresh Updater shows no progress (-1). With APPIMAGE set and the fixture's writable app
  // folder, it can install.
  Updater updater("1.7.1");
  Status status = updater.status();
  EXPECT_EQ(status.state, Status::Idle);
  EXPECT_EQ(status.current_version, "1.7.1");
  EXPECT_EQ(status.progress, -1);
  EXPECT_TRUE(status.can_install);
  EXPECT_EQ(status.install_note, "");
  EXPECT_FALSE(updater.busy());
  // The write probe leaves nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "app"), fs::directory_iterator()), 1);
}

TEST_F(UpdaterTest, CheckOutcomes) {
  struct Case {
    const char* what;
    Feed feed;
    int state;
    std::string latest;
    std::string message;
  };
  Feed newer;
  Feed same;
  same.tag = "v1.7.1";
  Feed prerelease;
  prerelease.tag = "v9.0.0";
  prerelease.prerelease = true;
  Feed draft;
  draft.tag = "v9.0.0";
  draft.draft = true;
  Feed older;
  older.tag = "1.7.1-rc.2";
  Feed no_asset;
  no_asset.with_asset = false;
  Feed no_sums;
  no_sums.with_sums = false;
  Feed bad_tag;
  bad_tag.tag = "nightly";
  // Drafts and prereleases never count as newer, even at 9.0.0, yet their version is still
  // reported as latest. A release lacking a download or a checksum file is Available with advice,
  // and an unparsable tag fails the check.
  const Case cases[] = {
      {"newer", newer, Status::Available, "1.8.0", ""},
      {"same", same, Status::UpToDate, "1.7.1", ""},
      {"prerelease", prerelease, Status::UpToDate, "9.0.0", ""},
      {"draft", draft, Status::UpToDate, "9.0.0", ""},
      {"older", older, Status::UpToDate, "1.7.1-rc.2", ""},
      {"no asset", no_asset, Status::Available, "1.8.0", "This release has no download for your computer."},
      {"no checksums", no_sums, Status::Available, "1.8.0",
       "This release has no checksum file, so it can't be installed automatically."},
      {"bad tag", bad_tag, Status::Failed, "", "Couldn't understand the version number \"nightly\"."},
  };
  for (const Case& c : cases) {
    publish(c.feed);
    Updater updater("1.7.1");
    Status status = checked(updater);
    EXPECT_EQ(status.state, c.state) << c.what;
    EXPECT_EQ(status.latest_version, c.latest) << c.what;
    EXPECT_EQ(status.message, c.message) << c.what;
    EXPECT_TRUE(status.manual) << c.what;
    if (c.state == Status::Available) {
      EXPECT_EQ(status.page_url, "https://example.test/release") << c.what;
      EXPECT_EQ(status.notes, "## Fixes\n- faster") << c.what;
      EXPECT_EQ(status.asset_name, c.feed.with_asset ? kAsset : "") << c.what;
      // asset_size is the feed's size field, which publish fills with the real download size.
      EXPECT_EQ(status.asset_size, c.feed.with_asset ? download_.size() : 0u) << c.what;
    }
    // An Available status carrying advice can't be installed automatically, so download() must
    // leave the updater idle and the revision unchanged.
    if (!c.message.empty() && c.state == Status::Available) {
      int revision = status.revision;
      updater.download();  // advice means no automatic install
      EXPECT_FALSE(updater.busy()) << c.what;
      EXPECT_EQ(updater.status().revision, revision) << c.what;
    }
  }
  // The feed was asked for as GitHub JSON, with the updater's user agent.
  EXPECT_NE(read_text(dir_ / "srv" / "requests.log")
                .find("GET /files/feed.json | Talvenmor/1.7.1 (updater) | application/vnd.github+json"),
            std::string::npos);
}

TEST_F(UpdaterTest, FeedAnswers) {
  struct Case {
    std::string path;
    int state;
    std::string message;
  };
  // 403 and 429 read as rate limiting and 5xx as a server problem, while other codes are quoted.
  // 404 means nothing is published (UpToDate, not Failed), and a 200 reply that isn't a release
  // fails to parse.
  const Case cases[] = {
      {"/status/404", Status::UpToDate, "No releases have been published yet."},
      {"/status/403", Status::Failed,
       "Couldn't check for updates right now (GitHub is limiting requests). Talvenmor will try again the next "
       "time it opens."},
      {"/status/429", Status::Failed,
       "Couldn't check for updates right now (GitHub is limiting requests). Talvenmor will try again the next "
       "time it opens."},
      {"/status/500", Status::Failed, "Couldn't check for updates right now (GitHub had a problem). Try again later."},
      {"/status/418", Status::Failed, "The update server answered with HTTP 418."},
      {"/files/SHA256SUMS.txt", Status::Failed, "The update server sent a reply Talvenmor couldn't read."},
  };
  for (const Case& c : cases) {
    ScopedEnv feed("TALVENMOR_UPDATE_URL", server_->url(c.path).c_str());
    Updater updater("1.7.1");
    Status status = checked(updater);
    EXPECT_EQ(status.state, c.state) << c.path;
    EXPECT_EQ(status.message, c.message) << c.path;
    EXPECT_EQ(status.latest_version, "") << c.path;
  }
  // Port 1 on localhost is expected to refuse the connection, which gives the unreachable message.
  ScopedEnv feed("TALVENMOR_UPDATE_URL", "http://127.0.0.1:1/feed.json");
  Updater unreachable("1.7.1");
  EXPECT_EQ(checked(unreachable).message, "Couldn't reach the update server. Check your internet connection.");
  // Nothing of the fetches is left in the temporary folder.
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(UpdaterTest, DownloadVerifyAndInstall) {
  publish(Feed{});
  Updater updater("1.7.1");
  std::string error;
  Status status = checked(updater);
  ASSERT_EQ(status.state, Status::Available);
  // install refuses while the status is only Available.
  EXPECT_FALSE(updater.install(&error));
  EXPECT_EQ(error, "The update isn't ready yet.");

  updater.download();
  ASSERT_TRUE(wait_idle(updater));
  status = updater.status();
  ASSERT_EQ(status.state, Status::Ready) << status.message;
  EXPECT_EQ(status.progress, 1);
  EXPECT_EQ(read_text(staged()), download_);
  // The staged file gets its 0755 mode before install, and the scratch folder under TMPDIR is gone
  // once staging ends.
  EXPECT_EQ(fs::status(staged()).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(read_text(appimage_), "old version") << "nothing replaced before install";
  EXPECT_FALSE(fs::exists(dir_ / "tmp" / "talvenmor-update"));

  ASSERT_TRUE(updater.install(&error)) << error;
  EXPECT_EQ(read_text(appimage_), download_);
  EXPECT_FALSE(fs::exists(staged()));
  // Once installed, further checks are refused.
  int revision = updater.status().revision;
  // After an install, check() does nothing: not busy, same revision, still Ready.
  updater.check(true);
  EXPECT_FALSE(updater.busy());
  EXPECT_EQ(updater.status().revision, revision);
  EXPECT_EQ(updater.status().state, Status::Ready);
}

TEST_F(UpdaterTest, RejectedDownloads) {
  const std::string good = appimage_bytes(64 * 1024);
  const std::string mismatch =
      "The download didn't match the release's SHA-256 checksum, so it was thrown away. Nothing was changed. Try "
      "again later.";
  struct Case {
    const char* what;
    std::string bytes;
    std::string listed_hash;
    Feed feed;
    std::string message;
  };
  Feed plain;
  Feed wrong_size;
  wrong_size.size = 64 * 1024 + 1;
  Feed wrong_digest;
  wrong_digest.digest = "sha256:" + std::string(64, 'f');
  Feed right_digest;
  right_digest.digest = "sha256:" + sha256_of(appimage_bytes(64 * 1024, false));
  Feed sums_missing;
  sums_missing.sums_path = "/status/404";
  Feed asset_missing;
  asset_missing.asset_path = "/status/404";
  // The feed's size and digest are checked as well as the listed hash. The unmarked file is given
  // matching hashes, so that only the AppImage mark check can reject it.
  const Case cases[] = {
      {"listed hash differs", good, std::string(64, 'e'), plain, mismatch},
      {"size differs", good, "", wrong_size, mismatch},
      {"feed digest differs", good, "", wrong_digest, mismatch},
      {"no AppImage mark", appimage_bytes(64 * 1024, false), "", right_digest, "The download isn't an AppImage."},
      {"checksums missing", good, "", sums_missing,
       "Couldn't download the checksums: The update server answered with HTTP 404."},
      {"download missing", good, "", asset_missing, "The update server answered with HTTP 404."},
  };
  for (const Case& c : cases) {
    set_download(c.bytes, c.listed_hash);
    publish(c.feed);
    Updater updater("1.7.1");
    Status status = downloaded(updater);
    EXPECT_EQ(status.state, Status::Failed) << c.what;
    EXPECT_EQ(status.message, c.message) << c.what;
    // Every failure resets progress to -1 and leaves no staged file behind.
    EXPECT_EQ(status.progress, -1) << c.what;
    EXPECT_FALSE(fs::exists(staged())) << c.what;
    EXPECT_EQ(read_text(appimage_), "old version") << c.what;
  }

  // A checksum list that does not name the download.
  set_download(good);
  // The list names only the Windows file, so the Linux download has no hash to be checked against.
  write_text(dir_ / "srv" / "SHA256SUMS.txt", sha256_of(good) + "  Talvenmor-1.8.0-Windows-x64.exe\n");
  publish(Feed{});
  Updater updater("1.7.1");
  EXPECT_EQ(downloaded(updater).message, std::string("The release's checksum file doesn't list ") + kAsset +
                                             ", so it won't be installed.");
}

TEST_F(UpdaterTest, AFailedCheckForgetsTheEarlierRelease) {
  // The first check finds a release that is not newer; the second fails.
  Feed same;
  same.tag = "v1.7.1";
  publish(same);
  Updater updater("1.7.1");
  ASSERT_EQ(checked(updater).state, Status::UpToDate);
  write_text(dir_ / "srv" / "feed.json", "not json");
  Status status = checked(updater);
  ASSERT_EQ(status.state, Status::Failed);

  // A download now must not fetch what the first check saw.
  updater.download();
  // The failed check dropped the earlier release, so download() is refused at once and state and
  // revision stay as the failure left them.
  EXPECT_FALSE(updater.busy());
  EXPECT_TRUE(wait_idle(updater));
  EXPECT_EQ(updater.status().state, Status::Failed);
  EXPECT_EQ(updater.status().revision, status.revision);
  EXPECT_FALSE(fs::exists(staged()));
}

TEST_F(UpdaterTest, CancelDuringASlowDownload) {
  publish_slow_download();
  Updater updater("1.7.1");
  ASSERT_EQ(checked(updater).state, Status::Available);
  updater.download();

  // Wait until part of the file has arrived and shows as progress.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  Status status;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = updater.status();
  } while (!(status.state == Status::Downloading && status.progress > 0) &&
           std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(status.state, Status::Downloading);
  EXPECT_GT(status.progress, 0);
  EXPECT_LT(status.progress, 1);

  // Cancelling ends in Failed with the message "Cancelled." and removes the partial staged file.
  updater.cancel();
  ASSERT_TRUE(wait_idle(updater, 5));
  status = updater.status();
  EXPECT_EQ(status.state, Status::Failed);
  EXPECT_EQ(status.message, "Cancelled.");
  EXPECT_FALSE(fs::exists(staged()));

  // "Try again" after a failure downloads anew.
  set_download(appimage_bytes(64 * 1024));
  publish(Feed{});
  // After the failure, a fresh check returns to Available and a full download reaches Ready.
  ASSERT_EQ(checked(updater).state, Status::Available);
  updater.download();
  ASSERT_TRUE(wait_idle(updater));
  EXPECT_EQ(updater.status().state, Status::Ready) << updater.status().message;
}

TEST_F(UpdaterTest, ATaskOutlivesItsUpdater) {
  publish_slow_download();
  {
    Updater updater("1.7.1");
    ASSERT_EQ(checked(updater).state, Status::Available);
    updater.download();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!fs::exists(staged()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Waits for the staged file to appear, so the Updater is destroyed while the transfer is still
    // running.
    ASSERT_TRUE(fs::exists(staged()));
  }
  // The detached task stops its transfer and throws the partial file away.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The task left running after its Updater is gone must stop and delete the partial file within 5
  // s, leaving the AppImage unchanged.
  while (fs::exists(staged()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(staged()));
  EXPECT_EQ(read_text(appimage_), "old version");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the task end before the folder goes
}

TEST_F(UpdaterTest, InstallFailsWhenTheAppImageCannotBeReplaced) {
  publish(Feed{});
  Updater updater("1.7.1");
  ASSERT_EQ(downloaded(updater).state, Status::Ready);
  // A non-empty folder where the AppImage was: no rename can replace it, not
  // even for root.
  fs::remove(appimage_);
  fs::create_directories(appimage_ / "inside");
  std::string error;
  EXPECT_FALSE(updater.install(&error));
  EXPECT_TRUE(error.starts_with("Couldn't replace the AppImage: ")) << error;
  // The system's reason must follow the fixed prefix.
  EXPECT_GT(error.size(), std::string("Couldn't replace the AppImage: ").size());
  EXPECT_TRUE(fs::exists(staged())) << "the verified download stays for another try";
}

// can_install is false, with an explaining note, when APPIMAGE is unset or empty, or when the
// AppImage's folder can't take new files.
TEST(UpdaterPlan, WhoCanInstall) {
  TempDir dir;
  write_text(dir / "file", "x");
  {
    ScopedEnv appimage("APPIMAGE", nullptr);
    EXPECT_EQ(Updater("1.7.1").status().install_note,
              "Only the AppImage version of Talvenmor updates itself. Update this copy the way you installed it.");
  }
  {
    ScopedEnv appimage("APPIMAGE", "");
    EXPECT_FALSE(Updater("1.7.1").status().can_install);
  }
  {
    // A folder that cannot hold new files: here its path runs through a
    // plain file, which stops root as well as anyone else.
    fs::path folder = dir / "file" / "apps";
    ScopedEnv appimage("APPIMAGE", (folder / "Talvenmor.AppImage").c_str());
    Status status = Updater("1.7.1").status();
    EXPECT_FALSE(status.can_install);
    EXPECT_EQ(status.install_note, "Talvenmor can't write to " + folder.string() + ", so it can't update itself there.");
  }
  if (geteuid() != 0) {
    // Permissions only bind users other than root.
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms(0555));
    ScopedEnv appimage("APPIMAGE", (dir / "locked" / "Talvenmor.AppImage").c_str());
    EXPECT_FALSE(Updater("1.7.1").status().can_install);
  }
}

TEST(UpdaterAddresses, FeedUrlHonoursOnlySafeOverrides) {
  // Without an accepted override, the feed is the releases API's /latest.
  const std::string fallback = std::string(TALVENMOR_RELEASES_API) + "/latest";
  struct Case {
    const char* value;  // null: unset
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, fallback},
      {"https://mirror.example.test/feed", "https://mirror.example.test/feed"},
      {"http://127.0.0.1:8080/feed", "http://127.0.0.1:8080/feed"},
      {"http://localhost/feed", "http://localhost/feed"},
      {"http://localhost", "http://localhost"},
      {"http://example.test/feed", fallback},
      {"http://127.0.0.1.example.test/feed", fallback},
      {"http://localhost.example.test/feed", fallback},
      {"ftp://127.0.0.1/feed", fallback},
      {"", fallback},
  };
  for (const Case& c : cases) {
    ScopedEnv env("TALVENMOR_UPDATE_URL", c.value);
    EXPECT_EQ(Updater::feed_url(), c.expected) << (c.value ? c.value : "(unset)");
  }
  // The releases page likewise points at /latest.
  EXPECT_EQ(Updater::releases_page(), std::string(TALVENMOR_RELEASES_PAGE) + "/latest");
}

// Leftovers are the scratch folder under TMPDIR, removed with its contents, and the hidden staged
// file beside the AppImage; the AppImage itself is kept.
TEST(UpdaterLeftovers, CleanupRemovesScratchAndStagedFiles) {
  TempDir dir;
  fs::create_directories(dir / "tmp");
  fs::create_directories(dir / "app");
  ScopedEnv tmp("TMPDIR", (dir / "tmp").c_str());
  ScopedEnv appimage("APPIMAGE", (dir / "app" / "Talvenmor.AppImage").c_str());
  fs::create_directories(work_dir() / "sub");
  // work_dir() follows TMPDIR as it is when called.
  EXPECT_EQ(work_dir(), dir / "tmp" / "talvenmor-update");
  write_text(dir / "app" / ".Talvenmor-update.AppImage", "half");
  write_text(dir / "app" / "Talvenmor.AppImage", "current");
  Updater::cleanup_leftovers();
  EXPECT_FALSE(fs::exists(work_dir()));
  EXPECT_FALSE(fs::exists(dir / "app" / ".Talvenmor-update.AppImage"));
  EXPECT_TRUE(fs::exists(dir / "app" / "Talvenmor.AppImage"));
}

}  // namespace
}  // namespace talvenmor::update
