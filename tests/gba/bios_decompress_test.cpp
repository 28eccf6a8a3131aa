// Decompression calls against data compressed here by small reference
// compressors, including sizes that end inside a run or a back-reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

using Bytes = std::vector<u8>;

// Compressed input is copied to the start of EWRAM, so kSrc is that address; kDst lies 0x20000
// bytes further in, and out() reads it back at that offset.
constexpr u32 kSrc = 0x02000000;
constexpr u32 kDst = 0x02020000;
// EWRAM and VRAM are pre-filled with this byte, so any write past an expected end shows up as a
// byte other than 0xEE.
constexpr u8 kFill = 0xEE;

// Builds the little-endian header word with the type in the low byte and the size in the upper 24
// bits: type 0x10, size 300 gives 0x00012C10, stored as 10 2C 01 00. Bits of size above 24 are
// shifted out.
void header(Bytes& out, u8 type, u32 size) {
  const u32 h = type | (size << 8);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(h >> (8 * i)));
}

// Each flag byte covers up to eight items, bit 7 first; a set bit marks a two-byte reference. The
// brute-force search tries distances 1 to 4096 and lengths up to 18, and the strict comparison
// keeps the shortest distance among equally long matches. A match may overlap the bytes it
// produces, so 40 bytes of "abc" repeated encode as three literals followed by length-18
// references at distance 3.
Bytes lz77_compress(const Bytes& in) {
  Bytes out;
  header(out, 0x10, static_cast<u32>(in.size()));
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::size_t flag_at = out.size();
    out.push_back(0);
    // When the input ends partway through a group, the flag byte's remaining bits stay zero.
    for (int k = 7; k >= 0 && pos < in.size(); --k) {
      std::size_t best_len = 0, best_dist = 0;
      for (std::size_t dist = 1; dist <= std::min<std::size_t>(pos, 4096); ++dist) {
        std::size_t len = 0;
        while (len < 18 && pos + len < in.size() && in[pos + len] == in[pos + len - dist]) ++len;
        if (len > best_len) best_len = len, best_dist = dist;
      }
      if (best_len >= 3) {
        out[flag_at] |= static_cast<u8>(1 << k);
        // The high nibble holds length minus 3 and the low nibble the top bits of distance minus
        // 1: length 18 at distance 3 gives the bytes 0xF0, 0x02.
        out.push_back(static_cast<u8>(((best_len - 3) << 4) | ((best_dist - 1) >> 8)));
        out.push_back(static_cast<u8>((best_dist - 1) & 0xFF));
        pos += best_len;
      } else {
        out.push_back(in[pos++]);
      }
    }
  }
  return out;
}

// A byte with bit 7 set starts a run of 3 to 130 copies of the next byte, stored as count minus 3;
// otherwise it holds a literal count minus 1, from 1 to 128, followed by the literals.
Bytes rl_compress(const Bytes& in) {
  Bytes out;
  header(out, 0x30, static_cast<u32>(in.size()));
  std::size_t pos = 0;
  while (pos < in.size()) {
    std::size_t run = 1;
    while (run < 130 && pos + run < in.size() && in[pos + run] == in[pos]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<u8>(0x80 | (run - 3)));
      out.push_back(in[pos]);
      pos += run;
      continue;
    }
    std::size_t lit = 0;
    while (lit < 128 && pos + lit < in.size()) {
      // Literals stop before three equal bytes so that those bytes can begin a run on the next
      // pass.
      if (pos + lit + 2 < in.size() && in[pos + lit] == in[pos + lit + 1] && in[pos + lit] == in[pos + lit + 2]) break;
      ++lit;
    }
    out.push_back(static_cast<u8>(lit - 1));
    out.insert(out.end(), in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + lit));
    pos += lit;
  }
  return out;
}

Bytes diff8_filter(const Bytes& in) {
  Bytes out;
  header(out, 0x81, static_cast<u32>(in.size()));
  // The first byte is taken against zero and u8 arithmetic wraps, so 'a' (0x61) after 'x' (0x78)
  // is stored as 0xE9.
  for (std::size_t i = 0; i < in.size(); ++i) out.push_back(static_cast<u8>(in[i] - (i ? in[i - 1] : 0)));
  return out;
}

