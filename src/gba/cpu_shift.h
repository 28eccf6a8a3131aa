// Barrel shifter of the processor and the register-list count, shared by the
// ARM and Thumb decoders.
// Carries are 0 or 1; the carry argument holds the current C flag on entry.
#pragma once

#include <array>
#include <bit>

#include "gba/gba.h"

namespace talvenmor::gba {

// Registers in a block transfer's list (up to 16 bits): looked up, since the
// build targets processors without a population-count instruction and
// std::popcount then calls a library routine.
inline constexpr auto kBitsSet = [] {
  std::array<u8, 256> t{};
  for (u32 i = 0; i < 256; ++i) t[i] = static_cast<u8>(std::popcount(i));
  return t;
}();
inline u32 register_count(u32 list) { return kBitsSet[list & 0xFF] + kBitsSet[(list >> 8) & 0xFF]; }

// Shift by an immediate amount (0 encodes LSR/ASR #32 and RRX).
inline u32 shift_imm(u32 v, u32 type, u32 amount, u32& carry) {
  switch (type) {
    case 0:
      if (amount == 0) return v;
      carry = (v >> (32 - amount)) & 1;
      return v << amount;
    case 1:
      if (amount == 0) {
        carry = v >> 31;
        return 0;
      }
      carry = (v >> (amount - 1)) & 1;
      return v >> amount;
    case 2:
      if (amount == 0) {
        carry = v >> 31;
        return static_cast<u32>(static_cast<i32>(v) >> 31);
      }
      carry = (v >> (amount - 1)) & 1;
      return static_cast<u32>(static_cast<i32>(v) >> amount);
    default:
      if (amount == 0) {
        const u32 result = (carry << 31) | (v >> 1);
        carry = v & 1;
        return result;
      }
      carry = (v >> (amount - 1)) & 1;
      return std::rotr(v, static_cast<int>(amount));
  }
}

// Shift by a register amount (its low byte); 0 leaves value and carry.
inline u32 shift_reg(u32 v, u32 type, u32 amount, u32& carry) {
  if (amount == 0) return v;
  switch (type) {
    case 0:
      if (amount < 32) {
        carry = (v >> (32 - amount)) & 1;
        return v << amount;
      }
      carry = amount == 32 ? (v & 1) : 0;
      return 0;
    case 1:
      if (amount < 32) {
        carry = (v >> (amount - 1)) & 1;
        return v >> amount;
      }
      carry = amount == 32 ? (v >> 31) : 0;
      return 0;
    case 2:
      if (amount < 32) {
        carry = (v >> (amount - 1)) & 1;
        return static_cast<u32>(static_cast<i32>(v) >> amount);
      }
      carry = v >> 31;
      return static_cast<u32>(static_cast<i32>(v) >> 31);
    default: {
      const u32 a = amount & 31;
      if (a == 0) {
        carry = v >> 31;
        return v;
      }
      carry = (v >> (a - 1)) & 1;
      return std::rotr(v, static_cast<int>(a));
    }
  }
}

}  // namespace talvenmor::gba
