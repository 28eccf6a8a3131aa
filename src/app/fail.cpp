/*
 * Writes the prefixed message to standard error and flushes it immediately.
 */
#include "app/fail.h"

#include <cstdio>

namespace talvenmor {

void fail(const std::string& message) {
  std::fprintf(stderr, "talvenmor: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace talvenmor
