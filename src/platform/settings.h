// The settings file "settings.ini" and the choice of the settings folder,
// which is also the program's data folder (saves, states, sign-in token).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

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

  // Counts the changes made through the mutators, so a copy of the settings
  // can tell that it is out of date without reading them again.
  std::uint64_t changes() const { return changes_; }

 private:
  // Saves after a change and reports the start of a run of failures.
  void save_change();

  bool keep_unreadable_file_ = false;
  std::string unreadable_why_;
  std::string save_error_;
  std::uint64_t changes_ = 0;
};

// Settings access for code that should not depend on Config. Any member may
// be empty; users check before calling.
struct SettingsIO {
  std::function<std::string(std::string_view key, std::string_view fallback)> get;
  std::function<void(std::string_view key, std::string_view value)> set;
  std::function<void()> flush;
};

// The functions the settings records of each area load from and store to.
using GetFunction = decltype(SettingsIO::get);
using SetFunction = decltype(SettingsIO::set);

// A stored value as Config::get_int and get_bool read it: the whole text must
// be a base-10 integer (leading blanks and a sign allowed); a boolean is
// exactly "1", "true", "yes", "on" or "0", "false", "no", "off". Anything
// else, the empty text included, gives the fallback.
int parse_int(const std::string& text, int fallback);
bool parse_bool(std::string_view text, bool fallback);
// The texts set_bool stores.
inline const char* bool_text(bool value) { return value ? "true" : "false"; }

// The plain options of a settings record, each naming its key once: a table
// of them (a std::tuple) serves both load_fields and store_fields. A value
// that does not read keeps the member's default.
template <typename Record>
struct FlagField {  // "true" or "false", read as parse_bool does
  const char* key;
  bool Record::*member;
};
template <typename Record>
struct NumberField {  // decimal, read as parse_int does, then clamped to lo..hi
  const char* key;
  int Record::*member;
  int lo = INT_MIN;
  int hi = INT_MAX;
};
template <typename Record>
struct TextField {  // stored as it is
  const char* key;
  std::string Record::*member;
};

template <typename Record>
void read_field(const GetFunction& get, Record& r, const FlagField<Record>& f) {
  r.*f.member = parse_bool(get(f.key, ""), r.*f.member);
}
template <typename Record>
void read_field(const GetFunction& get, Record& r, const NumberField<Record>& f) {
  r.*f.member = std::clamp(parse_int(get(f.key, ""), r.*f.member), f.lo, f.hi);
}
template <typename Record>
void read_field(const GetFunction& get, Record& r, const TextField<Record>& f) {
  r.*f.member = get(f.key, "");
}
template <typename Record>
void write_field(const SetFunction& set, const Record& r, const FlagField<Record>& f) {
  set(f.key, bool_text(r.*f.member));
}
template <typename Record>
void write_field(const SetFunction& set, const Record& r, const NumberField<Record>& f) {
  set(f.key, std::to_string(r.*f.member));
}
template <typename Record>
void write_field(const SetFunction& set, const Record& r, const TextField<Record>& f) {
  set(f.key, r.*f.member);
}

// The record with the table's fields read; without a get function, the defaults.
template <typename Record, typename Fields>
Record load_fields(const GetFunction& get, const Fields& fields) {
  Record record;
  if (get) std::apply([&](const auto&... f) { (read_field(get, record, f), ...); }, fields);
  return record;
}
// Writes the table's fields in order, when there is a set function.
template <typename Record, typename Fields>
void store_fields(const SetFunction& set, const Record& record, const Fields& fields) {
  if (set) std::apply([&](const auto&... f) { (write_field(set, record, f), ...); }, fields);
}

// Writes `record` through io.set, but only the keys whose text differs from
// what the stored record writes: a change sets the keys it touches, and
// values never set stay out of the file (their defaults live in the code).
template <typename Record>
void store_changes(const Record& record, const SettingsIO& io, Record (*load)(const GetFunction&),
                   void (*store)(const Record&, const SetFunction&)) {
  if (!io.set) return;
  std::map<std::string, std::string, std::less<>> stored;
  store(load(io.get), [&](std::string_view key, std::string_view value) { stored.emplace(key, value); });
  store(record, [&](std::string_view key, std::string_view value) {
    const auto it = stored.find(key);
    if (it == stored.end() || it->second != value) io.set(key, value);
  });
}

// Bound to `config`, which must outlive every copy.
SettingsIO settings_io(Config& config);

// The "userdata" folder next to the program when "portable.txt" sits there;
// empty otherwise (also when the folder can't be created, with a warning).
std::filesystem::path portable_dir();

}  // namespace talvenmor
