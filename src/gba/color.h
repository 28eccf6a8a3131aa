// The console's 15-bit colour: red in bits 0-4, green 5-9, blue 10-14.
#pragma once

#include <cstdint>

namespace talvenmor::gba {

// A 5-bit colour channel widened to 8 bits (0 stays 0, 31 becomes 255).
inline std::uint8_t expand5(std::uint32_t c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); }

}  // namespace talvenmor::gba
