// DMA channels: start timings, counts, address steps, repeat and reload,
// the sound FIFO mode, interrupts and the transfer time.
#include <gtest/gtest.h>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

using testing::make_console;

void setup(Gba& g, int ch, u32 src, u32 dst, u16 count) {
  const u32 base = io::kBase + io::DMA0SAD + io::kDmaStride * static_cast<u32>(ch);
  g.write32(base, src);
  g.write32(base + 4, dst);
  g.write16(base + 8, count);
}

void start(Gba& g, int ch, u16 control) { g.write16(io::kBase + io::DMA0CNT_H + io::kDmaStride * static_cast<u32>(ch), control); }

TEST(Dma, ImmediateCopyAndAddressSteps) {
  struct Case {
    const char* name;
    u16 control;  // 32-bit units, enable added below
    u32 src;
    u32 dst;
    u32 words[3];  // expected at 0x03000200, 0x204, 0x208
  };
  const Case cases[] = {
      {"increment", 0x0400, 0x03000100, 0x03000200, {0x10, 0x20, 0x30}},
      {"both decrement", 0x04A0, 0x03000108, 0x03000208, {0x10, 0x20, 0x30}},
      {"fixed destination", 0x0440, 0x03000100, 0x03000200, {0x30, 0, 0}},
      {"fixed source", 0x0500, 0x03000100, 0x03000200, {0x10, 0x10, 0x10}},
  };
  for (const Case& c : cases) {
    auto g = make_console();
    for (u32 i = 0; i < 4; ++i) g->write32(0x03000100 + 4 * i, 0x10 * (i + 1));
    setup(*g, 3, c.src, c.dst, 3);
    start(*g, 3, static_cast<u16>(0x8000 | c.control));
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(g->read32(0x03000200 + 4 * i), c.words[i]) << c.name;
    EXPECT_EQ(g->read16(io::kBase + io::DMA3CNT_H), c.control) << c.name;  // enable bit dropped
  }
}

TEST(Dma, ZeroCountMeansMaximum) {
  auto g = make_console();
  g->write16(0x03000000, 0xABCD);
  setup(*g, 3, 0x03000000, 0x02000000, 0);
  start(*g, 3, 0x8100);  // 16-bit, fixed source
  EXPECT_EQ(g->read16(0x0201FFFE), 0xABCDu);  // 65536 halfwords
  EXPECT_EQ(g->read16(0x02020000), 0u);

  setup(*g, 0, 0x03000000, 0x02030000, 0);
  start(*g, 0, 0x8100);
  EXPECT_EQ(g->read16(0x02037FFE), 0xABCDu);  // 16384 halfwords
  EXPECT_EQ(g->read16(0x02038000), 0u);
}

TEST(Dma, ChannelZeroCannotReadTheCartridge) {
  std::vector<u8> rom(0x100, 0x77);
  auto g = make_console(rom);
  setup(*g, 0, 0x08000000, 0x02000000, 1);  // masked to 0x00000000: the BIOS
  start(*g, 0, 0x8400);
  EXPECT_EQ(g->dma[0].src, 0x00000004u);
  setup(*g, 3, 0x08000000, 0x02000010, 1);
  start(*g, 3, 0x8400);
  EXPECT_EQ(g->read32(0x02000010), 0x77777777u);
}

TEST(Dma, AddressMasksAndCountsPerChannel) {
  struct Case {
    int ch;
    u32 src;
    u32 dst;
    u32 count;
  };
  // All ones written to SAD and DAD, 0xC005 to CNT_L.
  const Case cases[] = {
      {0, 0x07FFFFFF, 0x07FFFFFF, 5},
      {1, 0x0FFFFFFF, 0x07FFFFFF, 5},
      {2, 0x0FFFFFFF, 0x07FFFFFF, 5},
      {3, 0x0FFFFFFF, 0x0FFFFFFF, 0xC005},
  };
  for (const Case& c : cases) {
    auto g = make_console();
    setup(*g, c.ch, 0xFFFFFFFF, 0xFFFFFFFF, 0xC005);
    start(*g, c.ch, 0x8000 | 0x1000);  // armed for VBlank: nothing runs yet
    EXPECT_EQ(g->dma[c.ch].src, c.src) << c.ch;
    EXPECT_EQ(g->dma[c.ch].dst, c.dst) << c.ch;
    EXPECT_EQ(g->dma[c.ch].count, c.count) << c.ch;
  }
}

TEST(Dma, WordWriteSetsCountBeforeControl) {
  // Games often start a channel with one 32-bit store to CNT_L and CNT_H.
  auto g = make_console();
  for (u32 i = 0; i < 3; ++i) g->write32(0x03000100 + 4 * i, 0x10 * (i + 1));
  setup(*g, 3, 0x03000100, 0x03000200, 1);
  g->write32(io::kBase + io::DMA3CNT_L, 0x84000003);  // 3 words, immediate
  EXPECT_EQ(g->read32(0x03000208), 0x30u);
  EXPECT_EQ(g->read16(io::kBase + io::DMA3CNT_H), 0x0400u);
}