// Huffman in the console's tree format: a size byte, the root node, then
// pairs of children placed breadth first; data words read from bit 31 down.
Bytes huffman_compress(const Bytes& in, int width) {
  std::vector<u32> symbols;
  for (u8 b : in) {
    if (width == 8) {
      symbols.push_back(b);
    } else {
      // In 4-bit mode each byte gives its low nibble first, then its high nibble.
      symbols.push_back(b & 15);
      symbols.push_back(b >> 4);
    }
  }
  struct Node {
    u32 symbol = 0;
    int left = -1, right = -1;
  };
  std::vector<Node> nodes;
  std::map<u32, int> freq;
  for (u32 s : symbols) ++freq[s];
  using Item = std::pair<int, int>;  // frequency, node
  // The min-queue pops the lowest frequency first and breaks ties by the lower node index; because
  // leaves are created in ascending symbol order from the map, the tree is the same on every run.
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  for (auto [s, f] : freq) {
    nodes.push_back({s, -1, -1});
    queue.push({f, static_cast<int>(nodes.size()) - 1});
  }
  // The partner leaf gets a frequency of zero, so the real symbol is coded with a single bit.
  if (queue.size() == 1) {  // a lone symbol still needs a two-way root
    nodes.push_back({freq.begin()->first ^ 1, -1, -1});
    queue.push({0, static_cast<int>(nodes.size()) - 1});
  }
  while (queue.size() > 1) {
    auto [fa, a] = queue.top();
    queue.pop();
    auto [fb, b] = queue.top();
    queue.pop();
    nodes.push_back({0, a, b});
    queue.push({fa + fb, static_cast<int>(nodes.size()) - 1});
  }
  const int root = queue.top().second;

  // Breadth-first: internal node k (root = 0) gets child pair k.
  std::vector<int> internal{root};
  // Only internal nodes are listed, in breadth-first order, so the children of internal[k] are
  // stored at table bytes 2+2k and 3+2k.
  for (std::size_t k = 0; k < internal.size(); ++k) {
    const Node& n = nodes[internal[k]];
    for (int c : {n.left, n.right})
      if (nodes[c].left >= 0) internal.push_back(c);
  }
  std::map<int, int> internal_index;
  for (std::size_t k = 0; k < internal.size(); ++k) internal_index[internal[k]] = static_cast<int>(k);
  // The low six bits give the distance from the parent's pair to the child's own pair, minus one;
  // the root passes -1, so it points at pair 0. For example, pair 1 with a child at pair 4 stores
  // 2. Bit 7 marks a data left child and bit 6 a data right child.
  auto node_byte = [&](int node, int own_pair) {
    const Node& n = nodes[node];
    const int offset = internal_index[node] - own_pair - 1;
    EXPECT_GE(offset, 0);
    EXPECT_LT(offset, 64);
    u8 v = static_cast<u8>(offset);
    if (nodes[n.left].left < 0) v |= 0x80;
    if (nodes[n.right].left < 0) v |= 0x40;
    return v;
  };
  std::size_t pairs = internal.size();
  // With an odd pair count the table length 2 + 2 * pairs is a multiple of four: 3 pairs give 8
  // bytes.
  if (pairs % 2 == 0) ++pairs;  // keep the bit stream word-aligned
  Bytes table(2 + 2 * pairs, 0);
  table[0] = static_cast<u8>(pairs);
  table[1] = node_byte(root, -1);
  for (std::size_t k = 0; k < internal.size(); ++k) {
    const Node& n = nodes[internal[k]];
    const int children[2] = {n.left, n.right};
    for (int side = 0; side < 2; ++side) {
      const int c = children[side];
      // Data children hold the symbol itself; internal children hold a node byte relative to pair
      // k.
      table[2 + 2 * k + side] = nodes[c].left < 0 ? static_cast<u8>(nodes[c].symbol) : node_byte(c, static_cast<int>(k));
    }
  }
  // Codes.
  std::map<u32, std::vector<int>> code;
  // The depth-first walk appends 0 for a left branch and 1 for a right branch, giving each leaf's
  // code.
  std::vector<std::pair<int, std::vector<int>>> stack{{root, {}}};
  while (!stack.empty()) {
    auto [n, path] = stack.back();
    stack.pop_back();
    if (nodes[n].left < 0) {
      code[nodes[n].symbol] = path;
      continue;
    }
    auto l = path, r = path;
    l.push_back(0);
    r.push_back(1);
    stack.push_back({nodes[n].left, l});
    stack.push_back({nodes[n].right, r});
  }
  std::vector<u32> words;
  u32 word = 0;
  int used = 0;
  for (u32 s : symbols) {
    for (int bit : code[s]) {
      // Codes are packed from bit 31 downward, the last partial word is padded with zero bits, and
      // every word is written little-endian.
      word |= static_cast<u32>(bit) << (31 - used);
      if (++used == 32) words.push_back(word), word = 0, used = 0;
    }
  }
  if (used) words.push_back(word);

  Bytes out;
  // The type byte is 0x28 for 8-bit symbols and 0x24 for 4-bit ones.
  header(out, static_cast<u8>(0x20 | width), static_cast<u32>(in.size()));
  out.insert(out.end(), table.begin(), table.end());
  for (u32 w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(w >> (8 * i)));
  return out;
}

