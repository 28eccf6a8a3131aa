// Decoding the embedded PNG pictures (window icon, logo) to RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvenmor {

struct Image {
  int width = 0;  // 0 when the data could not be decoded
  int height = 0;
  std::vector<std::uint8_t> pixels;  // R, G, B, A per pixel, rows top to bottom
};

Image decode_png(const unsigned char* data, std::size_t size);

}  // namespace talvenmor
