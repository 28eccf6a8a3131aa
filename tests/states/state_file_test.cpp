/*
 * Checks the save state file format from outside: it builds files with build_state_file or
 * build_state_header, reads fixed byte offsets back with local little-endian helpers, and parses
 * them again with parse_state_file. Compressed blocks are inflated with zlib directly, so the
 * writer is not trusted to check itself. Damaged and foreign inputs are made by patching single
 * 4-byte fields of a good file. PNG thumbnails are checked twice: by walking their chunks with a
 * separate bitwise CRC, and by decoding them with stb_image, a decoder unrelated to encode_png.
 */
#include "states/state_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

// An independent PNG decoder, private to this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <cstring>

namespace talvenmor::states {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The top byte is cast to uint32_t before the shift because b[at + 3] is promoted to int, and
// shifting a value of 128 or more by 24 would not fit in a signed int.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint64_t le64(const Bytes& b, std::size_t at) {
  return le32(b, at) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
}
// PNG stores its lengths, sizes and CRCs big-endian, unlike the state file.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Values wrap in uint16_t and are not masked to 15 bits, so the round trip covers the top bit as
// well. The (i >> 3) term keeps neighbouring pixels from differing by a constant step.
std::vector<std::uint16_t> test_frame() {
  std::vector<std::uint16_t> f(kThumbnailPixels);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint16_t>(i * 37 + (i >> 3));
  return f;
}

// The negative saved_at checks that the sign survives the 64-bit field. The playtime has eight
// different bytes, so any byte-order slip shows. The i % 251 pattern does not repeat on 256-byte
// boundaries.
StateFile sample() {
  StateFile s;
  s.rom_id = "7c303cdde5061ee329296948060b875cb50ba410";
  s.creator = creator_text();
  s.saved_at = -12345678901;
  s.playtime = 0x0123456789ABCDEFull;
  s.label = "Before the boss";
  s.thumbnail = test_frame();
  s.snapshot.resize(5000);
  for (std::size_t i = 0; i < s.snapshot.size(); ++i) s.snapshot[i] = static_cast<std::uint8_t>(i % 251);
  return s;
}

// EXPECT rather than ASSERT is used here, so a bad block still returns a buffer of size raw and
// the caller's comparison reports the difference.
Bytes inflate(const Bytes& b, std::size_t at, std::size_t stored, std::size_t raw) {
  Bytes out(raw);
  uLongf n = raw;
  EXPECT_EQ(uncompress(out.data(), &n, b.data() + at, stored), Z_OK);
  EXPECT_EQ(n, raw);
  return out;
}

// Header trace: magic 0..8, version at 8, rom_id length at 12 with 40 bytes at 16..56, creator
// length at 56 with 15 bytes at 60..75, saved_at 75..83, playtime 83..91, label length at 91 with
// 15 bytes at 95..110.
TEST(StateFile, FieldsSitAtTheDocumentedOffsets) {
  StateFile s = sample();
  Bytes f = build_state_file(s);
  ASSERT_EQ(std::string(f.begin(), f.begin() + 8), "MFUSSTAT");
  EXPECT_EQ(le32(f, 8), 1u);
  EXPECT_EQ(le32(f, 12), 40u);
  EXPECT_EQ(std::string(f.begin() + 16, f.begin() + 56), s.rom_id);
  EXPECT_EQ(le32(f, 56), 15u);
  EXPECT_EQ(std::string(f.begin() + 60, f.begin() + 75), "talvenmor 1.7.1");
  EXPECT_EQ(static_cast<std::int64_t>(le64(f, 75)), s.saved_at);
  EXPECT_EQ(le64(f, 83), s.playtime);
  EXPECT_EQ(le32(f, 91), s.label.size());
  EXPECT_EQ(std::string(f.begin() + 95, f.begin() + 110), s.label);

  // Each block has a method (1 here, zlib), a raw size, a stored size and then the stored bytes. A
  // thumbnail of 76800 bytes is 240 by 160 pixels at 2 bytes each.
  std::size_t at = 110;  // thumbnail block
  EXPECT_EQ(le32(f, at), 1u);
  EXPECT_EQ(le32(f, at + 4), 76800u);
  std::uint32_t stored = le32(f, at + 8);
  Bytes pixels = inflate(f, at + 12, stored, 76800);
  // Pixel 1000 starts at byte 2000 and is low byte first.
  EXPECT_EQ(pixels[2 * 1000] | pixels[2 * 1000 + 1] << 8, s.thumbnail[1000]);
  at += 12 + stored;  // snapshot block
  EXPECT_EQ(le32(f, at), 1u);
  EXPECT_EQ(le32(f, at + 4), s.snapshot.size());
  stored = le32(f, at + 8);
  EXPECT_EQ(inflate(f, at + 12, stored, s.snapshot.size()), s.snapshot);
  EXPECT_EQ(at + 12 + stored, f.size());  // nothing after the snapshot
}

