/* Colour effects, switched per band of lines by an HBlank DMA into BLDCNT,
   BLDALPHA and BLDY: alpha, alpha with EVA 17 (counts as 16), brighten, darken,
   and no effect at all, where only the semi-transparent object blends. */
#include "video_common.h"

#define DMA3SAD 0x0D4
#define DMA3DAD 0x0D8
#define DMA3CNT_L 0x0DC
#define DMA3CNT_H 0x0DE

static u32 g_table[160][2];

static void band(int first, u16 bldcnt, u16 alpha, u16 evy) {
  for (int l = first; l < first + 32; ++l) {
    g_table[l][0] = bldcnt | ((u32)alpha << 16);
    g_table[l][1] = evy;
  }
}

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(6, 0, 10);
  rainbow_palettes(PAL);
  rainbow_palettes(OBJ_PAL);
  for (int g = 0; g < 8; ++g) {
    glyph_tile4((1 + g) * 32, g, 1, 0);
    glyph_tile4((9 + g) * 32, g, 2, 12);
  }
  for (int i = 0; i < 32 * 32; ++i) {
    ((volatile u16*)0x06008000u)[i] = (u16)((1 + (i % 8)) | (3 << 12));
    ((volatile u16*)0x06008800u)[i] = ((i / 32) % 4 == 3) ? 0 : (u16)((9 + ((i / 32) % 8)) | (10 << 12));
  }
  REG16(BGCNT(0)) = (0 << 0) | (16 << 8);
  REG16(BGCNT(1)) = (1 << 0) | (17 << 8);
  for (int t = 0; t < 64; ++t) glyph_tile4(0x10000 + t * 32, 6, 4, 5);
  for (int i = 0; i < 128; ++i) OAM16[i * 4] = 0x0200;
  /* Object 0: 64x64, semi-transparent, priority 0. Object 1: 32x32 normal. */
  OAM16[0] = (u16)(80 | (1 << 10));
  OAM16[1] = (u16)(150 | (3 << 14));
  OAM16[2] = (u16)(0 | (6 << 12));
  OAM16[4] = (u16)(20);
  OAM16[5] = (u16)(30 | (2 << 14));
  OAM16[6] = (u16)(0 | (1 << 10) | (8 << 12));

  /* BLDCNT: first targets bits 0-5, mode bits 6-7, second targets bits 8-13. */
  band(0, 0x0001 | (1 << 6) | 0x2200, 10 | (6 << 8), 0);
  band(32, 0x0001 | (1 << 6) | 0x0200, 17 | (4 << 8), 0);
  band(64, 0x0003 | (2 << 6) | 0x0200, 8 | (8 << 8), 8);
  band(96, 0x0013 | (3 << 6) | 0x0200, 8 | (8 << 8), 12);
  band(128, 0x0000 | (0 << 6) | 0x0200, 8 | (8 << 8), 0);

  REG16(DISPCNT) = 0x1340;
  for (;;) {
    wait_vcount(160);
    REG16(DMA3CNT_H) = 0;
    REG32(BLDCNT) = g_table[0][0];
    REG16(BLDY) = (u16)g_table[0][1];
    REG32(DMA3SAD) = (u32)&g_table[1][0];
    REG32(DMA3DAD) = 0x04000050u;
    REG16(DMA3CNT_L) = 2;
    REG16(DMA3CNT_H) = (u16)(0x8000 | (2 << 12) | (1 << 10) | (1 << 9) | (3 << 5));
    while (REG16(VCOUNT) == 160) {
    }
  }
  return 0;
}
