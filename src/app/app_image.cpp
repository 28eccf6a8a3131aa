/*
 * Decodes PNG bytes into 8-bit RGBA and encodes RGBA into PNG bytes, all in memory, through
 * stb_image and stb_image_write. Only PNG decoding is compiled in, and writing goes through a
 * callback rather than files. Both functions signal failure with an empty result instead of an
 * error.
 */
#include "app/app_image.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace talvenmor {

Image decode_png(const unsigned char* data, std::size_t size) {
  Image image;
  int w = 0;
  int h = 0;
  int channels = 0;
  // Asking for 4 channels makes stb return RGBA whatever the file stores; `channels` receives the
  // file's own count, which is not used.
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (!pixels) return image;
  image.width = w;
  image.height = h;
  // The pixels are copied out so stb's buffer can be freed at once.
  image.pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return image;
}

std::vector<std::uint8_t> encode_png(const Image& image) {
  std::vector<std::uint8_t> out;
  // The buffer must hold exactly width × height × 4 bytes; a 2×2 image needs 16.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return out;
  // stb hands the encoded file to this callback in chunks, and each chunk is appended to `out`;
  // the row stride passed below is width × 4 bytes.
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + size);
  };
  if (!stbi_write_png_to_func(append, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4))
    out.clear();
  return out;
}

}  // namespace talvenmor
