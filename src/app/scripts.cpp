/*
 * Parses comma-separated key and state scripts and plays them back by frame count. Both parsers
 * split the text with for_each_piece, then read a frame before the colon and a value after it.
 * KeyScriptPlayer and due_state_entries move a cursor through the list, taking each entry whose
 * frame has been reached and stopping at the first one still ahead.
 */
#include "app/scripts.h"

#include <limits>

namespace talvenmor {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leading blanks, an optional sign and digits; no digits reads as 0. Values
// too large for 64 bits saturate.
std::int64_t read_decimal(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
    // Once one more digit could push value past kLimit it is pinned there and stays, so a negative
    // overflow yields -kLimit, not the int64 minimum.
    value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    ++pos;
  }
  const auto magnitude = static_cast<std::int64_t>(value);
  return negative ? -magnitude : magnitude;
}

// Hex digits with an optional "0x"; only the low 16 bits are kept.
std::uint16_t read_hex16(std::string_view text, std::size_t pos) {
  // The prefix is skipped only when a hex digit follows it, so "0x" alone reads the '0', stops at
  // 'x' and gives 0.
  if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
      pos + 2 < text.size() && hex_value(text[pos + 2]) >= 0) {
    pos += 2;
  }
  std::uint32_t value = 0;
  for (; pos < text.size() && hex_value(text[pos]) >= 0; ++pos) {
    // Masking at each step keeps only the last four digits: "0x12345" yields 0x2345.
    value = ((value << 4) | static_cast<std::uint32_t>(hex_value(text[pos]))) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(value);
}

template <typename Fn>
void for_each_piece(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  // Using <= yields a final empty piece after a trailing comma, and one empty piece for empty
  // text; neither has a colon, so both parsers skip them.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    fn(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::vector<KeyScriptEntry> parse_input_script(std::string_view text) {
  std::vector<KeyScriptEntry> entries;
  for_each_piece(text, [&](std::string_view piece) {
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return;
    std::size_t pos = 0;
    KeyScriptEntry entry;
    entry.frame = read_decimal(piece, pos);
    entry.mask = read_hex16(piece, colon + 1);
    entries.push_back(entry);
  });
  return entries;
}

std::vector<StateScriptEntry> parse_state_script(std::string_view text) {
  std::vector<StateScriptEntry> entries;
  for_each_piece(text, [&](std::string_view piece) {
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos || colon + 1 >= piece.size()) return;
    std::size_t pos = 0;
    StateScriptEntry entry;
    entry.frame = read_decimal(piece, pos);
    // "600:s1" gives action 's' and number 1, read from just after the letter; "600:s" gives
    // number 0.
    entry.action = piece[colon + 1];
    pos = colon + 2;
    const std::int64_t number = read_decimal(piece, pos);
    entry.number = static_cast<std::int32_t>(
        number > std::numeric_limits<std::int32_t>::max()   ? std::numeric_limits<std::int32_t>::max()
        : number < std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::min()
                                                              : number);
    entries.push_back(entry);
  });
  return entries;
}

std::uint16_t KeyScriptPlayer::keys_for_frame(std::int64_t frame) {
  while (next < entries.size() && entries[next].frame <= frame) mask = entries[next++].mask;
  return mask;
}

std::span<const StateScriptEntry> due_state_entries(std::span<const StateScriptEntry> entries,
                                                    std::size_t& next, std::int64_t frames_run) {
  // A cursor already past the end gives an empty span rather than an out-of-range subspan.
  const std::size_t first = next < entries.size() ? next : entries.size();
  std::size_t last = first;
  while (last < entries.size() && entries[last].frame <= frames_run) ++last;
  next = last;
  return entries.subspan(first, last - first);
}

}  // namespace talvenmor