TEST(Dma, ImmediateWithRepeatStillStops) {
  auto g = make_console();
  setup(*g, 1, 0x03000000, 0x02000000, 4);
  start(*g, 1, 0x8200);
  EXPECT_EQ(g->read16(io::kBase + io::DMA1CNT_H), 0x0200u);
}

TEST(Dma, TransferTimeAndInterrupt) {
  auto g = make_console();
  setup(*g, 2, 0x02000000, 0x02001000, 10);
  g->step_cycles = 7;
  start(*g, 2, 0xC000);
  // The register write itself (I/O, 1 cycle) then 2 + 2 per unit; access waits are dropped.
  EXPECT_EQ(g->step_cycles, 7 + 1 + 2 + 20);
  EXPECT_EQ(g->io_get(io::IF), 1u << 10);
}

TEST(Dma, VBlankRepeatReloadsCountAndDestination) {
  auto g = make_console();
  g->write32(0x03000000, 0x11111111);
  g->write32(0x03000004, 0x11111111);
  setup(*g, 3, 0x03000000, 0x02000000, 2);
  start(*g, 3, 0x8000 | 0x1000 | 0x0200 | 0x0060 | 0x0400);  // VBlank, repeat, dst reload, 32-bit
  EXPECT_EQ(g->read32(0x02000000), 0u);  // waits for VBlank
  g->dma_trigger(DmaTiming::HBlank);  // not this channel
  EXPECT_EQ(g->read32(0x02000000), 0u);
  g->dma_trigger(DmaTiming::VBlank);
  EXPECT_EQ(g->read32(0x02000004), 0x11111111u);
  EXPECT_EQ(g->dma[3].dst, 0x02000000u);  // reloaded
  EXPECT_EQ(g->dma[3].count, 2u);
  EXPECT_EQ(g->dma[3].src, 0x03000008u);  // the source keeps going
  EXPECT_TRUE(g->read16(io::kBase + io::DMA3CNT_H) & 0x8000);  // stays armed
  g->write32(0x03000008, 0x22222222);
  g->write32(0x0300000C, 0x22222222);
  g->dma_trigger(DmaTiming::VBlank);
  EXPECT_EQ(g->read32(0x02000000), 0x22222222u);
}

TEST(Dma, RepeatWithoutReloadContinuesDestination) {
  auto g = make_console();
  setup(*g, 3, 0x03000000, 0x02000000, 1);
  start(*g, 3, 0x8000 | 0x2000 | 0x0200 | 0x0100);  // HBlank, repeat, fixed source, 16-bit
  g->dma_trigger(DmaTiming::HBlank);
  g->dma_trigger(DmaTiming::HBlank);
  EXPECT_EQ(g->dma[3].dst, 0x02000004u);
}

TEST(Dma, TransferTimeAddsToAStepAlreadyPastTwoBillionCycles) {
  // A long BIOS decompression, or DMAs started by DMAs, can charge one step
  // more cycles than fit in 32 bits.
  auto g = make_console();
  setup(*g, 3, 0x02000000, 0x02001000, 10);
  const i64 long_step = 0x7FFFFFF0;
  g->step_cycles = long_step;
  start(*g, 3, 0x8000);
  EXPECT_EQ(g->step_cycles, long_step + 1 + 2 + 20);
}

TEST(Dma, FifoModeOnlyOnChannelsOneAndTwo) {
  auto g = make_console();
  for (int ch : {0, 1, 3}) {
    setup(*g, ch, 0x02000000, io::kBase + io::FIFO_A, 1);
    start(*g, ch, 0x8000 | 0x3000 | 0x0200);
  }
  g->step_cycles = 0;
  g->dma_fifo_request(0);
  EXPECT_EQ(g->dma[1].src, 0x02000010u);  // four words
  EXPECT_EQ(g->dma[1].dst, io::kBase + io::FIFO_A);  // fixed
  EXPECT_EQ(g->step_cycles, 2 + 8);
  EXPECT_EQ(g->dma[0].src, 0x02000000u);  // armed and idle
  EXPECT_EQ(g->dma[3].src, 0x02000000u);
  g->dma_fifo_request(1);  // channel 1 points at FIFO A, not B
  EXPECT_EQ(g->dma[1].src, 0x02000010u);
  g->dma_trigger(DmaTiming::VBlank);
  g->dma_trigger(DmaTiming::HBlank);
  EXPECT_EQ(g->dma[0].src, 0x02000000u);
  EXPECT_EQ(g->dma[3].src, 0x02000000u);
}

TEST(Dma, HBlankDmaRunsOnVisibleLinesOnly) {
  auto g = make_console();
  g->write16(0x03000000, 1);
  setup(*g, 0, 0x03000000, 0x02000000, 1);
  start(*g, 0, 0x8000 | 0x2000 | 0x0200 | 0x0100);  // HBlank, repeat, fixed source
  g->run_frame();  // power-on frame: lines 0-159
  EXPECT_EQ(g->dma[0].dst, 0x02000000u + 2 * 160);
  g->run_frame();  // VBlank lines, then 160 visible lines again
  EXPECT_EQ(g->dma[0].dst, 0x02000000u + 2 * 320);
}

}  // namespace
}  // namespace talvenmor::gba
