/*
 * Checks the SHA-1 and SHA-256 code against published vectors, empty input passed as a null
 * pointer, incremental Sha256 updates in uneven pieces, and hashing a file from disk. to_hex
 * formats the raw digests from sha1 and Sha256::finish, while sha256_hex and sha256_file_hex
 * return hex directly; sha256_file_hex returns an empty string when the path can't be read as a
 * file.
 */
#include "files/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_io.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

// Views the string's characters as bytes without copying; the pointer is valid only while the
// string lives.
const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

struct Vector {
  std::string message;
  const char* sha1;
  const char* sha256;
};

// FIPS 180 examples, plus the one-block boundary case of 56 bytes.
std::vector<Vector> vectors() {
  // The 56-byte message leaves no room for the length in its last block, so padding needs one more
  // block; the million-byte message covers long input.
  return {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
       "rstu",
       "a49b2446a02c645bf419f995b67091253a04a259",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

TEST(Hash, PublishedVectors) {
  for (const Vector& v : vectors()) {
    // Only the first 20 characters go into the trace, so a failure doesn't print the whole
    // million-byte message.
    SCOPED_TRACE(v.message.substr(0, 20));
    EXPECT_EQ(to_hex(sha1(bytes(v.message), v.message.size())), v.sha1);
    EXPECT_EQ(sha256_hex(bytes(v.message), v.message.size()), v.sha256);
  }
}

// An empty buffer, such as an empty file read into a vector, has no data pointer at all.
TEST(Hash, EmptyInputWithoutABuffer) {
  const std::vector<std::uint8_t> none;
  // data() of an empty vector may be null, so both hash functions must accept a null pointer with
  // length 0.
  EXPECT_EQ(to_hex(sha1(none.data(), 0)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha256_hex(nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256 hash;
  hash.update(bytes("ab"), 2);
  // A zero-length update between pieces must not change the state: "ab" and then "c" hash the same
  // as "abc".
  hash.update(nullptr, 0);
  hash.update(bytes("c"), 1);
  EXPECT_EQ(to_hex(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Hash, Sha256InPiecesMatchesWhole) {
  const std::string million(1000000, 'a');
  // Pieces that straddle the 64-byte block in every way.
  const std::size_t pieces[] = {1, 63, 64, 65, 0, 127, 1000, 3};
  Sha256 hash;
  std::size_t pos = 0;
  // The loop cycles through the piece sizes, so the 0 entry also tests an empty update in the
  // middle, and min cuts the last piece to the bytes that remain.
  for (std::size_t i = 0; pos < million.size(); ++i) {
    std::size_t n = std::min(pieces[i % std::size(pieces)], million.size() - pos);
    hash.update(bytes(million) + pos, n);
    pos += n;
  }
  EXPECT_EQ(to_hex(hash.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Hash, Sha256OfFile) {
  testing::TempDir tmp;
  // Larger than one 64 KiB read, and not a multiple of it.
  std::string content(200001, 'a');
  ASSERT_TRUE(write_file_atomic(tmp / "f", content));
  // 200001 = 3 × 65536 + 3393, so the file hash has to handle a last, partial read.
  EXPECT_EQ(sha256_file_hex(tmp / "f"), sha256_hex(bytes(content), content.size()));

  ASSERT_TRUE(write_file_atomic(tmp / "empty", std::string_view{}));
  EXPECT_EQ(sha256_file_hex(tmp / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // A missing file and a folder both give an empty string rather than a hash.
  EXPECT_EQ(sha256_file_hex(tmp / "missing"), "");
  EXPECT_EQ(sha256_file_hex(tmp.path()), "");
}

}  // namespace
}  // namespace talvenmor
