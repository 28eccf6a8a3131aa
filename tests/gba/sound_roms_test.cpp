// Tone and DMA-sound test ROMs run on the whole console; their output is
// measured: frequency, duty, envelope steps, wave shape, noise period, and
// the sample tables played through both FIFOs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "files/hash.h"
#include "gba_tests_support.h"
#include "sound_measure.h"

namespace talvenmor::gba {
namespace {

using testing::load;
using testing::own_rom;
using testing::period_of;

struct Capture {
  std::vector<i16> left, right;
};

std::unique_ptr<Gba> start(const char* name) {
  auto rom = load(own_rom(name));
  if (rom.empty()) return nullptr;
  return std::make_unique<Gba>(std::move(rom), std::filesystem::path());
}

Capture run(Gba& g, int frames, u16 keys = 0) {
  std::vector<i16> raw;
  for (int f = 0; f < frames; ++f) {
    g.set_keys(keys);
    g.run_frame();
    g.take_audio(raw);
  }
  Capture c;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    c.left.push_back(raw[i]);
    c.right.push_back(raw[i + 1]);
  }
  return c;
}

// Lengths of the runs of equal sign (positive, non-positive) after the first change.
std::vector<int> runs(const std::vector<i16>& x, std::size_t from) {
  std::vector<int> out;
  std::size_t i = from;
  while (i < x.size() && (x[i] > 0) == (x[from] > 0)) ++i;
  while (i < x.size()) {
    std::size_t j = i;
    while (j < x.size() && (x[j] > 0) == (x[i] > 0)) ++j;
    if (j == x.size()) break;  // the last run may be cut off
    out.push_back(static_cast<int>(j - i));
    i = j;
  }
  return out;
}

std::size_t first_nonzero(const std::vector<i16>& x) {
  std::size_t i = 0;
  while (i < x.size() && x[i] == 0) ++i;
  return i;
}

TEST(SoundRoms, SquareChannelsFrequencyDutyAndEnvelope) {
  auto g = start("sound_square.gba");
  ASSERT_TRUE(g) << "sound_square.gba was not built";
  const Capture c = run(*g, 60);
  ASSERT_GT(c.left.size(), 32000u);

  // Left: channel 1, 128 Hz at 50 %: 128 samples high, 128 low, at +-15 x 8.
  const std::size_t l0 = first_nonzero(c.left);
  ASSERT_LT(l0, 2000u);
  for (std::size_t i = l0; i < c.left.size(); ++i) ASSERT_TRUE(c.left[i] == 5760 || c.left[i] == -5760) << i;
  const auto lr = runs(c.left, l0);
  ASSERT_GT(lr.size(), 200u);
  for (int n : lr) ASSERT_EQ(n, 128);

  // Right: channel 2, 512 Hz at 12.5 %: 8 high and 56 low per 64 samples.
  const std::size_t r0 = first_nonzero(c.right);
  const auto rr = runs(c.right, r0);
  ASSERT_GT(rr.size(), 100u);
  for (std::size_t k = 0; k + 1 < 100; k += 2) {
    EXPECT_EQ(rr[k] + rr[k + 1], 64) << k;
    EXPECT_TRUE(rr[k] == 8 || rr[k + 1] == 8) << k;
  }
  // Its envelope falls by one step every 3 ticks of 64 Hz: every 1536 samples.
  std::vector<std::size_t> changes;
  std::vector<int> volumes;
  int last = -1;
  for (std::size_t i = r0; i < c.right.size(); ++i) {
    const int vol = (c.right[i] < 0 ? -c.right[i] : c.right[i]) / 384;
    if (vol != last) {
      changes.push_back(i);
      volumes.push_back(vol);
      last = vol;
    }
  }
  ASSERT_EQ(volumes.size(), 16u);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(volumes[v], 15 - v);
  for (std::size_t k = 2; k < changes.size(); ++k) {
    // A change shows at the next high sample after the tick: within one period of 64.
    const auto gap = static_cast<long>(changes[k] - changes[k - 1]);
    EXPECT_NEAR(gap, 1536, 64) << k;
  }
  EXPECT_NEAR(static_cast<long>(changes.back() - changes[1]), 14 * 1536, 64);
}

TEST(SoundRoms, WaveChannelPlaysTheRampFromTheSecondBank) {
  auto g = start("sound_wave.gba");
  ASSERT_TRUE(g) << "sound_wave.gba was not built";
  const Capture c = run(*g, 10);
  const std::size_t s0 = first_nonzero(c.left);
  ASSERT_LT(s0, 2000u);
  // The ramp starts after the two lowest samples (value 0: -15 x 8 x 48) meet.
  std::size_t at = s0;
  while (at + 1 < c.left.size() && !(c.left[at] == -5760 && c.left[at + 1] == -5760)) ++at;
  ++at;
  ASSERT_LT(at + 32 * 100, c.left.size());
  for (std::size_t i = 0; i < 32 * 100; ++i) {
    const int step = static_cast<int>(i % 32);
    const int s = step < 16 ? step : 31 - step;
    ASSERT_EQ(c.left[at + i], (2 * s - 15) * 384) << i;
    ASSERT_EQ(c.right[at + i], c.left[at + i]) << i;
  }
}

TEST(SoundRoms, NoisePeriodInSevenAndFifteenBitModes) {
  auto g = start("sound_noise.gba");
  ASSERT_TRUE(g) << "sound_noise.gba was not built";
  Capture c = run(*g, 10);
  const std::size_t s0 = first_nonzero(c.left) + 1;
  EXPECT_EQ(period_of(c.left, s0, c.left.size(), 1000), 127);
  for (std::size_t i = s0; i < c.left.size(); ++i) ASSERT_TRUE(c.left[i] == 5760 || c.left[i] == -5760);
  c = run(*g, 2, 0x0001);  // A: 15-bit mode
  c = run(*g, 130);
  EXPECT_EQ(period_of(c.left, 0, 20000, 1000), -1);
  ASSERT_GT(c.left.size(), 70000u);
  for (std::size_t i = 0; i + 32767 < c.left.size(); ++i) ASSERT_EQ(c.left[i], c.left[i + 32767]) << i;
}

TEST(SoundRoms, FifosPlayTheirTablesThroughDmaWithTimersZeroAndOne) {
  auto g = start("sound_fifo.gba");
  ASSERT_TRUE(g) << "sound_fifo.gba was not built";
  const Capture c = run(*g, 20);
  // Left: FIFO A at full volume (x4), one table byte per output sample.
  const std::size_t a0 = first_nonzero(c.left);
  ASSERT_LT(a0, 20000u);
  for (u32 i = 0; i < 8000; ++i) {
    const i8 v = static_cast<i8>(static_cast<u8>(i * 37 + 5));
    ASSERT_EQ(c.left[a0 + i], v * 4 * 48) << i;
  }
  // Right: FIFO B, each byte held for two output samples (timer 1 runs at half the rate).
  const std::size_t b0 = first_nonzero(c.right);
  ASSERT_LT(b0, 20000u);
  for (u32 i = 0; i < 4000; ++i) {
    const i8 v = static_cast<i8>(static_cast<u8>(i * 11 + 100));
    ASSERT_EQ(c.right[b0 + 2 * i], v * 4 * 48) << i;
    ASSERT_EQ(c.right[b0 + 2 * i + 1], v * 4 * 48) << i;
  }
}

// The exact output of each sound ROM over 200 frames, as recorded when the
// samples were still made one batch at a time: making them in bulk between
// register writes, sequencer steps and timer overflows must not change a bit.
struct RecordedOutput {
  const char* rom;
  const char* sha1;
  friend void PrintTo(const RecordedOutput& r, std::ostream* os) { *os << r.rom; }
};

class SoundOutput : public ::testing::TestWithParam<RecordedOutput> {};

TEST_P(SoundOutput, IsExactlyAsRecorded) {
  auto g = start(GetParam().rom);
  ASSERT_TRUE(g) << GetParam().rom << " was not built";
  std::vector<i16> raw;
  for (int f = 0; f < 200; ++f) {
    g->run_frame();
    g->take_audio(raw);
  }
  std::vector<u8> bytes;
  for (const i16 s : raw) {
    bytes.push_back(static_cast<u8>(s & 0xFF));
    bytes.push_back(static_cast<u8>((s >> 8) & 0xFF));
  }
  EXPECT_EQ(to_hex(sha1(bytes.data(), bytes.size())), GetParam().sha1);
}

INSTANTIATE_TEST_SUITE_P(Roms, SoundOutput,
                         ::testing::Values(RecordedOutput{"sound_square.gba", "f4ebdf7d1fd82a77948d7b660dc6c1ef6fae5da3"},
                                           RecordedOutput{"sound_wave.gba", "78fca8b3fcfe6628346b32936c5bdd727b16ae13"},
                                           RecordedOutput{"sound_noise.gba", "f3356c8551b15d0cb7b9cba4f6030ba4e999a133"},
                                           RecordedOutput{"sound_fifo.gba", "51b1e11b0828e9b9416ab95f966c63aee428f45c"}),
                         [](const auto& info) {
                           std::string name = info.param.rom;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace talvenmor::gba
