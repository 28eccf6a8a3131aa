// Rewind history: snapshots cut from the input are pushed and popped back
// (each pop must restore the earlier snapshot exactly), then the rest of the
// input is fed in as a corrupt newest entry.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "states/rewind.h"

using talvenmor::rewind::History;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t snapshot_size = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % 600;
  const std::size_t count = data[2] % 6 + 1;
  std::size_t at = 3;
  std::vector<std::vector<std::uint8_t>> snapshots;
  History history;
  for (std::size_t k = 0; k < count; ++k) {
    std::vector<std::uint8_t> s(snapshot_size, 0);
    if (k > 0) s = snapshots.back();
    // Each snapshot changes a few bytes of the previous one.
    for (int change = 0; change < 8 && at + 2 <= size && snapshot_size > 0; ++change, at += 2)
      s[(data[at] * 7u + change * 131u) % snapshot_size] ^= data[at + 1];
    snapshots.push_back(s);
    history.push(s);
  }
  // An empty snapshot restarts the chain on every push.
  for (std::size_t k = count - 1; k > 0 && snapshot_size > 0; --k) {
    if (!history.pop() || history.base != snapshots[k - 1]) __builtin_trap();
  }
  if (snapshot_size > 0 && history.pop()) __builtin_trap();

  // A corrupt entry on top of a base of the same size.
  history.push(snapshots.back());
  history.entries.emplace_back(data + at, data + size);
  history.total_bytes += size - at;
  (void)history.pop();
  (void)history.pop();
  history.push(snapshots.front());
  return 0;
}
