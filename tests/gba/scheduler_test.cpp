// Frame scheduler: frame boundaries, line timing, halting and the battery
// write countdown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

using testing::make_console;

// Timers 0 and 1 cascaded count machine cycles (prescaler 1).
void start_cycle_counter(Gba& g) {
  g.io_write16(0x100, 0);
  g.io_write16(0x104, 0);
  g.io_write16(0x106, 0x84);
  g.io_write16(0x102, 0x80);
}
u32 cycle_counter(const Gba& g) { return g.timers[0].counter | (static_cast<u32>(g.timers[1].counter) << 16); }

// A console whose cartridge is one endless loop (B .), ARM.
std::unique_ptr<Gba> spinning_console() {
  std::vector<u8> rom(0x100, 0);
  put32(rom.data(), 0xEAFFFFFE);
  return make_console(std::move(rom));
}

TEST(Scheduler, FramesEndWhenVBlankBegins) {
  auto g = spinning_console();
  g->run_frame();
  EXPECT_EQ(g->video.vcount, 160u);
  EXPECT_LT(g->video.line_cycles, 16u);  // overshoot of the last step only
  EXPECT_EQ(g->frame_count, 1u);
  start_cycle_counter(*g);
  for (int i = 0; i < 3; ++i) {
    const u32 before = cycle_counter(*g);
    g->run_frame();
    const u32 took = cycle_counter(*g) - before;
    EXPECT_NEAR(static_cast<double>(took), kCyclesPerFrame, 16.0);
  }
  EXPECT_EQ(g->frame_count, 4u);
}

TEST(Scheduler, LineTimingAndDisplayInterrupts) {
  auto g = make_console();
  g->io_write16(0x004, 0x0538);  // VBlank, HBlank and VCount IRQs, LYC = 5
  g->video_advance(959);
  EXPECT_FALSE(g->video.in_hblank);
  g->video_advance(1);
  EXPECT_TRUE(g->video.in_hblank);
  EXPECT_EQ(g->io_get(0x202), 1u << 1);
  g->video_advance(kCyclesPerLine - 960);
  EXPECT_EQ(g->video.vcount, 1u);
  EXPECT_FALSE(g->video.in_hblank);
  g->io_write16(0x202, 0xFFFF);
  g->video_advance(kCyclesPerLine * 4);  // several lines at once
  EXPECT_EQ(g->video.vcount, 5u);
  EXPECT_EQ(g->io_get(0x202), (1u << 1) | (1u << 2));
  g->io_write16(0x202, 0xFFFF);
  g->video_advance(kCyclesPerLine * 155);
  EXPECT_EQ(g->video.vcount, 160u);
  EXPECT_TRUE(g->frame_done);
  EXPECT_EQ(g->io_get(0x202), (1u << 1) | (1u << 0));
  g->io_write16(0x202, 0xFFFF);
  g->video_advance(960);  // HBlank of a VBlank line still interrupts
  EXPECT_TRUE(g->video.in_hblank);
  EXPECT_EQ(g->io_get(0x202), 1u << 1);
}

TEST(Scheduler, VCountMatchOnWrapToLineZero) {
  auto g = make_console();
  g->io_write16(0x004, 0x0020);  // LYC = 0
  g->video.vcount = 227;
  g->video_advance(kCyclesPerLine);
  EXPECT_EQ(g->video.vcount, 0u);
  EXPECT_EQ(g->io_get(0x202), 1u << 2);
}

TEST(Scheduler, VBlankReloadsAffineReferencePoints) {
  auto g = make_console();
  g->io_write16(0x028, 0x0100);
  g->io_write16(0x02A, 0x0800);  // BG2X = 0x08000100: bit 27 set, so negative
  g->video.ref_x[0] = 0;
  g->video.vcount = 159;
  g->video.in_hblank = true;
  g->video.line_cycles = 960;
  g->video_advance(kCyclesPerLine - 960);
  EXPECT_EQ(g->video.ref_x[0], static_cast<i32>(0xF8000100));
}

TEST(Scheduler, HaltedWithoutPendingInterruptStaysHalted) {
  auto g = spinning_console();
  g->io_write16(0x208, 0);
  g->io_write16(0x200, 0x0001);
  g->halted = true;
  g->run_frame();
  EXPECT_TRUE(g->halted);
  EXPECT_EQ(g->cpu.pc, 0x08000000u);
  EXPECT_EQ(g->video.vcount, 160u);
}

TEST(Scheduler, HaltedSkipStopsAtEveryEvent) {
  auto g = spinning_console();
  g->halted = true;
  g->io_write16(0x100, 0xFF00);
  g->io_write16(0x102, 0x80);
  EXPECT_EQ(g->cycles_until_event(), 256u);  // timer before HBlank and the next sample
  g->timers_advance(200);
  EXPECT_EQ(g->cycles_until_event(), 56u);
  g->io_write16(0x102, 0);
  g->sound.sample_accum = 500;
  // With no timer running, samples are made at the end of a batch: not events.
  EXPECT_EQ(g->cycles_until_event(), 960u);
  g->io_write16(0x102, 0x83);  // timer 0 again, prescaler 1024: its overflow is far off
  EXPECT_EQ(g->cycles_until_event(), 12u);
  g->io_write16(0x102, 0);
  g->sound.sample_accum = 0;
  g->video.line_cycles = 1000;
  g->video.in_hblank = true;
  EXPECT_EQ(g->cycles_until_event(), 232u);
}

TEST(Scheduler, HaltEndsOnEnabledRequestWithoutIme) {
  // IME off: the processor wakes and continues after the halting instruction,
  // without entering the interrupt.
  std::vector<u8> rom(0x100, 0);
  put32(rom.data() + 0, 0xE5C10001);  // STRB r0, [r1, #1]: HALTCNT
  put32(rom.data() + 4, 0xE3A02007);  // MOV r2, #7
  put32(rom.data() + 8, 0xEAFFFFFE);  // B .
  auto g = make_console(std::move(rom));
  g->cpu.r[1] = 0x04000300;
  g->io_write16(0x004, 0x0008);
  g->io_write16(0x200, 0x0001);
  g->run_frame();  // halts; the frame ends as VBlank is requested
  EXPECT_TRUE(g->halted);
  EXPECT_EQ(g->cpu.r[2], 0u);
  g->run_frame();
  EXPECT_FALSE(g->halted);
  EXPECT_EQ(g->cpu.r[2], 7u);
  EXPECT_EQ(g->cpu.cpsr & 0x1F, 0x1Fu);
  EXPECT_EQ(g->cpu.pc, 0x08000008u);
}

TEST(Scheduler, BatteryWriteWaitsSixtyFrames) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("talvenmor_scheduler_" + std::to_string(::getpid()) + ".sav");
  std::filesystem::remove(path);
  std::vector<u8> rom(0x100, 0);
  put32(rom.data(), 0xEAFFFFFE);
  auto g = std::make_unique<Gba>(std::move(rom), path);
  g->run_frame();
  g->write8(0x0E000000, 0x42);
  for (int i = 0; i < 59; ++i) g->run_frame();
  EXPECT_TRUE(g->save_dirty);
  EXPECT_EQ(g->dirty_frames, 59u);
  g->run_frame();
  EXPECT_FALSE(g->save_dirty);
  EXPECT_EQ(g->dirty_frames, 0u);
  g.reset();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace talvenmor::gba
