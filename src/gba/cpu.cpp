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

void Gba::cpu_step() {
  branched = false;
  step_cycles = 1;
}

void Gba::raise_swi() {}
void Gba::enter_irq() {}
bool Gba::cond_passed(u32) const { return true; }
void Gba::set_nz(u32) {}
u32 Gba::alu_add(u32 a, u32 b, u32, bool) { return a + b; }
u32 Gba::alu_sub(u32 a, u32 b, u32, bool) { return a - b; }
u32 Gba::load32_rot(u32 addr) { return read32(addr); }
u32 Gba::load16_rot(u32 addr) { return read16(addr); }
u32 Gba::load16_signed(u32 addr) { return read16(addr); }

}  // namespace talvenmor::gba
