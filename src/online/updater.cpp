/*
 * Checks a release feed for a newer version, then downloads, verifies and installs a self-updating
 * AppImage. Updater and the one worker thread share a Shared block: Status and the found addresses
 * sit under its mutex, while cancel and busy are atomics. check() runs check_task, which records
 * the asset and checksum-list addresses. download() runs download_task only after a check that
 * found a usable newer release; that task leaves a verified executable staged beside the AppImage
 * and the state at Ready. install() then renames it over the AppImage, and relaunch() starts it;
 * callers poll status() and watch its revision.
 */
#include "online/updater.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "files/hash.h"
#include "online/fetcher.h"
#include "online/http.h"
#include "online/release_feed.h"

namespace talvenmor::update {

namespace fs = std::filesystem;

// Owned through a shared_ptr that the worker thread also holds, so it outlives a destroyed Updater
// until the thread ends.
struct Updater::Shared {
  mutable std::mutex mutex;
  Status status;
  // Its address goes to the HTTP options, so the transfer code can stop on it.
  std::atomic<bool> cancel{false};
  std::atomic<bool> busy{false};
  Plan plan;
  std::string feed_url;
  bool official_feed = false;
  // The download addresses are kept out of Status, and only check_task writes them.
  std::string asset_url;
  std::string checksums_url;
  std::string asset_sha256;
};

namespace {

constexpr const char* kStagedName = ".Talvenmor-update.AppImage";
constexpr const char* kChecksumsName = "SHA256SUMS.txt";
constexpr const char* kChecksumMismatch =
    "The download didn't match the release's SHA-256 checksum, so it was thrown away. Nothing was changed. "
    "Try again later.";

// Scheme and host of the release API, e.g. "https://api.example.com".
std::string api_base() {
  std::string api = TALVENMOR_RELEASES_API;
  size_t scheme = api.find("://");
  size_t path = api.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? api : api.substr(0, path);
}

std::string download_prefix() { return std::string(TALVENMOR_RELEASES_PAGE) + "/download/"; }

// Every change callers should see bumps revision, so a poller can compare numbers instead of whole
// states.
void bump(Status& status) { ++status.revision; }

void fail(Updater::Shared& shared, std::string text) {
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.status.state = Status::Failed;
  shared.status.message = std::move(text);
  // -1 means no progress fraction is shown.
  shared.status.progress = -1;
  bump(shared.status);
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

void remove_tree_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

Plan make_plan() {
  Plan plan;
  // Self-update is planned only for an AppImage on Linux. The staged file lives in the same
  // folder, so install() only renames within one directory.
  if (current_platform() != Platform::Linux) {
    plan.reason = "There are no Talvenmor downloads for this kind of computer yet.";
    return plan;
  }
  const char* appimage = std::getenv("APPIMAGE");
  if (!appimage || !*appimage) {
    plan.reason = "Only the AppImage version of Talvenmor updates itself. Update this copy the way you installed it.";
    return plan;
  }
  plan.appimage = utf8_path(appimage);
  plan.folder = plan.appimage.parent_path();
  plan.staged = plan.folder / kStagedName;
  // Creating a uniquely named directory, then removing it, tests whether the folder is writable
  // without touching the AppImage.
  fs::path probe = plan.folder / (".talvenmor-write-test-" + std::to_string(SDL_GetTicksNS()));
  std::error_code ec;
  if (fs::create_directory(probe, ec) && !ec) {
    remove_quietly(probe);
    plan.can_install = true;
  } else {
    plan.reason = "Talvenmor can't write to " + display_path(plan.folder) + ", so it can't update itself there.";
  }
  return plan;
}

HttpOptions task_options(Updater::Shared& shared, const std::string& version, bool official_feed) {
  HttpOptions options;
  options.user_agent = "Talvenmor/" + version + " (updater)";
  // Plain http is allowed only for a custom feed, which feed_url limits to loopback.
  options.allow_http = !official_feed;
  options.cancel = &shared.cancel;
  return options;
}

void check_task(Updater::Shared& shared) {
  std::string running;
  std::string url;
  bool official = false;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.status.state = Status::Checking;
    shared.status.message.clear();
    bump(shared.status);
    // Addresses from an earlier check must not survive a failed one: a
    // download after it would fetch whatever that check found, even a release
    // that was not newer or was hosted somewhere unexpected.
    shared.asset_url.clear();
    shared.checksums_url.clear();
    shared.asset_sha256.clear();
    running = shared.status.current_version;
    url = shared.feed_url;
    official = shared.official_feed;
  }
  int http_status = 0;
  HttpOptions options = task_options(shared, running, official);
  options.accept = "application/vnd.github+json";
  options.status_out = &http_status;

  std::string text;
  std::string error;
  if (!http_get(url, text, options, &error)) {
    // A 404 means the project has no release yet, which counts as up to date rather than as a
    // failure.
    if (http_status == 404) {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.status.state = Status::UpToDate;
      shared.status.latest_version.clear();
      shared.status.message = "No releases have been published yet.";
      bump(shared.status);
      return;
    }
    // Rate limits and server errors get plain explanations; other failures keep http_get's own
    // text.
    if (http_status == 403 || http_status == 429)
      error = "Couldn't check for updates right now (GitHub is limiting requests). Talvenmor will try again the "
              "next time it opens.";
    else if (http_status >= 500)
      error = "Couldn't check for updates right now (GitHub had a problem). Try again later.";
    fail(shared, error);
    return;
  }

  std::optional<Release> release = parse_release_json(text, &error);
  if (!release) {
    fail(shared, error);
    return;
  }
  std::optional<Version> latest = parse_version(release->tag);
  std::optional<Version> current = parse_version(running);
  if (!latest || !current) {
    fail(shared, "Couldn't understand the version number \"" + release->tag + "\".");
    return;
  }
  // Drafts and prereleases never count as newer. Otherwise 1.3.0 against a running 1.2.9 compares
  // greater.
  bool newer = !release->draft && !release->prerelease && compare_versions(*latest, *current) > 0;
  std::optional<Asset> asset = pick_asset(*release, current_platform());
  std::optional<Asset> sums = release->find(kChecksumsName);

  bool unexpected = false;
  // For the official feed, the asset and the checksum list must both come from the releases
  // download path. Custom feeds skip this check.
  if (official) {
    std::string prefix = download_prefix();
    if ((asset && !asset->url.starts_with(prefix)) || (sums && !sums->url.starts_with(prefix))) unexpected = true;
  }

  {
    // Addresses are stored even when the release is not newer; download() refuses unless the state
    // is Available.
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.asset_url = asset ? asset->url : std::string();
    shared.asset_sha256 = asset ? asset->sha256 : std::string();
    shared.checksums_url = sums ? sums->url : std::string();
  }
  std::lock_guard<std::mutex> lock(shared.mutex);
  Status& status = shared.status;
  status.latest_version = to_string(*latest);
  status.notes = release->body;
  status.page_url = release->page.empty() ? Updater::releases_page() : release->page;
  status.asset_name = asset ? asset->name : std::string();
  status.asset_size = asset ? asset->size : 0;
  status.message.clear();
  status.progress = -1;
  // Any message set here is advice that blocks download(), which refuses an Available state with a
  // message.
  if (newer) {
    status.state = Status::Available;
    if (!asset)
      status.message = "This release has no download for your computer.";
    else if (!sums)
      status.message = "This release has no checksum file, so it can't be installed automatically.";
    else if (unexpected)
      status.message =
          "This release's download is hosted somewhere unexpected, so it won't be installed automatically.";
  } else {
    status.state = Status::UpToDate;
  }
  bump(status);
}

// True when the file begins like an ELF executable with the AppImage type-2 mark.
bool has_appimage_mark(const fs::path& path) {
  unsigned char head[11] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // Bytes 0–3 are the ELF magic, and bytes 8–10 the AppImage type-2 mark.
  return got == sizeof head && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' &&
         head[8] == 'A' && head[9] == 'I' && head[10] == 0x02;
}

// Steps, in order: fetch the checksum list, find this file's digest, download to plan.staged,
// check size, SHA-256 and the AppImage mark, make it executable, honour a late cancel, then set
// Ready. Each failure removes what was staged and ends in Failed.
void download_task(Updater::Shared& shared) {
  std::string name, asset_url, checksums_url, asset_sha256, running;
  uint64_t asset_size = 0;
  Plan plan;
  bool official = false;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    name = shared.status.asset_name;
    asset_url = shared.asset_url;
    checksums_url = shared.checksums_url;
    asset_sha256 = shared.asset_sha256;
    asset_size = shared.status.asset_size;
    plan = shared.plan;
    running = shared.status.current_version;
    official = shared.official_feed;
  }
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.status.state = Status::Downloading;
    shared.status.progress = 0;
    shared.status.message.clear();
    bump(shared.status);
  }
  HttpOptions options = task_options(shared, running, official);
  std::string sums;
  std::string error;
  // The list is fetched first, so nothing large is downloaded when the asset is missing from it.
  if (!http_get(checksums_url, sums, options, &error)) {
    fail(shared, "Couldn't download the checksums: " + error);
    return;
  }
  std::string expected = checksum_for(sums, name);
  if (expected.empty()) {
    fail(shared, "The release's checksum file doesn't list " + name + ", so it won't be installed.");
    return;
  }

