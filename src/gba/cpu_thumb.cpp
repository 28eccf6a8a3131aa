// Thumb instruction set decoder and executor.
#include "gba/cpu_shift.h"
#include "gba/gba.h"

namespace talvenmor::gba {

void Gba::thumb_execute(u16 op) {
  switch (op >> 11) {
    case 0x00: case 0x01: case 0x02: {  // shift by immediate
      u32 carry = (cpsr >> 29) & 1;
      const u32 result = shift_imm(r[(op >> 3) & 7], (op >> 11) & 3, (op >> 6) & 31, carry);
      r[op & 7] = result;
      set_nz(result);
      cpsr = (cpsr & ~0x20000000u) | (carry << 29);
      return;
    }
    case 0x03: {  // ADD/SUB register or 3-bit immediate
      const u32 operand = (op & 0x400) ? (op >> 6) & 7u : r[(op >> 6) & 7];
      const u32 a = r[(op >> 3) & 7];
      r[op & 7] = (op & 0x200) ? alu_sub(a, operand, 1, true) : alu_add(a, operand, 0, true);
      return;
    }
    case 0x04: {  // MOV Rd, #imm8
      const u32 imm = op & 0xFF;
      r[(op >> 8) & 7] = imm;
      set_nz(imm);
      return;
    }
    case 0x05: alu_sub(r[(op >> 8) & 7], op & 0xFFu, 1, true); return;  // CMP
    case 0x06: r[(op >> 8) & 7] = alu_add(r[(op >> 8) & 7], op & 0xFFu, 0, true); return;
    case 0x07: r[(op >> 8) & 7] = alu_sub(r[(op >> 8) & 7], op & 0xFFu, 1, true); return;
    case 0x08:
      if (op & 0x400) {
        thumb_hi_reg(op);
      } else {
        thumb_alu(op);
      }
      return;
    case 0x09:  // LDR Rd, [PC, #imm8*4]
      r[(op >> 8) & 7] = read32((r[15] & ~3u) + (op & 0xFFu) * 4);
      step_cycles += 1;
      return;
    case 0x0A: case 0x0B:
    case 0x0C: case 0x0D: case 0x0E: case 0x0F:
    case 0x10: case 0x11:
    case 0x12: case 0x13:
      thumb_load_store(op);
      return;
    case 0x14:  // ADD Rd, PC, #imm8*4
      r[(op >> 8) & 7] = (r[15] & ~3u) + (op & 0xFFu) * 4;
      return;
    case 0x15:  // ADD Rd, SP, #imm8*4
      r[(op >> 8) & 7] = r[13] + (op & 0xFFu) * 4;
      return;
    case 0x16: case 0x17:
      if ((op & 0xFF00) == 0xB000) {  // ADD SP, #+-imm7*4
        const u32 imm = (op & 0x7Fu) * 4;
        r[13] = (op & 0x80) ? r[13] - imm : r[13] + imm;
      } else if ((op & 0x0600) == 0x0400) {
        thumb_block(op);
      }
      return;
    case 0x18: case 0x19:
      thumb_block(op);
      return;
    case 0x1A: case 0x1B: {
      const u32 cond = (op >> 8) & 15;
      if (cond == 15) {
        do_swi(op & 0xFF);
      } else if (cond != 14 && cond_passed(cond)) {
        set_pc(r[15] + static_cast<u32>(static_cast<i32>(static_cast<i8>(op & 0xFF)) * 2));
      }
      return;
    }
    case 0x1C: {  // B
      const i32 offset = static_cast<i32>(static_cast<u32>(op) << 21) >> 20;
      set_pc(r[15] + static_cast<u32>(offset));
      return;
    }
    case 0x1E: {  // BL, first half
      const i32 offset = static_cast<i32>(static_cast<u32>(op) << 21) >> 9;
      r[14] = r[15] + static_cast<u32>(offset);
      return;
    }
    case 0x1F: {  // BL, second half
      const u32 target = r[14] + (op & 0x7FFu) * 2;
      r[14] = (pc + 2) | 1;
      set_pc(target);
      return;
    }
    default:
      return;  // 11101: BLX suffix of later processors
  }
}

void Gba::thumb_alu(u16 op) {
  const u32 rd = op & 7;
  const u32 rs = r[(op >> 3) & 7];
  const u32 d = r[rd];
  const u32 c_in = (cpsr >> 29) & 1;
  switch ((op >> 6) & 15) {
    case 0x0: r[rd] = d & rs; set_nz(r[rd]); return;
    case 0x1: r[rd] = d ^ rs; set_nz(r[rd]); return;
    case 0x2: case 0x3: case 0x4: case 0x7: {
      static constexpr u32 kType[8] = {0, 0, 0, 1, 2, 0, 0, 3};
      u32 carry = c_in;
      const u32 result = shift_reg(d, kType[(op >> 6) & 7], rs & 0xFF, carry);
      r[rd] = result;
      set_nz(result);
      cpsr = (cpsr & ~0x20000000u) | (carry << 29);
      step_cycles += 1;
      return;
    }
    case 0x5: r[rd] = alu_add(d, rs, c_in, true); return;
    case 0x6: r[rd] = alu_sub(d, rs, c_in, true); return;
    case 0x8: set_nz(d & rs); return;
    case 0x9: r[rd] = alu_sub(0, rs, 1, true); return;
    case 0xA: alu_sub(d, rs, 1, true); return;
    case 0xB: alu_add(d, rs, 0, true); return;
    case 0xC: r[rd] = d | rs; set_nz(r[rd]); return;
    case 0xD: r[rd] = d * rs; set_nz(r[rd]); step_cycles += 2; return;
    case 0xE: r[rd] = d & ~rs; set_nz(r[rd]); return;
    default: r[rd] = ~rs; set_nz(r[rd]); return;
  }
}

void Gba::thumb_hi_reg(u16 op) {
  const u32 rd = (op & 7) | ((op >> 4) & 8);
  const u32 rs = (op >> 3) & 15;
  switch ((op >> 8) & 3) {
    case 0: {
      const u32 result = r[rd] + r[rs];
      if (rd == 15) {
        set_pc(result);
      } else {
        r[rd] = result;
      }
      return;
    }
    case 1: alu_sub(r[rd], r[rs], 1, true); return;
    case 2:
      if (rd == 15) {
        set_pc(r[rs]);
      } else {
        r[rd] = r[rs];
      }
      return;
    default: {
      if (op & 0x80) return;  // BLX of later processors
      const u32 target = r[rs];
      if (!(target & 1)) cpsr &= ~0x20u;
      set_pc(target);
      return;
    }
  }
}

void Gba::thumb_load_store(u16 op) {
  const u32 rd = op & 7;
  const u32 rb = r[(op >> 3) & 7];
  switch (op >> 12) {
    case 0x5: {  // register offset
      const u32 addr = rb + r[(op >> 6) & 7];
      switch ((op >> 9) & 7) {
        case 0: write32(addr, r[rd]); return;
        case 1: write16(addr, static_cast<u16>(r[rd])); return;
        case 2: write8(addr, static_cast<u8>(r[rd])); return;
        case 3: r[rd] = static_cast<u32>(static_cast<i32>(static_cast<i8>(read8(addr)))); break;
        case 4: r[rd] = load32_rot(addr); break;
        case 5: r[rd] = load16_rot(addr); break;
        case 6: r[rd] = read8(addr); break;
        default: r[rd] = load16_signed(addr); break;
      }
      step_cycles += 1;
      return;
    }
    case 0x6: {  // word, imm5*4
      const u32 addr = rb + ((op >> 6) & 31u) * 4;
      if (op & 0x800) {
        r[rd] = load32_rot(addr);
        step_cycles += 1;
      } else {
        write32(addr, r[rd]);
      }
      return;
    }
    case 0x7: {  // byte, imm5
      const u32 addr = rb + ((op >> 6) & 31u);
      if (op & 0x800) {
        r[rd] = read8(addr);
        step_cycles += 1;
      } else {
        write8(addr, static_cast<u8>(r[rd]));
      }
      return;
    }
    case 0x8: {  // halfword, imm5*2
      const u32 addr = rb + ((op >> 6) & 31u) * 2;
      if (op & 0x800) {
        r[rd] = load16_rot(addr);
        step_cycles += 1;
      } else {
        write16(addr, static_cast<u16>(r[rd]));
      }
      return;
    }
    default: {  // SP-relative
      const u32 reg = (op >> 8) & 7;
      const u32 addr = r[13] + (op & 0xFFu) * 4;
      if (op & 0x800) {
        r[reg] = load32_rot(addr);
        step_cycles += 1;
      } else {
        write32(addr, r[reg]);
      }
      return;
    }
  }
}

void Gba::thumb_block(u16 op) {
  const u32 list = op & 0xFF;
  const bool load = op & 0x800;
  if ((op >> 12) == 0xB) {  // PUSH / POP
    const bool extra = op & 0x100;  // LR for PUSH, PC for POP
    const u32 count = count_bits16(list) + (extra ? 1 : 0);
    step_cycles += static_cast<i32>(count);
    if (!load) {
      u32 addr = r[13] - 4 * count;
      r[13] = addr;
      for (u32 reg = 0; reg < 8; ++reg) {
        if (list & (1u << reg)) {
          write32(addr, r[reg]);
          addr += 4;
        }
      }
      if (extra) write32(addr, r[14]);
      return;
    }
    u32 addr = r[13];
    for (u32 reg = 0; reg < 8; ++reg) {
      if (list & (1u << reg)) {
        r[reg] = read32(addr);
        addr += 4;
      }
    }
    if (extra) {
      const u32 target = read32(addr);
      addr += 4;
      r[13] = addr;
      set_pc(target);
      return;
    }
    r[13] = addr;
    return;
  }

  // STMIA / LDMIA Rb!, {list}
  const u32 rb = (op >> 8) & 7;
  const u32 base = r[rb];
  if (list == 0) {
    if (load) {
      const u32 target = read32(base);
      r[rb] = base + 0x40;
      set_pc(target);
    } else {
      write32(base, r[15] + 2);
      r[rb] = base + 0x40;
    }
    return;
  }
  const u32 count = count_bits16(list);
  const u32 final_base = base + 4 * count;
  step_cycles += static_cast<i32>(count);
  u32 addr = base;
  if (!load) {
    bool first = true;
    for (u32 reg = 0; reg < 8; ++reg) {
      if (!(list & (1u << reg))) continue;
      write32(addr, reg == rb ? (first ? base : final_base) : r[reg]);
      addr += 4;
      first = false;
    }
    r[rb] = final_base;
    return;
  }
  for (u32 reg = 0; reg < 8; ++reg) {
    if (!(list & (1u << reg))) continue;
    r[reg] = read32(addr);
    addr += 4;
  }
  if (!(list & (1u << rb))) r[rb] = final_base;
}

}  // namespace talvenmor::gba
