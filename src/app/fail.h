// Error reporting for the command-line modes.
#pragma once

#include <string>

namespace talvenmor {

// Prints "talvenmor: <message>" and a newline on standard error.
void fail(const std::string& message);

}  // namespace talvenmor
