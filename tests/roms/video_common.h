/* Shared helpers of the video scene ROMs: registers, glyph tiles and palettes.
   Every scene sets itself up once and then holds still, so any frame after the
   first few shows the same picture. Pointers are volatile so the compiler keeps
   plain stores (there is no memset to call). */
#ifndef VIDEO_COMMON_H
#define VIDEO_COMMON_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef signed short s16;
typedef signed int s32;

#define REG16(o) (*(volatile u16*)(0x04000000u + (o)))
#define REG32(o) (*(volatile u32*)(0x04000000u + (o)))
#define PAL ((volatile u16*)0x05000000u)
#define OBJ_PAL ((volatile u16*)0x05000200u)
#define VRAM16 ((volatile u16*)0x06000000u)
#define VRAM32 ((volatile u32*)0x06000000u)
#define OAM16 ((volatile u16*)0x07000000u)

#define DISPCNT 0x000
#define DISPSTAT 0x004
#define VCOUNT 0x006
#define BGCNT(n) (0x008 + 2 * (n))
#define BGHOFS(n) (0x010 + 4 * (n))
#define BGVOFS(n) (0x012 + 4 * (n))
#define BG2PA 0x020
#define BG2PB 0x022
#define BG2PC 0x024
#define BG2PD 0x026
#define BG2X 0x028
#define BG2Y 0x02C
#define BG3PA 0x030
#define BG3PB 0x032
#define BG3PC 0x034
#define BG3PD 0x036
#define BG3X 0x038
#define BG3Y 0x03C
#define WIN0H 0x040
#define WIN1H 0x042
#define WIN0V 0x044
#define WIN1V 0x046
#define WININ 0x048
#define WINOUT 0x04A
#define MOSAIC 0x04C
#define BLDCNT 0x050
#define BLDALPHA 0x052
#define BLDY 0x054
#define DMA0SAD 0x0B0
#define DMA0DAD 0x0B4
#define DMA0CNT_L 0x0B8
#define DMA0CNT_H 0x0BA

#define RGB(r, g, b) ((u16)((r) | ((g) << 5) | ((b) << 10)))

/* 8x8 glyphs, one byte per row, bit 7 = left column. All asymmetric so flips show. */
static const u8 kGlyphs[8][8] = {
    {0xFE, 0xFE, 0xC0, 0xF8, 0xF8, 0xC0, 0xC0, 0xC0}, /* F */
    {0xFC, 0xC6, 0xC6, 0xFC, 0xD8, 0xCC, 0xC6, 0x00}, /* R */
    {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF}, /* triangle */
    {0x18, 0x38, 0x78, 0x18, 0x18, 0x18, 0x7E, 0x00}, /* 1 */
    {0x7C, 0xC6, 0x06, 0x1C, 0x70, 0xC0, 0xFE, 0x00}, /* 2 */
    {0xFF, 0x81, 0xBD, 0xA1, 0xA1, 0xA1, 0x81, 0xFF}, /* framed corner */
    {0xF0, 0xF0, 0xF0, 0xF0, 0x00, 0x00, 0x00, 0x0F}, /* blocks */
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x54}, /* checker, one pixel off */
};

static void fill16(volatile u16* p, u32 count, u16 value) {
  for (u32 i = 0; i < count; ++i) p[i] = value;
}

static void fill32(volatile u32* p, u32 count, u32 value) {
  for (u32 i = 0; i < count; ++i) p[i] = value;
}

/* A 4-bpp tile at VRAM byte offset `at`: glyph pixels in colour `fg`, others in `bg`
   (0 = transparent). */
static void glyph_tile4(u32 at, int glyph, int fg, int bg) {
  volatile u32* p = (volatile u32*)(0x06000000u + at);
  for (int y = 0; y < 8; ++y) {
    u32 row = 0;
    for (int x = 0; x < 8; ++x) {
      u32 c = (kGlyphs[glyph][y] & (0x80 >> x)) ? (u32)fg : (u32)bg;
      row |= c << (4 * x);
    }
    p[y] = row;
  }
}

/* An 8-bpp tile: glyph pixels take colour fg + x + y (a gradient), others bg. */
static void glyph_tile8(u32 at, int glyph, int fg, int bg) {
  volatile u16* p = (volatile u16*)(0x06000000u + at);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; x += 2) {
      u32 c0 = (kGlyphs[glyph][y] & (0x80 >> x)) ? (u32)(fg + x + y) : (u32)bg;
      u32 c1 = (kGlyphs[glyph][y] & (0x80 >> (x + 1))) ? (u32)(fg + x + 1 + y) : (u32)bg;
      p[y * 4 + x / 2] = (u16)(c0 | (c1 << 8));
    }
  }
}

/* Sixteen 16-colour palettes with distinct hues, entry 0 of each unused. */
static void rainbow_palettes(volatile u16* pal) {
  for (int p = 0; p < 16; ++p) {
    for (int i = 1; i < 16; ++i) {
      int r = (p * 7 + i * 2) & 31, g = (p * 13 + 31 - i * 2) & 31, b = (p * 3 + i * 5) & 31;
      pal[p * 16 + i] = RGB(r, g, b);
    }
  }
}

static void wait_vcount(int line) {
  while (REG16(VCOUNT) != line) {
  }
}

static void halt_forever(void) {
  for (;;) {
  }
}

#endif
