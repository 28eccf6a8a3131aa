// "--check-update" and "--update-now": check for or install a release, then exit.
#pragma once

#include <chrono>
#include <string>

namespace talvenmor {

// How long the check may take before it gives up: a server that accepts the
// connection and never answers would otherwise hold it for minutes.
inline constexpr std::chrono::seconds kUpdateCheckLimit{30};

// mode is "check" or "install"; returns the process exit code.
int run_update_mode(const std::string& mode, std::chrono::milliseconds check_limit = kUpdateCheckLimit);

}  // namespace talvenmor
