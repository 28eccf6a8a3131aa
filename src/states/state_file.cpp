/*
 * Serialises save states to bytes and back, and encodes console frames as PNG thumbnails. A state
 * file is a header (magic, version, length-prefixed texts and two 64-bit numbers) followed by a
 * thumbnail block and a snapshot block. Each block has a method, raw size and stored size ahead of
 * its bytes, and all numbers are little-endian. Reader checks every length against what remains
 * before touching bytes. parse_state_file records where the thumbnail block starts so that a
 * header can be rebuilt while the blocks are copied unchanged.
 */
#include "states/state_file.h"

#include <zlib.h>

#include <cstring>

#include "base/bytes.h"
#include "base/file_io.h"
#include "gba/color.h"

namespace talvenmor::states {
namespace {

enum BlockMethod : std::uint32_t { kStored = 0, kZlib = 1 };

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
  append_le32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Compresses with zlib at level 6 and falls back to storing the bytes raw if that fails.
void put_block(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> raw) {
  uLongf stored = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(stored);
  if (compress2(packed.data(), &stored, raw.data(), static_cast<uLong>(raw.size()), 6) == Z_OK) {
    append_le32(out, kZlib);
    append_le32(out, static_cast<std::uint32_t>(raw.size()));
    append_le32(out, static_cast<std::uint32_t>(stored));
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(stored));
    return;
  }
  append_le32(out, kStored);
  append_le32(out, static_cast<std::uint32_t>(raw.size()));
  append_le32(out, static_cast<std::uint32_t>(raw.size()));
  out.insert(out.end(), raw.begin(), raw.end());
}

// Bounds-checked little-endian reader over the file's bytes.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;

  // Cannot underflow, because each read advances pos only after checking left().
  std::size_t left() const { return bytes.size() - pos; }

  bool u32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[pos + i]) << (8 * i);
    pos += 4;
    return true;
  }

  bool u64(std::uint64_t& v) {
    if (left() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(bytes[pos + i]) << (8 * i);
    pos += 8;
    return true;
  }

  bool text(std::string& s, std::size_t limit) {
    std::uint32_t n;
    if (!u32(n) || n > limit || n > left()) return false;
    s.assign(reinterpret_cast<const char*>(bytes.data() + pos), n);
    pos += n;
    return true;
  }

  bool block(std::vector<std::uint8_t>& raw, std::size_t raw_limit) {
    std::uint32_t method, raw_size, stored_size;
    if (!u32(method) || !u32(raw_size) || !u32(stored_size)) return false;
    // The stored size may exceed the raw limit by kBlockSlack, because zlib output for
    // incompressible data is slightly larger than its input.
    if (raw_size > raw_limit || stored_size > raw_limit + kBlockSlack || stored_size > left())
      return false;
    const std::uint8_t* stored = bytes.data() + pos;
    if (method == kStored) {
      // A stored block's two sizes must agree.
      if (stored_size != raw_size) return false;
      raw.assign(stored, stored + raw_size);
    } else if (method == kZlib) {
      raw.resize(raw_size);
      uLongf out_size = raw_size;
      // A zero-length output buffer must still be a valid pointer for zlib.
      std::uint8_t dummy = 0;
      // A corrupt stream fails by its return code, and a short stream fails because fewer than
      // raw_size bytes came out.
      if (uncompress(raw_size ? raw.data() : &dummy, &out_size, stored, stored_size) != Z_OK ||
          out_size != raw_size)
        return false;
    } else {
      return false;
    }
    pos += stored_size;
    return true;
  }
};

// Writes a PNG chunk: big-endian length, four-letter type, data, then a CRC-32 over the type and
// data only, which is why type_at is recorded.
void put_chunk(std::vector<std::uint8_t>& out, const char type[4],
               std::span<const std::uint8_t> data) {
  std::uint32_t n = static_cast<std::uint32_t>(data.size());
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + type_at, static_cast<uInt>(4 + data.size()));
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

}  // namespace

std::string creator_text() { return std::string("talvenmor ") + TALVENMOR_VERSION; }

std::vector<std::uint8_t> build_state_header(const StateFile& state) {
  std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
  append_le32(out, kFormatVersion);
  put_text(out, state.rom_id);
  put_text(out, state.creator);
  // The signed time is written as its unsigned bit pattern, and parse_state_file casts it back.
  append_le64(out, static_cast<std::uint64_t>(state.saved_at));
  append_le64(out, state.playtime);
  put_text(out, state.label.substr(0, kLabelWriteBytes));
  return out;
}

