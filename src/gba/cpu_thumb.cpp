// Thumb instruction set: one handler per value of the top ten bits of the
// instruction, chosen from a table built at compile time. Every field inside
// those ten bits is a template constant of the handler.
#include <array>
#include <bit>
#include <utility>

#include "gba/cpu_shift.h"
#include "gba/gba.h"

namespace talvenmor::gba {

namespace {

// The handlers are inlined into the running loop (run_thumb); the table keeps
// out-of-line copies for single steps.

// Thumb handlers read pc from cpu.pc (the instruction's own address): the
// running loop does not keep r15 up to date from step to step.
inline u32 pc_operand(const Gba& g) { return g.cpu.pc + 4; }

// A register operand of the high-register instructions, where r15 reads as pc.
template <bool kHigh>
inline u32 reg_operand(const Gba& g, u32 i) {
  if constexpr (kHigh) {
    if (i == 15) return pc_operand(g);
  }
  return g.cpu.r[i];
}

// LSL/LSR/ASR Rd, Rs, #imm5
template <u32 kType, u32 kAmount>
[[gnu::always_inline]] inline void shift_immediate(Gba& g, u16 op) {
  u32 carry = g.flags.c;
  const u32 result = shift_imm(g.cpu.r[(op >> 3) & 7], kType, kAmount, carry);
  g.cpu.r[op & 7] = result;
  g.set_nzc(result, carry);
}

// ADD/SUB Rd, Rs, Rn or #imm3
template <bool kImmediate, bool kSub, u32 kField>
[[gnu::always_inline]] inline void add_sub(Gba& g, u16 op) {
  const u32 operand = kImmediate ? kField : g.cpu.r[kField];
  const u32 a = g.cpu.r[(op >> 3) & 7];
  g.cpu.r[op & 7] = kSub ? g.alu_sub(a, operand, 1, true) : g.alu_add(a, operand, 0, true);
}

// MOV/CMP/ADD/SUB Rd, #imm8
template <u32 kOp, u32 kRd>
[[gnu::always_inline]] inline void immediate(Gba& g, u16 op) {
  const u32 imm = op & 0xFFu;
  if constexpr (kOp == 0) {
    g.cpu.r[kRd] = imm;
    g.set_nz(imm);
  } else if constexpr (kOp == 1) {
    g.alu_sub(g.cpu.r[kRd], imm, 1, true);
  } else if constexpr (kOp == 2) {
    g.cpu.r[kRd] = g.alu_add(g.cpu.r[kRd], imm, 0, true);
  } else {
    g.cpu.r[kRd] = g.alu_sub(g.cpu.r[kRd], imm, 1, true);
  }
}

template <u32 kOp>
[[gnu::always_inline]] inline void alu(Gba& g, u16 op) {
  const u32 rd = op & 7;
  const u32 rs = g.cpu.r[(op >> 3) & 7];
  const u32 d = g.cpu.r[rd];
  const u32 c_in = g.flags.c;
  if constexpr (kOp == 0x0) {
    g.cpu.r[rd] = d & rs;
    g.set_nz(g.cpu.r[rd]);
  } else if constexpr (kOp == 0x1) {
    g.cpu.r[rd] = d ^ rs;
    g.set_nz(g.cpu.r[rd]);
  } else if constexpr (kOp == 0x2 || kOp == 0x3 || kOp == 0x4 || kOp == 0x7) {
    constexpr u32 kType = kOp == 0x2 ? 0 : kOp == 0x3 ? 1 : kOp == 0x4 ? 2 : 3;
    u32 carry = c_in;
    const u32 result = shift_reg(d, kType, rs & 0xFF, carry);
    g.cpu.r[rd] = result;
    g.set_nzc(result, carry);
    g.step_cycles += 1;
  } else if constexpr (kOp == 0x5) {
    g.cpu.r[rd] = g.alu_add(d, rs, c_in, true);
  } else if constexpr (kOp == 0x6) {
    g.cpu.r[rd] = g.alu_sub(d, rs, c_in, true);
  } else if constexpr (kOp == 0x8) {
    g.set_nz(d & rs);
  } else if constexpr (kOp == 0x9) {
    g.cpu.r[rd] = g.alu_sub(0, rs, 1, true);
  } else if constexpr (kOp == 0xA) {
    g.alu_sub(d, rs, 1, true);
  } else if constexpr (kOp == 0xB) {
    g.alu_add(d, rs, 0, true);
  } else if constexpr (kOp == 0xC) {
    g.cpu.r[rd] = d | rs;
    g.set_nz(g.cpu.r[rd]);
  } else if constexpr (kOp == 0xD) {
    g.cpu.r[rd] = d * rs;
    g.set_nz(g.cpu.r[rd]);
    g.step_cycles += 2;
  } else if constexpr (kOp == 0xE) {
    g.cpu.r[rd] = d & ~rs;
    g.set_nz(g.cpu.r[rd]);
  } else {
    g.cpu.r[rd] = ~rs;
    g.set_nz(g.cpu.r[rd]);
  }
}

// ADD/CMP/MOV on all sixteen registers, and BX.
template <u32 kOp, bool kH1, bool kH2>
[[gnu::always_inline]] inline void hi_reg(Gba& g, u16 op) {
  const u32 rd = (op & 7) | (kH1 ? 8 : 0);
  const u32 rs = ((op >> 3) & 7) | (kH2 ? 8 : 0);
  if constexpr (kOp == 0) {
    const u32 result = reg_operand<kH1>(g, rd) + reg_operand<kH2>(g, rs);
    if (rd == 15) {
      g.set_pc(result);
    } else {
      g.cpu.r[rd] = result;
    }
  } else if constexpr (kOp == 1) {
    g.alu_sub(reg_operand<kH1>(g, rd), reg_operand<kH2>(g, rs), 1, true);
  } else if constexpr (kOp == 2) {
    if (rd == 15) {
      g.set_pc(reg_operand<kH2>(g, rs));
    } else {
      g.cpu.r[rd] = reg_operand<kH2>(g, rs);
    }
  } else {
    if constexpr (kH1) return;  // BLX of later processors
    const u32 target = reg_operand<kH2>(g, rs);
    if (!(target & 1)) g.cpu.cpsr &= ~psr::T;
    g.set_pc(target);
  }
}

// LDR Rd, [PC, #imm8*4]
template <u32 kRd>
[[gnu::always_inline]] inline void load_pc_relative(Gba& g, u16 op) {
  g.cpu.r[kRd] = g.read32((pc_operand(g) & ~3u) + (op & 0xFFu) * 4);
  g.step_cycles += 1;
}

// Loads and stores with a register offset.
template <u32 kOp, u32 kRo>
[[gnu::always_inline]] inline void load_store_register(Gba& g, u16 op) {
  const u32 rd = op & 7;
  const u32 addr = g.cpu.r[(op >> 3) & 7] + g.cpu.r[kRo];
  if constexpr (kOp == 0) {
    g.loop_store32(addr, g.cpu.r[rd]);
  } else if constexpr (kOp == 1) {
    g.loop_store16(addr, static_cast<u16>(g.cpu.r[rd]));
  } else if constexpr (kOp == 2) {
    g.write8(addr, static_cast<u8>(g.cpu.r[rd]));
  } else {
    if constexpr (kOp == 3) {
      g.cpu.r[rd] = static_cast<u32>(static_cast<i32>(static_cast<i8>(g.read8(addr))));
    } else if constexpr (kOp == 4) {
      g.cpu.r[rd] = g.loop_load32(addr);
    } else if constexpr (kOp == 5) {
      g.cpu.r[rd] = g.loop_load16(addr);
    } else if constexpr (kOp == 6) {
      g.cpu.r[rd] = g.read8(addr);
    } else {
      g.cpu.r[rd] = g.load16_signed(addr);
    }
    g.step_cycles += 1;
  }
}

// Word and byte transfers with a five-bit immediate offset.
template <bool kByte, bool kLoad, u32 kOffset>
[[gnu::always_inline]] inline void load_store_immediate(Gba& g, u16 op) {
  const u32 rd = op & 7;
  const u32 addr = g.cpu.r[(op >> 3) & 7] + (kByte ? kOffset : kOffset * 4);
  if constexpr (kLoad) {
    g.cpu.r[rd] = kByte ? g.read8(addr) : g.loop_load32(addr);
    g.step_cycles += 1;
  } else if constexpr (kByte) {
    g.write8(addr, static_cast<u8>(g.cpu.r[rd]));
  } else {
    g.loop_store32(addr, g.cpu.r[rd]);
  }
}

// Halfword transfers with a five-bit immediate offset.
template <bool kLoad, u32 kOffset>
[[gnu::always_inline]] inline void load_store_halfword(Gba& g, u16 op) {
  const u32 rd = op & 7;
  const u32 addr = g.cpu.r[(op >> 3) & 7] + kOffset * 2;
  if constexpr (kLoad) {
    g.cpu.r[rd] = g.loop_load16(addr);
    g.step_cycles += 1;
  } else {
    g.loop_store16(addr, static_cast<u16>(g.cpu.r[rd]));
  }
}

// LDR/STR Rd, [SP, #imm8*4]
template <bool kLoad, u32 kRd>
[[gnu::always_inline]] inline void load_store_sp(Gba& g, u16 op) {
  const u32 addr = g.cpu.r[13] + (op & 0xFFu) * 4;
  if constexpr (kLoad) {
    g.cpu.r[kRd] = g.loop_load32(addr);
    g.step_cycles += 1;
  } else {
    g.loop_store32(addr, g.cpu.r[kRd]);
  }
}

// ADD Rd, PC/SP, #imm8*4
template <bool kSp, u32 kRd>
[[gnu::always_inline]] inline void address(Gba& g, u16 op) {
  g.cpu.r[kRd] = (kSp ? g.cpu.r[13] : (pc_operand(g) & ~3u)) + (op & 0xFFu) * 4;
}

// ADD SP, #+-imm7*4
[[gnu::always_inline]] inline void adjust_sp(Gba& g, u16 op) {
  const u32 imm = (op & 0x7Fu) * 4;
  g.cpu.r[13] = (op & 0x80) ? g.cpu.r[13] - imm : g.cpu.r[13] + imm;
}

// PUSH {list, LR} / POP {list, PC}
template <bool kLoad, bool kExtra>
[[gnu::always_inline]] inline void push_pop(Gba& g, u16 op) {
  const u32 list = op & 0xFF;
  const u32 count = register_count(list) + (kExtra ? 1 : 0);
  g.step_cycles += static_cast<i32>(count);
  u32 mask = 0;
  i32 cost = 0;
  if constexpr (!kLoad) {
    u32 addr = g.cpu.r[13] - 4 * count;
    g.cpu.r[13] = addr;
    u8* const ram = g.block_ram(addr, count, true, mask, cost);
    for (u32 bits = list; bits != 0; bits &= bits - 1) {
      const u32 reg = static_cast<u32>(std::countr_zero(bits));
      if (ram) {
        put32(ram + (addr & mask), g.cpu.r[reg]);
      } else {
        g.write32(addr, g.cpu.r[reg]);
      }
      addr += 4;
    }
    if (kExtra) {
      if (ram) {
        put32(ram + (addr & mask), g.cpu.r[14]);
      } else {
        g.write32(addr, g.cpu.r[14]);
      }
    }
  } else {
    u32 addr = g.cpu.r[13];
    const u8* const ram = g.block_ram(addr, count, false, mask, cost);
    for (u32 bits = list; bits != 0; bits &= bits - 1) {
      const u32 reg = static_cast<u32>(std::countr_zero(bits));
      g.cpu.r[reg] = ram ? get32(ram + (addr & mask)) : g.read32(addr);
      addr += 4;
    }
    if constexpr (kExtra) {
      const u32 target = ram ? get32(ram + (addr & mask)) : g.read32(addr);
      addr += 4;
      g.cpu.r[13] = addr;
      g.set_pc(target);
    } else {
      g.cpu.r[13] = addr;
    }
  }
}

// STMIA / LDMIA Rb!, {list}
template <bool kLoad, u32 kRb>
[[gnu::always_inline]] inline void multiple(Gba& g, u16 op) {
  const u32 list = op & 0xFF;
  const u32 base = g.cpu.r[kRb];
  if (list == 0) {
    if constexpr (kLoad) {
      const u32 target = g.read32(base);
      g.cpu.r[kRb] = base + 0x40;
      g.set_pc(target);
    } else {
      g.write32(base, pc_operand(g) + 2);
      g.cpu.r[kRb] = base + 0x40;
    }
    return;
  }
  const u32 count = register_count(list);
  const u32 final_base = base + 4 * count;
  g.step_cycles += static_cast<i32>(count);
  u32 addr = base;
  u32 mask = 0;
  i32 cost = 0;
  u8* const ram = g.block_ram(addr, count, !kLoad, mask, cost);
  if constexpr (!kLoad) {
    const u32 lowest = list & (0u - list);
    for (u32 bits = list; bits != 0; bits &= bits - 1) {
      const u32 reg = static_cast<u32>(std::countr_zero(bits));
      const u32 v = reg == kRb ? ((1u << reg) == lowest ? base : final_base) : g.cpu.r[reg];
      if (ram) {
        put32(ram + (addr & mask), v);
      } else {
        g.write32(addr, v);
      }
      addr += 4;
    }
    g.cpu.r[kRb] = final_base;
  } else {
    for (u32 bits = list; bits != 0; bits &= bits - 1) {
      const u32 reg = static_cast<u32>(std::countr_zero(bits));
      g.cpu.r[reg] = ram ? get32(ram + (addr & mask)) : g.read32(addr);
      addr += 4;
    }
    if (!(list & (1u << kRb))) g.cpu.r[kRb] = final_base;
  }
}

// Conditional branch; condition 15 is SWI, 14 does nothing.
template <u32 kCond>
[[gnu::always_inline]] inline void branch_conditional(Gba& g, u16 op) {
  if constexpr (kCond == 15) {
    g.do_swi(op & 0xFF);
  } else if constexpr (kCond != 14) {
    if (g.cond_now(kCond)) {
      g.branch_to<true>(pc_operand(g) + static_cast<u32>(static_cast<i32>(static_cast<i8>(op & 0xFF)) * 2));
    }
  }
}

[[gnu::always_inline]] inline void branch(Gba& g, u16 op) {
  const i32 offset = static_cast<i32>(static_cast<u32>(op) << 21) >> 20;
  g.branch_to<true>(pc_operand(g) + static_cast<u32>(offset));
}

[[gnu::always_inline]] inline void branch_link_high(Gba& g, u16 op) {
  const i32 offset = static_cast<i32>(static_cast<u32>(op) << 21) >> 9;
  g.cpu.r[14] = pc_operand(g) + static_cast<u32>(offset);
}

[[gnu::always_inline]] inline void branch_link_low(Gba& g, u16 op) {
  const u32 target = g.cpu.r[14] + (op & 0x7FFu) * 2;
  g.cpu.r[14] = (g.cpu.pc + 2) | 1;
  g.set_pc(target);
}

void nothing(Gba&, u16) {}  // 11101: the BLX suffix of later processors

// The handler for the instructions whose top ten bits are K.
template <u32 K>
constexpr Gba::ThumbOp thumb_handler() {
  constexpr u32 top5 = K >> 5;
  if constexpr (top5 <= 2) {
    return &shift_immediate<top5, K & 31>;
  } else if constexpr (top5 == 3) {
    return &add_sub<((K >> 4) & 1) != 0, ((K >> 3) & 1) != 0, K & 7>;
  } else if constexpr (top5 <= 7) {
    return &immediate<(K >> 5) & 3, (K >> 2) & 7>;
  } else if constexpr ((K >> 4) == 0x10) {
    return &alu<K & 15>;
  } else if constexpr ((K >> 4) == 0x11) {
    return &hi_reg<(K >> 2) & 3, ((K >> 1) & 1) != 0, (K & 1) != 0>;
  } else if constexpr (top5 == 9) {
    return &load_pc_relative<(K >> 2) & 7>;
  } else if constexpr ((K >> 6) == 0x5) {
    return &load_store_register<(K >> 3) & 7, K & 7>;
  } else if constexpr ((K >> 7) == 0x3) {
    return &load_store_immediate<((K >> 6) & 1) != 0, ((K >> 5) & 1) != 0, K & 31>;
  } else if constexpr ((K >> 6) == 0x8) {
    return &load_store_halfword<((K >> 5) & 1) != 0, K & 31>;
  } else if constexpr ((K >> 6) == 0x9) {
    return &load_store_sp<((K >> 5) & 1) != 0, (K >> 2) & 7>;
  } else if constexpr ((K >> 6) == 0xA) {
    return &address<((K >> 5) & 1) != 0, (K >> 2) & 7>;
  } else if constexpr ((K >> 2) == 0xB0) {
    return &adjust_sp;
  } else if constexpr (((K >> 2) & 0xF6) == 0xB4) {
    return &push_pop<((K >> 5) & 1) != 0, ((K >> 2) & 1) != 0>;
  } else if constexpr ((K >> 6) == 0xB) {
    return &nothing;
  } else if constexpr ((K >> 6) == 0xC) {
    return &multiple<((K >> 5) & 1) != 0, (K >> 2) & 7>;
  } else if constexpr ((K >> 6) == 0xD) {
    return &branch_conditional<(K >> 2) & 15>;
  } else if constexpr (top5 == 0x1C) {
    return &branch;
  } else if constexpr (top5 == 0x1E) {
    return &branch_link_high;
  } else if constexpr (top5 == 0x1F) {
    return &branch_link_low;
  } else {
    return &nothing;
  }
}

// Whether the handler for top ten bits K can move pc (then cpu.branched tells).
template <u32 K>
constexpr bool thumb_may_branch() {
  if constexpr ((K >> 4) == 0x11) {
    return ((K >> 2) & 3) == 3 || ((K & 2) != 0 && ((K >> 2) & 3) != 1);  // BX, or ADD/MOV to r8-r15
  } else if constexpr (((K >> 2) & 0xF6) == 0xB4) {
    return ((K >> 5) & 1) != 0 && ((K >> 2) & 1) != 0;  // POP {..., PC}
  } else if constexpr ((K >> 6) == 0xC) {
    return ((K >> 5) & 1) != 0;  // LDMIA with an empty list loads pc
  } else if constexpr ((K >> 6) == 0xD) {
    return ((K >> 2) & 15) != 14;  // conditional branches and SWI
  } else {
    return (K >> 5) == 0x1C || (K >> 5) == 0x1F;  // B, BL
  }
}

template <std::size_t... K>
constexpr std::array<Gba::ThumbOp, 1024> make_thumb_ops(std::index_sequence<K...>) {
  return {thumb_handler<K>()...};
}

}  // namespace

const std::array<Gba::ThumbOp, 1024> Gba::kThumbOps = make_thumb_ops(std::make_index_sequence<1024>());

// Every value of the top ten bits, as three hex digits a, b, c (a up to 3).
#define TALVENMOR_THUMB_16(m, a, b)                                                                                \
  m(a, b, 0) m(a, b, 1) m(a, b, 2) m(a, b, 3) m(a, b, 4) m(a, b, 5) m(a, b, 6) m(a, b, 7) m(a, b, 8) m(a, b, 9) \
      m(a, b, A) m(a, b, B) m(a, b, C) m(a, b, D) m(a, b, E) m(a, b, F)
#define TALVENMOR_THUMB_256(m, a)                                                                                 \
  TALVENMOR_THUMB_16(m, a, 0) TALVENMOR_THUMB_16(m, a, 1) TALVENMOR_THUMB_16(m, a, 2) TALVENMOR_THUMB_16(m, a, 3) \
  TALVENMOR_THUMB_16(m, a, 4) TALVENMOR_THUMB_16(m, a, 5) TALVENMOR_THUMB_16(m, a, 6) TALVENMOR_THUMB_16(m, a, 7) \
  TALVENMOR_THUMB_16(m, a, 8) TALVENMOR_THUMB_16(m, a, 9) TALVENMOR_THUMB_16(m, a, A) TALVENMOR_THUMB_16(m, a, B) \
  TALVENMOR_THUMB_16(m, a, C) TALVENMOR_THUMB_16(m, a, D) TALVENMOR_THUMB_16(m, a, E) TALVENMOR_THUMB_16(m, a, F)
#define TALVENMOR_THUMB_ALL(m) \
  TALVENMOR_THUMB_256(m, 0) TALVENMOR_THUMB_256(m, 1) TALVENMOR_THUMB_256(m, 2) TALVENMOR_THUMB_256(m, 3)
// A handler's place in the running loop, and its entry in the loop's table.
#define TALVENMOR_THUMB_CASE(a, b, c)                          \
  thumb_##a##b##c : {                                          \
    constexpr u32 kIndex = 0x##a##b##c;                        \
    constexpr ThumbOp handler = thumb_handler<kIndex>();       \
    handler(*this, static_cast<u16>(op));                      \
    if constexpr (thumb_may_branch<kIndex>()) goto may_branch; \
    goto straight;                                             \
  }
