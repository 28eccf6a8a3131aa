// Snapshots taken with one BIOS setting loaded with the other: the snapshot
// consoles are built by hand in the states the two BIOS modes leave.
#include <gtest/gtest.h>

#include <string>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

using testing::make_console;

constexpr u32 kSvcStack = 0x03007FE0;

// A ROM with a Thumb SWI 5 at 0x100 and an ARM SWI 4 at 0x200, a Thumb
// SWI 6 at 0x300 and an ARM SWI 2 at 0x400.
std::vector<u8> rom_with_swis() {
  std::vector<u8> rom(2048, 0);
  put16(rom.data() + 0x100, 0xDF05);
  put32(rom.data() + 0x200, 0xEF040000);
  put16(rom.data() + 0x300, 0xDF06);
  put32(rom.data() + 0x400, 0xEF020000);
  return rom;
}

class BiosConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    builtin = make_console(rom_with_swis());
    real = make_console(rom_with_swis());
    real->use_bios(std::vector<u8>(kBiosSize, 0));
    real->reset();
    snap = make_console(rom_with_swis());
  }
  // The snapshot console as a real BIOS leaves it inside a call made from
  // `caller` (status word) at return address `ret`.
  void inside_real_call(u32 caller, u32 ret) {
    snap->cpu.cpsr = caller;
    snap->set_cpsr(0x93);  // Supervisor
    snap->cpu.spsr[3] = caller;
    snap->cpu.r[14] = ret;
    snap->cpu.r[13] = kSvcStack - 0x20;
    snap->cpu.pc = 0x00000200;
  }

  std::unique_ptr<Gba> builtin, real, snap;
};

TEST_F(BiosConvert, SameSettingIsAlwaysFine) {
  snap->cpu.pc = 0x100;
  snap->cpu.cpsr = 0x92;
  EXPECT_TRUE(builtin->convert_bios_mode(*snap, false));
  EXPECT_TRUE(real->convert_bios_mode(*snap, true));
}

TEST_F(BiosConvert, InterruptModeNeverConverts) {
  snap->cpu.cpsr = 0x92;
  snap->cpu.pc = 0x08000100;
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
  EXPECT_FALSE(real->convert_bios_mode(*snap, false));
}

TEST_F(BiosConvert, BuiltInToRealRestartsAPendingWait) {
  snap->cpu.pc = 0x08000200;
  snap->halted = true;
  snap->intr_wait = true;
  EXPECT_TRUE(real->convert_bios_mode(*snap, false));
  EXPECT_FALSE(snap->halted);
  EXPECT_FALSE(snap->intr_wait);
  EXPECT_EQ(snap->cpu.pc, 0x08000200u);
  snap->cpu.pc = 0x18;  // inside the built-in dispatcher
  snap->cpu.cpsr = 0x1F;
  EXPECT_FALSE(real->convert_bios_mode(*snap, false));
}

TEST_F(BiosConvert, RealToBuiltInOutsideTheBiosIsUnchanged) {
  snap->cpu.pc = 0x08000300;
  snap->cpu.r[3] = 77;
  EXPECT_TRUE(builtin->convert_bios_mode(*snap, true));
  EXPECT_EQ(snap->cpu.pc, 0x08000300u);
  EXPECT_EQ(snap->cpu.r[3], 77u);
}

TEST_F(BiosConvert, SupervisorWaitCallRunsItsSwiAgain) {
  inside_real_call(0x3F, 0x08000102);  // System, Thumb; SWI 5 at 0x100
  snap->halted = true;
  EXPECT_TRUE(builtin->convert_bios_mode(*snap, true));
  EXPECT_EQ(snap->cpu.pc, 0x08000100u);
  EXPECT_EQ(snap->cpu.cpsr, 0x3Fu);
  EXPECT_EQ(snap->cpu.bank_sp[3], kSvcStack);
  EXPECT_FALSE(snap->halted);
  EXPECT_FALSE(snap->intr_wait);

  inside_real_call(0x1F, 0x08000204);  // ARM SWI 4
  EXPECT_TRUE(builtin->convert_bios_mode(*snap, true));
  EXPECT_EQ(snap->cpu.pc, 0x08000200u);
  EXPECT_EQ(snap->cpu.cpsr, 0x1Fu);
}

