// Badge and avatar pictures of the achievements service, decoded to RGBA
// only when they are as small as such a picture can be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace talvenmor {

// Badges are 64 pixels square and avatars 128; nothing the service sends is
// near these limits, and anything beyond them is refused before decoding.
inline constexpr int kMaxPictureSide = 512;
inline constexpr std::size_t kMaxPictureBytes = 1u << 20;

// A badge or avatar (PNG) decoded to RGBA (rows top to bottom). Empty `rgba`
// for anything that is not a PNG picture within the limits above.
struct Picture {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};
Picture decode_picture(std::span<const std::uint8_t> bytes);

}  // namespace talvenmor
