// ARM instruction set decoder and executor.
#include "gba/cpu_shift.h"
#include "gba/gba.h"

namespace talvenmor::gba {

void Gba::arm_execute(u32 i) {
  switch ((i >> 25) & 7) {
    case 0:
      if ((i & 0x0FFFFFF0) == 0x012FFF10) {  // BX
        const u32 target = r[i & 15];
        if (target & 1) {
          cpsr |= 0x20;
        } else {
          cpsr &= ~0x20u;
        }
        set_pc(target);
        return;
      }
      if ((i & 0x90) == 0x90) {
        if ((i & 0x0FC000F0) == 0x00000090 || (i & 0x0F8000F0) == 0x00800090) {
          arm_multiply(i);
          return;
        }
        if ((i & 0x0FB00FF0) == 0x01000090) {  // SWP, SWPB
          const u32 addr = r[(i >> 16) & 15];
          const u32 rm = r[i & 15];
          const u32 rd = (i >> 12) & 15;
          if (i & 0x400000) {
            const u32 v = read8(addr);
            write8(addr, static_cast<u8>(rm));
            r[rd] = v;
          } else {
            const u32 v = read32(addr & ~3u);
            write32(addr & ~3u, rm);
            r[rd] = ror32(v, 8 * (addr & 3));
          }
          step_cycles += 2;
          return;
        }
        if (i & 0x60) {
          arm_halfword_transfer(i);
          return;
        }
      }
      if ((i & 0x0FBF0FFF) == 0x010F0000 || (i & 0x0DB0F000) == 0x0120F000) {
        arm_psr_transfer(i);
        return;
      }
      arm_data_processing(i);
      return;
    case 1:
      if ((i & 0x0DB0F000) == 0x0120F000) {
        arm_psr_transfer(i);
        return;
      }
      arm_data_processing(i);
      return;
    case 2:
      arm_single_transfer(i);
      return;
    case 3:
      if (!(i & 0x10)) arm_single_transfer(i);  // with bit 4: undefined
      return;
    case 4:
      arm_block_transfer(i);
      return;
    case 5: {
      if (i & 0x01000000) r[14] = pc + 4;
      const i32 offset = static_cast<i32>(i << 8) >> 6;
      set_pc(r[15] + static_cast<u32>(offset));
      return;
    }
    case 6:
      return;  // coprocessor transfers
    default:
      if (i & 0x01000000) do_swi((i >> 16) & 0xFF);
      return;
  }
}

void Gba::arm_multiply(u32 i) {
  const u32 rm = r[i & 15];
  const u32 rs = r[(i >> 8) & 15];
  const bool s = i & 0x100000;
  if ((i & 0x0FC000F0) == 0x00000090) {
    u32 result = rm * rs;
    if (i & 0x200000) result += r[(i >> 12) & 15];
    r[(i >> 16) & 15] = result;
    if (s) set_nz(result);
    step_cycles += 2;
    return;
  }
  const u32 lo = (i >> 12) & 15;
  const u32 hi = (i >> 16) & 15;
  u64 result;
  if (i & 0x400000) {
    result = static_cast<u64>(static_cast<i64>(static_cast<i32>(rm)) * static_cast<i32>(rs));
  } else {
    result = static_cast<u64>(rm) * rs;
  }
  if (i & 0x200000) result += (static_cast<u64>(r[hi]) << 32) | r[lo];
  r[lo] = static_cast<u32>(result);
  r[hi] = static_cast<u32>(result >> 32);
  if (s) {
    cpsr = (cpsr & 0x3FFFFFFFu) | (static_cast<u32>(result >> 32) & 0x80000000u) |
           (result == 0 ? 0x40000000u : 0u);
  }
  step_cycles += 3;
}

void Gba::arm_psr_transfer(u32 i) {
  const bool use_spsr = i & 0x400000;
  if ((i & 0x0FBF0FFF) == 0x010F0000) {  // MRS
    r[(i >> 12) & 15] = use_spsr ? get_spsr() : cpsr;
    return;
  }
  const u32 operand = (i & 0x02000000) ? ror32(i & 0xFF, ((i >> 8) & 15) * 2) : r[i & 15];
  u32 mask = 0;
  if (i & 0x10000) mask |= 0x000000FF;
  if (i & 0x20000) mask |= 0x0000FF00;
  if (i & 0x40000) mask |= 0x00FF0000;
  if (i & 0x80000) mask |= 0xFF000000;
  if (use_spsr) {
    if (has_spsr()) set_spsr((operand & mask) | (get_spsr() & ~mask));
    return;
  }
  if ((cpsr & 0x1F) == 0x10) mask &= 0xFF000000;  // User mode: flags only
  const u32 value = cpsr ^ (mask & (operand ^ cpsr) & ~0x20u);
  switch_mode(value & 0x1F);
  cpsr = value;
}

void Gba::arm_data_processing(u32 i) {
  const u32 opcode = (i >> 21) & 15;
  const bool s = i & 0x100000;
  const u32 rd = (i >> 12) & 15;
  u32 carry = (cpsr >> 29) & 1;
  u32 op2;
  u32 a;
  if (i & 0x02000000) {
    const u32 rot = ((i >> 8) & 15) * 2;
    op2 = ror32(i & 0xFF, rot);
    if (rot) carry = op2 >> 31;
    a = r[(i >> 16) & 15];
  } else if (!(i & 0x10)) {
    op2 = shift_imm(r[i & 15], (i >> 5) & 3, (i >> 7) & 31, carry);
    a = r[(i >> 16) & 15];
  } else {
    // Register-specified shift: r15 reads one word further on.
    const u32 rm = i & 15;
    const u32 rn = (i >> 16) & 15;
    const u32 value = rm == 15 ? r[15] + 4 : r[rm];
    a = rn == 15 ? r[15] + 4 : r[rn];
    op2 = shift_reg(value, (i >> 5) & 3, r[(i >> 8) & 15] & 0xFF, carry);
    step_cycles += 1;
  }

  const bool test = opcode >= 8 && opcode <= 11;
  const bool flags = s && (test || rd != 15);
  const u32 c_in = (cpsr >> 29) & 1;
  u32 result;
  bool logical = false;
  switch (opcode) {
    case 0x0: case 0x8: result = a & op2; logical = true; break;
    case 0x1: case 0x9: result = a ^ op2; logical = true; break;
    case 0x2: case 0xA: result = alu_sub(a, op2, 1, flags); break;
    case 0x3: result = alu_sub(op2, a, 1, flags); break;
    case 0x4: case 0xB: result = alu_add(a, op2, 0, flags); break;
    case 0x5: result = alu_add(a, op2, c_in, flags); break;
    case 0x6: result = alu_sub(a, op2, c_in, flags); break;
    case 0x7: result = alu_sub(op2, a, c_in, flags); break;
    case 0xC: result = a | op2; logical = true; break;
    case 0xD: result = op2; logical = true; break;
    case 0xE: result = a & ~op2; logical = true; break;
    default: result = ~op2; logical = true; break;
  }
  if (logical && flags) {
    set_nz(result);
    cpsr = (cpsr & ~0x20000000u) | (carry << 29);
  }
  if (test) return;
  if (rd == 15) {
    if (s) restore_cpsr();
    set_pc(result);
    return;
  }
  r[rd] = result;
}

void Gba::arm_single_transfer(u32 i) {
  const u32 rn = (i >> 16) & 15;
  const u32 rd = (i >> 12) & 15;
  u32 offset;
  if (i & 0x02000000) {
    u32 unused_carry = (cpsr >> 29) & 1;
    offset = shift_imm(r[i & 15], (i >> 5) & 3, (i >> 7) & 31, unused_carry);
  } else {
    offset = i & 0xFFF;
  }
  const u32 base = r[rn];
  const u32 moved = (i & 0x800000) ? base + offset : base - offset;
  const bool pre = i & 0x1000000;
  const u32 addr = pre ? moved : base;
  const bool write_back = !pre || (i & 0x200000);
  const bool byte = i & 0x400000;
  if (i & 0x100000) {
    const u32 value = byte ? read8(addr) : load32_rot(addr);
    step_cycles += 1;
    if (write_back) r[rn] = moved;
    if (rd == 15) {
      set_pc(value);
    } else {
      r[rd] = value;
    }
  } else {
    const u32 value = rd == 15 ? r[15] + 4 : r[rd];
    if (byte) {
      write8(addr, static_cast<u8>(value));
    } else {
      write32(addr, value);
    }
    if (write_back) r[rn] = moved;
  }
}

void Gba::arm_halfword_transfer(u32 i) {
  const u32 rn = (i >> 16) & 15;
  const u32 rd = (i >> 12) & 15;
  const u32 offset = (i & 0x400000) ? ((i >> 4) & 0xF0) | (i & 0xF) : r[i & 15];
  const u32 base = r[rn];
  const u32 moved = (i & 0x800000) ? base + offset : base - offset;
  const bool pre = i & 0x1000000;
  const u32 addr = pre ? moved : base;
  const bool write_back = !pre || (i & 0x200000);
  const u32 type = (i >> 5) & 3;
  if (i & 0x100000) {
    u32 value;
    if (type == 1) {
      value = load16_rot(addr);
    } else if (type == 2) {
      value = static_cast<u32>(static_cast<i32>(static_cast<i8>(read8(addr))));
    } else {
      value = load16_signed(addr);
    }
    step_cycles += 1;
    if (write_back) r[rn] = moved;
    if (rd == 15) {
      set_pc(value);
    } else {
      r[rd] = value;
    }
  } else {
    if (type == 1) write16(addr, static_cast<u16>(rd == 15 ? r[15] + 4 : r[rd]));
    if (write_back) r[rn] = moved;
  }
}

void Gba::arm_block_transfer(u32 i) {
  const u32 rn = (i >> 16) & 15;
  u32 list = i & 0xFFFF;
  const u32 n = count_bits16(list);
  const u32 size = list == 0 ? 0x40 : 4 * n;
  if (list == 0) list = 0x8000;
  const bool up = i & 0x800000;
  const bool pre = i & 0x1000000;
  const bool s = i & 0x400000;
  const bool write_back = i & 0x200000;
  const bool load = i & 0x100000;
  const u32 base = r[rn];
  u32 addr;
  if (up) {
    addr = pre ? base + 4 : base;
  } else {
    addr = pre ? base - size : base - size + 4;
  }
  const u32 new_base = up ? base + size : base - size;
  step_cycles += static_cast<i32>(n);

  if (!load) {
    const bool user = s;
    bool first = true;
    for (u32 reg = 0; reg < 16; ++reg) {
      if (!(list & (1u << reg))) continue;
      u32 v;
      if (reg == 15) {
        v = r[15] + 4;
      } else if (reg == rn && write_back) {
        v = first ? base : new_base;
      } else {
        v = user ? user_reg(static_cast<int>(reg)) : r[reg];
      }
      write32(addr, v);
      addr += 4;
      first = false;
    }
    if (write_back) r[rn] = new_base;
    return;
  }

  const bool user = s && !(list & 0x8000);
  if (write_back) r[rn] = new_base;
  for (u32 reg = 0; reg < 16; ++reg) {
    if (!(list & (1u << reg))) continue;
    const u32 v = read32(addr);
    addr += 4;
    if (reg == 15) {
      if (s) restore_cpsr();
      set_pc(v);
    } else if (user) {
      set_user_reg(static_cast<int>(reg), v);
    } else {
      r[reg] = v;
    }
  }
}

}  // namespace talvenmor::gba
