#include "online/picture.h"

// Private copy: the app layer compiles its own for the window icon.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// The service's badges and avatars are PNG files; the other decoders (the
// JPEG one writes out of bounds on some broken files) are left out.
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <algorithm>
#include <iterator>

namespace talvenmor {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The decoder grows its buffer to what a chunk's length field claims before
// reading it, so a few bytes claiming a gigabyte would cost a gigabyte:
// every chunk of a PNG must fit in the bytes that are there (and only PNG
// files are accepted). An empty data
// chunk (which no encoder writes) makes it copy from no buffer at all.
bool png_chunks_sound(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof kPngSignature || !std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()))
    return false;  // not a PNG
  std::size_t pos = sizeof kPngSignature;
  // Each chunk: length, type, data, checksum. A header the decoder can read
  // must be followed by all the data it announces.
  while (bytes.size() - pos >= 8) {
    const std::uint32_t length = be32(bytes.data() + pos);
    if (length > bytes.size() - pos - 8) return false;
    if (length == 0 && std::equal(bytes.begin() + pos + 4, bytes.begin() + pos + 8, "IDAT")) return false;
    if (bytes.size() - pos - 8 - length < 4) break;  // no room for another chunk
    pos += 12 + static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace

Picture decode_picture(std::span<const std::uint8_t> bytes) {
  Picture picture;
  if (bytes.empty() || bytes.size() > kMaxPictureBytes || !png_chunks_sound(bytes)) return picture;
  const int size = static_cast<int>(bytes.size());
  // The header says how large the picture is; a small file may claim a huge
  // one (12000 x 12000 in 420 KB), and decoding it would take gigabytes.
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels)) return picture;
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return picture;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4);
  if (!pixels) return picture;
  if (width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide) {
    picture.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    picture.width = width;
    picture.height = height;
  }
  stbi_image_free(pixels);
  return picture;
}

}  // namespace talvenmor
