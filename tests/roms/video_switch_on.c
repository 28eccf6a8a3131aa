/* DISPCNT switches written in the visible part of a line, the same each frame.
   BG0 is one green plane, one yellow 64x64 object covers columns 100-163 from
   line 96 down, the backdrop is dark blue:
     line 20: BG0 on           -> green from line 23
     line 40: BG0 off          -> gone from line 40
     line 60, 61, 62: BG0 on, off, on again -> green from line 65
     line 80: forced blank on  -> white from line 80
     line 90: forced blank off -> white until line 92, the picture from 93
     line 100: objects off     -> gone from line 100
     line 110: objects on      -> back from line 113
     VBlank: BG0 off for the next frame's top. */
#include "video_common.h"

#define ON 0x1140  /* mode 0, 1D objects, BG0, objects */
#define BG_OFF 0x1040

static void at_line(u32 line, u16 dispcnt) {
  wait_vcount(line);
  REG16(DISPCNT) = dispcnt;
}

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(2, 2, 10);
  PAL[1] = RGB(4, 24, 4);
  OBJ_PAL[2] = RGB(31, 31, 0);
  fill32(VRAM32 + 8, 8, 0x11111111u); /* tile 1: colour 1 */
  fill16(VRAM16 + 0x2000, 32 * 32, 1);
  REG16(BGCNT(0)) = (u16)(8 << 8);
  fill32(VRAM32 + 0x10000 / 4, 64 * 8, 0x22222222u); /* object tiles 0-63: colour 2 */
  for (int i = 1; i < 128; ++i) OAM16[i * 4] = 0x0200; /* hidden */
  OAM16[0] = 96;
  OAM16[1] = (u16)(100 | (3 << 14));
  OAM16[2] = 0;
  REG16(DISPCNT) = BG_OFF;

  for (;;) {
    at_line(20, ON);
    at_line(40, BG_OFF);
    at_line(60, ON);
    at_line(61, BG_OFF);
    at_line(62, ON);
    at_line(80, ON | 0x0080);
    at_line(90, ON);
    at_line(100, ON & ~0x1000);
    at_line(110, ON);
    at_line(160, BG_OFF);
  }
  return 0;
}
