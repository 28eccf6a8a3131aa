// PNG pictures: the embedded ones (window icon, logo) decoded to RGBA, and
// screenshots encoded.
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

// The picture as a PNG file's bytes (8-bit RGBA); empty when it cannot be encoded.
std::vector<std::uint8_t> encode_png(const Image& image);

}  // namespace talvenmor
