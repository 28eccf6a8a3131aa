// Lines of an affine background without mosaic, drawn by both copies of the
// loops (any processor, AVX2) into the layer buffers, against a model that
// follows the hardware pixel by pixel: rotations, negative steps, large
// scales, wraparound and clipping, lines starting near the map's edges and
// maps that run past 64 KiB of VRAM.
#include <gtest/gtest.h>

#include <array>

#include "gba/video_draw.h"
#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

// One line of BG2 to draw: the BG2CNT fields, the 8.8 texel step per screen column in x (pa) and y
// (pc), the line's reference point and the margin drawn on each side of the screen.
struct AffineCase {
  const char* name;
  int size;         // BGxCNT bits 14-15: 128 << size texels a side
  u32 screen_block;
  u32 char_block;
  bool wrap;
  i32 pa, pc;
  i32 ref_x, ref_y;  // 28-bit signed 8.8 reference point of the line
  // Extra columns on each side: buffer column i samples screen column i - margin, so a margin of 3
  // gives a line of 246 columns.
  int margin;
};

constexpr i32 kFix = 256;  // 1.0 in 8.8

// Most settings come as a wrap and a clip pair; size 0-3 gives maps of 128 to 1024 texels a side.
const AffineCase kCases[] = {
    {"identity, wrap", 1, 28, 0, true, kFix, 0, 0, 0, 0},
    {"identity, clip", 1, 28, 0, false, kFix, 0, 0, 0, 0},
    {"rotated 30 degrees, wrap", 1, 28, 1, true, 222, 128, 37 * kFix + 5, -19 * kFix, 0},
    {"rotated 30 degrees, clip", 1, 28, 1, false, 222, 128, 20 * kFix, 5 * kFix + 77, 0},
    {"rotated 200 degrees (negative pa and pc), wrap", 0, 16, 2, true, -240, -87, 90 * kFix, 100 * kFix, 0},
    {"rotated 200 degrees (negative pa and pc), clip", 0, 16, 2, false, -240, -87, 120 * kFix, 100 * kFix, 0},
    {"negative pa, positive pc, clip", 2, 20, 0, false, -300, 45, 500 * kFix, 3 * kFix, 0},
    {"shrunk eightfold, wrap", 1, 28, 0, true, 2048, -1500, 1234, 4321, 0},
    {"shrunk eightfold, clip", 3, 8, 0, false, 2048, 700, 5 * kFix, 9 * kFix, 0},
    {"largest steps, wrap", 3, 0, 3, true, 32767, -32768, 0x7FFFFFF, -0x8000000, 0},
    {"largest steps, clip", 0, 4, 3, false, -32768, 32767, 100 * kFix, -200 * kFix, 0},
    {"magnified 8x, wrap", 0, 4, 1, true, 32, 5, -3 * kFix, 127 * kFix + 255, 0},
    {"magnified 8x, clip", 0, 4, 1, false, 32, 5, -3 * kFix, 120 * kFix, 0},
    {"line starts left of the map, clip", 1, 28, 0, false, kFix, 0, -40 * kFix, 10 * kFix, 0},
    {"line starts one eighth of a texel left, clip", 1, 28, 0, false, 1, 0, -1, 10 * kFix, 0},
    {"line starts on the last texel, clip", 1, 28, 0, false, 1, 0, 256 * kFix - 1, 10 * kFix, 0},
    {"line starts right of the map and steps back in, clip", 0, 4, 0, false, -kFix, 0, 200 * kFix, 0, 0},
    {"line leaves at the bottom, clip", 0, 4, 0, false, 0, kFix / 2, 64 * kFix, 100 * kFix, 0},
    {"line below the map, clip", 1, 28, 0, false, kFix, 0, 0, 256 * kFix, 0},
    {"line above the map (pc 0), clip", 1, 28, 0, false, kFix, 0, 0, -1, 0},
    {"steps 0, inside, clip", 1, 28, 0, false, 0, 0, 17 * kFix, 99 * kFix, 0},
    {"steps 0, outside, clip", 1, 28, 0, false, 0, 0, 17 * kFix, -99 * kFix, 0},
    {"reference point at the 28-bit ends, clip", 2, 20, 0, false, 32767, 32767, -0x8000000, -0x8000000, 0},
    {"reference point at the 28-bit ends, wrap", 2, 20, 0, true, -32768, 1, 0x7FFFFFF, 0x7FFFFFF, 0},
    {"widest margins, wrap", 1, 28, 0, true, 200, -160, 3 * kFix, 40 * kFix, kMaxWideMargin},
    {"widest margins, clip", 1, 28, 0, false, 200, -160, 3 * kFix, 40 * kFix, kMaxWideMargin},
    {"odd width (a tail of columns), wrap", 1, 28, 0, true, 300, 70, 0, 0, 3},
    {"odd width (a tail of columns), clip", 1, 28, 0, false, 300, 70, -2 * kFix, 0, 3},
    {"map past 64 KiB (1024 in block 31), wrap", 3, 31, 1, true, 190, 170, 11 * kFix, 100 * kFix, 0},
    {"map past 64 KiB (1024 in block 31), clip", 3, 31, 1, false, 190, 170, 11 * kFix, 100 * kFix, 0},
    {"map past 64 KiB (512 in block 30), wrap", 2, 30, 3, true, -250, 300, 400 * kFix, 200 * kFix, 0},
    {"map past 64 KiB (512 in block 30), clip", 2, 30, 3, false, -250, 300, 400 * kFix, 200 * kFix, 0},
    {"map exactly to 64 KiB (128 in block 31), wrap", 0, 31, 2, true, 77, -300, 0, 0, 0},
};