  // The scratch folder is emptied and recreated before the transfer, and removed again after
  // verification.
  fs::path scratch = work_dir();
  remove_tree_quietly(scratch);
  std::error_code ec;
  fs::create_directories(scratch, ec);

  options.expected_size = asset_size;
  // Runs on the worker thread. A total of 0 means unknown (-1); 25 of 100 gives 0.25; done past
  // total clamps to 1.
  options.progress = [&shared](uint64_t done, uint64_t total) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    double fraction = -1;
    if (total != 0) fraction = done >= total ? 1.0 : double(done) / double(total);
    shared.status.progress = fraction;
    bump(shared.status);
  };
  if (!http_download(asset_url, plan.staged, options, &error)) {
    fail(shared, error);
    return;
  }

  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.status.state = Status::Verifying;
    shared.status.progress = -1;
    bump(shared.status);
  }
  bool size_wrong = false;
  // Only checked when the feed gave a size. If the size can't be read, size_wrong stays false and
  // the hash decides.
  if (asset_size != 0) {
    uint64_t size = fs::file_size(plan.staged, ec);
    size_wrong = !ec && size != asset_size;
  }
  std::string actual = size_wrong ? std::string() : sha256_file_hex(plan.staged);
  // The file's hash must equal the list's digest and, when the feed gave one, the feed's digest
  // too. A wrong size skips hashing.
  if (size_wrong || actual != expected || (!asset_sha256.empty() && asset_sha256 != actual)) {
    remove_quietly(plan.staged);
    fail(shared, kChecksumMismatch);
    return;
  }
  if (!has_appimage_mark(plan.staged)) {
    remove_quietly(plan.staged);
    fail(shared, "The download isn't an AppImage.");
    return;
  }
  // rwxr-xr-x, replacing whatever mode the download was created with.
  fs::permissions(plan.staged, fs::perms(0755), fs::perm_options::replace, ec);
  if (ec) {
    remove_quietly(plan.staged);
    fail(shared, "Couldn't make the new AppImage executable.");
    return;
  }
  remove_tree_quietly(scratch);
  if (shared.cancel.load()) {
    // A cancel that came after the transfer still discards the download, so
    // the state never stays at Verifying. (After the Updater is gone nobody
    // reads this state any more.)
    remove_quietly(plan.staged);
    fail(shared, "Cancelled.");
    return;
  }
  // Ready is the only state install() accepts.
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.status.state = Status::Ready;
  shared.status.progress = 1;
  bump(shared.status);
}

}  // namespace

