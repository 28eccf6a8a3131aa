// ARM7TDMI processor: registers, banking, reset and the step.
#include "gba/gba.h"

namespace talvenmor::gba {

namespace {

// Register bank of a mode: FIQ 1, IRQ 2, Supervisor 3, Abort 4, Undefined 5, others 0.
constexpr int kBankOf[11] = {1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 5};

inline int bank_of(u32 mode) {
  const u32 i = (mode & 0x1F) - 0x11;
  return i < 11 ? kBankOf[i] : 0;
}

}  // namespace

void Gba::switch_mode(u32 mode) {
  mode &= 0x1F;
  const int o = bank_of(cpsr);
  const int n = bank_of(mode);
  if (o != n) {
    bank_sp[o] = r[13];
    bank_lr[o] = r[14];
    if (o == 1) {
      for (int i = 0; i < 5; ++i) {
        fiq_hi[i] = r[8 + i];
        r[8 + i] = usr_hi[i];
      }
    }
    if (n == 1) {
      for (int i = 0; i < 5; ++i) {
        usr_hi[i] = r[8 + i];
        r[8 + i] = fiq_hi[i];
      }
    }
    r[13] = bank_sp[n];
    r[14] = bank_lr[n];
  }
  cpsr = (cpsr & ~0x1Fu) | mode;
}

void Gba::set_cpsr(u32 value) {
  switch_mode(value & 0x1F);
  cpsr = value;
}

bool Gba::has_spsr() const { return bank_of(cpsr) != 0; }
u32 Gba::get_spsr() const {
  const int b = bank_of(cpsr);
  return b ? spsr[b] : cpsr;
}
void Gba::set_spsr(u32 value) {
  const int b = bank_of(cpsr);
  if (b) spsr[b] = value;
}

u32 Gba::user_reg(int i) const {
  const int b = bank_of(cpsr);
  if (i >= 8 && i <= 12 && b == 1) return usr_hi[i - 8];
  if ((i == 13 || i == 14) && b != 0) return i == 13 ? bank_sp[0] : bank_lr[0];
  return r[i];
}

void Gba::set_user_reg(int i, u32 value) {
  const int b = bank_of(cpsr);
  if (i >= 8 && i <= 12 && b == 1) {
    usr_hi[i - 8] = value;
  } else if ((i == 13 || i == 14) && b != 0) {
    (i == 13 ? bank_sp[0] : bank_lr[0]) = value;
  } else {
    r[i] = value;
  }
}

void Gba::set_pc(u32 addr) {
  const u32 region = (addr >> 24) & 15;
  if (cpsr & 0x20) {
    pc = addr & ~1u;
    step_cycles += wait_n[region];
  } else {
    pc = addr & ~3u;
    step_cycles += wait_n[region] + wait_s[region];
  }
  branched = true;
}

void Gba::cpu_reset() {
  r = {};
  bank_sp = {};
  bank_lr = {};
  spsr = {};
  fiq_hi = {};
  usr_hi = {};
  pc = 0;
  halted = false;
  intr_wait = false;
  branched = false;
  if (bios_loaded && boot_bios) {
    io[0x300] = 0;
    cpsr = 0xD3;
    pc = 0;
    r[15] = 8;
    bios_latch = 0;
    return;
  }
  cpsr = 0xD3;
  r[13] = 0x03007FE0;
  switch_mode(0x12);
  r[13] = 0x03007FA0;
  switch_mode(0x1F);
  r[13] = 0x03007F00;
  pc = 0x08000000;
  r[15] = 0x08000008;
  cpsr = 0x1F;
  bios_latch = 0xE129F000;
}

// ------------------------------------------------------------------ step

void Gba::enter_irq() {
  const u32 old = cpsr;
  switch_mode(0x12);
  spsr[2] = old;
  r[14] = pc + 4;
  pc = 0x18;
  cpsr = (cpsr & ~0x20u) | 0x80u;
  halted = false;
  step_cycles = 0;
  branched = false;
}

void Gba::cpu_step() {
  branched = false;
  step_cycles = 0;
  if ((io[0x208] & 1) && (io_get(0x200) & io_get(0x202)) && !(cpsr & 0x80)) {
    enter_irq();
  } else if (cpsr & 0x20) {
    u16 op;
    const u32 off = pc & 0x1FFFFFE;
    if ((pc >> 24) == 0x08 && off + 1 < rom.size()) {  // the common case: code in the cartridge
      op = get16(rom.data() + off);
      step_cycles = wait_s[8];
      open_bus_value = op * 0x00010001u;
    } else {
      op = fetch16(pc);
    }
    r[15] = pc + 4;
    thumb_execute(op);
    if (!branched) pc += 2;
    return;
  }
  u32 op;
  const u32 off = pc & 0x1FFFFFC;
  if ((pc >> 24) == 0x03) {  // code in IWRAM
    op = get32(iwram.data() + (pc & 0x7FFC));
    step_cycles += wait_s[3];
    open_bus_value = op;
  } else if ((pc >> 24) == 0x08 && off + 3 < rom.size()) {  // code in the cartridge
    op = get32(rom.data() + off);
    step_cycles += 2 * wait_s[8];
    open_bus_value = op;
  } else {
    op = fetch32(pc);
  }
  r[15] = pc + 8;
  if (cond_passed(op >> 28)) arm_execute(op);
  if (!branched) pc += 4;
}

void Gba::raise_swi() {
  const u32 old = cpsr;
  switch_mode(0x13);
  spsr[3] = old;
  r[14] = pc + ((old & 0x20) ? 2 : 4);
  cpsr = (old & ~0xFFu) | (old & 0x40u) | 0x93u;
  pc = 0x08;
  branched = true;
  step_cycles += wait_n[0] + wait_s[0];
}

void Gba::do_swi(u32 number) {
  if (bios_loaded) {
    raise_swi();
  } else if (!hle_swi(number)) {
    branched = true;  // wait: the same SWI runs again on the next step
  }
}

// ------------------------------------------------------------------ loads

u32 Gba::load32_rot(u32 addr) {
  const u32 v = read32(addr);
  const u32 rot = (addr & 3) * 8;
  return rot ? (v >> rot) | (v << (32 - rot)) : v;
}

u32 Gba::load16_rot(u32 addr) {
  const u32 h = read16(addr);
  return (addr & 1) ? (h << 24) | (h >> 8) : h;
}

u32 Gba::load16_signed(u32 addr) {
  if (addr & 1) return static_cast<u32>(static_cast<i32>(static_cast<i8>(read8(addr))));
  return static_cast<u32>(static_cast<i32>(static_cast<i16>(read16(addr))));
}

}  // namespace talvenmor::gba
