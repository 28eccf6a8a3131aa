// Rewind history: the newest core snapshot in full plus backward deltas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace talvenmor::rewind {

inline constexpr std::size_t kDefaultMaxEntries = 300;
inline constexpr std::size_t kDefaultMaxBytes = 64u << 20;

// Keeps `base` (the newest snapshot) and, oldest first, one entry per older
// snapshot: the XOR delta that turns its successor back into it. Each entry is
// a sequence of records (gap varint, length varint, length XOR bytes).
class History {
public:
  // Moves `snapshot` into `base`; the previous base becomes a delta entry
  // when the sizes match, else the chain restarts.
  void push(std::vector<std::uint8_t> snapshot);
  // Steps `base` back one snapshot. False when there is no entry, or when the
  // newest entry is corrupt (the whole history is then cleared).
  bool pop();
  void clear();

  std::vector<std::uint8_t> base;
  std::deque<std::vector<std::uint8_t>> entries;
  std::size_t total_bytes = 0;
  std::size_t max_entries = kDefaultMaxEntries;
  std::size_t max_bytes = kDefaultMaxBytes;

private:
  // Changed runs of the delta being built; kept to avoid allocating per push.
  std::vector<std::pair<std::size_t, std::size_t>> runs_;
};

}  // namespace talvenmor::rewind
