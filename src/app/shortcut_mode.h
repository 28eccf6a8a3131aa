// "--create-shortcut" and "--remove-shortcut": manage the desktop shortcut, then exit.
#pragma once

#include <string>

namespace talvenmor {

// place is "desktop" for the desktop, anything else for the applications menu;
// returns the process exit code.
int run_shortcut_mode(const std::string& place, bool remove);

}  // namespace talvenmor
