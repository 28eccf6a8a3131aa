/* Mode 0 scene: four text backgrounds of the four sizes, scrolled, 16 and 256
   colours, flipped tiles, two backgrounds sharing a priority. */
#include "video_common.h"

static void map_entry(u32 screen_base_block, int blocks_wide, int c, int r, u16 entry) {
  /* c, r in tiles over the whole background; blocks are 32x32 entries. */
  int block = (r >> 5) * blocks_wide + (c >> 5);
  volatile u16* m = (volatile u16*)(0x06000000u + (screen_base_block + block) * 0x800u);
  m[(r & 31) * 32 + (c & 31)] = entry;
}

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(2, 2, 10);
  rainbow_palettes(PAL);
  for (int i = 16; i < 256; ++i) PAL[i] = RGB((i * 3) & 31, (i >> 3) & 31, 31 - (i & 31));
  PAL[200] = RGB(28, 24, 4);

  /* 4-bpp tiles at character base 0: 1-8 glyphs on transparent, 9-16 on colour 3. */
  for (int g = 0; g < 8; ++g) {
    glyph_tile4((1 + g) * 32, g, 1, 0);
    glyph_tile4((9 + g) * 32, g, 2, 3);
  }
  /* 8-bpp tiles at character base 1 (0x4000): 1-8 transparent behind, 9-16 opaque. */
  for (int g = 0; g < 8; ++g) {
    glyph_tile8(0x4000 + (1 + g) * 64, g, 16, 0);
    glyph_tile8(0x4000 + (9 + g) * 64, g, 100, 200);
  }
  fill32((volatile u32*)0x06008000u, 0x8000 / 4, 0);

  /* BG0: 256x256 at block 16, sparse glyphs with every flip combination. */
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c)
      if ((c + r) % 3 == 0)
        map_entry(16, 1, c, r, (u16)((1 + (c + r) % 8) | (((c / 3) & 3) << 10) | ((r & 15) << 12)));
  /* BG1: 512x256 at blocks 18-19, horizontal stripes of opaque glyphs; each
     block has its own palette so the seam between them shows. */
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 64; ++c)
      if ((r & 3) < 1) map_entry(18, 2, c, r, (u16)((9 + (c % 8)) | ((c < 32 ? 4 : 9) << 12)));
  /* BG2: 256x512 at blocks 20-21, 256 colours, columns of glyphs; the lower
     block uses opaque tiles. */
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 32; ++c)
      if ((c & 3) == 1) map_entry(20, 1, c, r, (u16)((r < 32 ? 1 : 9) + (r + c) % 8) | (u16)((r & 1) << 11));
  /* BG3: 512x512 at blocks 24-27, fully opaque, one palette per quadrant. */
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      int quadrant = (r >> 5) * 2 + (c >> 5);
      map_entry(24, 2, c, r, (u16)((9 + ((c ^ r) & 7)) | (((c + r) & 3) << 10) | ((10 + quadrant) << 12)));
    }

  REG16(BGCNT(0)) = (1 << 0) | (0 << 2) | (16 << 8) | (0 << 14);
  REG16(BGCNT(1)) = (1 << 0) | (0 << 2) | (18 << 8) | (1 << 14);
  REG16(BGCNT(2)) = (0 << 0) | (1 << 2) | (1 << 7) | (20 << 8) | (2 << 14);
  REG16(BGCNT(3)) = (3 << 0) | (0 << 2) | (24 << 8) | (3 << 14);
  REG16(BGHOFS(0)) = 3;
  REG16(BGVOFS(0)) = 5;
  REG16(BGHOFS(1)) = 200;
  REG16(BGVOFS(1)) = 0;
  REG16(BGHOFS(2)) = 4;
  REG16(BGVOFS(2)) = 200;
  REG16(BGHOFS(3)) = 300;
  REG16(BGVOFS(3)) = 400;
  REG16(DISPCNT) = 0x0F00;
  halt_forever();
  return 0;
}
