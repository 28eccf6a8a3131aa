// The closing lines of a headless run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvenmor {

// "ran N frames in S s (F fps)" and the console's one-line summary, each
// ending in a newline. A run too short to time reports 0 fps.
std::string format_run_report(std::int64_t frames, double seconds, std::string_view debug_state);

}  // namespace talvenmor
