/* Mode 4 scene: two pages of 8-bit pixels, the second one shown. Index 0 is
   transparent, so the backdrop shows through the holes. */
#include "video_common.h"

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(0, 0, 12);
  for (int i = 1; i < 256; ++i) PAL[i] = RGB(i & 31, (i >> 3) & 31, 31 - (i & 31));
  volatile u16* page0 = (volatile u16*)0x06000000u;
  volatile u16* page1 = (volatile u16*)0x0600A000u;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; x += 2) {
      page0[(y * 240 + x) / 2] = 0x0101;  /* the page that must not show */
      u16 a = (u16)(((x / 16 + y / 16) & 1) ? 0 : (1 + x + y) & 0xFF);
      u16 b = (u16)(((x / 16 + y / 16) & 1) ? 0 : (2 + x + y) & 0xFF);
      if (a == 0 && ((x / 16 + y / 16) & 1) == 0) a = 7;
      if (b == 0 && ((x / 16 + y / 16) & 1) == 0) b = 7;
      page1[(y * 240 + x) / 2] = (u16)(a | (b << 8));
    }
  REG16(DISPCNT) = 0x0414;
  halt_forever();
  return 0;
}