TEST_F(BiosConvert, SupervisorInOtherCallsOrFromInterruptsRefuses) {
  inside_real_call(0x3F, 0x08000302);  // Thumb SWI 6: a divide in progress
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
  inside_real_call(0x92, 0x08000204);  // called from IRQ mode
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
  inside_real_call(0x1F, 0x08000208);  // not a SWI before the return address
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
}

// The real interrupt wait's halt loop runs in System mode with the caller's
// frame on the Supervisor stack (C, r11, r12, R) and, on the System stack,
// the words A and B (and, inside the loop proper, h and the marker 0x170).
class HaltLoop : public BiosConvert {
 protected:
  static constexpr u32 kSysStack = 0x03007E00;
  static constexpr u32 kSvcFrame = 0x03007F80;
  void build(u32 pc, bool inner, u32 caller, u32 ret) {
    snap->set_cpsr(0x93);
    snap->cpu.spsr[3] = caller;
    snap->cpu.r[13] = kSvcFrame;
    snap->set_cpsr(0x1F);
    snap->cpu.pc = pc;
    snap->halted = true;
    snap->cpu.r[13] = kSysStack;
    u32 m = kSysStack;
    if (inner) {
      put32(snap->iwram.data() + (m & 0x7FFF), 0xCAFE0001);  // h
      put32(snap->iwram.data() + (m & 0x7FFF) + 4, 0x170);
      m += 8;
    } else {
      snap->cpu.r[14] = 0x170;
    }
    put32(snap->iwram.data() + (m & 0x7FFF), 0xAAAA0000);      // A
    put32(snap->iwram.data() + (m & 0x7FFF) + 4, 0xBBBB0000);  // B
    put32(snap->iwram.data() + (kSvcFrame & 0x7FFF), caller);
    put32(snap->iwram.data() + (kSvcFrame & 0x7FFF) + 4, 0x11);
    put32(snap->iwram.data() + (kSvcFrame & 0x7FFF) + 8, 0x12);
    put32(snap->iwram.data() + (kSvcFrame & 0x7FFF) + 12, ret);
  }
};

TEST_F(HaltLoop, InsideTheLoopRestoresTheFrame) {
  build(0x344, true, 0x3F, 0x08000102);  // VBlankIntrWait from Thumb
  EXPECT_TRUE(builtin->convert_bios_mode(*snap, true));
  EXPECT_EQ(snap->cpu.pc, 0x08000100u);
  EXPECT_EQ(snap->cpu.cpsr, 0x3Fu);
  EXPECT_EQ(snap->cpu.r[4], 0xCAFE0001u);
  EXPECT_EQ(snap->cpu.r[0], 1u);
  EXPECT_EQ(snap->cpu.r[2], 0xAAAA0000u);
  EXPECT_EQ(snap->cpu.r[11], 0x11u);
  EXPECT_EQ(snap->cpu.r[12], 0x12u);
  EXPECT_EQ(snap->cpu.r[13], kSysStack + 8 + 8);
  EXPECT_EQ(snap->cpu.r[14], 0xBBBB0000u);
  EXPECT_EQ(snap->cpu.bank_lr[3], 0x08000102u);
  EXPECT_EQ(snap->cpu.bank_sp[3], kSvcFrame + 16);
  EXPECT_FALSE(snap->halted);
}

TEST_F(HaltLoop, InsideTheLoopNeedsAnInterruptMaskForIntrWait) {
  build(0x348, true, 0x1F, 0x08000204);  // ARM SWI 4
  snap->cpu.r[1] = 0;
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
  snap->cpu.r[1] = 1;
  EXPECT_TRUE(builtin->convert_bios_mode(*snap, true));
  EXPECT_EQ(snap->cpu.pc, 0x08000200u);
}

