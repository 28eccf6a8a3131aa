// ARM instruction set: one handler per value of bits 27-20 and 7-4 of the
// instruction, chosen from a table built at compile time. Fields inside those
// bits are template constants of the handlers; the few encodings that also
// depend on other bits test them at run time.
#include <array>
#include <bit>
#include <utility>

#include "gba/cpu_shift.h"
#include "gba/gba.h"

namespace talvenmor::gba {

namespace {

// Bit 0 of the target picks the state: set enters Thumb, clear stays in ARM. T is written before
// set_pc, and the whole target, bit 0 included, is passed on.
void branch_exchange(Gba& g, u32 i) {
  const u32 target = g.cpu.r[i & 15];
  if (target & 1) {
    g.cpu.cpsr |= psr::T;
  } else {
    g.cpu.cpsr &= ~psr::T;
  }
  g.set_pc(target);
}

template <bool kByte>
void swap(Gba& g, u32 i) {
  // Rm is read before the load and Rd is written last, so the swap also works when Rd equals Rm or
  // Rn.
  const u32 addr = g.cpu.r[(i >> 16) & 15];
  const u32 rm = g.cpu.r[i & 15];
  const u32 rd = (i >> 12) & 15;
  if constexpr (kByte) {
    const u32 v = g.read8(addr);
    g.write8(addr, static_cast<u8>(rm));
    g.cpu.r[rd] = v;
  } else {
    // The word is read and written at the aligned address. The value read is rotated right by 8
    // times the low address bits. Example: address 0x1002 reads the word at 0x1000 and rotates it
    // by 16, so the addressed halfword ends up in the low half.
    const u32 v = g.read32(addr & ~3u);
    g.write32(addr & ~3u, rm);
    g.cpu.r[rd] = std::rotr(v, static_cast<int>(8 * (addr & 3)));
  }
  g.step_cycles += 2;
}

template <bool kAccumulate, bool kS>
void multiply(Gba& g, u32 i) {
  // Rm is bits 3-0, Rs bits 11-8, the accumulator Rn bits 15-12, and the destination bits 19-16.
  // Only N and Z change; C and V keep their values.
  u32 result = g.cpu.r[i & 15] * g.cpu.r[(i >> 8) & 15];
  if constexpr (kAccumulate) result += g.cpu.r[(i >> 12) & 15];
  g.cpu.r[(i >> 16) & 15] = result;
  if constexpr (kS) g.set_nz(result);
  g.step_cycles += 2;
}

template <bool kSigned, bool kAccumulate, bool kS>
void multiply_long(Gba& g, u32 i) {
  const u32 rm = g.cpu.r[i & 15];
  const u32 rs = g.cpu.r[(i >> 8) & 15];
  const u32 lo = (i >> 12) & 15;
  const u32 hi = (i >> 16) & 15;
  u64 result;
  if constexpr (kSigned) {
    // Rm is widened to i64, so Rs is promoted too and the full signed 64-bit product is formed
    // without overflow.
    result = static_cast<u64>(static_cast<i64>(static_cast<i32>(rm)) * static_cast<i32>(rs));
  } else {
    result = static_cast<u64>(rm) * rs;
  }
  // The accumulator is the RdHi:RdLo pair, read before either half is overwritten.
  if constexpr (kAccumulate) result += (static_cast<u64>(g.cpu.r[hi]) << 32) | g.cpu.r[lo];
  g.cpu.r[lo] = static_cast<u32>(result);
  g.cpu.r[hi] = static_cast<u32>(result >> 32);
  if constexpr (kS) {
    g.flags.n = static_cast<u32>(result >> 32);
    // z gets the OR of both halves, which is zero only when the whole 64-bit result is zero.
    g.flags.z = static_cast<u32>(result >> 32) | static_cast<u32>(result);
  }
  g.step_cycles += 3;
}

void status_transfer(Gba& g, u32 i) {
  // Bit 22 selects SPSR. In modes without an SPSR, MRS reads CPSR and MSR to SPSR does nothing.
  const bool use_spsr = i & 0x400000;
  if ((i & 0x0FBF0FFF) == 0x010F0000) {  // MRS
    g.cpu.r[(i >> 12) & 15] = use_spsr && g.has_spsr() ? g.get_spsr() : g.cpsr_now();
    return;
  }
  // The immediate is 8 bits rotated right by twice bits 11-8. Example: field 0x4FF gives 0xFF
  // rotated by 8, which is 0xFF000000.
  const u32 operand = (i & 0x02000000) ? std::rotr(i & 0xFF, static_cast<int>(((i >> 8) & 15) * 2)) : g.cpu.r[i & 15];
  u32 mask = 0;
  // Bits 16-19 choose the control, extension, status and flag bytes.
  if (i & 0x10000) mask |= 0x000000FF;
  if (i & 0x20000) mask |= 0x0000FF00;
  if (i & 0x40000) mask |= 0x00FF0000;
  if (i & 0x80000) mask |= 0xFF000000;
  if (use_spsr) {
    if (g.has_spsr()) g.set_spsr((operand & mask) | (g.get_spsr() & ~mask));
    return;
  }
  // In User mode only the flag byte can change.
  if ((g.cpu.cpsr & psr::kModeMask) == mode::User) mask &= 0xFF000000;  // flags only
  const u32 old = g.cpsr_now();
  // Masked bits come from the operand and all others from the old value, and T is never taken from
  // the operand. Example: mask 0xFF000000, operand 0xF0000000, old 0x6000001F gives 0xF000001F.
  g.set_cpsr(old ^ (mask & (operand ^ old) & ~psr::T));
}

// Operand forms of data processing.
enum Operand : u32 {
  kImmediate = 0,   // 8 bits rotated
  // kForm - kShiftByImm and kForm - kShiftByReg give the shift type 0-3 (LSL, LSR, ASR, ROR), so
  // the forms span 1-4 and 5-8.
  kShiftByImm = 1,  // + shift type: register shifted by an immediate amount
  kShiftByReg = 5,  // + shift type: register shifted by a register
};

template <u32 kOpcode, bool kS, u32 kForm>
void data_processing(Gba& g, u32 i) {
  const u32 rd = (i >> 12) & 15;
  // C is the shifter carry unless a shift replaces it.
  u32 carry = g.flags.c;
  u32 op2;
  u32 a;
  if constexpr (kForm == kImmediate) {
    const u32 rot = ((i >> 8) & 15) * 2;
    op2 = std::rotr(i & 0xFF, static_cast<int>(rot));
    // A zero rotation leaves C alone; any other rotation sets C to bit 31 of the result.
    if (rot) carry = op2 >> 31;
    a = g.cpu.r[(i >> 16) & 15];
  } else if constexpr (kForm < kShiftByReg) {
    op2 = shift_imm(g.cpu.r[i & 15], kForm - kShiftByImm, (i >> 7) & 31, carry);
    a = g.cpu.r[(i >> 16) & 15];
  } else {
    // Register-specified shift: r15 reads one word further on.
    const u32 rm = i & 15;
    const u32 rn = (i >> 16) & 15;
    const u32 value = rm == 15 ? g.cpu.r[15] + 4 : g.cpu.r[rm];
    a = rn == 15 ? g.cpu.r[15] + 4 : g.cpu.r[rn];
    op2 = shift_reg(value, kForm - kShiftByReg, g.cpu.r[(i >> 8) & 15] & 0xFF, carry);
    // The register-specified shift costs one extra cycle.
    g.step_cycles += 1;
  }

  // Opcodes 8-11 are TST, TEQ, CMP and CMN: they set flags and write no register.
  constexpr bool kTest = kOpcode >= 8 && kOpcode <= 11;
  // With S and Rd = r15, flags are not set from the result; the SPSR is copied back into CPSR
  // instead.
  const bool flags = kS && (kTest || rd != 15);
  // The carry-in is taken before any ALU call can change the flags.
  const u32 c_in = g.flags.c;
  u32 result;
  // Logical opcodes take N and Z from the result and C from the shifter. Arithmetic opcodes set
  // their own flags inside alu_add and alu_sub when flags is true.
  constexpr bool kLogical = kOpcode == 0x0 || kOpcode == 0x8 || kOpcode == 0x1 || kOpcode == 0x9 ||
                            kOpcode == 0xC || kOpcode == 0xD || kOpcode == 0xE || kOpcode == 0xF;
  if constexpr (kOpcode == 0x0 || kOpcode == 0x8) {
    result = a & op2;
  } else if constexpr (kOpcode == 0x1 || kOpcode == 0x9) {
    result = a ^ op2;
  } else if constexpr (kOpcode == 0x2 || kOpcode == 0xA) {
    // A carry-in of 1 makes a plain subtraction. RSB and RSC swap the operands, and ADC, SBC and
    // RSC use the saved C.
    result = g.alu_sub(a, op2, 1, flags);
  } else if constexpr (kOpcode == 0x3) {
    result = g.alu_sub(op2, a, 1, flags);
  } else if constexpr (kOpcode == 0x4 || kOpcode == 0xB) {
    result = g.alu_add(a, op2, 0, flags);
  } else if constexpr (kOpcode == 0x5) {
    result = g.alu_add(a, op2, c_in, flags);
  } else if constexpr (kOpcode == 0x6) {
    result = g.alu_sub(a, op2, c_in, flags);
  } else if constexpr (kOpcode == 0x7) {
    result = g.alu_sub(op2, a, c_in, flags);
  } else if constexpr (kOpcode == 0xC) {
    result = a | op2;
  } else if constexpr (kOpcode == 0xD) {
    result = op2;
  } else if constexpr (kOpcode == 0xE) {
    result = a & ~op2;
  } else {
    result = ~op2;
  }
  if (kLogical && flags) {
    g.set_nzc(result, carry);
  }
  if constexpr (kTest) return;
  if (rd == 15) {
    // CPSR is restored before the jump, so the target is reached in the restored state.
    if (kS) g.restore_cpsr();
    g.set_pc(result);
    return;
  }
  g.cpu.r[rd] = result;
}

// Data processing and the encodings that share its space: BX, SWP, MRS, MSR.
template <u32 kHigh, u32 kLow, u32 kForm>
void data_or_misc(Gba& g, u32 i) {
  // BX is 0x12 with bits 7-4 = 1 and bits 19-8 all ones; other values fall through to data
  // processing.
  if constexpr (kHigh == 0x12 && kLow == 0x1) {
    if ((i & 0x000FFF00) == 0x000FFF00) return branch_exchange(g, i);
  }
  // kHigh 0x10 or 0x14 with bits 7-4 = 9 is SWP. Bit 22 selects the byte form.
  if constexpr ((kHigh & 0xFB) == 0x10 && kLow == 0x9) {
    if ((i & 0x00000F00) == 0) return swap<(kHigh & 4) != 0>(g, i);
  }
  if constexpr ((kHigh & 0xFB) == 0x10 && kLow == 0x0) {
    if ((i & 0x000F0F0F) == 0x000F0000) return status_transfer(g, i);
  }
  // Matches 0x12, 0x16, 0x32 and 0x36: the register and immediate MSR forms, with Rd bits all
  // ones.
  if constexpr ((kHigh & 0xDB) == 0x12) {
    if ((i & 0x0000F000) == 0x0000F000) return status_transfer(g, i);
  }
  // The opcode is bits 24-21 and S is bit 20.
  data_processing<(kHigh >> 1) & 15, (kHigh & 1) != 0, kForm>(g, i);
}

template <bool kPre, bool kUp, bool kByte, bool kWriteBack, bool kLoad, bool kRegister, u32 kType>
void single_transfer(Gba& g, u32 i) {
  const u32 rn = (i >> 16) & 15;
  const u32 rd = (i >> 12) & 15;
  u32 offset;
  if constexpr (kRegister) {
    // The shifter carry is discarded: addressing never changes C.
    u32 unused_carry = g.flags.c;
    offset = shift_imm(g.cpu.r[i & 15], kType, (i >> 7) & 31, unused_carry);
  } else {
    offset = i & 0xFFF;
  }
  const u32 base = g.cpu.r[rn];
  const u32 moved = kUp ? base + offset : base - offset;
  const u32 addr = kPre ? moved : base;
  // Post-indexing always writes the base back; pre-indexing does so only with W.
  constexpr bool kBaseUpdate = !kPre || kWriteBack;
  if constexpr (kLoad) {
    const u32 value = kByte ? g.read8(addr) : g.load32_rot(addr);
    g.step_cycles += 1;
    // The base is written before Rd, so when Rd equals Rn the loaded value wins.
    if (kBaseUpdate) g.cpu.r[rn] = moved;
    if (rd == 15) {
      g.set_pc(value);
    } else {
      g.cpu.r[rd] = value;
    }
  } else {
    // A stored r15 reads one word further on than r15 itself.
    const u32 value = rd == 15 ? g.cpu.r[15] + 4 : g.cpu.r[rd];
    if constexpr (kByte) {
      g.write8(addr, static_cast<u8>(value));
    } else {
      g.write32(addr, value);
    }
    if (kBaseUpdate) g.cpu.r[rn] = moved;
  }
}

template <bool kPre, bool kUp, bool kImmediate, bool kWriteBack, bool kLoad, u32 kType>
void halfword_transfer(Gba& g, u32 i) {
  const u32 rn = (i >> 16) & 15;
  const u32 rd = (i >> 12) & 15;
  // The 8-bit immediate is split: bits 11-8 become 7-4 and bits 3-0 stay put.
  const u32 offset = kImmediate ? ((i >> 4) & 0xF0) | (i & 0xF) : g.cpu.r[i & 15];
  const u32 base = g.cpu.r[rn];
  const u32 moved = kUp ? base + offset : base - offset;
  const u32 addr = kPre ? moved : base;
  constexpr bool kBaseUpdate = !kPre || kWriteBack;
  if constexpr (kLoad) {
    u32 value;
    // kType is bits 6-5: 1 loads an unsigned halfword, 2 a signed byte, 3 a signed halfword.
    if constexpr (kType == 1) {
      value = g.load16_rot(addr);
    } else if constexpr (kType == 2) {
      value = static_cast<u32>(static_cast<i32>(static_cast<i8>(g.read8(addr))));
    } else {
      value = g.load16_signed(addr);
    }
    g.step_cycles += 1;
    if (kBaseUpdate) g.cpu.r[rn] = moved;
    if (rd == 15) {
      g.set_pc(value);
    } else {
      g.cpu.r[rd] = value;
    }
  } else {
    // Only type 1 stores anything; the other types still update the base.
    if constexpr (kType == 1) g.write16(addr, static_cast<u16>(rd == 15 ? g.cpu.r[15] + 4 : g.cpu.r[rd]));
    if (kBaseUpdate) g.cpu.r[rn] = moved;
  }
}

template <bool kPre, bool kUp, bool kS, bool kWriteBack, bool kLoad>
void block_transfer(Gba& g, u32 i) {
  const u32 rn = (i >> 16) & 15;
  u32 list = i & 0xFFFF;
  const u32 n = register_count(list);
  // An empty list transfers r15 alone but moves the base by 0x40.
  const u32 size = list == 0 ? 0x40 : 4 * n;
  if (list == 0) list = 0x8000;
  const u32 base = g.cpu.r[rn];
  u32 addr;
  if constexpr (kUp) {
    // In every mode registers go to ascending addresses from the lowest one. Example:
    // decrement-before of three registers from 0x100 starts at 0xF4 and uses 0xF4, 0xF8 and 0xFC.
    addr = kPre ? base + 4 : base;
  } else {
    addr = kPre ? base - size : base - size + 4;
  }
  const u32 new_base = kUp ? base + size : base - size;
  g.step_cycles += static_cast<i32>(n);
  u32 mask = 0;
  i32 cost = 0;
  // When a pointer comes back, words are accessed at ram + (addr & mask); otherwise each word goes
  // through read32 or write32.
  u8* const ram = g.block_ram(addr, register_count(list), !kLoad, mask, cost);

  if constexpr (!kLoad) {
    const u32 lowest = list & (0u - list);
    for (u32 bits = list; bits != 0; bits &= bits - 1) {
      const u32 reg = static_cast<u32>(std::countr_zero(bits));
      u32 v;
      if (reg == 15) {
        v = g.cpu.r[15] + 4;
      } else if (reg == rn && kWriteBack) {
        // A stored base holds its old value when it is the lowest listed register, and its new
        // value otherwise.
        v = (1u << reg) == lowest ? base : new_base;
      } else {
        v = kS ? g.user_reg(static_cast<int>(reg)) : g.cpu.r[reg];
      }
      if (ram) {
        put32(ram + (addr & mask), v);
      } else {
        g.write32(addr, v);
      }
      addr += 4;
    }
    if (kWriteBack) g.cpu.r[rn] = new_base;
  } else {
    // S without r15 in the list loads user-bank registers. With r15 in the list, it restores CPSR
    // instead.
    const bool user = kS && !(list & 0x8000);
    // Write-back comes before the loads, so a base that is in the list ends up holding the loaded
    // value.
    if (kWriteBack) g.cpu.r[rn] = new_base;
    for (u32 bits = list; bits != 0; bits &= bits - 1) {
      const u32 reg = static_cast<u32>(std::countr_zero(bits));
      const u32 v = ram ? get32(ram + (addr & mask)) : g.read32(addr);
      addr += 4;
      if (reg == 15) {
        if (kS) g.restore_cpsr();
        g.set_pc(v);
      } else if (user) {
        g.set_user_reg(static_cast<int>(reg), v);
      } else {
        g.cpu.r[reg] = v;
      }
    }
  }
}

template <bool kLink>
void branch(Gba& g, u32 i) {
  if constexpr (kLink) g.cpu.r[14] = g.cpu.pc + 4;
  // The 24-bit offset is sign-extended and multiplied by 4. Example: 0xFFFFFE gives -8.
  const i32 offset = static_cast<i32>(i << 8) >> 6;
  g.branch_to<false>(g.cpu.r[15] + static_cast<u32>(offset));
}

// The comment field's bits 23-16 are passed as the SWI number.
void software_interrupt(Gba& g, u32 i) { g.do_swi((i >> 16) & 0xFF); }

void nothing(Gba&, u32) {}  // coprocessor and undefined encodings

// The handler for the instructions with bits 27-20 = kHigh and 7-4 = kLow.
template <u32 kHigh, u32 kLow>
constexpr Gba::ArmOp arm_handler() {
  constexpr u32 kGroup = kHigh >> 5;  // bits 27-25
  constexpr bool kP = (kHigh >> 4) & 1, kU = (kHigh >> 3) & 1, kB = (kHigh >> 2) & 1;
  constexpr bool kW = (kHigh >> 1) & 1, kL = kHigh & 1;
  if constexpr (kGroup == 0) {
    // Bits 7 and 4 both set mark multiply, swap and halfword encodings in this group.
    if constexpr ((kLow & 9) == 9) {
      if constexpr (kLow == 9 && (kHigh & 0xFC) == 0) {
        return &multiply<kW, kL>;
      } else if constexpr (kLow == 9 && (kHigh & 0xF8) == 0x08) {
        return &multiply_long<kB, kW, kL>;
      } else if constexpr (kLow != 9) {
        // Here bit 22 (kB) means an immediate offset, and bits 6-5 are the transfer type.
        return &halfword_transfer<kP, kU, kB, kW, kL, (kLow >> 1) & 3>;
      }
    }
    // Bit 4 chooses the register-specified shift and bits 6-5 give the shift type.
    constexpr u32 kForm = (kLow & 1) ? kShiftByReg + ((kLow >> 1) & 3) : kShiftByImm + ((kLow >> 1) & 3);
    return &data_or_misc<kHigh, kLow, kForm>;
  } else if constexpr (kGroup == 1) {
    // Bits 7-4 belong to the immediate: one handler for all of them.
    return &data_or_misc<kHigh, 0xFF, kImmediate>;
  } else if constexpr (kGroup == 2) {
    return &single_transfer<kP, kU, kB, kW, kL, false, 0>;
  } else if constexpr (kGroup == 3) {
    if constexpr (kLow & 1) return &nothing;  // undefined
    return &single_transfer<kP, kU, kB, kW, kL, true, (kLow >> 1) & 3>;
  } else if constexpr (kGroup == 4) {
    return &block_transfer<kP, kU, kB, kW, kL>;
  } else if constexpr (kGroup == 5) {
    return &branch<kP>;
  } else if constexpr (kGroup == 7 && kP) {
    return &software_interrupt;
  } else {
    return &nothing;
  }
}

template <std::size_t... K>
constexpr std::array<Gba::ArmOp, 4096> make_arm_ops(std::index_sequence<K...>) {
  // Index K is (bits 27-20 << 4) | bits 7-4, so K >> 4 is kHigh and K & 15 is kLow.
  return {arm_handler<(K >> 4), (K & 15)>()...};
}

}  // namespace

const std::array<Gba::ArmOp, 4096> Gba::kArmOps = make_arm_ops(std::make_index_sequence<4096>());

}  // namespace talvenmor::gba
