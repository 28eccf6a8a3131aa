#include "app/update_mode.h"

#include "app/fail.h"

namespace talvenmor {

int run_update_mode(const std::string& mode) {
  (void)mode;
  fail("Updates are not available in this build.");
  return 1;
}

}  // namespace talvenmor
