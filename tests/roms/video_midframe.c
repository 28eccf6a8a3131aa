/* Video memory and display registers changed while the picture is drawn, in an
   eight-frame cycle where most changes follow frames that repeat the one
   before exactly:
     frame 0: the text colour turns red at line 60 and back at line 100;
     frame 2: the object moves down to line 100 by a write at line 20 and
              back in VBlank;
     frame 3: a tile row is rewritten at line 30 and put back in VBlank;
     frame 5: an object moves through DMA in VBlank;
     frame 7: BG0 scrolls from line 70 and back in VBlank;
     frames 1, 4, 6: nothing changes. */
#include "video_common.h"

#define DMA3SAD 0x0D4
#define DMA3DAD 0x0D8
#define DMA3CNT_L 0x0DC
#define DMA3CNT_H 0x0DE

static volatile u16 shadow_oam[4];

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(2, 2, 6);
  PAL[1] = RGB(4, 28, 4);
  OBJ_PAL[1] = RGB(31, 31, 0);
  for (int g = 0; g < 8; ++g) glyph_tile4(32 * (g + 1), g, 1, 0);
  for (int i = 0; i < 32 * 32; ++i) VRAM16[0x2000 + i] = (u16)(1 + i % 8);
  REG16(BGCNT(0)) = (u16)(8 << 8);
  glyph_tile4(0x10000, 2, 1, 0);
  for (int i = 1; i < 128; ++i) OAM16[i * 4] = 0x0200; /* hidden */
  shadow_oam[0] = 50;
  shadow_oam[1] = 40;
  shadow_oam[2] = 0;
  for (int i = 0; i < 3; ++i) OAM16[i] = shadow_oam[i];
  REG16(DISPCNT) = 0x1100;

  for (u32 f = 0;; ++f) {
    wait_vcount(0);
    switch (f & 7) {
      case 0:
        wait_vcount(60);
        PAL[1] = RGB(31, 4, 4);
        wait_vcount(100);
        PAL[1] = RGB(4, 28, 4);
        break;
      case 2:
        wait_vcount(20);
        OAM16[0] = 100;
        wait_vcount(160);
        OAM16[0] = shadow_oam[0];
        break;
      case 3:
        wait_vcount(30);
        VRAM32[8 + 3] = 0x11111111u;
        wait_vcount(160);
        glyph_tile4(32, 0, 1, 0);
        break;
      case 5:
        wait_vcount(160);
        shadow_oam[1] = (u16)(40 + (f & 63));
        REG32(DMA3SAD) = (u32)shadow_oam;
        REG32(DMA3DAD) = 0x07000000u;
        REG16(DMA3CNT_L) = 3;
        REG16(DMA3CNT_H) = 0x8000;
        break;
      case 7:
        wait_vcount(70);
        REG16(BGHOFS(0)) = (u16)(1 + (f & 7));
        wait_vcount(160);
        REG16(BGHOFS(0)) = 0;
        break;
      default:
        break;
    }
    wait_vcount(161);
  }
  return 0;
}
