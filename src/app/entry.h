// The program's entry: reads the command line and runs the chosen mode.
#pragma once

namespace talvenmor {

// Returns the process exit code.
int run_main(int argc, char** argv);

}  // namespace talvenmor
