// The settings file "settings.ini" and the choice of the settings folder,
// which is also the program's data folder (saves, states, sign-in token).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace talvenmor {

// A flat store of dotted keys to text values, written through to disk on
// every change. Main thread only.
class Config {
 public:
  // `wanted` is the --pref-dir folder, or empty to use the portable folder
  // next to the program or else the per-user data folder.
  explicit Config(const std::filesystem::path& wanted = {});
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  std::filesystem::path dir;
  std::filesystem::path file;           // dir / "settings.ini"
  std::filesystem::path portable_base;  // folder holding the program, in portable mode
  bool portable = false;
  std::map<std::string, std::string> values;  // byte-wise key order

  // Replaces `values` with the file's contents; false when it can't be read.
  // A file that exists but can't be read (too large, not a regular file, no
  // permission) is kept as it is: save() then refuses to replace it.
  bool load();
  // Writes every value through a temporary file; true when it is in place.
  // On failure `save_error()` says why.
  bool save();
  // Why the last save failed; empty after a save that succeeded.
  const std::string& save_error() const { return save_error_; }
  // Called with the reason when a change cannot be written, once per run of
  // failures: the next failure after a save that succeeded calls it again.
  // The value stays in memory and every later change tries the whole file.
  std::function<void(const std::string& why)> on_save_failed;

  std::string get_string(std::string_view key, std::string_view fallback = {}) const;
  int get_int(std::string_view key, int fallback) const;
  float get_float(std::string_view key, float fallback) const;
  bool get_bool(std::string_view key, bool fallback) const;
  // A file location; relative ones are resolved against the portable folder.
  std::string get_file(std::string_view key) const;

  // Line breaks in the value become spaces. Does nothing when the key
  // already holds the value; otherwise saves the file.
  void set_string(std::string_view key, std::string_view value);
  void set_int(std::string_view key, int value);
  void set_bool(std::string_view key, bool value);
  void set_float(std::string_view key, float value);
  // Stores files inside the portable folder relative to it, so a portable
  // installation keeps working when its folder moves.
  void set_file(std::string_view key, std::string_view path);
  void erase(std::string_view key);

 private:
  // Saves after a change and reports the start of a run of failures.
  void save_change();

  bool keep_unreadable_file_ = false;
  std::string unreadable_why_;
  std::string save_error_;
};

// Settings access for code that should not depend on Config. Any member may
// be empty; users check before calling.
struct SettingsIO {
  std::function<std::string(std::string_view key, std::string_view fallback)> get;
  std::function<void(std::string_view key, std::string_view value)> set;
  std::function<void()> flush;
};

// Bound to `config`, which must outlive every copy.
SettingsIO settings_io(Config& config);

// The "userdata" folder next to the program when "portable.txt" sits there;
// empty otherwise (also when the folder can't be created, with a warning).
std::filesystem::path portable_dir();

}  // namespace talvenmor
