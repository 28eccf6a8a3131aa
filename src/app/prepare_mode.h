// "--prepare --game <rom>": checks the ROM and remembers it for the launcher,
// reporting "progress <fraction> <text>" lines for an external front-end.
#pragma once

namespace talvenmor {

struct Options;

// Exit codes: 0 ready, 2 the ROM file is missing, 3 it is not the game.
int run_prepare_mode(const Options& options);

}  // namespace talvenmor
