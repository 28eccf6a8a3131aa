/*
 * Computes SHA-1 in one call and SHA-256 incrementally, sharing big-endian word helpers and one
 * padding routine. sha1 compresses each whole 64-byte block of the input, then hands the remainder
 * to pad_and_finish. Sha256 keeps a partial block between update calls and pads it in finish.
 * to_hex turns either digest into text.
 */
#include "files/hash.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <vector>

namespace talvenmor {

namespace {

// Reads four bytes as one big-endian word, so bytes 01 02 03 04 give 0x01020304.
std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void store_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// The final one or two blocks: the tail, 0x80, zeros, and the bit length.
template <typename Block>
void pad_and_finish(const std::uint8_t* tail, std::size_t tail_size, std::uint64_t total, Block&& block) {
  // Room for two 64-byte blocks. It starts zeroed, so the gap between the 0x80 marker and the
  // length needs no separate writing.
  std::uint8_t last[128] = {};
  // An empty input may come with no buffer at all (an empty vector's data() is null).
  if (tail_size > 0) std::memcpy(last, tail, tail_size);
  last[tail_size] = 0x80;
  // The tail, the marker byte and the 8-byte length must fit in one block. A 55-byte tail needs
  // exactly 64 bytes and fits; a 56-byte tail spills into a second block.
  std::size_t blocks = tail_size + 1 + 8 <= 64 ? 1 : 2;
  std::uint64_t bits = total * 8;
  // Writes the message length in bits, big-endian, into the last eight bytes of the final block
  // used.
  for (int i = 0; i < 8; ++i) last[blocks * 64 - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  // The callback applies the hash's own compression, which lets SHA-1 and SHA-256 share this
  // padding.
  for (std::size_t b = 0; b < blocks; ++b) block(last + 64 * b);
}

void sha1_block(std::uint32_t h[5], const std::uint8_t* p) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
  // Expands the 16 input words to 80; each new word is the XOR of four earlier words, rotated left
  // by one.
  for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  // One round computes the new first word and shifts the other four down, rotating the old second
  // word left by 30.
  auto round = [&](int i, std::uint32_t f, std::uint32_t k) {
    std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = t;
  };
  // Four stages of 20 rounds, each with its own mixing function and constant.
  for (int i = 0; i < 20; ++i) round(i, (b & c) | (~b & d), 0x5A827999);
  for (int i = 20; i < 40; ++i) round(i, b ^ c ^ d, 0x6ED9EBA1);
  for (int i = 40; i < 60; ++i) round(i, (b & c) | (b & d) | (c & d), 0x8F1BBCDC);
  for (int i = 60; i < 80; ++i) round(i, b ^ c ^ d, 0xCA62C1D6);
  // Adds this block's result into the running state, which carries over to the next block.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

// The 64 SHA-256 round constants, used one per round in Sha256::block.
constexpr std::uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

}  // namespace

std::array<std::uint8_t, 20> sha1(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  // For 130 bytes, whole is 128: two blocks are compressed directly and the last 2 bytes go to
  // padding.
  std::size_t whole = size / 64 * 64;
  for (std::size_t i = 0; i < whole; i += 64) sha1_block(h, data + i);
  pad_and_finish(data + whole, size - whole, size, [&](const std::uint8_t* p) { sha1_block(h, p); });
  std::array<std::uint8_t, 20> out;
  for (int i = 0; i < 5; ++i) store_be32(out.data() + 4 * i, h[i]);
  return out;
}

std::string to_hex(std::span<const std::uint8_t> digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    // Writes the high nibble first, so 0xAB becomes "ab".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::block(const std::uint8_t* p) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
  for (int i = 16; i < 64; ++i) {
    // Extends the schedule from 16 to 64 words, each built from four earlier words.
    std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                       kSha256K[i] + w[i];
    std::uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Shifts the eight working words down by one, with e and a taking the newly mixed values.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void Sha256::update(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;  // data may be null
  // Counts bytes; pad_and_finish converts this to bits.
  length_ += size;
  // Completes a partial block first. With 60 bytes buffered and 10 arriving, 4 finish the block
  // and 6 are left.
  if (buffered_ > 0) {
    std::size_t take = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, data, take);
    buffered_ += take;
    data += take;
    size -= take;
    // Input too short to complete the block stays buffered, and nothing is compressed yet.
    if (buffered_ < buffer_.size()) return;
    block(buffer_.data());
    buffered_ = 0;
  }
  // Whole blocks are compressed straight from the caller's data, without copying.
  for (; size >= 64; data += 64, size -= 64) block(data);
  if (size > 0) std::memcpy(buffer_.data(), data, size);
  buffered_ = size;
}

std::array<std::uint8_t, 32> Sha256::finish() {
  // buffered_ is always below 64 here, which pad_and_finish relies on.
  pad_and_finish(buffer_.data(), buffered_, length_, [this](const std::uint8_t* p) { block(p); });
  buffered_ = 0;
  std::array<std::uint8_t, 32> out;
  for (int i = 0; i < 8; ++i) store_be32(out.data() + 4 * i, h_[i]);
  return out;
}

std::string sha256_hex(const std::uint8_t* data, std::size_t size) {
  Sha256 hash;
  hash.update(data, size);
  return to_hex(hash.finish());
}

std::string sha256_file_hex(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, which to_hex never returns for a non-empty
  // digest.
  if (!in) return {};
  Sha256 hash;
  std::vector<std::uint8_t> chunk(65536);
  // The last read usually returns fewer bytes and sets both eof and fail. Its gcount bytes are
  // still hashed before the loop ends.
  while (in) {
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    std::streamsize got = in.gcount();
    if (got > 0) hash.update(chunk.data(), static_cast<std::size_t>(got));
  }
  // Anything but a clean end of file (a read error, a folder) has no hash.
  if (!in.eof() || in.bad()) return {};
  return to_hex(hash.finish());
}

}  // namespace talvenmor
