// Loading a snapshot made with the other BIOS setting. Outside the BIOS the
// machine state means the same under both; inside a call of the real BIOS its
// call frame is unwound so that the SWI instruction runs again under the
// built-in implementation. Moments that cannot be mapped are refused.
#include "gba/gba.h"

#include <optional>

namespace talvenmor::gba {

namespace {

constexpr int kBankSupervisor = 3;
// Return address the real BIOS's halt loop leaves in r14 (and on its stack).
constexpr u32 kHaltLoopReturn = 0x00000170;

// A word-aligned IWRAM word of the snapshot.
std::optional<u32> iwram_word(const Gba& s, u32 addr) {
  if ((addr >> 24) != 0x03 || (addr & 3) != 0) return std::nullopt;
  return s.peek32(addr);
}

// The SWI number of the instruction at addr (ARM or Thumb), if it is one and
// lies in the snapshot's IWRAM or EWRAM or in the cartridge ROM. Snapshots
// carry no ROM, so the ROM is the running console's (the same game).
std::optional<u32> swi_number_at(const Gba& s, const Gba& running, u32 addr, bool thumb) {
  const u32 region = addr >> 24;
  const u32 size = thumb ? 2 : 4;
  const Gba* memory = &s;
  if (region >= 0x08 && region <= 0x0D) {
    if ((addr & 0x1FFFFFF & ~(size - 1)) + size > running.rom.size()) return std::nullopt;
    memory = &running;
  } else if (region != 0x02 && region != 0x03) {
    return std::nullopt;
  }
  if (thumb) {
    const u16 op = memory->peek16(addr);
    if ((op >> 8) != 0xDF) return std::nullopt;
    return op & 0xFFu;
  }
  const u32 op = memory->peek32(addr);
  if (((op >> 24) & 0xF) != 0xF) return std::nullopt;
  return (op >> 16) & 0xFFu;
}

}  // namespace

bool Gba::convert_bios_mode(Gba& snapshot, bool snapshot_bios_loaded) const {
  Gba& s = snapshot;
  if (snapshot_bios_loaded == bios_loaded) return true;
  const u32 mode_now = s.cpu.cpsr & psr::kModeMask;
  if (mode_now == mode::Irq) return false;

  if (!snapshot_bios_loaded) {
    // Built-in to real: only outside the BIOS; a pending built-in wait starts afresh.
    if (s.cpu.pc <= 0x3FFF) return false;
    if (s.intr_wait) {
      s.halted = false;
      s.intr_wait = false;
    }
    return true;
  }

  // Real to built-in.
  if (s.cpu.pc > 0x3FFF) return true;

  u32 caller_status;
  u32 return_addr;
  // Frame of the System-mode halt loop.
  bool system_case = false;
  bool halt_loop = false;
  u32 h = 0, a = 0, b = 0, m = 0, l = 0, saved_r11 = 0, saved_r12 = 0;
  if (mode_now == mode::Supervisor) {
    caller_status = s.cpu.spsr[kBankSupervisor];
    return_addr = s.cpu.r[14];
    const u32 caller_mode = caller_status & psr::kModeMask;
    if (caller_mode == mode::Irq || caller_mode == mode::Supervisor) return false;
  } else if (mode_now == mode::System && s.halted) {
    system_case = true;
    m = s.cpu.r[13];
    if (s.cpu.pc >= 0x344 && s.cpu.pc <= 0x34C) {
      halt_loop = true;
      const auto kept = iwram_word(s, m);
      const auto marker = iwram_word(s, m + 4);
      if (!kept || !marker || *marker != kHaltLoopReturn) return false;
      h = *kept;
      m += 8;
    } else if (s.cpu.r[14] != kHaltLoopReturn) {
      return false;
    }
    const auto wa = iwram_word(s, m);
    const auto wb = iwram_word(s, m + 4);
    l = s.cpu.bank_sp[kBankSupervisor];
    const auto wc = iwram_word(s, l);
    const auto w11 = iwram_word(s, l + 4);
    const auto w12 = iwram_word(s, l + 8);
    const auto wr = iwram_word(s, l + 12);
    if (!wa || !wb || !wc || !w11 || !w12 || !wr) return false;
    if (*wc != s.cpu.spsr[kBankSupervisor]) return false;
    a = *wa;
    b = *wb;
    caller_status = *wc;
    saved_r11 = *w11;
    saved_r12 = *w12;
    return_addr = *wr;
    const u32 caller_mode = caller_status & psr::kModeMask;
    if (caller_mode != mode::User && caller_mode != mode::System) return false;
  } else {
    return false;
  }

  const bool thumb = caller_status & psr::T;
  const u32 swi_addr = return_addr - (thumb ? 2 : 4);
  const auto number = swi_number_at(s, *this, swi_addr, thumb);
  if (!number) return false;

  if (!system_case) {
    if (*number != 4 && *number != 5) return false;
    s.cpu.r[13] = 0x03007FE0;
    s.set_cpsr(caller_status);
  } else {
    if (halt_loop) {
      const bool ok = (*number == 4 && (s.cpu.r[1] & 0x3FFF) != 0) || *number == 5;
      if (!ok) return false;
      s.cpu.r[4] = h;
      s.cpu.r[0] = 1;
    } else if (*number != 2 && *number != 5) {
      return false;
    }
    s.cpu.bank_lr[kBankSupervisor] = return_addr;
    s.cpu.bank_sp[kBankSupervisor] = l + 16;
    s.cpu.r[2] = a;
    s.cpu.cpsr = caller_status;
    s.cpu.r[11] = saved_r11;
    s.cpu.r[12] = saved_r12;
    s.cpu.r[13] = m + 8;
    s.cpu.r[14] = b;
  }
  s.cpu.pc = swi_addr;
  s.halted = false;
  s.intr_wait = false;
  return true;
}

}  // namespace talvenmor::gba