TEST(StateFile, RoundTripsWithAndWithoutTheSnapshot) {
  StateFile s = sample();
  Bytes f = build_state_file(s);
  StateFile full, listed;
  ASSERT_TRUE(parse_state_file(f, true, full, nullptr));
  EXPECT_EQ(full.rom_id, s.rom_id);
  EXPECT_EQ(full.creator, s.creator);
  EXPECT_EQ(full.saved_at, s.saved_at);
  EXPECT_EQ(full.playtime, s.playtime);
  EXPECT_EQ(full.label, s.label);
  EXPECT_EQ(full.thumbnail, s.thumbnail);
  EXPECT_EQ(full.snapshot, s.snapshot);
  // thumbnail_offset points at the first block, 110 bytes in, right after the 15-byte label.
  EXPECT_EQ(full.thumbnail_offset, 110u);
  // With want_snapshot false the thumbnail is still decoded, but the snapshot block is left unread
  // and empty.
  ASSERT_TRUE(parse_state_file(f, false, listed, nullptr));
  EXPECT_EQ(listed.thumbnail, s.thumbnail);
  EXPECT_TRUE(listed.snapshot.empty());
}

TEST(StateFile, LabelsAreCutTo200BytesWhenWritten) {
  StateFile s = sample();
  s.label = std::string(300, 'x');
  StateFile back;
  // The cut to 200 bytes happens in build_state_file, so the parser accepts what it gets back.
  ASSERT_TRUE(parse_state_file(build_state_file(s), false, back, nullptr));
  EXPECT_EQ(back.label, std::string(200, 'x'));
}

// Method 0 means stored: the raw and stored sizes are equal and the bytes follow uncompressed.
TEST(StateFile, StoredBlocksAreRead) {
  StateFile s = sample();
  Bytes f = build_state_header(s);
  Bytes pixels(76800);
  for (std::size_t i = 0; i < kThumbnailPixels; ++i) {
    pixels[2 * i] = static_cast<std::uint8_t>(s.thumbnail[i]);
    pixels[2 * i + 1] = static_cast<std::uint8_t>(s.thumbnail[i] >> 8);
  }
  for (const Bytes* raw : {&pixels, &s.snapshot}) {
    put32(f, 0);
    put32(f, static_cast<std::uint32_t>(raw->size()));
    put32(f, static_cast<std::uint32_t>(raw->size()));
    f.insert(f.end(), raw->begin(), raw->end());
  }
  StateFile back;
  ASSERT_TRUE(parse_state_file(f, true, back, nullptr));
  EXPECT_EQ(back.thumbnail, s.thumbnail);
  EXPECT_EQ(back.snapshot, s.snapshot);
}

// Replaces the 4-byte field at `at` with `value`.
Bytes patched(Bytes f, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return f;
}

