/* Objects with two-dimensional mapping: a 32-tile-wide sheet, 16 and 256
   colours, objects wrapping past the left edge and from the bottom to the top. */
#include "video_common.h"

int main(void) {
  REG16(DISPCNT) = 0x0080;
  PAL[0] = RGB(10, 10, 14);
  rainbow_palettes(OBJ_PAL);
  for (int i = 1; i < 256; ++i)
    if (i >= 128) OBJ_PAL[i] = RGB((i * 7) & 31, (i * 3) & 31, i & 31);
  /* Sheet of 4-bpp tiles: row r, column c holds glyph (r + c) % 8 in colour 1 + r % 15. */
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) glyph_tile4(0x10000 + (r * 32 + c) * 32, (r + c) % 8, 1 + r % 15, (c & 1) ? 0 : 15);
  /* The lower half of the sheet (tiles 512-1023) holds 8-bpp art instead. */
  for (int r = 16; r < 32; ++r)
    for (int c = 0; c < 32; c += 2) glyph_tile8(0x10000 + (r * 32 + c) * 32, (r + c / 2) % 8, 130 + r, 128 + c);
  const struct { u16 a0, a1, a2; } kObjects[] = {
      {10 | (0 << 14), 10 | (3 << 14), 0},                             /* 64x64 square */
      {10 | (1 << 14), 90 | (3 << 14), 40},                            /* 64x32 wide */
      {10 | (2 << 14), 170 | (3 << 14) | (1 << 12), 70},               /* 32x64 tall, h-flip */
      {80 | (0 << 14) | (1 << 13), 90 | (2 << 14), 512},               /* 32x32, 256 colours */
      {80 | (1 << 14) | (1 << 13), 130 | (2 << 14) | (1 << 13), 520},  /* 32x16, 256 colours, v-flip */
      {200 | (0 << 14), 20 | (3 << 14), 12 | (1 << 12)},               /* y = 200: top rows */
      {120 | (2 << 14), 500 | (2 << 14), 100 | (2 << 12)},             /* x = 500: left edge */
      {130 | (0 << 14), 230 | (1 << 14), 6 | (3 << 12)},               /* cut at the right edge */
      {140 | (0 << 14), 200 | (0 << 14), 3},                           /* 8x8 */
  };
  for (int i = 0; i < (int)(sizeof kObjects / sizeof kObjects[0]); ++i) {
    OAM16[i * 4 + 0] = kObjects[i].a0;
    OAM16[i * 4 + 1] = kObjects[i].a1;
    OAM16[i * 4 + 2] = kObjects[i].a2;
  }
  for (int i = (int)(sizeof kObjects / sizeof kObjects[0]); i < 128; ++i) OAM16[i * 4] = 0x0200; /* hidden */
  REG16(DISPCNT) = 0x1000;
  halt_forever();
  return 0;
}
