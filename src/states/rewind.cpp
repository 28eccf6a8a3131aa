/*
 * Keeps rewind history as one full snapshot plus XOR deltas that step it backwards. push compares
 * the new snapshot with the held base and records each changed run as a gap varint, a length
 * varint and the XOR of the bytes. It then keeps the new snapshot as base. pop applies the newest
 * delta to base in place, since XOR with the same bytes undoes itself. Oldest deltas are dropped
 * to respect the entry and byte caps.
 */
#include "states/rewind.h"

#include <cstring>

namespace talvenmor::rewind {
namespace {

// A changed run ends before the first stretch of this many equal bytes.
constexpr std::size_t kRunBreak = 8;

// Number of bytes write_varint emits for `value`, at seven bits per byte: 127 needs 1 and 128
// needs 2.
std::size_t varint_size(std::uint64_t value) {
  std::size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

// Little-endian base-128 with the low seven bits first and the high bit set on every byte but the
// last; advances `out`, which must have room.
void write_varint(std::uint8_t*& out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<std::uint8_t>(value);
}

// Fails when input runs out, or after ten bytes that all carry the continuation bit.
bool read_varint(const std::uint8_t*& in, const std::uint8_t* end, std::uint64_t& value) {
  value = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (in == end) return false;
    std::uint8_t byte = *in++;
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// First position at or after `p` where the buffers differ, or `size`.
std::size_t skip_equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t p,
                       std::size_t size) {
  // Compares eight bytes at a time while a full word remains, then finishes byte by byte.
  while (p + 8 <= size) {
    std::uint64_t x, y;
    std::memcpy(&x, a + p, 8);
    std::memcpy(&y, b + p, 8);
    if (x != y) break;
    p += 8;
  }
  while (p < size && a[p] == b[p]) ++p;
  return p;
}

// Finds the changed runs and returns the encoded size.
std::size_t find_runs(const std::uint8_t* a, const std::uint8_t* b, std::size_t size,
                      std::vector<std::pair<std::size_t, std::size_t>>& runs) {
  runs.clear();
  std::size_t encoded = 0;
  std::size_t p = 0;
  while (true) {
    std::size_t start = skip_equal(a, b, p, size);
    if (start == size) break;
    std::size_t last = start;  // last differing position of the run
    std::size_t equal = 0;
    // A run grows until eight equal bytes follow its last differing byte, so short equal stretches
    // stay in one record. With differences only at 10 and 15 of 100 bytes, the run is [10,16) and
    // costs 1+1+6 = 8 bytes.
    for (std::size_t i = start + 1; i < size && equal < kRunBreak; ++i) {
      if (a[i] != b[i]) {
        last = i;
        equal = 0;
      } else {
        ++equal;
      }
    }
    std::size_t end = last + 1;
    runs.emplace_back(start, end);
    encoded += varint_size(start - p) + varint_size(end - start) + (end - start);
    p = end;
  }
  return encoded;
}

std::vector<std::uint8_t> encode_runs(
    const std::uint8_t* a, const std::uint8_t* b, std::size_t encoded,
    const std::vector<std::pair<std::size_t, std::size_t>>& runs) {
  std::vector<std::uint8_t> out(encoded);
  std::uint8_t* o = out.data();
  std::size_t p = 0;
  for (auto [start, end] : runs) {
    write_varint(o, start - p);
    write_varint(o, end - start);
    for (std::size_t i = start; i < end; ++i) *o++ = a[i] ^ b[i];
    p = end;
  }
  return out;
}

}  // namespace

void History::push(std::vector<std::uint8_t> snapshot) {
  // A delta needs a previous base of the same size; otherwise, or with max_entries 0, the old
  // entries could no longer be applied and are dropped.
  if (!base.empty() && base.size() == snapshot.size() && max_entries != 0) {
    std::size_t encoded = find_runs(base.data(), snapshot.data(), base.size(), runs_);
    entries.push_back(encode_runs(base.data(), snapshot.data(), encoded, runs_));
    total_bytes += encoded;
  } else {
    entries.clear();
    total_bytes = 0;
  }
  base = std::move(snapshot);
  // Only the newest delta can be applied to base, so trimming takes the oldest first.
  while (!entries.empty() && (entries.size() > max_entries || total_bytes > max_bytes)) {
    total_bytes -= entries.front().size();
    entries.pop_front();
  }
}

bool History::pop() {
  if (entries.empty()) return false;
  const std::vector<std::uint8_t>& entry = entries.back();
  const std::uint8_t* in = entry.data();
  const std::uint8_t* in_end = in + entry.size();
  std::uint64_t p = 0;
  while (in != in_end) {
    std::uint64_t gap, length;
    bool ok = read_varint(in, in_end, gap) && read_varint(in, in_end, length);
    std::uint64_t limit = base.size();
    // The bounds are written as subtractions so they cannot overflow, and p never exceeds
    // base.size(). A bad record clears everything because earlier records may already have changed
    // base.
    ok = ok && gap <= limit - p && length <= limit - p - gap &&
         length <= static_cast<std::uint64_t>(in_end - in);
    if (!ok) {
      clear();
      return false;
    }
    std::uint8_t* out = base.data() + p + gap;
    for (std::uint64_t i = 0; i < length; ++i) out[i] ^= in[i];
    in += length;
    p += gap + length;
  }
  total_bytes -= entry.size();
  entries.pop_back();
  return true;
}

void History::clear() {
  // Assigning a fresh vector releases base's memory, which std::vector::clear would keep.
  base = std::vector<std::uint8_t>();
  entries.clear();
  total_bytes = 0;
}

}  // namespace talvenmor::rewind
