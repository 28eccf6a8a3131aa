/* Mosaic on affine backgrounds: BG2 rotated with mosaic blocks of 4x5 on the
   left, BG3 the same background without mosaic on the right. */
#include "video_common.h"

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(2, 2, 6);
  for (int i = 1; i < 256; ++i) PAL[i] = RGB(i & 31, (i * 5) & 31, (i >> 2) & 31);
  for (int g = 0; g < 8; ++g) glyph_tile8((1 + g) * 64, g, 64 + g * 16, 40 + g);
  /* One 128x128 map at block 8 (0x4000), shared by both backgrounds. */
  volatile u16* m = (volatile u16*)0x06004000u;
  for (int i = 0; i < 16 * 16 / 2; ++i) {
    int r = (2 * i) / 16, c = (2 * i) % 16;
    u16 a = (u16)(1 + ((c + r) & 7)), b = (u16)(1 + ((c + 1 + r * 5) & 7));
    m[i] = (u16)(a | (b << 8));
  }
  REG16(BGCNT(2)) = (0 << 2) | (1 << 6) | (8 << 8);
  REG16(BGCNT(3)) = (0 << 2) | (8 << 8);
  /* Both rotated by about 20 degrees: cos 240/256, sin 88/256. */
  REG16(BG2PA) = 240;
  REG16(BG2PB) = (u16)-88;
  REG16(BG2PC) = 88;
  REG16(BG2PD) = 240;
  REG16(BG3PA) = 240;
  REG16(BG3PB) = (u16)-88;
  REG16(BG3PC) = 88;
  REG16(BG3PD) = 240;
  /* Texture origin at screen (-20, 10) for BG2 and (110, 10) for BG3:
     ref = -(sx * PA + sy * PB, sx * PC + sy * PD). */
  REG32(BG2X) = (u32)(-(-20 * 240 + 10 * -88));
  REG32(BG2Y) = (u32)(-(-20 * 88 + 10 * 240));
  REG32(BG3X) = (u32)(-(110 * 240 + 10 * -88));
  REG32(BG3Y) = (u32)(-(110 * 88 + 10 * 240));
  REG16(MOSAIC) = (3) | (4 << 4);
  REG16(DISPCNT) = 0x0C02;
  halt_forever();
  return 0;
}
