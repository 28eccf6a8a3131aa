// The badge and avatar loader on arbitrary bytes: a picture comes back only
// within the size limits, with exactly its pixels.
#include <cstddef>
#include <cstdint>
#include <span>

#include "online/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvenmor;
  const Picture picture = decode_picture(std::span<const std::uint8_t>(data, size));
  if (picture.rgba.empty()) return 0;
  if (picture.width <= 0 || picture.height <= 0 || picture.width > kMaxPictureSide ||
      picture.height > kMaxPictureSide)
    __builtin_trap();
  if (picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) __builtin_trap();
  return 0;
}