#define TALVENMOR_THUMB_ADDRESS(a, b, c) &&thumb_##a##b##c,

// Thumb steps until the batch ends or the processor leaves Thumb state: the
// fetch, the handler (inlined, reached by one jump through a table of label
// addresses; a switch's table would hold offsets to add first) and the batch
// bookkeeping in one loop, with the code pointer and the fetch cost in
// registers and pc in cpu.pc alone. Two things are settled only when the loop
// ends: r15 (the handlers read pc from cpu.pc) and the open-bus value, which
// while steps run from the fetch window is the step's own halfword there.
// Not vectorized: N and Z take the same value in most handlers, and two plain
// stores are cheaper than the vector shuffle GCC would make of them.
__attribute__((optimize("no-tree-slp-vectorize"))) void Gba::run_thumb() {
  static const void* const kCases[] = {TALVENMOR_THUMB_ALL(TALVENMOR_THUMB_ADDRESS)};
  static_assert(std::size(kCases) == 1024);
  // The step that ran last is found from the cursor when the loop ends.
  u32 outside = 0;  // the latest step's instruction when it was not in the window
  FetchCursor code;
  i64 fetch_wait = fetch_wait16;
  for (;;) {
    u32 op;
    if (code.at == code.end) [[unlikely]] {
      const u32 pc = cpu.pc;
      const u32 off = pc - fetch_base;
      if (off < fetch_span) {
        code = {fetch_mem + off, fetch_mem + fetch_span};
        open_bus_at_pc = true;
      } else {
        open_bus_at_pc = false;
        step_cycles = 0;
        op = fetch16(pc);
        move_fetch_window(pc);
        fetch_wait = fetch_wait16;
        if (pc - fetch_base < fetch_span) {
          // The window now holds this halfword: the open bus reads it there.
          code = {fetch_mem + (pc - fetch_base) + 2, fetch_mem + fetch_span};
          open_bus_at_pc = true;
        } else {
          code = {};
          outside = pc;
        }
        goto execute;
      }
    }
    op = get16(code.at);
    code.at += 2;
    step_cycles = fetch_wait;
  execute:
    goto *kCases[op >> 6];
    TALVENMOR_THUMB_ALL(TALVENMOR_THUMB_CASE)
  may_branch:
    if (cpu.branched) {
      cpu.branched = false;
      code.end = code.at;
      if (!spend(step_cycles)) break;
      // The state changes only with a branch (BX, a return from an exception,
      // a SWI entry); whatever else writes CPSR ends the batch.
      if (!(cpu.cpsr & psr::T)) [[unlikely]] break;
      continue;
    }
  straight:
    cpu.pc += 2;
    if (!spend(step_cycles)) break;
  }
  u32 last = outside;
  if (open_bus_at_pc) {
    const u8* at = code.at - 2;
    last = fetch_base + static_cast<u32>(at - fetch_mem);
    open_bus_value = get16(at) * 0x00010001u;
    open_bus_at_pc = false;
  }
  cpu.r[15] = last + 4;
}

#undef TALVENMOR_THUMB_ADDRESS
#undef TALVENMOR_THUMB_CASE
#undef TALVENMOR_THUMB_ALL
#undef TALVENMOR_THUMB_256
#undef TALVENMOR_THUMB_16

}  // namespace talvenmor::gba
