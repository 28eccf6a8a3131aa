// Timers: prescalers, reload, cascading, overflow interrupts.
#include <gtest/gtest.h>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

using testing::make_console;

u16 irq_flags(const Gba& g) { return g.io_get(io::IF); }

TEST(Timer, EachPrescalerOverflowsAfterItsPeriod) {
  const u32 periods[4] = {1, 64, 256, 1024};
  for (u16 p = 0; p < 4; ++p) {
    auto g = make_console();
    g->io_write16(io::TM0CNT_L, 0xFFFF);
    g->io_write16(io::TM0CNT_H, static_cast<u16>(0xC0 | p));  // enable, IRQ
    g->timers_advance(periods[p] - 1);
    EXPECT_EQ(irq_flags(*g), 0u) << "prescaler " << p;
    EXPECT_EQ(g->timer_cycles_to_overflow(), 1u);
    g->timers_advance(1);
    EXPECT_EQ(irq_flags(*g), 1u << 3) << "prescaler " << p;
    EXPECT_EQ(g->read16(io::kBase + io::TM0CNT_L), 0xFFFFu);  // reloaded
  }
}

TEST(Timer, ReloadZeroWithLargestPrescaler) {
  auto g = make_console();
  g->io_write16(io::TM3CNT_L, 0);
  g->io_write16(io::TM3CNT_H, 0x83);  // timer 3, prescaler 1024
  EXPECT_EQ(g->timer_cycles_to_overflow(), 64u << 20);
  g->timers_advance(1024 * 10 + 5);
  EXPECT_EQ(g->timers[3].counter, 10u);
  EXPECT_EQ(g->timers[3].accum, 5u);
}

TEST(Timer, SeveralOverflowsInOneStep) {
  // Timer 1 cascades from timer 0 and counts its overflows.
  auto g = make_console();
  g->io_write16(io::TM0CNT_L, 0xFFFE);
  g->io_write16(io::TM1CNT_H, 0x84);
  g->io_write16(io::TM0CNT_H, 0x80);
  g->timers_advance(5);  // 0xFFFE: +2 wrap, +2 wrap, +1
  EXPECT_EQ(g->timers[1].counter, 2u);
  EXPECT_EQ(g->timers[0].counter, 0xFFFFu);
}

TEST(Timer, CascadeCountsOverflowsOnlyAndChains) {
  auto g = make_console();
  g->io_write16(io::TM0CNT_L, 0xFF00);
  g->io_write16(io::TM0CNT_H, 0x84);  // timer 0: its cascade bit means nothing
  g->io_write16(io::TM1CNT_L, 0xFFFF);
  g->io_write16(io::TM1CNT_H, 0xC4);  // timer 1: cascade, IRQ
  g->io_write16(io::TM2CNT_L, 0xFFFF);
  g->io_write16(io::TM2CNT_H, 0xC4);  // timer 2: cascade, IRQ
  g->timers_advance(0xFF);
  EXPECT_EQ(g->timers[1].counter, 0xFFFFu);  // not counting cycles
  EXPECT_EQ(irq_flags(*g), 0u);
  g->timers_advance(1);  // timer 0 overflows: timer 1 wraps, so timer 2 wraps too
  EXPECT_EQ(irq_flags(*g), (1u << 4) | (1u << 5));
  EXPECT_EQ(g->timers[1].counter, 0xFFFFu);
  EXPECT_EQ(g->timers[2].counter, 0xFFFFu);
}

TEST(Timer, EnableEdgeLoadsReloadAndResetsPrescaler) {
  auto g = make_console();
  g->io_write16(io::TM0CNT_L, 0x1000);
  g->io_write16(io::TM0CNT_H, 0x81);  // prescaler 64
  g->timers_advance(100);
  EXPECT_EQ(g->timers[0].counter, 0x1001u);
  EXPECT_EQ(g->timers[0].accum, 36u);
  g->io_write16(io::TM0CNT_L, 0x2000);
  g->io_write16(io::TM0CNT_H, 0x81);  // still enabled: nothing restarts
  EXPECT_EQ(g->timers[0].counter, 0x1001u);
  EXPECT_EQ(g->timers[0].accum, 36u);
  g->io_write16(io::TM0CNT_H, 0x01);  // stop: the counter is kept
  g->timers_advance(1000);
  EXPECT_EQ(g->read16(io::kBase + io::TM0CNT_L), 0x1001u);
  g->io_write16(io::TM0CNT_H, 0x81);  // restart
  EXPECT_EQ(g->timers[0].counter, 0x2000u);
  EXPECT_EQ(g->timers[0].accum, 0u);
  EXPECT_EQ(g->read16(io::kBase + io::TM0CNT_H), 0x0081u);
}

TEST(Timer, LoweredPrescalerMakesThePendingOverflowDue) {
  auto g = make_console();
  g->io_write16(io::TM0CNT_L, 0xFFFF);
  g->io_write16(io::TM0CNT_H, 0xC3);  // prescaler 1024
  g->timers_advance(1000);
  g->io_write16(io::TM0CNT_H, 0xC0);  // prescaler 1 while running: 1000 cycles already pending
  EXPECT_EQ(g->timer_cycles_to_overflow(), 1u);
  g->halted = true;
  EXPECT_EQ(g->cycles_until_event(), 1u);
  g->timers_advance(1);
  EXPECT_EQ(irq_flags(*g), 1u << 3);
}

// The next overflow is kept beside the timers: a loaded snapshot brings its
// own, and an event is not missed for the timers left behind.
TEST(Timer, LoadedSnapshotBringsItsNextOverflow) {
  auto running = make_console();
  running->io_write16(io::TM0CNT_L, 0xFF00);
  running->io_write16(io::TM0CNT_H, 0x80);
  running->timers_advance(56);
  const std::vector<u8> bytes = running->save_state();
  auto g = make_console();
  ASSERT_EQ(g->cycles_until_event(), 960u);
  ASSERT_TRUE(g->load_state(bytes));
  EXPECT_EQ(g->cycles_until_event(), 200u);
}

TEST(Timer, ControlKeepsOnlyItsBits) {
  auto g = make_console();
  g->io_write16(io::TM0CNT_H, 0xFFFF);
  EXPECT_EQ(g->read16(io::kBase + io::TM0CNT_H), 0x00C7u);
  EXPECT_EQ(g->timers[0].control, 0x00C7u);
}

}  // namespace
}  // namespace talvenmor::gba
