// ARM7TDMI processor: registers, banking, reset and the step.
#include "gba/gba.h"

#include <algorithm>
#include <cstring>

namespace talvenmor::gba {

namespace {

// Register bank of a mode: FIQ 1, IRQ 2, Supervisor 3, Abort 4, Undefined 5, others 0.
constexpr int kBankOf[11] = {1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 5};

// Supervisor mode with IRQs and FIQs disabled.
constexpr u32 kResetStatus = psr::I | psr::F | mode::Supervisor;

inline int bank_of(u32 mode) {
  const u32 i = (mode & psr::kModeMask) - mode::Fiq;
  return i < 11 ? kBankOf[i] : 0;
}

}  // namespace

void Gba::switch_mode(u32 mode) {
  loop_dirty = true;
  end_batch();  // the I bit may change
  mode &= psr::kModeMask;
  const int o = bank_of(cpu.cpsr);
  const int n = bank_of(mode);
  if (o != n) {
    cpu.bank_sp[o] = cpu.r[13];
    cpu.bank_lr[o] = cpu.r[14];
    if (o == 1) {
      for (int i = 0; i < 5; ++i) {
        cpu.fiq_hi[i] = cpu.r[8 + i];
        cpu.r[8 + i] = cpu.usr_hi[i];
      }
    }
    if (n == 1) {
      for (int i = 0; i < 5; ++i) {
        cpu.usr_hi[i] = cpu.r[8 + i];
        cpu.r[8 + i] = cpu.fiq_hi[i];
      }
    }
    cpu.r[13] = cpu.bank_sp[n];
    cpu.r[14] = cpu.bank_lr[n];
  }
  cpu.cpsr = (cpu.cpsr & ~psr::kModeMask) | mode;
}

void Gba::set_cpsr(u32 value) {
  switch_mode(value & psr::kModeMask);
  cpu.cpsr = value;
  flags_in();
}

bool Gba::has_spsr() const { return bank_of(cpu.cpsr) != 0; }
u32 Gba::get_spsr() const {
  const int b = bank_of(cpu.cpsr);
  return b ? cpu.spsr[b] : cpu.cpsr;
}
void Gba::set_spsr(u32 value) {
  loop_dirty = true;
  const int b = bank_of(cpu.cpsr);
  if (b) cpu.spsr[b] = value;
}

u32 Gba::user_reg(int i) const {
  const int b = bank_of(cpu.cpsr);
  if (i >= 8 && i <= 12 && b == 1) return cpu.usr_hi[i - 8];
  if ((i == 13 || i == 14) && b != 0) return i == 13 ? cpu.bank_sp[0] : cpu.bank_lr[0];
  return cpu.r[i];
}

void Gba::set_user_reg(int i, u32 value) {
  loop_dirty = true;
  const int b = bank_of(cpu.cpsr);
  if (i >= 8 && i <= 12 && b == 1) {
    cpu.usr_hi[i - 8] = value;
  } else if ((i == 13 || i == 14) && b != 0) {
    (i == 13 ? cpu.bank_sp[0] : cpu.bank_lr[0]) = value;
  } else {
    cpu.r[i] = value;
  }
}

void Gba::cpu_reset() {
  cpu = {};
  halted = false;
  intr_wait = false;
  if (bios_loaded && boot_bios) {
    io[io::POSTFLG] = 0;
    cpu.cpsr = kResetStatus;
    cpu.pc = 0;
    cpu.r[15] = 8;
    bios_latch = 0;
    return;
  }
  cpu.cpsr = kResetStatus;
  cpu.r[13] = 0x03007FE0;
  switch_mode(mode::Irq);
  cpu.r[13] = 0x03007FA0;
  switch_mode(mode::System);
  cpu.r[13] = 0x03007F00;
  cpu.pc = 0x08000000;
  cpu.r[15] = 0x08000008;
  cpu.cpsr = mode::System;
  bios_latch = 0xE129F000;
}

// ------------------------------------------------------------------ step

void Gba::enter_irq() {
  const u32 old = cpsr_now();
  switch_mode(mode::Irq);
  cpu.spsr[2] = old;
  cpu.r[14] = cpu.pc + 4;
  cpu.pc = 0x18;
  cpu.cpsr = (cpu.cpsr & ~psr::T) | psr::I;
  halted = false;
  step_cycles = 0;
  cpu.branched = false;
}

// Code in plain memory (work RAM, or the cartridge below its end) is fetched
// through a window: a base address, its length and the memory behind it. A
// fetch outside the window goes through the bus and moves the window.
void Gba::move_fetch_window(u32 addr) {
  fetch_span = 0;
  const u32 region = addr >> 24;
  if (region >= 16) return;
  fetch_wait16 = wait_s[region];
  fetch_wait32 = wait_s[region] * (region == 2 || region >= 8 ? 2 : 1);
  switch (region) {
    case 0x2:
      fetch_mem = ewram.data();
      fetch_base = addr & ~(kEwramSize - 1);
      fetch_span = kEwramSize;
      return;
    case 0x3:
      fetch_mem = iwram.data();
      fetch_base = addr & ~(kIwramSize - 1);
      fetch_span = kIwramSize;
      return;
    case 0x8: case 0x9: case 0xA: case 0xB: case 0xC: {
      // Region 0xD is left to the bus: the EEPROM may answer there.
      const u32 limit = region == 0xC ? 0x1000000u : 0x2000000u;
      fetch_mem = rom.data();
      fetch_base = addr & ~0x1FFFFFFu;
      fetch_span = std::min<u32>(static_cast<u32>(rom.size()) & ~3u, limit);
      return;
    }
    default: return;
  }
}

template <bool kThumb>
inline bool Gba::step(u32& pc, FetchCursor& code) {
  constexpr u32 kSize = kThumb ? 2 : 4;
  u32 op;
  if (code.at == code.end) [[unlikely]] {
    const u32 off = pc - fetch_base;
    if (off < fetch_span) {
      code = {fetch_mem + off, fetch_mem + fetch_span};
    } else {
      step_cycles = 0;
      op = kThumb ? fetch16(pc) : fetch32(pc);
      move_fetch_window(pc);
      // The window may now hold pc: the next step reads from it.
      if (pc - fetch_base < fetch_span) code = {fetch_mem + (pc - fetch_base) + kSize, fetch_mem + fetch_span};
      goto execute;
    }
  }
  // pc is always aligned to its state, and the window's length to a word, so
  // whole instructions are read.
  if constexpr (kThumb) {
    op = get16(code.at);
    code.at += kSize;
    step_cycles = fetch_wait16;
    // The halfword in both halves (op * 0x00010001), as two plain stores.
    put16(reinterpret_cast<u8*>(&open_bus_value), static_cast<u16>(op));
    put16(reinterpret_cast<u8*>(&open_bus_value) + 2, static_cast<u16>(op));
  } else {
    op = get32(code.at);
    code.at += kSize;
    step_cycles = fetch_wait32;
    open_bus_value = op;
  }
execute:
  cpu.r[15] = pc + 2 * kSize;
  if constexpr (kThumb) {
    kThumbOps[op >> 6](*this, static_cast<u16>(op));
  } else if (cond_now(op >> 28)) {
    kArmOps[((op >> 16) & 0xFF0) | ((op >> 4) & 0xF)](*this, op);
  }
  if (cpu.branched) {
    cpu.branched = false;
    pc = cpu.pc;
    code.end = code.at;
    return true;
  }
  pc += kSize;
  cpu.pc = pc;
  return false;
}

// The instruction at pc.
inline void Gba::execute() {
  u32 pc = cpu.pc;
  FetchCursor code;
  if (cpu.cpsr & psr::T) step<true>(pc, code);
  else step<false>(pc, code);
}

// Steps in one processor state until the batch ends or the state changes,
// with the next pc kept in a register from step to step instead of going
// through memory.
template <bool kThumb>
void Gba::run_steps() {
  u32 pc = cpu.pc;
  FetchCursor code;
  for (;;) {
    const bool branched = step<kThumb>(pc, code);
    if (!spend(step_cycles)) return;
    // The state changes only with a branch (BX, a return from an exception,
    // a SWI entry); whatever else writes CPSR ends the batch.
    if (branched && ((cpu.cpsr & psr::T) != 0) != kThumb) [[unlikely]] return;
  }
}

// An interrupt entry runs the first handler instruction in the same step.
void Gba::step_with_irq() {
  if (irq_pending()) enter_irq();
  execute();
}

void Gba::cpu_step() {
  flags_in();
  step_with_irq();
  flags_out();
}

// Interrupts can only become due at an event or where end_batch is called,
// so within a batch only its first step checks for one. Without one, the
// first step is the running loop's like any other.
void Gba::run_batch() {
  loop_watch = idle_skip;
  loop_armed = false;
  cpu.branched = false;  // pc may have been moved between batches
  batch_break = false;
  if (irq_pending()) {
    enter_irq();
    execute();
    cycles_left -= step_charge(step_cycles);
  }
  while (cycles_left > 0) {
    if (cpu.cpsr & psr::T) run_thumb();
    else run_steps<false>();
  }
  loop_watch = false;
}

// The branch at pc was taken again and the iteration since changed nothing
// (no write, no read with side effects, no mode change). When registers and
// flags are also what they were at the previous such visit, and no event came
// between the two visits, every further iteration repeats it exactly until
// the next event: the iterations that end before the event are skipped by
// their cycles alone. The first visit after an event only records: the
// iteration that led to it may have read memory from before the event.
void Gba::loop_branch() {
  LoopState& seen = loop_state;
  const u32 control = cpu.cpsr & ~psr::kFlagsMask;
  const u32 bus = open_bus();
  static_assert(offsetof(Flags, v) == offsetof(Flags, c) + 1);
  u16 cv;
  std::memcpy(&cv, &flags.c, sizeof cv);  // C and V side by side
  const u64 mark = pending_cycles() + static_cast<u64>(step_cycles);
  bool same = false;
  if (loop_armed) {
    // Differences are gathered without branching: the registers compare as a
    // few wide words.
    u32 diff = 0;
    for (int i = 0; i < 16; ++i) diff |= cpu.r[i] ^ seen.r[i];
    diff |= (control ^ seen.control) | (flags.n ^ seen.n) | (flags.z ^ seen.z) | (cv ^ seen.cv) |
            (bus ^ seen.open_bus_value) | (bios_latch ^ seen.bios_latch);
    same = diff == 0;
  }
  if (same) {
    if (mark > loop_mark) {
      const u64 period = mark - loop_mark;
      const u64 room = cycles_left > 0 ? static_cast<u64>(cycles_left - 1) : 0;
      cycles_left -= static_cast<i64>(room / period * period);
    }
  } else {
    loop_armed = true;
    seen.r = cpu.r;
    seen.control = control;
    seen.n = flags.n;
    seen.z = flags.z;
    seen.cv = cv;
    seen.open_bus_value = bus;
    seen.bios_latch = bios_latch;
  }
  loop_mark = pending_cycles() + static_cast<u64>(step_cycles);
}

void Gba::raise_swi() {
  const u32 old = cpsr_now();
  switch_mode(mode::Supervisor);
  cpu.spsr[3] = old;
  cpu.r[14] = cpu.pc + ((old & psr::T) ? 2 : 4);
  cpu.cpsr = (old & ~0xFFu) | (old & psr::F) | psr::I | mode::Supervisor;
  cpu.pc = 0x08;
  cpu.branched = true;
  step_cycles += wait_n[0] + wait_s[0];
}

void Gba::do_swi(u32 number) {
  if (bios_loaded) {
    raise_swi();
    return;
  }
  // A built-in call may read or reset the timers and the sound unit.
  sync_units();
  loop_dirty = true;
  // Built-in calls see and may replace the whole status word.
  flags_out();
  if (!hle_swi(number)) cpu.branched = true;  // wait: the same SWI runs again on the next step
  flags_in();
  step_cycles = step_charge(step_cycles);
  sync_units();
  end_batch();  // it may have halted or changed IME
}




}  // namespace talvenmor::gba
