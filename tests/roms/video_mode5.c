/* Mode 5 scene: two 160x128 direct-colour pages, the second one shown and
   magnified by a third through BG2's parameters. */
#include "video_common.h"

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(8, 0, 0);
  volatile u16* page0 = (volatile u16*)0x06000000u;
  volatile u16* page1 = (volatile u16*)0x0600A000u;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 160; ++x) {
      page0[y * 160 + x] = RGB(31, 0, 0);
      u16 c = RGB((x / 5) & 31, (y / 4) & 31, ((x ^ y) >> 2) & 31);
      if (x == 0 || y == 0 || x == 159 || y == 127) c = 0x7FFF;
      page1[y * 160 + x] = c;
    }
  REG16(BG2PA) = 192;
  REG16(BG2PD) = 192;
  REG16(DISPCNT) = 0x0415;
  halt_forever();
  return 0;
}