std::vector<std::uint8_t> build_state_file(const StateFile& state) {
  std::vector<std::uint8_t> out = build_state_header(state);
  std::vector<std::uint8_t> pixels(kThumbnailBytes, 0);
  // Each pixel becomes two little-endian bytes, and pixels past a short thumbnail stay zero.
  for (std::size_t i = 0; i < kThumbnailPixels && i < state.thumbnail.size(); ++i) {
    pixels[2 * i] = static_cast<std::uint8_t>(state.thumbnail[i]);
    pixels[2 * i + 1] = static_cast<std::uint8_t>(state.thumbnail[i] >> 8);
  }
  put_block(out, pixels);
  put_block(out, state.snapshot);
  return out;
}

bool parse_state_file(std::span<const std::uint8_t> bytes, bool want_snapshot, StateFile& out,
                      std::string* error) {
  auto fail = [&](const char* message) {
    if (error) *error = message;
    return false;
  };
  // Twelve bytes cover the magic and the version, so the version read below cannot fail.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return fail(kNotAStateFile);
  Reader r{bytes, 8};
  std::uint32_t version = 0;
  r.u32(version);
  if (version != kFormatVersion) return fail(kOtherVersion);

  StateFile s;
  std::uint64_t saved_at = 0;
  std::vector<std::uint8_t> pixels;
  if (!r.text(s.rom_id, kMaxIdBytes) || !r.text(s.creator, kMaxIdBytes) || !r.u64(saved_at) ||
      !r.u64(s.playtime) || !r.text(s.label, kMaxLabelBytes))
    return fail(kDamaged);
  s.saved_at = static_cast<std::int64_t>(saved_at);
  // Kept so rename can rebuild only the header and copy both blocks as they are.
  s.thumbnail_offset = r.pos;
  if (!r.block(pixels, kThumbnailBytes) || pixels.size() != kThumbnailBytes) return fail(kDamaged);
  s.thumbnail.resize(kThumbnailPixels);
  for (std::size_t i = 0; i < kThumbnailPixels; ++i)
    s.thumbnail[i] = static_cast<std::uint16_t>(pixels[2 * i] | (pixels[2 * i + 1] << 8));
  // `out` is replaced only after every read succeeded.
  if (want_snapshot && !r.block(s.snapshot, kMaxSnapshotBytes)) return fail(kDamaged);
  out = std::move(s);
  return true;
}

std::vector<std::uint8_t> encode_png(std::span<const std::uint16_t> frame) {
  // Each scanline is a filter byte plus three bytes per pixel: 1 + 240*3 = 721 bytes, for 160
  // rows.
  constexpr std::size_t kRow = 1 + kThumbnailWidth * 3;
  std::vector<std::uint8_t> rows(kRow * kThumbnailHeight, 0);
  for (int y = 0; y < kThumbnailHeight; ++y) {
    std::uint8_t* row = rows.data() + y * kRow;
    row[0] = 0;  // filter: none
    for (int x = 0; x < kThumbnailWidth; ++x) {
      std::size_t i = static_cast<std::size_t>(y) * kThumbnailWidth + x;
      std::uint16_t c = i < frame.size() ? frame[i] : 0;
      for (int ch = 0; ch < 3; ++ch) {
        // Channel ch takes bits 5*ch to 5*ch+4, so the low five bits fill the pixel's first byte.
        row[1 + x * 3 + ch] = gba::expand5((c >> (5 * ch)) & 0x1F);
      }
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<std::uint8_t> packed(packed_size);
  // An empty result makes write_png write nothing.
  if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 6) !=
      Z_OK)
    return {};
  packed.resize(packed_size);

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> png(kSignature, kSignature + 8);
  // IHDR holds width and height as big-endian 32-bit values (each fits in its last byte), bit
  // depth 8, colour type 2 (RGB), then zero for compression, filter and interlace.
  std::vector<std::uint8_t> ihdr = {0, 0, 0, kThumbnailWidth, 0, 0, 0, kThumbnailHeight,
                                    8, 2, 0, 0, 0};
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

bool write_png(const std::filesystem::path& path, std::span<const std::uint16_t> frame) {
  std::vector<std::uint8_t> png = encode_png(frame);
  return !png.empty() && write_file_atomic(path, png);
}

}  // namespace talvenmor::states
