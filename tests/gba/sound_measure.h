// Measuring helpers of the sound tests.
#pragma once

#include <cstddef>
#include <vector>

#include "gba/gba.h"

namespace talvenmor::gba::testing {

// Smallest p (up to max_period) with x[i] == x[i + p] for every i in [from, to - p); -1 if none.
inline int period_of(const std::vector<i16>& x, std::size_t from, std::size_t to, int max_period) {
  for (int p = 1; p <= max_period; ++p) {
    bool same = true;
    for (std::size_t i = from; i + static_cast<std::size_t>(p) < to && same; ++i)
      same = x[i] == x[i + static_cast<std::size_t>(p)];
    if (same) return p;
  }
  return -1;
}

}  // namespace talvenmor::gba::testing
