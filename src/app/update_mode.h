// "--check-update" and "--update-now": check for or install a release, then exit.
#pragma once

#include <string>

namespace talvenmor {

// mode is "check" or "install"; returns the process exit code.
int run_update_mode(const std::string& mode);

}  // namespace talvenmor
