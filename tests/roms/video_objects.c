/* 128 objects with one-dimensional mapping: every shape and size, flips,
   affine and double-size objects, 16 and 256 colours, all four priorities. */
#include "video_common.h"

static const s16 kCos[8] = {256, 181, 0, -181, -256, -181, 0, 181};
static const s16 kSin[8] = {0, 181, 256, 181, 0, -181, -256, -181};
static const s16 kScale[4] = {256, 320, 200, 384};

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(4, 8, 4);
  rainbow_palettes(OBJ_PAL);
  for (int i = 0; i < 16; ++i) OBJ_PAL[i * 16 + 15] = RGB(31, 31, 31);
  /* 1024 object tiles: glyph t % 8 in colour 1 + (t / 8) % 14, on colour 15 for
     even tiles and transparent for odd ones. */
  for (int t = 0; t < 1024; ++t) glyph_tile4(0x10000 + t * 32, t % 8, 1 + (t / 8) % 14, (t & 1) ? 0 : 15);
  /* Background: a dim grid on BG0 so transparency is visible. */
  PAL[1] = RGB(8, 12, 8);
  glyph_tile4(32, 5, 1, 0);
  for (int i = 0; i < 32 * 32; ++i) ((volatile u16*)0x06008000u)[i] = 1;
  REG16(BGCNT(0)) = (2 << 0) | (16 << 8);

  for (int i = 0; i < 128; ++i) {
    int shape = i % 3, size = (i / 3) % 4;
    int affine = (i % 5) == 0, dbl = (i % 10) == 0, c256 = (i % 7) == 0;
    int x = ((i % 12) * 21 - 12) & 0x1FF;
    int y = ((i / 12) * 15 - 6) & 0xFF;
    u16 a0 = (u16)(y | (affine << 8) | (dbl << 9) | (c256 << 13) | (shape << 14));
    u16 a1 = (u16)(x | (size << 14));
    if (affine) a1 |= (u16)((i / 5 % 32) << 9);
    else a1 |= (u16)(((i >> 2) & 3) << 12);
    u16 a2 = (u16)(((i * 37) & 0x3FE) | ((i & 3) << 10) | ((i % 16) << 12));
    OAM16[i * 4 + 0] = a0;
    OAM16[i * 4 + 1] = a1;
    OAM16[i * 4 + 2] = a2;
  }
  for (int g = 0; g < 32; ++g) {
    int s = kScale[g / 8], a = g % 8;
    OAM16[(g * 4 + 0) * 4 + 3] = (u16)(kCos[a] * s >> 8);
    OAM16[(g * 4 + 1) * 4 + 3] = (u16)(-kSin[a] * s >> 8);
    OAM16[(g * 4 + 2) * 4 + 3] = (u16)(kSin[a] * s >> 8);
    OAM16[(g * 4 + 3) * 4 + 3] = (u16)(kCos[a] * s >> 8);
  }
  REG16(DISPCNT) = 0x1140;
  halt_forever();
  return 0;
}
