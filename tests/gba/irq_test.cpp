// Interrupts: entry from both states, the built-in BIOS dispatcher round
// trip, the enable gates, and waking from halt and from the BIOS wait call.
#include <gtest/gtest.h>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

// A game's interrupt handler in IWRAM at 0x03000000: acknowledges IF bit 0,
// sets bit 0 of the BIOS flag copy at 0x03007FF8, counts its runs at 0x03000100.
constexpr u32 kHandler[] = {0xE3A01301, 0xE2811C02, 0xE3A02001, 0xE1C120B2, 0xE3A03403,
                            0xE2833C7F, 0xE28330F8, 0xE1D300B0, 0xE3800001, 0xE1C300B0,
                            0xE3A03403, 0xE5930100, 0xE2800001, 0xE5830100, 0xE12FFF1E};

struct Irq : ::testing::Test {
  std::unique_ptr<Gba> g;

  // Cartridge code at 0x08000100 (ARM words or Thumb halfwords), handler installed.
  void boot(std::initializer_list<u32> arm_code, std::initializer_list<u16> thumb_code = {}) {
    std::vector<u8> rom(0x400, 0);
    u32 at = 0x100;
    for (u32 w : arm_code) {
      put32(rom.data() + at, w);
      at += 4;
    }
    for (u16 h : thumb_code) {
      put16(rom.data() + at, h);
      at += 2;
    }
    g = testing::make_console(std::move(rom));
    for (u32 i = 0; i < std::size(kHandler); ++i) put32(g->iwram.data() + 4 * i, kHandler[i]);
    put32(g->iwram.data() + 0x7FFC, 0x03000000);
    g->cpu.pc = 0x08000100;
    if (thumb_code.size()) g->cpu.cpsr |= 0x20;
  }
  void enable_vblank_irq(bool ime) {
    g->io_write16(io::DISPSTAT, 0x0008);
    g->io_write16(io::IE, 0x0001);
    g->io_write16(io::IME, ime ? 1 : 0);
  }
  u32 handler_runs() const { return get32(g->iwram.data() + 0x100); }

  // Steps until the processor is back in System mode; returns the step count.
  int step_until_return() {
    for (int i = 0; i < 200; ++i) {
      g->cpu_step();
      if ((g->cpu.cpsr & 0x1F) == 0x1F) return i + 1;
    }
    return -1;
  }
};

TEST_F(Irq, EntryFromThumbSavesNextInstructionPlusFour) {
  boot({}, {0x3001, 0x3001});
  g->cpu.r[13] = 0x03007F00;
  enable_vblank_irq(true);
  g->request_irq(gba::Irq::VBlank);
  const u32 before = g->cpu.cpsr;
  g->cpu_step();  // entry and the first dispatcher instruction in one step
  EXPECT_EQ(g->cpu.cpsr & 0xFF, 0x92u);
  EXPECT_EQ(g->cpu.spsr[2], before);
  EXPECT_EQ(g->cpu.r[14], 0x08000104u);
  EXPECT_EQ(g->cpu.pc, 0x1Cu);
  EXPECT_EQ(g->cpu.r[13], 0x03007FA0u - 24);  // r0-r3, r12, lr pushed
}

TEST_F(Irq, EntryFromArmSavesNextInstructionPlusFour) {
  boot({0xE1A00000, 0xE1A00000});
  enable_vblank_irq(true);
  g->cpu_step();  // one instruction first
  g->request_irq(gba::Irq::VBlank);
  g->cpu_step();
  EXPECT_EQ(g->cpu.r[14], 0x08000108u);
  EXPECT_EQ(g->cpu.cpsr & 0x3F, 0x12u);
}

TEST_F(Irq, DispatcherRoundTripResumesInterruptedCode) {
  for (bool thumb : {false, true}) {
    if (thumb) {
      boot({}, {0x3001, 0x3001, 0x3001});
    } else {
      boot({0xE2800001, 0xE2800001, 0xE2800001});  // ADD r0, r0, #1
    }
    enable_vblank_irq(true);
    g->cpu.r[0] = 100;
    g->cpu.r[3] = 33;
    g->cpu_step();
    g->request_irq(gba::Irq::VBlank);
    ASSERT_GT(step_until_return(), 0) << thumb;
    EXPECT_EQ(g->cpu.pc, thumb ? 0x08000102u : 0x08000104u);
    EXPECT_EQ(static_cast<bool>(g->cpu.cpsr & 0x20), thumb);
    EXPECT_EQ(g->cpu.r[0], 101u);  // restored by the dispatcher
    EXPECT_EQ(g->cpu.r[3], 33u);
    EXPECT_EQ(g->cpu.r[13], 0x03007F00u);
    EXPECT_EQ(g->cpu.bank_sp[2], 0x03007FA0u);
    EXPECT_EQ(g->io_get(io::IF), 0u);
    EXPECT_EQ(handler_runs(), 1u);
    g->cpu_step();
    EXPECT_EQ(g->cpu.r[0], 102u);
  }
}

TEST_F(Irq, GatesBlockEntry) {
  struct Case {
    bool ime;
    u16 ie;
    bool cpsr_i;
    bool taken;
  };
  const Case cases[] = {
      {true, 1, false, true}, {false, 1, false, false}, {true, 2, false, false}, {true, 1, true, false}};
  for (const Case& c : cases) {
    boot({0xE1A00000});
    g->io_write16(io::IME, c.ime);
    g->io_write16(io::IE, c.ie);
    if (c.cpsr_i) g->cpu.cpsr |= 0x80;
    g->request_irq(gba::Irq::VBlank);
    g->cpu_step();
    EXPECT_EQ((g->cpu.cpsr & 0x1F) == 0x12, c.taken) << c.ime << c.ie << c.cpsr_i;
  }
}

TEST_F(Irq, HaltWakesIntoTheHandler) {
  boot({0xE5C10001, 0xE3A02007, 0xEAFFFFFE});  // HALTCNT write; MOV r2, #7; B .
  g->cpu.r[1] = io::kBase + io::POSTFLG;
  enable_vblank_irq(true);
  g->run_frame();
  EXPECT_TRUE(g->halted);
  EXPECT_EQ(handler_runs(), 0u);
  g->run_frame();
  EXPECT_FALSE(g->halted);
  EXPECT_EQ(handler_runs(), 1u);
  EXPECT_EQ(g->cpu.r[2], 7u);
  EXPECT_EQ(g->cpu.cpsr & 0x1F, 0x1Fu);
}

TEST_F(Irq, VBlankWaitCallReturnsAfterTheHandler) {
  boot({0xEF050000, 0xE3A02007, 0xEAFFFFFE});  // SWI 5; MOV r2, #7; B .
  enable_vblank_irq(false);                    // the call itself sets IME
  g->run_frame();
  EXPECT_TRUE(g->halted);
  EXPECT_EQ(g->cpu.pc, 0x08000100u);
  g->run_frame();
  EXPECT_EQ(handler_runs(), 1u);
  EXPECT_EQ(g->cpu.r[2], 7u);
  EXPECT_EQ(g->cpu.pc, 0x08000108u);
  EXPECT_EQ(get16(g->iwram.data() + 0x7FF8), 0u);  // the call consumed the flag
}

}  // namespace
}  // namespace talvenmor::gba