using Color = std::array<u16, kLineWidth>;
using Opaque = std::array<u8, kLineWidth>;
// Columns the drawer must leave alone keep this colour; opaque starts as 0xCC, so every column
// must be set to 0 or 1.
constexpr u16 kUntouched = 0xBEEF;

// The hardware's rule, one column at a time.
void model_line(const Gba& g, const AffineCase& c, Color& color, Opaque& opaque) {
  // Size 1 gives 256 texels, 32 tiles a row, and the mask 255 used for wrapping.
  const i32 size = 128 << c.size;
  const u32 tiles_per_row = static_cast<u32>(size) / 8;
  const int width = kScreenWidth + 2 * c.margin;
  for (int i = 0; i < width; ++i) {
    // The arithmetic shift floors, so with ref_x -1 and pa 1 column 0 lands on texel -1 (clipped)
    // and column 1 on texel 0.
    i32 tx = (c.ref_x + (i - c.margin) * c.pa) >> 8;
    i32 ty = (c.ref_y + (i - c.margin) * c.pc) >> 8;
    // Masking with the power-of-two size wraps negative texels too: -8 & 255 is 248.
    if (c.wrap) {
      tx &= size - 1;
      ty &= size - 1;
    } else if (tx < 0 || ty < 0 || tx >= size || ty >= size) {
      opaque[i] = 0;
      continue;
    }
    const u32 utx = static_cast<u32>(tx);
    const u32 uty = static_cast<u32>(ty);
    // One map byte per tile, 0x800 bytes per screen block; the mask sends reads past 64 KiB back
    // to VRAM's start, as with block 31 at size 3: map row 16 is 0xF800 + 16 * 128 = 0x10000,
    // which reads byte 0.
    const u32 tile = g.vram[(c.screen_block * 0x800 + (uty >> 3) * tiles_per_row + (utx >> 3)) & 0xFFFF];
    // 64 bytes per 8-bit tile, 0x4000 bytes per character block.
    const u8 index = g.vram[c.char_block * 0x4000 + tile * 64 + (uty & 7) * 8 + (utx & 7)];
    // Index 0 is transparent but its colour is still written as 0; only clipped columns keep
    // kUntouched.
    opaque[i] = index != 0;
    color[i] = index;
  }
}

TEST(AffineLine, BothCopiesDrawWhatTheHardwareShows) {
  auto g = testing::make_console();
  // Noise in all of VRAM, an eighth of it 0 (transparent, or tile 0).
  u32 seed = 2024;
  for (auto& b : g->vram) {
    seed = seed * 1103515245 + 12345;
    const u8 v = static_cast<u8>(seed >> 16);
    b = (v & 7) == 0 ? 0 : v;
  }
  // The drawer choice is global, so it is restored after the loop for the tests that follow.
  const bool had_avx2 = draw::draw_with_avx2;
  for (const AffineCase& c : kCases) {
    // Character block in bits 2-3, screen block in bits 8-12, wraparound in bit 13, size in bits
    // 14-15.
    g->io_write16(io::BG2CNT, static_cast<u16>((c.char_block << 2) | (c.screen_block << 8) |
                                               (c.wrap ? 0x2000 : 0) | (static_cast<u32>(c.size) << 14)));
    // Negative steps go in as their 16-bit two's complement, e.g. -240 as 0xFF10.
    g->io_write16(io::BG2PA, static_cast<u16>(c.pa));
    g->io_write16(io::BG2PC, static_cast<u16>(c.pc));
    // Set directly rather than through BG2X/BG2Y, so the 28-bit values at either end reach the
    // drawer as they are.
    g->video.ref_x[0] = c.ref_x;
    g->video.ref_y[0] = c.ref_y;
    Color want_color;
    Opaque want_opaque;
    want_color.fill(kUntouched);
    want_opaque.fill(0xCC);
    model_line(*g, c, want_color, want_opaque);
    // The model's result is computed once and both drawers must match it exactly; without AVX2 on
    // this processor only the plain drawer is checked.
    for (const bool avx2 : {false, true}) {
      if (avx2 && !__builtin_cpu_supports("avx2")) continue;
      draw::draw_with_avx2 = avx2;
      Color color;
      Opaque opaque;
      color.fill(kUntouched);
      opaque.fill(0xCC);
      // Draws BG2 with the case's margin into the fresh buffers.
      draw::affine_bg(*g, 2, 0, c.margin, color.data(), opaque.data());
      EXPECT_EQ(color, want_color) << c.name << (avx2 ? ", AVX2" : ", without AVX2");
      EXPECT_EQ(opaque, want_opaque) << c.name << (avx2 ? ", AVX2" : ", without AVX2");
    }
  }
  draw::draw_with_avx2 = had_avx2;
}

}  // namespace
}  // namespace talvenmor::gba