TEST(StateFile, DamageAndForeignFilesAreRefusedWithTheirMessage) {
  StateFile s = sample();
  Bytes good = build_state_file(s);
  const std::size_t thumb = 110;
  // The snapshot block follows the thumbnail's 12-byte block header and its stored bytes.
  const std::size_t snap = thumb + 12 + le32(good, thumb + 8);
  Bytes redozedo(good);
  std::memcpy(redozedo.data(), "REDOZEDO", 8);
  // The block header claims 76800 raw bytes, but the zlib data inflates to only 76000, so the size
  // check after inflating must catch it.
  Bytes zlib_short = build_state_header(s);  // a zlib block inflating to fewer bytes
  {
    Bytes small(76000, 7);
    uLongf n = compressBound(small.size());
    Bytes packed(n);
    compress2(packed.data(), &n, small.data(), small.size(), 6);
    put32(zlib_short, 1);
    put32(zlib_short, 76800);
    put32(zlib_short, static_cast<std::uint32_t>(n));
    zlib_short.insert(zlib_short.end(), packed.begin(), packed.begin() + n);
  }
  struct Case {
    const char* name;
    Bytes file;
    bool want_snapshot;
    const char* message;
  } cases[] = {
      {"11 bytes", Bytes(good.begin(), good.begin() + 11), false, kNotAStateFile},
      {"core snapshot magic", redozedo, false, kNotAStateFile},
      {"version 2", patched(good, 8, 2), false, kOtherVersion},
      {"rom_id of 65 bytes", patched(good, 12, 65), false, kDamaged},
      {"label length 300", patched(good, 91, 300), false, kDamaged},
      {"label longer than the file", patched(good, 91, 250), false, kDamaged},
      {"thumbnail raw size short", patched(good, thumb + 4, 76798), false, kDamaged},
      {"thumbnail raw size too big", patched(good, thumb + 4, 76802), false, kDamaged},
      {"unknown method", patched(good, thumb, 2), false, kDamaged},
      {"stored method with sizes apart", patched(patched(good, thumb, 0), thumb + 8, 76801), false,
       kDamaged},
      {"stored size past the limit", patched(good, thumb + 8, 76800 + 1025), false, kDamaged},
      {"zlib data inflating short", zlib_short, false, kDamaged},
      {"snapshot over 8 MiB", patched(good, snap + 4, (8u << 20) + 1), true, kDamaged},
      {"snapshot cut short", Bytes(good.begin(), good.end() - 1), true, kDamaged},
      {"header cut inside playtime", Bytes(good.begin(), good.begin() + 85), false, kDamaged},
  };
  for (const Case& c : cases) {
    StateFile out;
    std::string error;
    // Every case must fail and also set the exact message constant named in its row.
    EXPECT_FALSE(parse_state_file(c.file, c.want_snapshot, out, &error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
  // The listing never looks at the snapshot, so a damaged one still lists.
  StateFile listed;
  // The same file cut by one byte fails above when the snapshot is wanted.
  EXPECT_TRUE(parse_state_file(Bytes(good.begin(), good.end() - 1), false, listed, nullptr));
}

// Bitwise CRC-32 (polynomial 0xEDB88320), independent of zlib's tables.
std::uint32_t crc32_bitwise(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A pixel packs red in bits 0..4, green in 5..9 and blue in 10..14. Frame[2] therefore sets red 1,
// green 16 and blue 3.
TEST(Thumbnail, PngDecodesToTheExpandedColours) {
  std::vector<std::uint16_t> frame = test_frame();
  frame[0] = 0x7FFF;              // white
  frame[1] = 0x001F;              // full red
  frame[2] = (3 << 10) | (16 << 5) | 1;
  Bytes png = encode_png(frame);

  // Chunk walk: IHDR, one IDAT, IEND, each with a valid CRC.
  std::vector<std::string> types;
  // Walking starts at byte 8, after the PNG signature. Each chunk is length, type, data and CRC,
  // which is 12 bytes plus its length.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    std::uint32_t len = be32(png, at);
    types.emplace_back(png.begin() + at + 4, png.begin() + at + 8);
    // The CRC covers the 4-byte type and the data, but not the length.
    EXPECT_EQ(be32(png, at + 8 + len), crc32_bitwise(png.data() + at + 4, len + 4)) << types.back();
    at += 12 + len;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // IHDR data begins at 16: 8 signature bytes, then 4 for the length and 4 for the type.
  EXPECT_EQ(be32(png, 16), 240u);
  EXPECT_EQ(be32(png, 20), 160u);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 2);  // RGB

  int w = 0, h = 0, comp = 0;
  unsigned char* rgb = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &comp, 0);
  ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 160);
  EXPECT_EQ(comp, 3);
  // Widens 5 bits to 8 by repeating the top bits: 31 gives 255, 16 gives 132, 3 gives 24 and 1
  // gives 8.
  auto expand = [](unsigned c) { return (c << 3) | (c >> 2); };
  bool all_match = true;
  // The outer loop stops at the first pixel that differs instead of checking all 38400.
  for (std::size_t i = 0; i < kThumbnailPixels && all_match; ++i)
    for (int ch = 0; ch < 3; ++ch)
      all_match &= rgb[i * 3 + ch] == expand((frame[i] >> (5 * ch)) & 31);
  EXPECT_TRUE(all_match);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[3], 255);
  EXPECT_EQ(rgb[4], 0);
  EXPECT_EQ(rgb[6], expand(1));
  EXPECT_EQ(rgb[7], expand(16));
  EXPECT_EQ(rgb[8], expand(3));
  stbi_image_free(rgb);
}

}  // namespace
}  // namespace talvenmor::states
