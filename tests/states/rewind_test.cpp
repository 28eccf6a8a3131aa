/*
 * Tests History, which keeps the newest snapshot as base and stores one encoded delta per earlier
 * push. pop applies the newest delta to base, turning it back into the snapshot before it, and
 * fails once none are left. total_bytes tracks the summed entry sizes, and max_entries and
 * max_bytes evict the oldest entries first. A size change or a corrupt entry drops the chain.
 */
#include "states/rewind.h"

#include <gtest/gtest.h>

#include <random>

namespace talvenmor::rewind {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i is i * 7 + seed mod 256, so two patterns whose seeds differ by less than 256 differ at
// every byte; for example, size 4 with seed 3 gives {3, 10, 17, 24}.
Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return b;
}

TEST(RewindHistory, PopReturnsEveryEarlierSnapshotExactly) {
  std::mt19937 rng(1234);
  std::vector<Bytes> pushed;
  Bytes snap = pattern(4096, 3);
  History h;
  for (int frame = 0; frame < 40; ++frame) {
    // A few scattered changes and an occasional large block, like a running game.
    int changes = static_cast<int>(rng() % 20);
    for (int c = 0; c < changes; ++c) snap[rng() % snap.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    if (frame % 9 == 4) {
      std::size_t at = rng() % 3000;
      for (std::size_t i = 0; i < 700; ++i) snap[at + i] = static_cast<std::uint8_t>(rng());
    }
    pushed.push_back(snap);
    h.push(snap);
  }
  // The first push only sets the base, so 40 pushes leave 39 deltas.
  ASSERT_EQ(h.entries.size(), pushed.size() - 1);
  // k runs from 38 down to 0, and each pop must restore exactly the snapshot pushed before the
  // current base.
  for (std::size_t k = pushed.size() - 1; k-- > 0;) {
    ASSERT_TRUE(h.pop()) << k;
    ASSERT_EQ(h.base, pushed[k]) << k;
  }
  EXPECT_FALSE(h.pop());
  EXPECT_EQ(h.base, pushed[0]);
  EXPECT_EQ(h.total_bytes, 0u);
}

// A delta with no changes is still kept as an empty entry, so the number of pops matches the
// number of pushes.
TEST(RewindHistory, IdenticalSnapshotsKeepAnEmptyEntry) {
  History h;
  Bytes a = pattern(100, 1);
  h.push(a);
  h.push(a);
  ASSERT_EQ(h.entries.size(), 1u);
  EXPECT_TRUE(h.entries[0].empty());
  EXPECT_EQ(h.total_bytes, 0u);
  EXPECT_TRUE(h.pop());
  EXPECT_EQ(h.base, a);
  EXPECT_FALSE(h.pop());
}

struct DeltaCase {
  const char* name;
  std::size_t size;
  // Stored bytes are the XOR of the two snapshots, so each changed byte encodes as 0xFF and an
  // equal byte inside a run encodes as 0. Each record is a varint gap since the previous record's
  // end, a varint length, then the bytes; 200 encodes as 0xC8 0x01.
  std::vector<std::size_t> changed;  // positions whose byte differs (XOR 0xFF)
  Bytes expected;                    // the encoded entry
};

TEST(RewindHistory, DeltaEncodingIsByteExact) {
  std::vector<DeltaCase> cases = {
      {"seven equal bytes between changes join one run", 32, {2, 10},
       {2, 9, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
      {"eight equal bytes split the run", 32, {2, 11},
       {2, 1, 0xFF, 8, 1, 0xFF}},
      {"change in the last byte", 16, {15}, {15, 1, 0xFF}},
      {"gap of 200 is two varint bytes", 300, {200}, {0xC8, 0x01, 1, 0xFF}},
      {"run ending at the buffer end", 12, {8, 11}, {8, 4, 0xFF, 0, 0, 0xFF}},
  };
  for (const DeltaCase& c : cases) {
    Bytes before = pattern(c.size, 5);
    Bytes now = before;
    for (std::size_t p : c.changed) now[p] ^= 0xFF;
    History h;
    h.push(before);
    h.push(now);
    ASSERT_EQ(h.entries.size(), 1u) << c.name;
    EXPECT_EQ(h.entries[0], c.expected) << c.name;
    EXPECT_EQ(h.total_bytes, c.expected.size()) << c.name;
    EXPECT_TRUE(h.pop()) << c.name;
    EXPECT_EQ(h.base, before) << c.name;
  }
}

TEST(RewindHistory, SizeChangeRestartsTheChain) {
  History h;
  h.push(pattern(64, 1));
  h.push(pattern(64, 2));
  ASSERT_EQ(h.entries.size(), 1u);
  h.push(pattern(65, 3));
  EXPECT_TRUE(h.entries.empty());
  EXPECT_EQ(h.total_bytes, 0u);
  EXPECT_EQ(h.base, pattern(65, 3));
  EXPECT_FALSE(h.pop());
}

TEST(RewindHistory, NoEntriesAllowedKeepsOnlyTheBase) {
  History h;
  h.max_entries = 0;
  h.push(pattern(64, 1));
  h.push(pattern(64, 2));
  EXPECT_TRUE(h.entries.empty());
  EXPECT_EQ(h.base, pattern(64, 2));
}

// 302 pushes make 301 deltas; the limit of 300 evicts the oldest delta, so popping stops at the
// second snapshot.
TEST(RewindHistory, EntryLimitDropsTheOldestFirst) {
  History h;
  h.max_entries = 300;
  std::vector<Bytes> pushed;
  for (int i = 0; i < 302; ++i) {
    Bytes s(64, 0);
    s[i % 64] = static_cast<std::uint8_t>(i + 1);
    s[63] = static_cast<std::uint8_t>(i / 64);
    pushed.push_back(s);
    h.push(s);
  }
  EXPECT_EQ(h.entries.size(), 300u);
  int pops = 0;
  while (h.pop()) ++pops;
  EXPECT_EQ(pops, 300);
  EXPECT_EQ(h.base, pushed[1]);  // snapshot 0 was the one dropped
}

TEST(RewindHistory, ByteLimitDropsTheOldestFirst) {
  History h;
  h.max_bytes = 100;
  for (int i = 0; i < 10; ++i) h.push(pattern(64, static_cast<std::uint8_t>(i)));
  // Each delta of two different patterns is one record of 64 bytes plus two varints.
  EXPECT_EQ(h.entries.size(), 1u);
  EXPECT_LE(h.total_bytes, h.max_bytes);
  std::size_t sum = 0;
  for (const Bytes& e : h.entries) sum += e.size();
  EXPECT_EQ(sum, h.total_bytes);
  EXPECT_TRUE(h.pop());
  // The base is pattern 9; the one surviving delta restores pattern 8.
  EXPECT_EQ(h.base, pattern(64, 8));
}

TEST(RewindHistory, CorruptEntryClearsEverything) {
  struct Corrupt {
    const char* name;
    Bytes entry;
  };
  std::vector<Corrupt> cases = {
      {"record past the end of the snapshot", {60, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"bytes run past the end of the entry", {0, 5, 1, 2}},
      {"truncated varint", {0x80}},
      {"huge gap", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 1, 0}},
  };
  for (const Corrupt& c : cases) {
    History h;
    h.push(pattern(64, 1));
    h.push(pattern(64, 1));
    h.push(pattern(64, 2));
    // The middle push was identical, so the front entry is empty and total_bytes equals just the
    // injected entry's size.
    h.entries.back() = c.entry;
    h.total_bytes = h.entries.front().size() + c.entry.size();
    EXPECT_FALSE(h.pop()) << c.name;
    EXPECT_TRUE(h.base.empty()) << c.name;
    EXPECT_TRUE(h.entries.empty()) << c.name;
    EXPECT_EQ(h.total_bytes, 0u) << c.name;
  }
}

TEST(RewindHistory, ClearEmptiesTheHistory) {
  History h;
  h.push(pattern(64, 1));
  h.push(pattern(64, 2));
  h.clear();
  EXPECT_TRUE(h.base.empty());
  EXPECT_TRUE(h.entries.empty());
  EXPECT_EQ(h.total_bytes, 0u);
  h.push(pattern(64, 3));
  EXPECT_TRUE(h.entries.empty());  // a fresh chain starts
}

}  // namespace
}  // namespace talvenmor::rewind
