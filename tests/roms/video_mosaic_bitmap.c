/* Mosaic on a bitmap background: a mode 3 picture of thin diagonal lines and
   a grid, shifted by the reference point, drawn in mosaic blocks of 6x3. */
#include "video_common.h"

int main(void) {
  REG16(DISPCNT) = 0x0080;
  volatile u16* fb = (volatile u16*)0x06000000u;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) {
      u16 c = RGB((x * 31) / 239, (y * 31) / 159, 8);
      if (((x + y) % 16) == 0 || ((x - y + 320) % 24) == 0) c = RGB(31, 31, 31);
      if (x % 40 == 0 || y % 40 == 0) c = RGB(0, 0, 0);
      fb[y * 240 + x] = c;
    }
  REG16(BGCNT(2)) = (1 << 6);
  REG16(BG2PA) = 256;
  REG16(BG2PB) = 0;
  REG16(BG2PC) = 0;
  REG16(BG2PD) = 256;
  REG32(BG2X) = (u32)(7 << 8);
  REG32(BG2Y) = (u32)(-5 << 8);
  REG16(MOSAIC) = (5) | (2 << 4);
  REG16(DISPCNT) = 0x0403;
  halt_forever();
  return 0;
}
