#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "display/blend.h"

namespace talvenmor::display {
namespace {

using Frame = std::vector<uint32_t>;

Frame run(FrameBlender& b, Frame f, Blend mode) {
  b.process(f.data(), static_cast<int>(f.size()), mode);
  return f;
}

uint32_t mix_ref(uint32_t c, uint32_t p) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= ((((c >> s) & 0xFF) + ((p >> s) & 0xFF) + 1) / 2) << s;
  return out;
}

uint32_t ghost_ref(uint32_t c, uint32_t p) {
  uint32_t out = 0xFF000000u;
  for (int s = 0; s < 24; s += 8) out |= ((5 * ((c >> s) & 0xFF) + 3 * ((p >> s) & 0xFF) + 4) >> 3) << s;
  return out;
}

Frame random_frame(std::mt19937& rng, size_t n) {
  Frame f(n);
  for (auto& p : f) p = rng() | 0xFF000000u;
  return f;
}

TEST(FrameBlender, OffLeavesFramesAlone) {
  FrameBlender b;
  const Frame f = {0xFF123456u, 0xFF654321u};
  EXPECT_EQ(run(b, f, Blend::Off), f);
  EXPECT_EQ(run(b, {0xFF000000u, 0xFF000000u}, Blend::Off), Frame({0xFF000000u, 0xFF000000u}));
}

TEST(FrameBlender, MixFromOffShowsNextFrameUnblendedThenAverages) {
  FrameBlender b;
  run(b, {0xFFFFFFFFu}, Blend::Off);
  EXPECT_EQ(run(b, {0xFF000000u}, Blend::Mix), Frame({0xFF000000u}));
  EXPECT_EQ(run(b, {0xFFFFFFFFu}, Blend::Mix), Frame({0xFF808080u}));  // rounded up
  // The last one remembered is the unblended white.
  EXPECT_EQ(run(b, {0xFFFFFFFFu}, Blend::Mix), Frame({0xFFFFFFFFu}));
}

TEST(FrameBlender, GhostKeepsBlendedTrail) {
  FrameBlender b;
  run(b, {0xFF000000u}, Blend::Ghost);
  EXPECT_EQ(run(b, {0xFFFFFFFFu}, Blend::Ghost), Frame({0xFF9F9F9Fu}));  // (5 * 255 + 4) >> 3 = 159
  // Next white frame blends with the shown 159, not the white input.
  const uint32_t want = (5 * 255 + 3 * 159 + 4) >> 3;
  EXPECT_EQ(run(b, {0xFFFFFFFFu}, Blend::Ghost), Frame({0xFF000000u | want << 16 | want << 8 | want}));
}

TEST(FrameBlender, SizeOrModeChangeShowsFrameUnblended) {
  FrameBlender b;
  run(b, Frame(4, 0xFF000000u), Blend::Mix);
  // Widescreen toggled: new width, no blending with the stale frame.
  EXPECT_EQ(run(b, Frame(6, 0xFFFFFFFFu), Blend::Mix), Frame(6, 0xFFFFFFFFu));
  EXPECT_EQ(run(b, Frame(6, 0xFF000000u), Blend::Mix), Frame(6, 0xFF808080u));
  // Mix to Ghost at the same size: unblended once.
  EXPECT_EQ(run(b, Frame(6, 0xFFFFFFFFu), Blend::Ghost), Frame(6, 0xFFFFFFFFu));
  // Off in between forgets the old frame even though the size matches.
  run(b, Frame(6, 0xFF000000u), Blend::Off);
  EXPECT_EQ(run(b, Frame(6, 0xFFFFFFFFu), Blend::Ghost), Frame(6, 0xFFFFFFFFu));
  // Width change while Off keeps frames untouched, then blends again from scratch.
  run(b, Frame(3, 0xFF000000u), Blend::Off);
  EXPECT_EQ(run(b, Frame(3, 0xFF204060u), Blend::Mix), Frame(3, 0xFF204060u));
}

// The wide paths must match the per-pixel formulas, including the tail.
TEST(FrameBlender, BlendsMatchPerPixelFormulas) {
  std::mt19937 rng(7);
  for (Blend mode : {Blend::Mix, Blend::Ghost}) {
    for (size_t n : {size_t{1}, size_t{3}, size_t{4}, size_t{13}, size_t{284 * 160}}) {
      FrameBlender b;
      Frame prev = random_frame(rng, n);
      run(b, prev, mode);
      for (int step = 0; step < 3; ++step) {
        const Frame cur = random_frame(rng, n);
        const Frame out = run(b, cur, mode);
        for (size_t i = 0; i < n; ++i) {
          const uint32_t want = mode == Blend::Mix ? mix_ref(cur[i], prev[i]) : ghost_ref(cur[i], prev[i]);
          ASSERT_EQ(out[i], want) << "mode " << static_cast<int>(mode) << " n " << n << " i " << i;
        }
        prev = mode == Blend::Mix ? cur : out;
      }
    }
  }
}

}  // namespace
}  // namespace talvenmor::display
