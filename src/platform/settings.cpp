/*
 * Loads and saves settings.ini, a line-based "key = value" file, into Config's ordered map, and
 * picks its folder: the --pref-dir folder, a portable userdata folder, SDL's per-user folder, or
 * else the current folder. Every setter rewrites the whole file through save_change, which reports
 * only the first failure of a run. When load finds an existing file it can't read, it sets a flag,
 * and save then refuses to overwrite that file. The typed getters parse the stored text and fall
 * back on any malformed value.
 */
#include "base/text.h"
#include "platform/settings.h"

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "base/paths.h"

namespace talvenmor {

namespace {

constexpr std::string_view kHeader = "# Talvenmor settings\n";
// Far above any real settings file; a larger one (or a link to an endless
// device) is unreadable rather than a way to exhaust memory.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

// Keeps the root: "/a/b//" becomes "/a/b", but "/" stays "/".
std::filesystem::path without_trailing_separator(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return utf8_path(text);
}

// These are the blanks strtoll skips, so get_float accepts the same leading blanks as parse_int.
bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::filesystem::path portable_dir() {
  std::filesystem::path program_dir;
  const char* appimage = std::getenv("APPIMAGE");
  // $APPIMAGE names the image file, so its parent is the folder holding it; otherwise SDL's base
  // path is used.
  if (appimage != nullptr && *appimage != '\0') {
    program_dir = utf8_path(appimage).parent_path();
  } else if (const char* base = SDL_GetBasePath(); base != nullptr && *base != '\0') {
    program_dir = without_trailing_separator(base);
  }
  if (program_dir.empty()) return {};

  std::error_code ec;
  // An error while checking for the marker counts as no marker, so the normal folder is used.
  if (!std::filesystem::is_regular_file(program_dir / "portable.txt", ec)) return {};
  std::filesystem::path candidate = program_dir / "userdata";
  // A creation error is not checked here; the directory test below decides.
  std::filesystem::create_directories(candidate, ec);
  if (std::filesystem::is_directory(candidate, ec)) return candidate;
  std::fprintf(stderr, "%s: portable.txt found, but %s can't be created; using the user folder\n",
               "talvenmor", display_path(candidate).c_str());
  return {};
}

Config::Config(const std::filesystem::path& wanted) : dir(wanted) {
  if (dir.empty()) {
    std::filesystem::path portable_folder = portable_dir();
    if (!portable_folder.empty()) {
      dir = portable_folder;
      portable = true;
      portable_base = portable_folder.parent_path();
    }
  }
  if (dir.empty()) {
    if (char* pref = SDL_GetPrefPath("Talvenmor", "Talvenmor"); pref != nullptr) {
      dir = without_trailing_separator(pref);
      SDL_free(pref);
    }
    if (dir.empty()) dir = ".";
  }
  std::error_code ec;
  // A failure here is ignored; load then finds no file and starts with no values.
  std::filesystem::create_directories(dir, ec);
  file = dir / "settings.ini";
  load();
}

bool Config::load() {
  values.clear();
  // Counted as a change because values was just replaced, so copies of the settings see themselves
  // as stale.
  ++changes_;
  keep_unreadable_file_ = false;
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!read_file(file, bytes, kMaxFileBytes, &why)) {
    std::error_code ec;
    // symlink_status treats a dangling link as present, so such a link is kept too; only an absent
    // file is treated as a first run.
    if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) {
      // The file is there but could not be read: it is the user's, and a
      // file holding only this run's changes must not replace it.
      keep_unreadable_file_ = true;
      unreadable_why_ = why;
      std::fprintf(stderr, "talvenmor: could not read %s: %s; settings changed now will not be kept\n",
                   display_path(file).c_str(), why.c_str());
    }
    return false;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Editors may add a byte-order mark, and old Mac ones end lines with a
  // carriage return alone.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    // Breaking on either character handles CR, LF and CRLF; a CRLF leaves an empty piece that is
    // skipped as a blank line.
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Splits at the first '=': "a = b = c" gives key "a" and value "b = c". A repeated key keeps
    // its last value.
    values[std::string(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
  }
  return true;
}

bool Config::save() {
  if (keep_unreadable_file_) {
    save_error_ = "settings.ini could not be read (" + unreadable_why_ + "), so it is not replaced";
    return false;
  }
  std::string text(kHeader);
  for (const auto& [key, value] : values) {
    text += key;
    text += " = ";
    text += value;
    text += '\n';
  }
  // A linked file (kept in a dotfiles folder, say) is replaced at its
  // target, beside it, so the link stays.
  std::filesystem::path target = file;
  std::error_code ec;
  // If the link can't be resolved, the write goes to the link's own path.
  if (std::filesystem::is_symlink(file, ec)) {
    std::filesystem::path resolved = std::filesystem::weakly_canonical(file, ec);
    if (!ec) target = std::move(resolved);
  }
  std::string why;
  if (!write_file_atomic(target, text, &why)) {
    save_error_ = why.empty() ? "it could not be written" : why;
    return false;
  }
  save_error_.clear();
  return true;
}

void Config::save_change() {
  const bool was_failing = !save_error_.empty();
  // Reports only the first failure after a success: fail, fail, succeed, fail calls on_save_failed
  // twice.
  if (!save() && !was_failing && on_save_failed) on_save_failed(save_error_);
}

std::string Config::get_string(std::string_view key, std::string_view fallback) const {
  auto it = values.find(std::string(key));
  return it != values.end() ? it->second : std::string(fallback);
}

int parse_int(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(begin, &end, 10);
  // strtoll allows leading blanks and a sign, but the whole text must be used; "12x" and
  // "3000000000" (beyond int) both give the fallback.
  if (end == begin || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return fallback;
  return static_cast<int>(v);
}

bool parse_bool(std::string_view v, bool fallback) {
  if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
  if (v == "0" || v == "false" || v == "no" || v == "off") return false;
  return fallback;
}

int Config::get_int(std::string_view key, int fallback) const {
  auto it = values.find(std::string(key));
  return it == values.end() ? fallback : parse_int(it->second, fallback);
}

float Config::get_float(std::string_view key, float fallback) const {
  auto it = values.find(std::string(key));
  if (it == values.end()) return fallback;
  std::string_view s = it->second;
  // Same rules as the integer parse: leading blanks and a sign are allowed.
  while (!s.empty() && is_c_space(s.front())) s.remove_prefix(1);
  // from_chars rejects a '+', so one is dropped here; "+-1" is refused because strtoll refuses it
  // too.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return fallback;
  }
  if (s.empty()) return fallback;
  float v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return fallback;
  return v;
}

bool Config::get_bool(std::string_view key, bool fallback) const {
  auto it = values.find(std::string(key));
  return it == values.end() ? fallback : parse_bool(it->second, fallback);
}

std::string Config::get_file(std::string_view key) const {
  std::string stored = get_string(key);
  // Absolute paths, and every path outside portable mode, pass through unchanged.
  if (stored.empty() || !portable) return stored;
  std::filesystem::path p = utf8_path(stored);
  if (p.has_root_directory() || p.has_root_name()) return stored;
  return path_utf8((portable_base / p).lexically_normal());
}

void Config::set_string(std::string_view key, std::string_view value) {
  std::string clean(value);
  for (char& c : clean) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // A new key is always stored and saved, even with an empty value; an existing equal value saves
  // nothing.
  auto [it, inserted] = values.try_emplace(std::string(key));
  if (!inserted && it->second == clean) return;
  it->second = std::move(clean);
  ++changes_;
  save_change();
}

void Config::set_int(std::string_view key, int value) { set_string(key, std::to_string(value)); }

void Config::set_bool(std::string_view key, bool value) { set_string(key, bool_text(value)); }

void Config::set_float(std::string_view key, float value) {
  std::ostringstream out;
  // The classic locale always writes '.' as the decimal point, which from_chars in get_float
  // reads.
  out.imbue(std::locale::classic());
  out << value;
  set_string(key, out.str());
}

void Config::set_file(std::string_view key, std::string_view path) {
  if (!portable || path.empty()) return set_string(key, path);
  std::filesystem::path p = utf8_path(path);
  if (!p.has_root_directory()) return set_string(key, path);
  // With portable base /g, "/g/shots/a.png" is stored as "shots/a.png"; "/home/a.png" gives
  // "../home/a.png" and is stored absolute.
  std::filesystem::path rel = p.lexically_normal().lexically_relative(portable_base.lexically_normal());
  if (!rel.empty() && *rel.begin() != "..") return set_string(key, path_utf8(rel));
  set_string(key, path);
}

void Config::erase(std::string_view key) {
  // Erasing an absent key changes and saves nothing.
  if (values.erase(std::string(key)) == 0) return;
  ++changes_;
  save_change();
}

SettingsIO settings_io(Config& config) {
  SettingsIO io;
  io.get = [&config](std::string_view key, std::string_view fallback) {
    return config.get_string(key, fallback);
  };
  io.set = [&config](std::string_view key, std::string_view value) { config.set_string(key, value); };
  // The result of save is dropped; a failure stays readable through save_error.
  io.flush = [&config] { config.save(); };
  return io;
}

}  // namespace talvenmor
