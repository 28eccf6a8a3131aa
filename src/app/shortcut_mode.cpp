/*
 * Creates or removes one shortcut, prints the result's message to standard output, and turns
 * success into exit code 0 and failure into 1.
 */
#include "app/shortcut_mode.h"

#include <cstdio>

#include "platform/shortcut.h"

namespace talvenmor {

int run_shortcut_mode(const std::string& place, bool remove) {
  ShortcutPlace where = place == "desktop" ? ShortcutPlace::Desktop : ShortcutPlace::Applications;
  ShortcutResult result = remove ? remove_shortcut(where) : create_shortcut(where, false);
  std::printf("%s\n", result.message.c_str());
  std::fflush(stdout);
  return result.ok ? 0 : 1;
}

}  // namespace talvenmor