fs::path work_dir() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  // Falls back to the working directory when there is no temp directory.
  if (ec || temp.empty()) temp = ".";
  return temp / "talvenmor-update";
}

Updater::Updater(std::string current_version) : shared_(std::make_shared<Shared>()) {
  shared_->feed_url = feed_url();
  // The feed counts as official only when it sits under the API host's "/repos/" path; that choice
  // decides the http and download-host rules.
  shared_->official_feed = shared_->feed_url.starts_with(api_base() + "/repos/");
  shared_->plan = make_plan();
  Status& status = shared_->status;
  status.current_version = std::move(current_version);
  status.can_install = shared_->plan.can_install;
  status.install_note = shared_->plan.reason;
  status.state = Status::Idle;
  status.progress = -1;
}

// Raises cancel and detaches rather than joining, so a running transfer never blocks destruction;
// the thread keeps Shared alive through its own pointer.
Updater::~Updater() {
  shared_->cancel.store(true);
  if (thread_.joinable()) thread_.detach();
}

// Returns a copy taken under the lock, so the caller never reads while the worker writes.
Status Updater::status() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->status;
}

bool Updater::busy() const { return shared_->busy.load(); }

void Updater::cancel() { shared_->cancel.store(true); }

void Updater::start(void (*task)(Shared&)) {
  // exchange sets busy and reports the old value, so only one task runs at a time. A finished
  // earlier thread is joined before a new one is made.
  if (shared_->busy.exchange(true)) return;
  if (thread_.joinable()) thread_.join();
  // Reset only here, so a cancel raised before start() cannot carry into the next task.
  shared_->cancel.store(false);
  std::shared_ptr<Shared> shared = shared_;
  try {
    thread_ = std::thread([shared, task] {
      task(*shared);
      // SDL keeps per-thread data (its error text) that only its own threads free on exit.
      SDL_CleanupTLS();
      // Cleared last, after the task's final status write, so busy() == false means the outcome is
      // in place.
      shared->busy.store(false);
    });
  } catch (const std::system_error&) {
    fail(*shared_, "Could not start a network request.");
    shared_->busy.store(false);
  }
}