TEST_F(HaltLoop, HaltCallFrameConverts) {
  build(0x1A0, false, 0x1F, 0x08000404);  // ARM SWI 2 (Halt)
  EXPECT_TRUE(builtin->convert_bios_mode(*snap, true));
  EXPECT_EQ(snap->cpu.pc, 0x08000400u);
  EXPECT_EQ(snap->cpu.r[13], kSysStack + 8);
  EXPECT_EQ(snap->cpu.r[14], 0xBBBB0000u);
}

TEST_F(HaltLoop, DamagedFramesRefuse) {
  build(0x344, true, 0x3F, 0x08000102);
  put32(snap->iwram.data() + (kSysStack & 0x7FFF) + 4, 0x171);  // marker wrong
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
  build(0x344, true, 0x3F, 0x08000102);
  snap->cpu.spsr[3] = 0x1F;  // the frame's status word no longer matches the SPSR
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
  build(0x1A0, false, 0x1F, 0x08000404);
  snap->cpu.r[13] = 0x02000000;  // System stack outside IWRAM
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
  build(0x1A0, false, 0x1F, 0x08000204);  // SWI 4 is not the halt call
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
  build(0x1A0, false, 0x1F, 0x08000404);
  snap->halted = false;  // System mode in the BIOS but not halted
  EXPECT_FALSE(builtin->convert_bios_mode(*snap, true));
}


// Through real snapshots: the parsed snapshot carries no ROM, so a SWI in the
// cartridge must be found in the running console's ROM.
class SnapshotAcrossBiosModes : public ::testing::Test {
 protected:
  // ARM code at 0x08000000: mov r1, #1; swi `number`; b .
  static std::vector<u8> rom_calling(u32 number) {
    std::vector<u8> rom(1024, 0);
    put32(rom.data() + 0, 0xE3A01001);
    put32(rom.data() + 4, 0xEF000000 | (number << 16));
    put32(rom.data() + 8, 0xEAFFFFFE);
    return rom;
  }
  // A real BIOS whose SWI vector enters a loop inside the BIOS in Supervisor mode.
  static std::vector<u8> looping_bios() {
    std::vector<u8> image(kBiosSize, 0);
    put32(image.data() + 0x08, 0xEA00003C);   // b 0x100
    put32(image.data() + 0x100, 0xEAFFFFFE);  // b .
    return image;
  }
  static std::vector<u8> snapshot_inside_real_call(u32 number) {
    auto real = make_console(rom_calling(number));
    real->use_bios(looping_bios());
    real->reset();
    real->run_frame();
    EXPECT_EQ(real->cpu.pc, 0x100u);
    EXPECT_EQ(real->cpu.cpsr & 0x1F, 0x13u);
    return real->save_state();
  }
};

TEST_F(SnapshotAcrossBiosModes, WaitCallInTheCartridgeRunsAgainUnderTheBuiltInBios) {
  const auto bytes = snapshot_inside_real_call(5);
  auto builtin = make_console(rom_calling(5));
  std::string error;
  ASSERT_TRUE(builtin->load_state(bytes, &error)) << error;
  EXPECT_EQ(builtin->cpu.pc, 0x08000004u);
  EXPECT_EQ(builtin->cpu.cpsr, 0x1Fu);
  EXPECT_EQ(builtin->cpu.bank_sp[3], kSvcStack);
  // The SWI now runs as the built-in VBlankIntrWait.
  builtin->run_frame();
  EXPECT_TRUE(builtin->intr_wait);
  EXPECT_EQ(builtin->cpu.pc, 0x08000004u);
}

TEST_F(SnapshotAcrossBiosModes, OtherCallsRefuseAndLeaveTheConsoleAlone) {
  const auto bytes = snapshot_inside_real_call(6);
  auto builtin = make_console(rom_calling(6));
  builtin->cpu.r[7] = 1234;
  std::string error;
  EXPECT_FALSE(builtin->load_state(bytes, &error));
  EXPECT_EQ(error,
            "This save state was made with a different BIOS setting at a moment that can't be converted (the BIOS "
            "or an interrupt was running). Switch the BIOS setting back to load it.");
  EXPECT_EQ(builtin->cpu.r[7], 1234u);
  EXPECT_EQ(builtin->cpu.pc, 0x08000000u);
}

}  // namespace
}  // namespace talvenmor::gba
