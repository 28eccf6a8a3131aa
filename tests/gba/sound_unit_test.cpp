// The sound unit driven through its registers, advanced cycle-exactly without
// a program running: channel waveforms, envelopes, length, sweep, FIFOs, the
// mixer and the output buffer.
#include <gtest/gtest.h>

#include <vector>

#include "gba_tests_support.h"
#include "sound_measure.h"

namespace talvenmor::gba {
namespace {

using testing::make_console;
using testing::period_of;

// Output value of a mixer level x (before bias) with the reset bias 0x200.
i16 level(i32 x) { return static_cast<i16>(x * 48); }

struct Audio {
  std::vector<i16> left, right;
};

// Advances by n output samples and returns them split by side.
Audio samples(Gba& g, int n) {
  std::vector<i16> raw;
  for (int done = 0; done < n;) {
    const int chunk = std::min(n - done, 8192);
    g.sound_advance(512u * static_cast<u32>(chunk));
    g.take_audio(raw);
    done += chunk;
  }
  Audio a;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    a.left.push_back(raw[i]);
    a.right.push_back(raw[i + 1]);
  }
  return a;
}

// Master on, both volumes 7, tone ratio 100 %, the given channels to both sides.
void enable_mixer(Gba& g, u16 channels_mask) {
  g.io_write16(0x084, 0x0080);
  g.io_write16(0x080, static_cast<u16>(0x0077 | (channels_mask << 8) | (channels_mask << 12)));
  g.io_write16(0x082, 0x0002);
}

TEST(SoundUnit, SilentAtTheBiasLevelAfterReset) {
  auto g = make_console();
  std::vector<i16> out;
  g->sound_advance(kCyclesPerFrame);
  EXPECT_EQ(g->take_audio(out), 548u);
  g->sound_advance(kCyclesPerFrame);
  EXPECT_EQ(g->take_audio(out), 549u);  // the remainder carries over
  ASSERT_EQ(out.size(), 2u * 1097u);
  for (i16 s : out) ASSERT_EQ(s, 0);
}

TEST(SoundUnit, MasterDisableKeepsTheBiasLevelEvenWithFifoData) {
  auto g = make_console();
  g->io_write16(0x082, 0x330C);  // both FIFOs full volume to both sides, timer 0
  g->write32(0x040000A0, 0x7F7F7F7F);
  g->sound_timer_overflow(0);
  ASSERT_EQ(g->sound.fifo[0].sample, 0x7F);
  g->io_write16(0x084, 0x0000);
  Audio a = samples(*g, 64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(a.left[i], 0) << i;
  g->io_write16(0x084, 0x0080);
  a = samples(*g, 1);
  EXPECT_EQ(a.left[0], level(0x7F * 4));
}

TEST(SoundUnit, SquareDutyCycles) {
  struct Case {
    u16 duty;
    int high;  // samples high out of a 256-sample period
  };
  for (const Case c : {Case{0, 32}, Case{1, 64}, Case{2, 128}, Case{3, 192}}) {
    auto g = make_console();
    enable_mixer(*g, 0x1);
    g->io_write16(0x062, static_cast<u16>(0xF000 | (c.duty << 6)));
    g->io_write16(0x064, 0x8000 | 1024);  // 128 Hz: 256 samples per period
    const Audio a = samples(*g, 1024);
    int high = 0;
    for (int i = 0; i < 1024; ++i) {
      ASSERT_TRUE(a.left[i] == level(120) || a.left[i] == level(-120)) << i << " " << a.left[i];
      if (a.left[i] > 0) ++high;
    }
    EXPECT_EQ(high, 4 * c.high) << "duty " << c.duty;
    // The pattern repeats with the period.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(a.left[i], a.left[i + 256]) << i;
    EXPECT_EQ(a.left, a.right);
  }
}

TEST(SoundUnit, ToneRatioAndMasterVolumesAndPanning) {
  struct Case {
    u16 soundcnt_l, soundcnt_h;
    i32 left, right;  // mixer levels of channel 2 at volume 15, high phase
  };
  const Case cases[] = {
      {0x2277, 0x0002, 120, 120},  // 100 %
      {0x2277, 0x0001, 60, 60},    // 50 %
      {0x2277, 0x0000, 30, 30},    // 25 %
      {0x2277, 0x0003, 120, 120},  // ratio 3 counts as 100 %
      {0x2230, 0x0002, 60, 15},    // left volume 3, right volume 0
      {0x2077, 0x0002, 120, 0},    // channel 2 to the left only
      {0x0277, 0x0002, 0, 120},    // to the right only
  };
  for (const Case& c : cases) {
    auto g = make_console();
    g->io_write16(0x084, 0x0080);
    g->io_write16(0x080, c.soundcnt_l);
    g->io_write16(0x082, c.soundcnt_h);
    g->io_write16(0x068, 0xF0C0);         // volume 15, duty 75 %
    g->io_write16(0x06C, 0x8000 | 1024);  // first sample is high
    const Audio a = samples(*g, 1);
    EXPECT_EQ(a.left[0], level(c.left)) << std::hex << c.soundcnt_l << " " << c.soundcnt_h;
    EXPECT_EQ(a.right[0], level(c.right)) << std::hex << c.soundcnt_l << " " << c.soundcnt_h;
  }
}

TEST(SoundUnit, OutputIsClampedAndScaledAroundTheBias) {
  auto g = make_console();
  g->io_write16(0x084, 0x0080);
  g->io_write16(0x082, 0x330C);  // FIFO A and B, full volume, both sides
  g->write32(0x040000A0, 0x80808080);
  g->write32(0x040000A4, 0x80808080);
  g->sound_timer_overflow(0);
  Audio a = samples(*g, 1);
  EXPECT_EQ(a.left[0], -24576);  // -1024 + 512 clamps at 0
  g->write32(0x040000A0, 0x7F7F7F7F);
  g->write32(0x040000A4, 0x7F7F7F7F);
  for (int i = 0; i < 4; ++i) g->sound_timer_overflow(0);
  a = samples(*g, 1);
  EXPECT_EQ(a.left[0], 24528);  // 1016 + 512 clamps at 1023
  g->io_write16(0x088, 0x0301);   // bias bit 0 is ignored
  g->io_write16(0x084, 0x0000);
  a = samples(*g, 1);
  EXPECT_EQ(a.left[0], (0x300 * 3 - 1536) * 16);
}

TEST(SoundUnit, EnvelopeStepsAtSixtyFourHertz) {
  auto g = make_console();
  enable_mixer(*g, 0x2);
  g->io_write16(0x068, 0xF1C0);  // volume 15, decreasing every tick, duty 75 %
  g->io_write16(0x06C, 0x8000 | 1024);
  // Volume after n envelope ticks (one every 512 samples, the first after 7 sequencer steps).
  std::vector<int> volumes;
  for (int t = 0; t < 20; ++t) {
    volumes.push_back(static_cast<int>(g->sound.square[1].volume));
    g->sound_advance(8 * 32768);
  }
  const std::vector<int> expected = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(volumes, expected);
  // Increasing envelope stops at 15; step time 3 means one change every third tick.
  g->io_write16(0x068, 0xCBC0);  // volume 12, increasing, every 3 ticks
  g->io_write16(0x06C, 0x8000 | 1024);
  volumes.clear();
  for (int t = 0; t < 14; ++t) {
    volumes.push_back(static_cast<int>(g->sound.square[1].volume));
    g->sound_advance(8 * 32768);
  }
  EXPECT_EQ(volumes, (std::vector<int>{12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15, 15, 15}));
}

TEST(SoundUnit, SilentEnvelopeDisablesAtOnce) {
  auto g = make_console();
  enable_mixer(*g, 0x1);
  g->io_write16(0x062, 0xF080);
  g->io_write16(0x064, 0x8000 | 1024);
  EXPECT_EQ(g->io_read16(0x084) & 0xF, 0x1);
  g->io_write16(0x062, 0x0000);
  EXPECT_EQ(g->io_read16(0x084) & 0xF, 0x0);
  const Audio a = samples(*g, 8);
  for (i16 s : a.left) EXPECT_EQ(s, 0);
  // A trigger with volume 0 and an increasing envelope still plays.
  g->io_write16(0x062, 0x0800);
  g->io_write16(0x064, 0x8000 | 1024);
  EXPECT_EQ(g->io_read16(0x084) & 0x1, 0x1);
  // The trigger bit does not stay in the register.
  EXPECT_EQ(g->io_read16(0x064), 1024);
}

TEST(SoundUnit, LengthCounterEndsTheChannel) {
  auto g = make_console();
  enable_mixer(*g, 0xF);
  g->io_write16(0x062, 0xF03C);  // length 64 - 60 = 4 ticks of 256 Hz
  g->io_write16(0x064, 0xC000 | 1024);
  g->io_write16(0x068, 0xF03C);  // same length, but not enabled to count
  g->io_write16(0x06C, 0x8000 | 1024);
  g->sound_advance(6 * 32768);     // sequencer steps 0-5: three length ticks
  EXPECT_EQ(g->io_read16(0x084) & 0x3, 0x3);
  g->sound_advance(2 * 32768);     // step 6: the fourth tick
  EXPECT_EQ(g->io_read16(0x084) & 0x3, 0x2);
  // Wave: length 256 - 255 = 1; noise: length 64 - 63 = 1.
  g->io_write16(0x070, 0x0080);
  g->io_write16(0x072, 0x00FF);
  g->io_write16(0x074, 0xC000);
  g->io_write16(0x078, 0xF03F);  // length 1
  g->io_write16(0x07C, 0xC000);
  EXPECT_EQ(g->io_read16(0x084) & 0xC, 0xC);
  g->sound_advance(2 * 32768);
  EXPECT_EQ(g->io_read16(0x084) & 0xC, 0x0);
  // Master disable stops every channel.
  g->io_write16(0x06C, 0x8000 | 1024);
  g->io_write16(0x084, 0x0000);
  EXPECT_EQ(g->io_read16(0x084) & 0xF, 0x0);
}

TEST(SoundUnit, SweepWritesTheFrequencyBackAndOverflowEndsTheChannel) {
  auto g = make_console();
  enable_mixer(*g, 0x1);
  g->io_write16(0x060, 0x0011);  // sweep time 1, up, shift 1
  g->io_write16(0x062, 0xF080);
  g->io_write16(0x064, 0x8000 | 0x400);
  g->sound_advance(3 * 32768);  // sequencer steps 0-2: first sweep at step 2
  EXPECT_EQ(g->io_read16(0x064) & 0x7FF, 0x600);
  EXPECT_TRUE(g->sound.square[0].enabled);
  g->sound_advance(4 * 32768);  // step 6: 0x600 + 0x300 = 0x900 overflows
  EXPECT_FALSE(g->sound.square[0].enabled);
  EXPECT_EQ(g->io_read16(0x064) & 0x7FF, 0x600);

  // Downwards with time 2: every second 128 Hz step.
  g = make_console();
  enable_mixer(*g, 0x1);
  g->io_write16(0x060, 0x002A);  // time 2, down, shift 2
  g->io_write16(0x062, 0xF080);
  g->io_write16(0x064, 0x8000 | 0x400);
  g->sound_advance(3 * 32768);
  EXPECT_EQ(g->io_read16(0x064) & 0x7FF, 0x400);
  g->sound_advance(4 * 32768);
  EXPECT_EQ(g->io_read16(0x064) & 0x7FF, 0x300);
  // Shift 0 computes but never writes back.
  g->io_write16(0x060, 0x0010);
  g->sound_advance(16 * 32768);
  EXPECT_EQ(g->io_read16(0x064) & 0x7FF, 0x300);
  EXPECT_TRUE(g->sound.square[0].enabled);
}

// Writes 32 4-bit samples into the bank that is not playing.
void write_wave(Gba& g, const int (&s)[32]) {
  for (int i = 0; i < 8; ++i) {
    const u32 b0 = static_cast<u32>((s[4 * i] << 4) | s[4 * i + 1]);
    const u32 b1 = static_cast<u32>((s[4 * i + 2] << 4) | s[4 * i + 3]);
    g.io_write16(0x090 + 2 * static_cast<u32>(i), static_cast<u16>(b0 | (b1 << 8)));
  }
}

TEST(SoundUnit, WaveRamWritesGoToTheBankNotPlaying) {
  auto g = make_console();
  int ramp[32], flat[32];
  for (int i = 0; i < 32; ++i) {
    ramp[i] = i / 2;
    flat[i] = 15;
  }
  g->io_write16(0x070, 0x0000);  // bank 0 plays: writes land in bank 1
  write_wave(*g, ramp);
  g->io_write16(0x070, 0x0040);  // bank 1 plays: writes land in bank 0
  write_wave(*g, flat);
  EXPECT_EQ(g->sound.wave_ram[0], 0xFF);
  EXPECT_EQ(g->sound.wave_ram[16], 0x00);
  EXPECT_EQ(g->sound.wave_ram[17], 0x11);

  enable_mixer(*g, 0x4);
  g->io_write16(0x070, 0x00C0);  // play bank 1, one-bank mode
  g->io_write16(0x072, 0x2000);  // 100 %
  g->io_write16(0x074, 0x8000 | 1984);  // one step per sample
  Audio a = samples(*g, 64);
  // The first sample already advanced one step.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(a.left[i], level((2 * ramp[(i + 1) & 31] - 15) * 8)) << i;

  // Two-bank mode plays 64 steps: the selected bank first, then the other.
  g->io_write16(0x070, 0x00E0);
  g->io_write16(0x074, 0x8000 | 1984);
  a = samples(*g, 64);
  for (int i = 0; i < 64; ++i) {
    const int step = (i + 1) & 63;
    const int s = step < 32 ? ramp[step] : flat[step - 32];
    ASSERT_EQ(a.left[i], level((2 * s - 15) * 8)) << i;
  }
}

TEST(SoundUnit, WaveVolumeCodes) {
  struct Case {
    u16 reg;
    int sample;
    i32 out;  // channel output before the master volume
  };
  const Case cases[] = {
      {0x0000, 15, 0},  {0x2000, 15, 15}, {0x4000, 15, 7},  {0x6000, 15, 3},  {0x8000, 15, 11},
      {0x2000, 0, -15}, {0x4000, 0, -7},  {0x6000, 0, -3},  {0x8000, 0, -11}, {0xE000, 0, -11},
  };
  for (const Case& c : cases) {
    auto g = make_console();
    int s[32];
    for (int& v : s) v = c.sample;
    write_wave(*g, s);
    g->io_write16(0x084, 0x0080);
    g->io_write16(0x080, 0x4400);  // wave to both sides, volume 1 (x1)
    g->io_write16(0x082, 0x0002);
    g->io_write16(0x070, 0x00C0);
    g->io_write16(0x072, c.reg);
    g->io_write16(0x074, 0x8000 | 1984);
    const Audio a = samples(*g, 4);
    EXPECT_EQ(a.left[3], level(c.out)) << std::hex << c.reg << " sample " << std::dec << c.sample;
  }
}

TEST(SoundUnit, NoisePeriods) {
  // One shift per sample (r = 1, s = 3: 512 cycles): the sample sequence has
  // the register's period, 127 in 7-bit mode and 32767 in 15-bit mode.
  auto g = make_console();
  enable_mixer(*g, 0x8);
  g->io_write16(0x078, 0xF000);
  g->io_write16(0x07C, 0x8000 | 0x0008 | (3 << 4) | 1);
  Audio a = samples(*g, 1000);
  EXPECT_EQ(period_of(a.left, 0, a.left.size(), 600), 127);
  for (i16 v : a.left) ASSERT_TRUE(v == level(120) || v == level(-120));

  g->io_write16(0x07C, 0x8000 | (3 << 4) | 1);
  a = samples(*g, 70000);
  EXPECT_EQ(period_of(a.left, 0, a.left.size(), 600), -1);
  for (std::size_t i = 0; i + 32767 < a.left.size(); ++i) ASSERT_EQ(a.left[i], a.left[i + 32767]) << i;

  // The shortest period, 32 cycles, shifts 16 times per sample, in both widths.
  for (const u16 width : {u16{0x0008}, u16{0x0000}}) {
    g->io_write16(0x07C, 0x8000 | width);
    g->sound_advance(512 * 5);  // away from the all-ones start
    u32 expect = g->sound.noise.shift;
    g->sound_advance(512);
    for (int i = 0; i < 16; ++i) {
      const u32 b = (expect ^ (expect >> 1)) & 1;
      expect = (expect >> 1) | (b << 14);
      if (width) expect = (expect & ~0x40u) | (b << 6);
    }
    EXPECT_EQ(g->sound.noise.shift, expect) << "width bit " << width;
  }
}

TEST(SoundUnit, FifoPushDropsWhatDoesNotFit) {
  auto g = make_console();
  for (int i = 0; i < 30; ++i) g->write8(0x040000A0, static_cast<u8>(i));
  EXPECT_EQ(g->sound.fifo[0].count, 30u);
  g->write32(0x040000A0, 0xDDCCBBAA);
  EXPECT_EQ(g->sound.fifo[0].count, 32u);
  EXPECT_EQ(g->sound.fifo[0].buffer[30], 0xAA);
  EXPECT_EQ(g->sound.fifo[0].buffer[31], 0xBB);
  g->write32(0x040000A0, 0x11111111);
  EXPECT_EQ(g->sound.fifo[0].count, 32u);
  EXPECT_EQ(g->sound.fifo[0].buffer[0], 0x00);
  // Halfword pushes go to FIFO B at 0x040000A4-A7.
  g->write16(0x040000A6, 0x2211);
  EXPECT_EQ(g->sound.fifo[1].count, 2u);
  EXPECT_EQ(g->sound.fifo[1].buffer[0], 0x11);
  // Bit 15 of 0x082 empties FIFO B and does not stay set.
  g->io_write16(0x082, 0x8000);
  EXPECT_EQ(g->sound.fifo[1].count, 0u);
  EXPECT_EQ(g->io_read16(0x082), 0);
  EXPECT_EQ(g->sound.fifo[0].count, 32u);
}

TEST(SoundUnit, TimerOverflowPlaysTheFifoAndAsksDmaForMore) {
  auto g = make_console();
  for (u32 i = 0; i < 64; ++i) g->ewram[i] = static_cast<u8>(0x10 + i);
  g->io_write16(0x082, 0x4000);  // FIFO A on timer 0, FIFO B on timer 1
  // DMA 1 feeds FIFO A in FIFO mode from EWRAM.
  g->write32(0x040000BC, 0x02000000);
  g->write32(0x040000C0, 0x040000A0);
  g->io_write16(0x0C6, 0xB600);  // enable, FIFO timing, 32-bit, repeat
  g->sound_timer_overflow(1);      // timer 1 clocks only FIFO B
  EXPECT_EQ(g->sound.fifo[0].count, 0u);
  g->sound_timer_overflow(0);      // empty: no sample, a refill of 16 bytes
  EXPECT_EQ(g->sound.fifo[0].count, 16u);
  EXPECT_EQ(g->sound.fifo[0].sample, 0);
  g->sound_timer_overflow(0);      // plays 0x10; 15 left is low: another refill
  EXPECT_EQ(g->sound.fifo[0].sample, 0x10);
  EXPECT_EQ(g->sound.fifo[0].count, 31u);
  g->sound_timer_overflow(0);      // 30 left: no refill
  EXPECT_EQ(g->sound.fifo[0].sample, 0x11);
  EXPECT_EQ(g->sound.fifo[0].count, 30u);
  for (int i = 0; i < 29; ++i) g->sound_timer_overflow(0);
  EXPECT_EQ(g->sound.fifo[0].sample, 0x10 + 30);
  EXPECT_EQ(g->sound.fifo[1].count, 0u);
}

TEST(SoundUnit, FullBufferDropsTheOldestFramesWithoutAllocating) {
  auto g = make_console();
  const std::size_t capacity = g->audio_out.capacity();
  // Each sample is labelled by its bias level: output ((k mod 512) * 2 * 3 - 1536) * 16.
  const u32 total = 40000;
  for (u32 k = 0; k < total; ++k) {
    g->io_write16(0x088, static_cast<u16>((k % 512) * 2));
    g->sound_advance(512);
  }
  EXPECT_EQ(g->audio_out.capacity(), capacity);
  std::vector<i16> out;
  ASSERT_EQ(g->take_audio(out), 16384u);
  for (u32 j = 0; j < 16384; ++j) {
    const u32 k = total - 16384 + j;
    const i16 expect = static_cast<i16>((static_cast<i32>(k % 512) * 2 * 3 - 1536) * 16);
    ASSERT_EQ(out[2 * j], expect) << j;
    ASSERT_EQ(out[2 * j + 1], expect) << j;
  }
  g->sound_advance(512);
  out.clear();
  EXPECT_EQ(g->take_audio(out), 1u);
}

}  // namespace
}  // namespace talvenmor::gba