void Updater::check(bool manual) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Once Ready, or after install(), a check is refused, so it cannot clear the addresses or move
    // the state away from the staged update.
    if (shared_->status.state == Status::Ready || installed_) return;
    shared_->status.manual = manual;
    bump(shared_->status);
  }
  start(&check_task);
}

void Updater::download() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    const Status& status = shared_->status;
    // Failed is allowed so that a failed download can be retried without a new check.
    bool state_ok = status.state == Status::Available || status.state == Status::Failed;
    bool addresses = !status.asset_name.empty() && !shared_->asset_url.empty() && !shared_->checksums_url.empty();
    bool advice = status.state == Status::Available && !status.message.empty();
    if (!state_ok || !addresses || !shared_->plan.can_install || advice) return;
  }
  start(&download_task);
}

bool Updater::install(std::string* error) {
  Plan plan;
  bool ready = false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Both Ready and an idle worker are required, so the staged file is complete before the
    // rename.
    ready = shared_->status.state == Status::Ready && !busy();
    plan = shared_->plan;
  }
  if (!ready) {
    if (error) *error = "The update isn't ready yet.";
    return false;
  }
  std::error_code ec;
  // Replaces the AppImage in place; the plan puts both paths in one folder.
  fs::rename(plan.staged, plan.appimage, ec);
  if (ec) {
    if (error) *error = "Couldn't replace the AppImage: " + ec.message();
    return false;
  }
  // Blocks further checks and lets relaunch() act.
  installed_ = true;
  return true;
}

void Updater::relaunch() {
  if (!installed_) return;
  std::string program;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    program = path_utf8(shared_->plan.appimage);
  }
  // SDL takes a null-terminated argument list; the new copy starts with no arguments.
  const char* argv[] = {program.c_str(), nullptr};
  SDL_PropertiesID props = SDL_CreateProperties();
  if (!props) return;
  SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv);
  SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_BACKGROUND_BOOLEAN, true);
  if (SDL_Process* process = SDL_CreateProcessWithProperties(props)) SDL_DestroyProcess(process);
  SDL_DestroyProperties(props);
}

// Clears what an interrupted update may have left behind: the scratch folder, stale fetch files
// and a staged file beside the running AppImage.
void Updater::cleanup_leftovers() {
  remove_tree_quietly(work_dir());
  remove_stale_fetch_files();
  const char* appimage = std::getenv("APPIMAGE");
  if (appimage && *appimage) remove_quietly(utf8_path(appimage).parent_path() / kStagedName);
}

std::string Updater::feed_url() {
  if (const char* value = std::getenv("TALVENMOR_UPDATE_URL")) {
    std::string url = value;
    if (url.starts_with("https://") || http::loopback_http(url)) return url;
  }
  return std::string(TALVENMOR_RELEASES_API) + "/latest";
}

std::string Updater::releases_page() { return std::string(TALVENMOR_RELEASES_PAGE) + "/latest"; }

}  // namespace talvenmor::update
