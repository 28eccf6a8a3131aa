/*
 * Tests that check how the input script and state script texts are parsed, and how those entries
 * are used as frames advance. The input grammar reads a comma list of `frame:mask` pieces, with
 * the mask always read as hex. `KeyScriptPlayer` walks the entries in list order and holds the
 * last applied mask. `due_state_entries` moves a caller-held cursor forward, so an entry that is
 * out of order holds back every entry after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/scripts.h"

namespace talvenmor {
namespace {

// Each piece without a colon is dropped, and empty pieces are skipped. A missing or non-numeric
// frame becomes 0. The mask stops at its first non-hex character. For example, "5:12345" reads as
// hex 0x12345, which is then cut to 0x2345.
TEST(InputScript, Grammar) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::int64_t, std::uint16_t>> entries;
  } cases[] = {
      {"300:8,310:0", {{300, 8}, {310, 0}}},
      {"", {}},
      {"300", {}},
      {"300:", {{300, 0}}},
      {",,300:8,,", {{300, 8}}},
      {"  12:0x1F", {{12, 0x1F}}},
      {"12:0X3ff", {{12, 0x3FF}}},
      {"5:12345", {{5, 0x2345}}},  // only the low 16 bits count
      {"5:8zz", {{5, 8}}},
      {":8", {{0, 8}}},
      {"abc:8", {{0, 8}}},
      {"7:g", {{7, 0}}},
      {"7:0x", {{7, 0}}},
      {"1:2:3", {{1, 2}}},
      {"310:0,300:8", {{310, 0}, {300, 8}}},  // never sorted
      {"99999999999999999999999:1", {{INT64_MAX, 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<KeyScriptEntry> got = parse_input_script(c.text);
    ASSERT_EQ(got.size(), c.entries.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].frame, c.entries[i].first) << c.text;
      EXPECT_EQ(got[i].mask, c.entries[i].second) << c.text;
    }
  }
}

// Asks the player about frames 0, 1, 2 and so on in increasing order, and collects one mask for
// each frame.
std::vector<std::uint16_t> play(const char* script, int frames) {
  KeyScriptPlayer player{parse_input_script(script)};
  std::vector<std::uint16_t> masks;
  for (int f = 0; f < frames; ++f) masks.push_back(player.keys_for_frame(f));
  return masks;
}

TEST(InputScript, HoldsStartFromFrame300Through309) {
  const auto masks = play("300:8,310:0", 320);
  EXPECT_EQ(masks[0], 0);
  EXPECT_EQ(masks[299], 0);
  for (int f = 300; f < 310; ++f) EXPECT_EQ(masks[f], 8) << f;
  EXPECT_EQ(masks[310], 0);
  EXPECT_EQ(masks[319], 0);
}

// The player only looks at the next entry in the list. Until frame 310, the first entry is not
// due, so 300:8 waits behind it.
TEST(InputScript, AnUnsortedEntryHoldsBackLaterOnes) {
  const auto masks = play("310:0,300:8", 320);
  for (int f = 0; f < 310; ++f) ASSERT_EQ(masks[f], 0) << f;
  EXPECT_EQ(masks[310], 8) << "both entries apply at frame 310 in order";
  EXPECT_EQ(masks[319], 8);
}

// Frame 0 applies 1 and then 2, which leaves 2. At frame 1, 2:4 is not yet due, so the mask stays
// 2. At frame 2, both 2:4 and 1:8 are due and applied in order, which leaves 8.
TEST(InputScript, SeveralEntriesForOneFrameLeaveTheLast) {
  const auto masks = play("0:1,0:2,2:4,1:8", 4);
  EXPECT_EQ(masks, (std::vector<std::uint16_t>{2, 2, 8, 8}));
}

// The action is the single character after the colon, and a piece with no action is dropped.
// Spaces before the frame and before the number are skipped. The number may be negative and is
// clamped to INT32_MAX. List order is kept, not sorted.
TEST(StateScript, Grammar) {
  struct Case {
    const char* text;
    std::vector<StateScriptEntry> entries;
  } cases[] = {
      {"600:s1,900:l1", {{600, 's', 1}, {900, 'l', 1}}},
      {"600:", {}},
      {"600", {}},
      {"600:s", {{600, 's', 0}}},
      {"5:x12", {{5, 'x', 12}}},
      {" 5:l 3", {{5, 'l', 3}}},
      {"5:s-2", {{5, 's', -2}}},
      {"5:s99999999999", {{5, 's', INT32_MAX}}},
      {",,", {}},
      {"10:l2,5:s2", {{10, 'l', 2}, {5, 's', 2}}},
  };
  for (const Case& c : cases) {
    const std::vector<StateScriptEntry> got = parse_state_script(c.text);
    ASSERT_EQ(got.size(), c.entries.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].frame, c.entries[i].frame) << c.text;
      EXPECT_EQ(got[i].action, c.entries[i].action) << c.text;
      EXPECT_EQ(got[i].number, c.entries[i].number) << c.text;
    }
  }
}

// The same `next` cursor is passed to every call, so each call returns only entries it has not yet
// handed out. It stops at the first entry whose frame is still ahead.
TEST(StateScript, EntriesComeDueAfterTheirFrameInOrder) {
  const std::vector<StateScriptEntry> entries = parse_state_script("2:s1,2:q0,4:l1,3:s2");
  std::size_t next = 0;
  EXPECT_TRUE(due_state_entries(entries, next, 1).empty());
  auto due = due_state_entries(entries, next, 2);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].action, 's');
  EXPECT_EQ(due[1].action, 'q');
  EXPECT_TRUE(due_state_entries(entries, next, 3).empty()) << "the 4:l1 entry holds back 3:s2";
  due = due_state_entries(entries, next, 4);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].action, 'l');
  EXPECT_EQ(due[1].number, 2);
  EXPECT_TRUE(due_state_entries(entries, next, 100).empty());
}

}  // namespace
}  // namespace talvenmor
