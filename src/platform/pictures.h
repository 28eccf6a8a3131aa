// The user's pictures folder, where screenshots go.
#pragma once

#include <filesystem>

namespace talvenmor {

// $XDG_PICTURES_DIR when it is an absolute path; else the pictures folder of
// the user's XDG user-dirs file (the one `xdg-user-dir PICTURES` reads); else
// home/Pictures. Empty when none of them is known.
std::filesystem::path pictures_dir();

}  // namespace talvenmor
