// The freedesktop home Trash, and "file://" addresses for the file manager.
#pragma once

#include <filesystem>
#include <string>

namespace talvenmor {

// True when anything is at the path, a dangling symbolic link included.
bool entry_exists(const std::filesystem::path& path);

// $XDG_DATA_HOME when set to an absolute path, else home/.local/share; empty
// when neither is known.
std::filesystem::path data_home();

// data_home()/Trash; empty when there is no data folder.
std::filesystem::path trash_dir();

// Moves a file or folder into the home Trash with a ".trashinfo" record so the
// file manager can restore it. `moved_to` receives its new path on success.
bool move_to_trash(const std::filesystem::path& path,
                   std::filesystem::path* moved_to = nullptr);

// "file://" followed by the path in generic form, not percent-encoded.
std::string file_url(const std::filesystem::path& path);

}  // namespace talvenmor
