/* HBlank DMA writing BG0's horizontal scroll once per line: a wave. */
#include "video_common.h"

#define DMA3SAD 0x0D4
#define DMA3DAD 0x0D8
#define DMA3CNT_L 0x0DC
#define DMA3CNT_H 0x0DE

/* One entry per visible line plus one: entry 0 is written directly during VBlank, and the HBlank
   transfers consume entries 1 to 160. */
static u16 g_scroll[161];

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = 0;
  rainbow_palettes(PAL);
  for (int g = 0; g < 8; ++g) glyph_tile4((1 + g) * 32, g, 1, 4);
  for (int i = 0; i < 32 * 32; ++i) ((volatile u16*)0x06008000u)[i] = (u16)((1 + (i % 8)) | (((i / 32) % 16) << 12));
  REG16(BGCNT(0)) = (16 << 8);
  /* A triangle wave of amplitude 12. */
  for (int l = 0; l < 161; ++l) {
    int p = l % 48;
    g_scroll[l] = (u16)(p < 24 ? p : 48 - p);
  }
  REG16(DISPCNT) = 0x0100;
  for (;;) {
    wait_vcount(160);
    /* Clearing the control word stops the repeating transfer, so the source address is reloaded
       from entry 1 when it is enabled again. */
    REG16(DMA3CNT_H) = 0;
    REG16(BGHOFS(0)) = g_scroll[0];
    REG32(DMA3SAD) = (u32)&g_scroll[1];
    REG32(DMA3DAD) = 0x04000010u;
    REG16(DMA3CNT_L) = 1;
    REG16(DMA3CNT_H) = (u16)(0x8000 | (2 << 12) | (1 << 9) | (2 << 5));
    while (REG16(VCOUNT) == 160) {
    }
  }
  return 0;
}
