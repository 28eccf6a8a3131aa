// The core's integer names, little-endian loads and stores, and what the
// units' snapshot functions share.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace talvenmor::gba {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// Little-endian loads and stores on byte arrays (the host is little-endian).
inline u16 get16(const u8* p) { u16 v; std::memcpy(&v, p, 2); return v; }
inline u32 get32(const u8* p) { u32 v; std::memcpy(&v, p, 4); return v; }
inline void put16(u8* p, u16 v) { std::memcpy(p, &v, 2); }
inline void put32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
// The same for a transfer of kSize bytes (1, 2 or 4).
template <u32 kSize>
inline u32 get_sized(const u8* p) {
  return kSize == 4 ? get32(p) : kSize == 2 ? get16(p) : *p;
}
template <u32 kSize>
inline void put_sized(u8* p, u32 v) {
  if constexpr (kSize == 4) put32(p, v);
  else if constexpr (kSize == 2) put16(p, static_cast<u16>(v));
  else *p = static_cast<u8>(v);
}

// A unit's record R as a snapshot sees it: const while saving, writable while
// loading. Each unit's `serialize(s, record)` lists the record's fields in
// snapshot order, where `s` writes (saving) or reads (loading) each field:
// field(v) for a value as stored in memory, flag(b) for a bool as one byte,
// pad(n) for n bytes written as 0 and skipped on load.
template <typename T, typename R>
concept RecordRef = std::same_as<std::remove_const_t<T>, R>;

}  // namespace talvenmor::gba
