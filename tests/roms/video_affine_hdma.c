/* HBlank DMA writing only BG2X once per line: a horizontal wave over an
   affine background. BG2Y is written once per frame, so the internal Y point
   keeps advancing by BG2PD line after line: each line shows the next texel
   row, only shifted sideways. */
#include "video_common.h"

#define DMA3SAD 0x0D4
#define DMA3DAD 0x0D8
#define DMA3CNT_L 0x0DC
#define DMA3CNT_H 0x0DE

static u32 g_x[161];

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(0, 4, 8);
  for (int i = 1; i < 256; ++i) PAL[i] = RGB(i & 31, (i * 5) & 31, (i >> 2) & 31);
  for (int g = 0; g < 8; ++g) glyph_tile8((1 + g) * 64, g, 64 + g * 16, 40 + g);
  /* BG2 map at block 8 (0x4000): 256x256, glyph rows that differ from row to row. */
  volatile u16* m2 = (volatile u16*)0x06004000u;
  for (int i = 0; i < 32 * 32 / 2; ++i) {
    int r = (2 * i) / 32, c = (2 * i) % 32;
    u16 a = (u16)(1 + ((c + r * 3) & 7)), b = (u16)(1 + ((c + 1 + r * 3) & 7));
    m2[i] = (u16)(a | (b << 8));
  }
  REG16(BGCNT(2)) = (0 << 2) | (8 << 8) | (1 << 13) | (1 << 14);
  REG16(BG2PA) = 256;
  REG16(BG2PB) = 0;
  REG16(BG2PC) = 0;
  REG16(BG2PD) = 256;
  /* A triangle wave of amplitude 16 pixels, in 20.8 fixed point. */
  for (int l = 0; l < 161; ++l) {
    int p = l % 32;
    g_x[l] = (u32)((p < 16 ? p : 32 - p) << 8);
  }
  REG16(DISPCNT) = 0x0401;
  for (;;) {
    wait_vcount(160);
    REG16(DMA3CNT_H) = 0;
    REG32(BG2X) = g_x[0];
    REG32(BG2Y) = (u32)(12 << 8);
    REG32(DMA3SAD) = (u32)&g_x[1];
    REG32(DMA3DAD) = 0x04000000u + BG2X;
    REG16(DMA3CNT_L) = 1;
    REG16(DMA3CNT_H) = (u16)(0x8000 | (2 << 12) | (1 << 10) | (1 << 9) | (2 << 5));
    while (REG16(VCOUNT) == 160) {
    }
  }
  return 0;
}
