/* Mode 3 scene: a 240x160 direct-colour picture, shifted by the BG2 reference
   point, with two objects of which only the one above tile 511 is drawn. */
#include "video_common.h"

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(31, 0, 31);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) {
      u16 c = RGB(x * 31 / 239, y * 31 / 159, (x + y) & 31);
      if (x == y || x == 239 - y || y == 0 || x == 0) c = 0x7FFF;
      if (x >= 100 && x < 140 && y >= 60 && y < 100) c = RGB(31, 31, 0);
      VRAM16[y * 240 + x] = c;
    }
  /* Objects in a bitmap mode: tiles below 512 overlap the picture and are not
     drawn; object 1 uses tile 512 and shows. */
  rainbow_palettes(OBJ_PAL);
  for (int t = 0; t < 16; ++t) glyph_tile4(0x14000 + t * 32, t % 8, 3, 0);
  for (int i = 0; i < 128; ++i) OAM16[i * 4] = 0x0200;
  OAM16[0] = 10;
  OAM16[1] = (u16)(20 | (2 << 14));
  OAM16[2] = 0;
  OAM16[4] = 10;
  OAM16[5] = (u16)(60 | (2 << 14));
  OAM16[6] = 512;
  /* Shift the picture 8 right and 4 down: the uncovered strips show the backdrop. */
  REG32(BG2X) = (u32)(-8 << 8);
  REG32(BG2Y) = (u32)(-4 << 8);
  REG16(DISPCNT) = 0x1443;
  halt_forever();
  return 0;
}
