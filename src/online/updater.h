// Keeps an AppImage copy of the program up to date from the project's
// releases: check, download, verify, install and restart.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace talvenmor::update {

struct Status {
  enum State : int {
    Idle = 0,
    Checking = 1,
    UpToDate = 2,
    Available = 3,
    Downloading = 4,
    Verifying = 5,
    Ready = 6,
    Failed = 7,
  };

  int state = Idle;
  std::string current_version;
  std::string latest_version;  // normalised; empty when none
  std::string notes;           // the release's Markdown body
  std::string page_url;
  std::string asset_name;  // the download for this computer; empty when none
  uint64_t asset_size = 0;
  std::string message;     // failure text, or advice with Available / UpToDate
  double progress = -1;    // 0..1 while downloading; -1 while indeterminate
  bool manual = false;     // the current or last check was started by the user
  bool can_install = false;
  std::string install_note;
  int revision = 0;  // bumped on every change
};

// Where and whether this copy can replace itself.
struct Plan {
  bool can_install = false;
  std::string reason;
  std::filesystem::path appimage;
  std::filesystem::path folder;
  std::filesystem::path staged;
};

class Updater {
 public:
  struct Shared;

  explicit Updater(std::string current_version);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  Status status() const;
  bool busy() const;
  void cancel();

  void check(bool manual);
  void download();
  // Moves the verified download over the running AppImage.
  bool install(std::string* error);
  // Starts the installed version; does nothing unless install succeeded.
  void relaunch();

  // Removes the scratch folder and a staged download left by an earlier run.
  static void cleanup_leftovers();
  static std::string feed_url();
  static std::string releases_page();

 private:
  void start(void (*task)(Shared&));

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool installed_ = false;
};

// The updater's scratch folder under the system temporary folder.
std::filesystem::path work_dir();

}  // namespace talvenmor::update
