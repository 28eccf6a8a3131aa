/*
 * Runs a release check from the command line under a time limit, prints the outcome and, in
 * install mode, downloads and installs the release. Each Updater task runs in the background, so
 * every step polls busy() every 50 ms and reads status() only once the task is idle.
 */
#include "app/update_mode.h"

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/fail.h"
#include "online/updater.h"

namespace talvenmor {

namespace {

constexpr const char* kVersion = TALVENMOR_VERSION;
constexpr Uint32 kPollMs = 50;

// Has no time limit; it is used for the download and after a cancel.
void wait_until_idle(const update::Updater& updater) {
  while (updater.busy()) SDL_Delay(kPollMs);
}

// False when the task was still busy after `limit` (it is then cancelled).
bool wait_at_most(update::Updater& updater, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (updater.busy()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // Waiting after the cancel leaves the updater idle before it is destroyed.
      updater.cancel();
      wait_until_idle(updater);
      return false;
    }
    SDL_Delay(kPollMs);
  }
  return true;
}

}  // namespace

int run_update_mode(const std::string& mode, std::chrono::milliseconds check_limit) {
  using update::Status;
  // What a run killed part-way left behind (a half download, scratch files).
  update::Updater::cleanup_leftovers();
  update::Updater updater(kVersion);
  std::printf("Talvenmor %s\n", kVersion);
  std::fflush(stdout);
  updater.check(true);
  if (!wait_at_most(updater, check_limit)) {
    // duration_cast truncates: the default 30 s reads "30 seconds", and a 1500 ms limit reads "1
    // second".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(check_limit).count();
    fail("The update server did not answer within " + std::to_string(seconds) + " second" +
         (seconds == 1 ? "" : "s") + ", so the check gave up. Try again later.");
    return 1;
  }
  Status status = updater.status();

  if (status.state == Status::UpToDate) {
    if (!status.latest_version.empty())
      std::printf("Up to date (latest release: %s).\n", status.latest_version.c_str());
    else
      std::printf("%s\n", status.message.c_str());
    return 0;
  }
  // Any state other than UpToDate or Available counts as a failed check.
  if (status.state != Status::Available) {
    fail(status.message.empty() ? "Couldn't check for updates right now." : status.message);
    return 1;
  }

  std::printf("Update available: %s (%s)\n%s\n", status.latest_version.c_str(),
              status.asset_name.empty() ? "no download for this computer" : status.asset_name.c_str(),
              status.page_url.c_str());
  if (!status.message.empty()) std::printf("%s\n", status.message.c_str());
  if (!status.can_install) std::printf("%s\n", status.install_note.c_str());
  std::fflush(stdout);
  // Check mode exits with 0 even when an update is available.
  if (mode != "install") return 0;
  // In install mode, a non-empty message on an available update blocks the install with exit code
  // 1.
  if (!status.can_install || !status.message.empty()) return 1;

  updater.download();
  wait_until_idle(updater);
  status = updater.status();
  // Only a Ready status goes on to install.
  if (status.state != Status::Ready) {
    fail(status.message.empty() ? "The update failed." : status.message);
    return 1;
  }
  std::string error;
  if (!updater.install(&error)) {
    fail(error);
    return 1;
  }
  std::printf("Installed Talvenmor %s. Open Talvenmor again to use it.\n", status.latest_version.c_str());
  return 0;
}

}  // namespace talvenmor
