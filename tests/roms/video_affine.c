/* Mode 2 scene: BG2 rotated and scaled with wraparound, BG3 a smaller rotated
   background without wraparound over it. */
#include "video_common.h"

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(0, 6, 4);
  for (int i = 1; i < 256; ++i) PAL[i] = RGB(i & 31, (i * 5) & 31, (i >> 2) & 31);
  /* Character base 0: 8-bpp glyph tiles 1-8 (opaque background 40+g), tile 9 transparent-ish. */
  for (int g = 0; g < 8; ++g) glyph_tile8((1 + g) * 64, g, 64 + g * 16, 40 + g);
  /* BG2 map at block 8 (0x4000): 256x256 = 32x32 one-byte entries. */
  volatile u16* m2 = (volatile u16*)0x06004000u;
  for (int i = 0; i < 32 * 32 / 2; ++i) {
    int r = (2 * i) / 32, c = (2 * i) % 32;
    u16 a = (u16)(1 + ((c + r) & 7)), b = (u16)(1 + ((c + 1 + r * 3) & 7));
    m2[i] = (u16)(a | (b << 8));
  }
  /* BG3 map at block 10 (0x5000): 128x128 = 16x16 entries, a frame of tile 6 around glyphs. */
  volatile u16* m3 = (volatile u16*)0x06005000u;
  for (int i = 0; i < 16 * 16 / 2; ++i) {
    int r = (2 * i) / 16, c = (2 * i) % 16;
    u16 a = (r == 0 || r == 15 || c == 0) ? 6 : (u16)((r & 1) ? 3 : 0);
    u16 b = (r == 0 || r == 15 || c + 1 == 15) ? 6 : (u16)((r & 1) ? 0 : 2);
    m3[i] = (u16)(a | (b << 8));
  }
  /* BG2: 256x256, wraparound, rotated about 30 degrees and zoomed out by 1.5. */
  REG16(BGCNT(2)) = (1 << 0) | (0 << 2) | (8 << 8) | (1 << 13) | (1 << 14);
  REG16(BG2PA) = 333;   /* 1.5 * cos 30 * 256 */
  REG16(BG2PB) = (u16)-192;
  REG16(BG2PC) = 192;
  REG16(BG2PD) = 333;
  REG32(BG2X) = (u32)(-20 << 8);
  REG32(BG2Y) = (u32)(30 << 8);
  /* BG3: 128x128, no wraparound, rotated -45 degrees at scale 1, drawn in the middle. */
  REG16(BGCNT(3)) = (0 << 0) | (0 << 2) | (10 << 8) | (0 << 14);
  REG16(BG3PA) = 181;
  REG16(BG3PB) = 181;
  REG16(BG3PC) = (u16)-181;
  REG16(BG3PD) = 181;
  REG32(BG3X) = (u32)(-60 << 8);
  REG32(BG3Y) = (u32)(60 << 8);
  REG16(DISPCNT) = 0x0C02;
  halt_forever();
  return 0;
}
