#include "app/shortcut_mode.h"

#include "app/fail.h"

namespace talvenmor {

int run_shortcut_mode(const std::string& place, bool remove) {
  (void)place;
  (void)remove;
  fail("Shortcuts are not available in this build.");
  return 1;
}

}  // namespace talvenmor