Bytes sample_data(std::size_t n) {
  const std::string text = "Mario and Luigi went to the castle, and the castle went to Mario. ";
  Bytes d;
  // Positions with i % 97 below 40 take repeating text, and the rest are 'x' with a zero every
  // seventh byte, which gives both repeats and uneven symbol frequencies.
  for (std::size_t i = 0; i < n; ++i) d.push_back(i % 97 < 40 ? static_cast<u8>(text[i % text.size()]) : static_cast<u8>(i % 7 == 0 ? 0 : 'x'));
  return d;
}

class BiosDecompress : public ::testing::Test {
 protected:
  void SetUp() override {
    g = testing::make_console();
    std::fill(g->ewram.begin(), g->ewram.end(), kFill);
    std::fill(g->vram.begin(), g->vram.end(), kFill);
  }
  void place(const Bytes& compressed) { std::copy(compressed.begin(), compressed.end(), g->ewram.begin()); }
  // The source and destination go in r0 and r1, and hle_swi is called directly, without running
  // any CPU instructions.
  void run(u32 number, u32 dst = kDst) {
    g->cpu.r[0] = kSrc;
    g->cpu.r[1] = dst;
    g->hle_swi(number);
  }
  // The extra bytes let a test check that the fill byte just past the output is still untouched.
  Bytes out(std::size_t n, std::size_t extra = 0) const {
    const u8* p = g->ewram.data() + (kDst - 0x02000000);
    return Bytes(p, p + n + extra);
  }
  Bytes vram(std::size_t n) const { return Bytes(g->vram.begin(), g->vram.begin() + static_cast<long>(n)); }

  std::unique_ptr<Gba> g;
};

TEST_F(BiosDecompress, Lz77RoundTripsToWramAndVram) {
  const Bytes data = sample_data(300);
  const Bytes packed = lz77_compress(data);
  ASSERT_LT(packed.size(), data.size());
  place(packed);
  run(0x11);
  Bytes expected = data;
  expected.push_back(kFill);
  EXPECT_EQ(out(data.size(), 1), expected);
  run(0x12, 0x06000000);
  EXPECT_EQ(vram(data.size()), data);
}

TEST_F(BiosDecompress, Lz77StopsInsideABackReference) {
  Bytes data(40, 0);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>("abc"[i % 3]);
  Bytes packed = lz77_compress(data);
  // "abc" then an 18-byte reference: a size of 10 ends in the middle of it.
  packed[1] = 10;
  place(packed);
  run(0x11);
  Bytes expected(data.begin(), data.begin() + 10);
  expected.push_back(kFill);
  EXPECT_EQ(out(10, 1), expected);
}

TEST_F(BiosDecompress, Lz77ReferenceBeforeTheStartGivesZeros) {
  // Flags 0x40: a literal 'A', then a 3-byte reference 6 back (only 1 byte exists).
  place({0x10, 4, 0, 0, 0x40, 'A', 0x00, 0x05});
  run(0x11);
  EXPECT_EQ(out(4, 1), (Bytes{'A', 0, 0, 0, kFill}));
}

TEST_F(BiosDecompress, VramOutputOfOddSizeEndsWithAZeroHighByte) {
  const Bytes data = {1, 2, 3, 4, 5};
  place(lz77_compress(data));
  run(0x12, 0x06000000);
  // A size of 5 still writes a sixth byte, which is zero.
  EXPECT_EQ(vram(7), (Bytes{1, 2, 3, 4, 5, 0, kFill}));
}

