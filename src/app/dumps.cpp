/*
 * Builds each dump file's bytes in little-endian order and writes them through a File guard that
 * closes the stream on every return path. The BMP is assembled whole in memory before anything is
 * written, while the WAV writes a 44-byte header and then streams its samples in 4 KiB chunks.
 * Both functions return true only when every fwrite and the final fclose succeeded.
 */
#include "app/dumps.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "display/color.h"

namespace talvenmor {
namespace {

// Written into the header as the sample rate; the byte rate is this times 4 because each frame
// holds two 16-bit channels.
constexpr std::uint32_t kWavRate = 32768;

void put_text(std::vector<std::uint8_t>& out, const char* text) {
  for (; *text != '\0'; ++text) out.push_back(static_cast<std::uint8_t>(*text));
}

// Closes on scope exit; fclose's result counts for the caller.
struct File {
  std::FILE* f = nullptr;
  explicit File(const std::filesystem::path& path) : f(std::fopen(path.c_str(), "wb")) {}
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
  // Hands back fclose's result and nulls f, so the destructor does not close the stream a second
  // time.
  bool close() { return std::fclose(std::exchange(f, nullptr)) == 0; }
};

}  // namespace

bool write_bmp(const std::filesystem::path& path, const std::uint16_t* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  // Each BMP row is padded up to a multiple of 4 bytes; for example, width 5 gives 15 pixel bytes,
  // rounded up to 16.
  const std::uint64_t row_size = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
  const std::uint64_t data_size = row_size * static_cast<std::uint64_t>(height);
  // The 54 bytes are the 14-byte file header plus the 40-byte info header, and the whole file size
  // must fit the 32-bit size field.
  if (54 + data_size > 0xFFFFFFFFu) return false;

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(54 + data_size));
  put_text(out, "BM");
  append_le32(out, static_cast<std::uint32_t>(54 + data_size));
  append_le32(out, 0);
  append_le32(out, 54);
  append_le32(out, 40);
  append_le32(out, static_cast<std::uint32_t>(width));
  // A negative height marks the rows as stored top row first, which matches the order of the pixel
  // input.
  append_le32(out, static_cast<std::uint32_t>(-height));
  append_le16(out, 1);
  append_le16(out, 24);
  append_le32(out, 0);
  append_le32(out, static_cast<std::uint32_t>(data_size));
  for (int i = 0; i < 4; ++i) append_le32(out, 0);

  for (int y = 0; y < height; ++y) {
    const std::uint16_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      // BMP pixels are stored as blue, green, red, so bits 10-14 go out first and bits 0-4 last;
      // expand5 widens each 5-bit channel to 8 bits.
      out.push_back(display::expand5((p >> 10) & 31));
      out.push_back(display::expand5((p >> 5) & 31));
      out.push_back(display::expand5(p & 31));
    }
    for (std::uint64_t pad = static_cast<std::uint64_t>(width) * 3; pad < row_size; ++pad) out.push_back(0);
  }

  File file(path);
  if (file.f == nullptr) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), file.f) == out.size();
  return file.close() && written;
}

bool write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples) {
  // The RIFF sizes are 32-bit; a longer recording is cut at what they can say.
  std::uint64_t bytes = static_cast<std::uint64_t>(samples.size()) * 2;
  // Caps the data size so that bytes + 36 still fits in 32 bits and stays a multiple of 4, which
  // keeps whole stereo frames.
  const std::uint64_t max_bytes = (0xFFFFFFFFull - 36) & ~std::uint64_t{3};
  if (bytes > max_bytes) bytes = max_bytes;

  std::vector<std::uint8_t> header;
  header.reserve(44);
  put_text(header, "RIFF");
  append_le32(header, static_cast<std::uint32_t>(bytes + 36));
  put_text(header, "WAVEfmt ");
  append_le32(header, 16);
  append_le16(header, 1);
  append_le16(header, 2);
  append_le32(header, kWavRate);
  append_le32(header, kWavRate * 4);
  append_le16(header, 4);
  append_le16(header, 16);
  put_text(header, "data");
  append_le32(header, static_cast<std::uint32_t>(bytes));

  File file(path);
  if (file.f == nullptr) return false;
  bool written = std::fwrite(header.data(), 1, header.size(), file.f) == header.size();
  // Samples go out little-endian whatever the host order.
  std::uint8_t chunk[4096];
  std::size_t filled = 0;
  // This is a count of samples taken from the possibly capped byte count, so any samples past the
  // cap are dropped.
  const std::size_t count = static_cast<std::size_t>(bytes / 2);
  // The loop stops at the first failed write, and the flush of the leftover partial chunk is
  // skipped after a failure.
  for (std::size_t i = 0; i < count && written; ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    chunk[filled++] = static_cast<std::uint8_t>(v);
    chunk[filled++] = static_cast<std::uint8_t>(v >> 8);
    if (filled == sizeof chunk) {
      written = std::fwrite(chunk, 1, filled, file.f) == filled;
      filled = 0;
    }
  }
  if (written && filled > 0) written = std::fwrite(chunk, 1, filled, file.f) == filled;
  return file.close() && written;
}

}  // namespace talvenmor
