/* Mosaic on BG0 (4x3 blocks, horizontally scrolled so block edges do not sit
   on tile edges), none on BG1, and on one of two identical objects (3x6). */
#include "video_common.h"

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(0, 4, 0);
  rainbow_palettes(PAL);
  rainbow_palettes(OBJ_PAL);
  OBJ_PAL[15] = RGB(31, 31, 31);
  for (int g = 0; g < 8; ++g) glyph_tile4((1 + g) * 32, g, 1, 7);
  for (int i = 0; i < 32 * 32; ++i) {
    int r = i / 32, c = i % 32;
    ((volatile u16*)0x06008000u)[i] = (r < 10) ? (u16)((1 + (i % 8)) | ((c % 16) << 12)) : 0;
    ((volatile u16*)0x06008800u)[i] = (r >= 10) ? (u16)((1 + (i % 8)) | ((c % 16) << 12)) : 0;
  }
  REG16(BGCNT(0)) = (0 << 0) | (1 << 6) | (16 << 8);
  REG16(BGCNT(1)) = (1 << 0) | (1 << 6) * 0 | (17 << 8);
  REG16(BGHOFS(0)) = 5;
  for (int t = 0; t < 64; ++t) glyph_tile4(0x10000 + t * 32, t % 8, 2 + t % 5, (t & 1) ? 0 : 15);
  for (int i = 0; i < 128; ++i) OAM16[i * 4] = 0x0200;
  OAM16[0] = (u16)(90 | (1 << 12));
  OAM16[1] = (u16)(30 | (3 << 14));
  OAM16[2] = 0;
  OAM16[4] = (u16)(90);
  OAM16[5] = (u16)(130 | (3 << 14));
  OAM16[6] = 0;
  REG16(MOSAIC) = (3) | (2 << 4) | (2 << 8) | (5 << 12);
  REG16(DISPCNT) = 0x1340;
  halt_forever();
  return 0;
}