TEST_F(BiosDecompress, VramVariantsSurviveTheIgnoredByteWrites) {
  // Byte writes to object VRAM in a tile mode are ignored; the VRAM variants
  // write halfwords and so reach it.
  const Bytes data = sample_data(64);
  place(rl_compress(data));
  run(0x14, 0x06010000);
  // Call 0x14 leaves the first object VRAM byte at the fill value, while 0x15 below writes all 64
  // bytes.
  EXPECT_EQ(g->vram[0x10000], kFill);
  run(0x15, 0x06010000);
  EXPECT_EQ(Bytes(g->vram.begin() + 0x10000, g->vram.begin() + 0x10000 + 64), data);
}

TEST_F(BiosDecompress, RunLengthRoundTripAndStopInsideARun) {
  Bytes data = sample_data(120);
  data.insert(data.begin() + 50, 40, 0x55);
  const Bytes packed = rl_compress(data);
  place(packed);
  run(0x14);
  EXPECT_EQ(out(data.size()), data);

  // Cut inside the run of 0x55.
  std::fill(g->ewram.begin() + (kDst - 0x02000000), g->ewram.begin() + (kDst - 0x02000000) + 0x200, kFill);
  Bytes cut = packed;
  // The size drops from 160 to 60, which ends inside the run of 0x55 at offsets 50 to 89.
  cut[1] = 60;
  place(cut);
  run(0x14);
  Bytes expected(data.begin(), data.begin() + 60);
  expected.push_back(kFill);
  EXPECT_EQ(out(60, 1), expected);
}

TEST_F(BiosDecompress, HuffmanEightAndFourBitRoundTrips) {
  for (int width : {8, 4}) {
    for (std::size_t size : {std::size_t{64}, std::size_t{7}}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " size " << size);
      std::fill(g->ewram.begin(), g->ewram.end(), kFill);
      const Bytes data = sample_data(size);
      place(huffman_compress(data, width));
      run(0x13);
      // Whole words are written; the last one is padded with zeros.
      Bytes expected = data;
      while (expected.size() % 4) expected.push_back(0);
      expected.push_back(kFill);
      // A size of 7 writes 8 bytes, and the fill byte is checked right after them.
      EXPECT_EQ(out(expected.size() - 1, 1), expected);
    }
  }
}

TEST_F(BiosDecompress, HuffmanWithoutDataNodesStops) {
  // In zeroed memory every node points onwards and never flags a data child.
  std::fill(g->ewram.begin(), g->ewram.end(), u8{0});
  place({0x28, 8, 0, 0, 0x01, 0x00, 0x00, 0x00});
  run(0x13);
  // With EWRAM zeroed, the destination reads zero whether or not anything was written, so the test
  // mainly checks that the call returns.
  EXPECT_EQ(out(4), Bytes(4, 0));
}

TEST_F(BiosDecompress, DifferenceUnfilters) {
  const Bytes data = sample_data(33);
  place(diff8_filter(data));
  run(0x16);
  EXPECT_EQ(out(data.size()), data);
  run(0x17, 0x06000000);
  EXPECT_EQ(vram(34), [&] {
    Bytes v = data;
    v.push_back(0);  // odd size: the last halfword's high byte is zero
    return v;
  }());

  // 16-bit: halfword sums; an odd size cuts the last halfword.
  Bytes packed;
  header(packed, 0x82, 5);
  // The running halfword sums are 0x0102, 0x0203 and 0x0304; with a size of 5, the expected output
  // keeps only the low byte 0x04 of the last one.
  for (u16 h : {0x0102, 0x0101, 0x0101}) packed.push_back(static_cast<u8>(h)), packed.push_back(static_cast<u8>(h >> 8));
  place(packed);
  run(0x18, 0x06000100);
  EXPECT_EQ(Bytes(g->vram.begin() + 0x100, g->vram.begin() + 0x107), (Bytes{0x02, 0x01, 0x03, 0x02, 0x04, 0x00, kFill}));
}

TEST_F(BiosDecompress, ZeroSizeDoesNothing) {
  for (u32 number : {0x11u, 0x12u, 0x13u, 0x14u, 0x15u, 0x16u, 0x17u, 0x18u}) {
    // Call 0x13 gets a Huffman header (0x28) and every other call gets 0x10, each with a size of
    // zero, so the 0xFF bytes after the header must not be written out.
    place({static_cast<u8>(number == 0x13 ? 0x28 : 0x10), 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    run(number);
    EXPECT_EQ(out(4), Bytes(4, kFill)) << std::hex << number;
  }
}

}  // namespace
}  // namespace talvenmor::gba
