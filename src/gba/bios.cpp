// Built-in BIOS: the image with the vectors and interrupt dispatcher, and the
// software-interrupt calls. (Placeholder: only the waiting calls, divide and
// the image itself so far.)
#include "gba/gba.h"

namespace talvenmor::gba {

void Gba::bios_install() {
  static constexpr u32 kImage[12] = {0xEAFFFFFE, 0xEAFFFFFE, 0xEAFFFFFE, 0xEAFFFFFE,
                                     0xEAFFFFFE, 0xEAFFFFFE, 0xE92D500F, 0xE3A00301,
                                     0xE28FE000, 0xE510F004, 0xE8BD500F, 0xE25EF004};
  bios.fill(0);
  for (int i = 0; i < 12; ++i) put32(bios.data() + 4 * i, kImage[i]);
}

bool Gba::hle_swi(u32 number) {
  bios_latch = 0xE3A02004;
  switch (number) {
    case 0x02:
    case 0x03:
      halted = true;
      return true;
    case 0x05:
      r[0] = 1;
      r[1] = 1;
      [[fallthrough]];
    case 0x04: {
      if (!intr_wait && r[0] != 0) {
        write16(0x03007FF8, static_cast<u16>(read16(0x03007FF8) & ~r[1]));
      }
      io_set(0x208, 1);
      const u16 flags = read16(0x03007FF8);
      if (flags & r[1]) {
        write16(0x03007FF8, static_cast<u16>(flags & ~r[1]));
        intr_wait = false;
        return true;
      }
      halted = true;
      intr_wait = true;
      return false;
    }
    case 0x06:
    case 0x07: {
      const i32 num = static_cast<i32>(number == 0x06 ? r[0] : r[1]);
      const i32 den = static_cast<i32>(number == 0x06 ? r[1] : r[0]);
      if (den == 0) {
        r[0] = num < 0 ? 0xFFFFFFFFu : 1u;
        r[1] = static_cast<u32>(num);
        r[3] = 1;
      } else if (num == INT32_MIN && den == -1) {
        r[0] = 0x80000000u;
        r[1] = 0;
        r[3] = 0x80000000u;
      } else {
        const i32 q = num / den;
        r[0] = static_cast<u32>(q);
        r[1] = static_cast<u32>(num % den);
        r[3] = static_cast<u32>(q < 0 ? -q : q);
      }
      return true;
    }
    default:
      return true;
  }
}

void Gba::hle_soft_reset() {}
void Gba::hle_register_ram_reset(u32) {}
void Gba::hle_cpu_set(bool) {}
void Gba::hle_bg_affine_set() {}
void Gba::hle_obj_affine_set() {}
void Gba::hle_bit_unpack() {}
void Gba::hle_lz77(bool) {}
void Gba::hle_huffman() {}
void Gba::hle_rl(bool) {}
void Gba::hle_diff_unfilter(bool, bool) {}
void Gba::write_decompressed(u32, const std::vector<u8>&, bool) {}

bool Gba::convert_bios_mode(Gba& snapshot, bool) const {
  return (snapshot.cpsr & 0x1F) != 0x12 && snapshot.pc > 0x3FFF;
}

}  // namespace talvenmor::gba
