// The three licence texts compiled into the program.
#pragma once

#include <cstddef>
#include <span>

namespace talvenmor::licenses {

std::span<const std::byte> talvenmor();
std::span<const std::byte> notices();
std::span<const std::byte> font_ofl();

// Writes all three to standard output, each followed by two newlines.
void print_all();

}  // namespace talvenmor::licenses
