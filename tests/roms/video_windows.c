/* Windows: window 0 as a plain rectangle, window 1 wrapping around both
   horizontally and vertically, an object window with darkening inside, and
   the outside showing a third combination. */
#include "video_common.h"

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(0, 0, 0);
  rainbow_palettes(PAL);
  rainbow_palettes(OBJ_PAL);
  for (int g = 0; g < 8; ++g) glyph_tile4((1 + g) * 32, g, 1, 9);
  for (int i = 0; i < 32 * 32; ++i) {
    ((volatile u16*)0x06008000u)[i] = (u16)((1 + (i % 8)) | (2 << 12));
    ((volatile u16*)0x06008800u)[i] = (u16)((1 + ((i / 32) % 8)) | (1 << 10) | (7 << 12));
  }
  REG16(BGCNT(0)) = (0 << 0) | (16 << 8);
  REG16(BGCNT(1)) = (1 << 0) | (17 << 8);
  REG16(BGHOFS(1)) = 4;
  /* Object tiles: a solid disc-like glyph sheet. */
  for (int t = 0; t < 64; ++t) glyph_tile4(0x10000 + t * 32, (t % 3) == 0 ? 2 : 5, 3, (t & 2) ? 0 : 6);
  for (int i = 0; i < 128; ++i) OAM16[i * 4] = 0x0200;
  /* Object 0: a 64x64 object-window object. Object 1: a normal 32x32 object. */
  OAM16[0] = (u16)(48 | (2 << 10));
  OAM16[1] = (u16)(140 | (3 << 14));
  OAM16[2] = 0;
  OAM16[4] = (u16)(100);
  OAM16[5] = (u16)(60 | (2 << 14));
  OAM16[6] = (u16)(0 | (4 << 12));

  REG16(WIN0H) = (16 << 8) | 100;
  REG16(WIN0V) = (10 << 8) | 70;
  REG16(WIN1H) = (200 << 8) | 40;
  REG16(WIN1V) = (120 << 8) | 30;
  /* Window 0: BG1 and objects, darkened. Window 1: BG0 only. */
  REG16(WININ) = (0x32) | (0x01 << 8);
  /* Outside: BG1 and objects; object window: BG0, BG1 and effects. */
  REG16(WINOUT) = (0x12) | (0x23 << 8);
  REG16(BLDCNT) = 0x13 | (3 << 6);
  REG16(BLDY) = 10;
  REG16(DISPCNT) = 0x1000 | 0x0300 | 0x2000 | 0x4000 | 0x8000 | 0x0040;
  halt_forever();
  return 0;
}
