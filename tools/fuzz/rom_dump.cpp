// ROM clean-up: copier header detection and the repair search, against the
// SHA-1 of a small made-up "expected" dump so that repairs can succeed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "files/hash.h"
#include "files/rom.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::span<const std::uint8_t> bytes(data + 2, size - 2);
  (void)talvenmor::has_copier_header(bytes);

  // The expected dump: 256..2303 bytes of a fixed pattern with the canonical header.
  const std::size_t expected_size = 256 + (static_cast<std::size_t>(data[0]) << 3 | (data[1] & 7));
  std::vector<std::uint8_t> expected(expected_size);
  for (std::size_t i = 0; i < expected_size; ++i) expected[i] = static_cast<std::uint8_t>(i * 7);
  std::array<std::uint8_t, 32> header{};
  talvenmor::canonical_header(header);
  if (expected_size >= 0xC0) std::copy(header.begin(), header.end(), expected.begin() + 0xA0);
  const std::string sha1 = talvenmor::to_hex(talvenmor::sha1(expected.data(), expected.size()));

  auto dump = talvenmor::normalize_dump(bytes, sha1, expected_size, header);
  if (dump.ok && dump.rom != expected) __builtin_trap();
  // Tiny expected sizes take the early refusal path.
  (void)talvenmor::normalize_dump(bytes, sha1, data[1] % 200, header);
  return 0;
}
