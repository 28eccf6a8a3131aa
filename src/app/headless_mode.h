// "--headless": runs the game without a window for a number of frames, then
// reports the speed and writes the requested picture and sound dumps.
#pragma once

namespace talvenmor {

struct Options;

// SDL must be initialised. Returns the process exit code.
int run_headless(const Options& options);

}  // namespace talvenmor
