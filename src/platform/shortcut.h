// Desktop Entry shortcuts that start the game directly ("--play").
#pragma once

#include <filesystem>
#include <string>

namespace talvenmor {

enum class ShortcutPlace { Applications = 0, Desktop = 1 };

enum class ShortcutState : int {
  Missing = 0,  // no file, or no location for the place
  Ours = 1,     // carries the marker line
  Foreign = 2,  // some other file is there (or it cannot be read)
};

struct ShortcutResult {
  bool ok = false;
  bool needs_confirmation = false;  // a foreign file is in the way
  std::string message;              // for the user
  std::filesystem::path path;       // the shortcut, or where a removed one went
};

inline constexpr char kShortcutFileName[] = "talvenmor-play.desktop";
inline constexpr char kShortcutMarker[] = "X-Talvenmor-Shortcut=true";

// Empty when the place has no location (no home folder).
std::filesystem::path shortcut_path(ShortcutPlace place);
// data_home()/icons/hicolor/512x512/apps/talvenmor.png; empty without a data folder.
std::filesystem::path shortcut_icon_path();
ShortcutState shortcut_state(ShortcutPlace place);

// The Desktop Entry text for a program path and an icon value.
std::string desktop_entry(const std::string& program, const std::string& icon);

// Writes or updates the shortcut. A file that Talvenmor did not write is only
// replaced with `replace_foreign`, and then moved to the Trash first.
ShortcutResult create_shortcut(ShortcutPlace place, bool replace_foreign);
// Moves Talvenmor's own shortcut to the Trash; leaves any other file alone.
ShortcutResult remove_shortcut(ShortcutPlace place);

}  // namespace talvenmor
