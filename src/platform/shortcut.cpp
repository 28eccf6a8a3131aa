/*
 * Writes, updates and removes the game's Desktop Entry in the applications menu or on the desktop.
 * A marker line tells the game's own entries apart from other files with the same name. state_at
 * classifies a path; create_shortcut rewrites an own entry but trashes another file only with
 * replace_foreign; remove_shortcut trashes only an own entry. Text placed in the entry is escaped
 * so that a path cannot break the file's lines or the Exec command.
 */
#include "platform/shortcut.h"

#include <cstdlib>
#include <vector>

#include "assets/embedded.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "platform/trash.h"

namespace talvenmor {
namespace fs = std::filesystem;

namespace {

// The marker is searched in at most this much of a file; a real entry is tiny.
constexpr std::uintmax_t kMaxEntryBytes = 1u << 20;

ShortcutState state_at(const fs::path& path) {
  if (path.empty()) return ShortcutState::Missing;
  if (!entry_exists(path)) return ShortcutState::Missing;
  std::vector<std::uint8_t> bytes;
  // An existing file that can't be read leaves bytes empty, so it lacks the marker and counts as
  // Foreign.
  read_file(path, bytes, kMaxEntryBytes);  // unreadable counts as empty
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find(kShortcutMarker) != std::string_view::npos ? ShortcutState::Ours
                                                              : ShortcutState::Foreign;
}

// Escapes a Desktop Entry string value: the backslash and the control
// characters the format has escapes for, so that a name with a line break
// cannot start a line (and a key) of its own in the file.
std::string string_value(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A name "a", line feed, "b" is written as a, backslash, n, b.
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Quotes the program for the Exec key: inside double quotes the characters
// " ` $ \ are escaped with a backslash and '%' is doubled because it starts a
// field code; then the whole is escaped as a string value.
std::string exec_argument(const std::string& program) {
  // Program /g/$x becomes "/g/\$x" here, and string_value then doubles the backslash; a reader
  // undoes the string escape first and the quoting second.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A '%' is kept and doubled, so "50%" becomes "50%%".
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return string_value(quoted);
}

fs::path program_path() {
  const char* appimage = std::getenv("APPIMAGE");
  // $APPIMAGE, when set, names the file to launch instead of the running executable.
  if (appimage && appimage[0]) return utf8_path(appimage);
  return executable_path();
}

}  // namespace

fs::path shortcut_path(ShortcutPlace place) {
  fs::path home = home_dir();
  if (home.empty()) return {};
  switch (place) {
    case ShortcutPlace::Applications:
      return home / ".local" / "share" / "applications" / kShortcutFileName;
    case ShortcutPlace::Desktop:
      return home / "Desktop" / kShortcutFileName;
  }
  // Reached only by a value outside the two named places.
  return {};
}

fs::path shortcut_icon_path() {
  fs::path data = data_home();
  if (data.empty()) return {};
  return data / "icons" / "hicolor" / "512x512" / "apps" / "talvenmor.png";
}

ShortcutState shortcut_state(ShortcutPlace place) { return state_at(shortcut_path(place)); }

std::string desktop_entry(const std::string& program, const std::string& icon) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Talvenmor\n"
         "Exec=" + exec_argument(program) + " --play\n"
         "Icon=" + string_value(icon) + "\n"
         "StartupWMClass=Talvenmor\n"
         "Terminal=false\n"
         "Categories=Game;\n" +
         std::string(kShortcutMarker) + "\n";
}

ShortcutResult create_shortcut(ShortcutPlace place, bool replace_foreign) {
  ShortcutResult result;
  // Fails early when the running program can't be found, before anything is moved or written.
  if (executable_path().empty()) {
    result.message = "Could not find the Talvenmor program on disk.";
    return result;
  }
  fs::path path = shortcut_path(place);
  if (path.empty()) {
    result.message = "Creating shortcuts is not available on this system yet.";
    return result;
  }
  ShortcutState before = state_at(path);
  // Without replace_foreign nothing is changed; the caller asks the user and calls again with
  // true.
  if (before == ShortcutState::Foreign) {
    if (!replace_foreign) {
      result.needs_confirmation = true;
      result.path = path;
      result.message = path_utf8(path) +
                       " already exists and was not created by Talvenmor. Replace it? "
                       "(It will be moved to the Trash.)";
      return result;
    }
    if (!move_to_trash(path)) {
      result.message = "Could not move the existing " + path_utf8(path) + " to the Trash.";
      return result;
    }
  }

  std::error_code ec;
  // A creation error is ignored here; the write below then fails and reports it.
  fs::create_directories(path.parent_path(), ec);

  // The theme name is the fallback; the written icon's full path replaces it only when that write
  // succeeds.
  std::string icon = "talvenmor";
  fs::path icon_path = shortcut_icon_path();
  if (!icon_path.empty()) {
    fs::create_directories(icon_path.parent_path(), ec);
    std::span<const std::uint8_t> icon_bytes(talvenmor_image_icon, talvenmor_image_icon_size);
    if (write_file_atomic(icon_path, icon_bytes)) icon = path_utf8(icon_path);
  }

  // An own entry is simply rewritten; a foreign one was trashed above.
  if (!write_file_atomic(path, desktop_entry(path_utf8(program_path()), icon))) {
    result.message = "Could not write " + path_utf8(path);
    return result;
  }
  // A failure to set rwxr-xr-x is ignored, and the result stays successful.
  fs::permissions(path, static_cast<fs::perms>(0755), fs::perm_options::replace, ec);

  result.ok = true;
  result.path = path;
  // before, taken ahead of the write, tells an update of an own entry from a new one.
  result.message = (before == ShortcutState::Ours ? "Shortcut updated:\n" : "Shortcut created:\n") +
                   path_utf8(path);
  return result;
}

ShortcutResult remove_shortcut(ShortcutPlace place) {
  ShortcutResult result;
  fs::path path = shortcut_path(place);
  // A path left empty by a missing home folder reads as Missing, so removal then reports success.
  switch (state_at(path)) {
    case ShortcutState::Missing:
      result.ok = true;
      result.message = "There is no shortcut to remove.";
      break;
    case ShortcutState::Foreign:
      result.message = path_utf8(path) + " was not created by Talvenmor, so it was left alone.";
      break;
    case ShortcutState::Ours:
      if (move_to_trash(path, &result.path)) {
        result.ok = true;
        result.message = "Shortcut moved to the Trash.";
      } else {
        result.message = "Could not move " + path_utf8(path) + " to the Trash.";
      }
      break;
  }
  return result;
}

}  // namespace talvenmor
