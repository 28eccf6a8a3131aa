// Line drawing of the video unit: backgrounds and objects into line buffers,
// then windows, priorities and colour effects. Lines are drawn at the start
// of HBlank from the registers and memory of that moment.
//
// Every line is laid out over the widest row (kLineWidth): index i is screen
// column i - m for the current wide margin m, so with m = 0 the first 240
// entries are the screen. Choices that hold for a whole line (colour depth,
// wraparound, mosaic, effect mode, windows on or off) are template
// parameters, so the per-pixel loops only branch on the pixel's own data.
// Tiles are read a whole pixel row at a time (one 32-bit load for 16
// colours, one 64-bit load for 256), and a row of transparent pixels is
// skipped outright.
#include "gba/gba.h"
#include "gba/io_regs.h"

#include <algorithm>

namespace talvenmor::gba {

namespace {

// Object width and height by shape (square, wide, tall) and size.
constexpr u8 kObjSize[3][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
};

constexpr u32 kObjVram = 0x10000;
constexpr u16 kWhite = 0x7FFF;

// DISPCNT bits.
constexpr u16 kFrameSelect = 0x0010;
constexpr u16 kObjOneD = 0x0040;
constexpr u16 kForcedBlank = 0x0080;
constexpr u16 kObjEnable = 0x1000;
constexpr u16 kWin0Enable = 0x2000;
constexpr u16 kWin1Enable = 0x4000;
constexpr u16 kObjWinEnable = 0x8000;
constexpr u16 kAnyWindow = kWin0Enable | kWin1Enable | kObjWinEnable;
// BGxCNT bits.
constexpr u16 kBgMosaic = 0x0040;
constexpr u16 kBg256 = 0x0080;
constexpr u16 kBgWrap = 0x2000;
// Window control byte: bit 4 objects, bit 5 colour effects (bits 0-3 backgrounds).
constexpr u8 kWinObj = 0x10;
constexpr u8 kWinEffects = 0x20;
// Layer numbers of the compositor: 0-3 are the backgrounds.
constexpr u32 kObjLayer = 4;
constexpr u32 kBackdrop = 5;
constexpr u8 kNoObject = 4;  // object priority of a pixel without an object

inline u16 palette_color(const Gba& g, u32 index) { return get16(g.palette.data() + 2 * index); }

inline u64 get64(const u8* p) {
  u64 v;
  std::memcpy(&v, p, 8);
  return v;
}

inline int true_mod(int value, int divisor) {
  const int r = value % divisor;
  return r < 0 ? r + divisor : r;
}

inline u32 bg_cnt_reg(int bg) { return io::BG0CNT + 2 * static_cast<u32>(bg); }
inline u32 bg_hofs_reg(int bg) { return io::BG0HOFS + 4 * static_cast<u32>(bg); }
inline u32 bg_vofs_reg(int bg) { return io::BG0VOFS + 4 * static_cast<u32>(bg); }
// BG2 (n = 0) or BG3 (n = 1) affine parameter: 0 PA, 1 PB, 2 PC, 3 PD.
inline i32 affine_param(const Gba& g, int n, u32 which) {
  return static_cast<i16>(g.io_get(io::BG2PA + 0x10 * static_cast<u32>(n) + 2 * which));
}

// Mosaic block sizes from MOSAIC: backgrounds in the low byte, objects in the high.
struct Mosaic {
  int h, v;
};
inline Mosaic bg_mosaic(const Gba& g) {
  const u16 m = g.io_get(io::MOSAIC);
  return {(m & 15) + 1, ((m >> 4) & 15) + 1};
}
inline Mosaic obj_mosaic(const Gba& g) {
  const u16 m = g.io_get(io::MOSAIC);
  return {((m >> 8) & 15) + 1, ((m >> 12) & 15) + 1};
}

// A tile's pixel row as stored: a nibble per pixel for 16 colours, a byte
// for 256, the leftmost pixel in the lowest bits.
template <bool k256>
inline u32 row_pixel(u64 bits, u32 px) {
  return k256 ? static_cast<u32>(bits >> (8 * px)) & 0xFF : static_cast<u32>(bits >> (4 * px)) & 15;
}

// Eight pixels side by side, one lane each (compiled to vector instructions).
using U8x8 = u8 __attribute__((vector_size(8)));
using I8x8 = i8 __attribute__((vector_size(8)));
using U16x8 = u16 __attribute__((vector_size(16)));
using I16x8 = i16 __attribute__((vector_size(16)));

// The colour indices of a tile row as one byte per pixel, leftmost pixel in
// the lowest byte, mirrored when flipped.
template <bool k256>
inline u64 row_indices(u64 bits, bool flip) {
  if constexpr (!k256) {
    // Nibble j to byte j.
    bits = (bits | (bits << 16)) & 0x0000FFFF0000FFFFull;
    bits = (bits | (bits << 8)) & 0x00FF00FF00FF00FFull;
    bits = (bits | (bits << 4)) & 0x0F0F0F0F0F0F0F0Full;
  }
  return flip ? __builtin_bswap64(bits) : bits;
}

// Takes the pixels of a tile row one after the other from either end.
template <bool k256>
struct TileRow {
  static constexpr u32 kBits = k256 ? 8 : 4;
  static constexpr u32 kLast = 7 * kBits;
  static constexpr u64 kMask = (1u << kBits) - 1;
  u64 bits;
  u32 take_first() {
    const u32 index = static_cast<u32>(bits & kMask);
    bits >>= kBits;
    return index;
  }
  u32 take_last() {
    const u32 index = static_cast<u32>((bits >> kLast) & kMask);
    bits <<= kBits;
    return index;
  }
};

// ------------------------------------------------------------ backgrounds

template <bool k256, bool kMosaic>
void draw_text_bg(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque) {
  const u16 cnt = g.io_get(bg_cnt_reg(bg));
  const u32 char_base = ((cnt >> 2) & 3) * 0x4000u;
  const u32 screen_base = ((cnt >> 8) & 31) * 0x800u;
  const bool wide = cnt & 0x4000;
  const bool tall = cnt & 0x8000;
  const u32 hofs = g.io_get(bg_hofs_reg(bg)) & 0x1FF;
  const u32 vofs = g.io_get(bg_vofs_reg(bg)) & 0x1FF;
  const Mosaic mosaic = bg_mosaic(g);

  const int src_line = kMosaic ? line - line % mosaic.v : line;
  const u32 y = (static_cast<u32>(src_line) + vofs) & (tall ? 511u : 255u);
  const u32 width_mask = wide ? 511u : 255u;
  const u32 row_block = (y >> 8) * (wide ? 2u : 1u);
  const u32 map_row = (y >> 3) & 31;
  // Address of the map row's first entry in the left screen block.
  const u32 row_start = screen_base + 2 * (row_block * 32 + map_row) * 32;
  const u8* vram = g.vram.data();

  // The pixel row of the tile under map column xp, as stored (16 colours: a
  // nibble per pixel; 256: a byte), 0 when it is all transparent or outside
  // VRAM; flip is 7 for a horizontally flipped tile.
  u64 bits = 0;
  u32 flip = 0;
  u16 pal_base = 0;  // the tile's first palette entry
  u32 entry = 0;  // the map entry, or kNoEntry outside VRAM
  constexpr u32 kNoEntry = 0x10000;
  auto load_tile = [&](u32 xp) {
    const u32 addr = row_start + (xp >> 8) * 0x800 + 2 * ((xp >> 3) & 31);
    bits = 0;
    entry = kNoEntry;
    if (addr > 0xFFFF) return;
    entry = get16(vram + addr);
    const u32 tile = entry & 0x3FF;
    flip = (entry & 0x400) ? 7 : 0;
    const u32 py = (entry & 0x800) ? 7 - (y & 7) : (y & 7);
    pal_base = k256 ? 0 : static_cast<u16>((entry >> 12) * 16);
    const u32 data = k256 ? char_base + (tile * 8 + py) * 8 : char_base + (tile * 8 + py) * 4;
    if (data <= 0xFFFF) bits = k256 ? get64(vram + data) : get32(vram + data);
  };
  auto put_index = [&](int i, u32 index) {
    opaque[i] = index != 0;
    color[i] = static_cast<u16>(pal_base + index);
  };
  // Writes pixel px (0-7, already flipped) of the loaded row to column i.
  auto put = [&](int i, u32 px) { put_index(i, row_pixel<k256>(bits, px)); };

  const int width = kScreenWidth + 2 * margin;
  if constexpr (kMosaic) {
    u32 cached_col = 0xFFFFFFFF;
    for (int i = 0; i < width; ++i) {
      const int x = i - margin;
      const u32 xp = (static_cast<u32>(x - true_mod(x, mosaic.h)) + hofs) & width_mask;
      if ((xp >> 3) != cached_col) {
        cached_col = xp >> 3;
        load_tile(xp);
      }
      if (bits) put(i, (xp & 7) ^ flip);
      else opaque[i] = 0;
    }
  } else {
    // One tile at a time: up to 8 columns share a map entry. Maps repeat
    // tiles, so a whole tile with the entry of the whole tile just drawn
    // copies its pixels.
    u32 xp = (static_cast<u32>(-margin) + hofs) & width_mask;
    // Columns [i, i + run) from the tile row under xp (a part of a tile).
    auto part = [&](int i, int run) {
      load_tile(xp);
      if (bits == 0) std::fill(opaque + i, opaque + i + run, u8{0});
      else
        for (int k = 0; k < run; ++k) put(i + k, ((xp + static_cast<u32>(k)) & 7) ^ flip);
      xp = (xp + static_cast<u32>(run)) & width_mask;
    };
    int i = 0;
    if (xp & 7) {
      const int run = std::min(static_cast<int>(8 - (xp & 7)), width);
      part(0, run);
      i = run;
    }
    constexpr u32 kNone = ~0u;
    u32 last_entry = kNone;  // entry of the whole tile just drawn
    for (; i + 8 <= width; i += 8, xp = (xp + 8) & width_mask) {
      load_tile(xp);
      if (entry == last_entry) {
        std::memcpy(color + i, color + i - 8, 8 * sizeof(u16));
        std::memcpy(opaque + i, opaque + i - 8, 8);
        continue;
      }
      last_entry = entry;
      if (bits == 0) {
        std::memset(opaque + i, 0, 8);
        continue;
      }
      const u64 packed = row_indices<k256>(bits, flip != 0);
      U8x8 index;
      std::memcpy(&index, &packed, 8);
      const U8x8 shown = reinterpret_cast<U8x8>(index != 0) & 1;
      std::memcpy(opaque + i, &shown, 8);
      const U16x8 entries = __builtin_convertvector(index, U16x8) + pal_base;
      std::memcpy(color + i, &entries, 16);
    }
    if (i < width) part(i, width - i);
  }
}

// Calls f(i, tx, ty) with the texel coordinates of every column i of an
// affine or bitmap line of BG2 (n = 0) or BG3 (n = 1). With mosaic, columns
// take the coordinates of the first column of their block, and the line
// those of the first line of its block (the reference point stepped back
// over the lines since then).
template <bool kMosaic, typename F>
void walk_affine(const Gba& g, int n, int line, int margin, F&& f) {
  const i32 pa = affine_param(g, n, 0);
  const i32 pc = affine_param(g, n, 2);
  const int width = kScreenWidth + 2 * margin;
  if constexpr (kMosaic) {
    const Mosaic mosaic = bg_mosaic(g);
    const i32 back = line % mosaic.v;
    const i32 x0 = g.video.ref_x[n] - back * affine_param(g, n, 1);
    const i32 y0 = g.video.ref_y[n] - back * affine_param(g, n, 3);
    for (int i = 0; i < width; ++i) {
      const int x = i - margin;
      const i32 col = x - true_mod(x, mosaic.h);
      f(i, (x0 + col * pa) >> 8, (y0 + col * pc) >> 8);
    }
  } else {
    i32 x = g.video.ref_x[n] - margin * pa;
    i32 y = g.video.ref_y[n] - margin * pc;
    for (int i = 0; i < width; ++i, x += pa, y += pc) f(i, x >> 8, y >> 8);
  }
}

template <bool kWrap, bool kMosaic>
void draw_affine_bg(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque) {
  const u16 cnt = g.io_get(bg_cnt_reg(bg));
  const u32 char_base = ((cnt >> 2) & 3) * 0x4000u;
  const u32 screen_base = ((cnt >> 8) & 31) * 0x800u;
  const i32 size = 128 << ((cnt >> 14) & 3);
  const u8* vram = g.vram.data();
  const u32 tiles_per_row = static_cast<u32>(size) / 8;

  walk_affine<kMosaic>(g, bg - 2, line, margin, [&](int i, i32 tx, i32 ty) {
    if constexpr (kWrap) {
      tx &= size - 1;
      ty &= size - 1;
    } else if (tx < 0 || ty < 0 || tx >= size || ty >= size) {
      opaque[i] = 0;
      return;
    }
    const u32 utx = static_cast<u32>(tx);
    const u32 uty = static_cast<u32>(ty);
    const u32 tile = vram[(screen_base + (uty >> 3) * tiles_per_row + (utx >> 3)) & 0xFFFF];
    const u8 index = vram[char_base + tile * 64 + (uty & 7) * 8 + (utx & 7)];
    opaque[i] = index != 0;
    color[i] = index;
  });
}

template <int kMode, bool kMosaic>
void draw_bitmap(const Gba& g, int line, int margin, u16* color, u8* opaque) {
  constexpr i32 kWidth = kMode == 5 ? 160 : 240;
  constexpr i32 kHeight = kMode == 5 ? 128 : 160;
  const u32 page = (kMode != 3 && (g.io_get(io::DISPCNT) & kFrameSelect)) ? 0xA000u : 0u;
  const u8* vram = g.vram.data();

  walk_affine<kMosaic>(g, 0, line, margin, [&](int i, i32 tx, i32 ty) {
    if (tx < 0 || ty < 0 || tx >= kWidth || ty >= kHeight) {
      opaque[i] = 0;
      return;
    }
    if constexpr (kMode == 3) {
      color[i] = get16(vram + static_cast<u32>(ty * 240 + tx) * 2);
      opaque[i] = 1;
    } else if constexpr (kMode == 4) {
      const u8 index = vram[page + static_cast<u32>(ty * 240 + tx)];
      opaque[i] = index != 0;
      color[i] = index;
    } else {
      color[i] = get16(vram + page + static_cast<u32>(ty * 320 + tx * 2));
      opaque[i] = 1;
    }
  });
}

void text_bg(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque) {
  const u16 cnt = g.io_get(bg_cnt_reg(bg));
  if (cnt & kBg256) {
    if (cnt & kBgMosaic) draw_text_bg<true, true>(g, bg, line, margin, color, opaque);
    else draw_text_bg<true, false>(g, bg, line, margin, color, opaque);
  } else {
    if (cnt & kBgMosaic) draw_text_bg<false, true>(g, bg, line, margin, color, opaque);
    else draw_text_bg<false, false>(g, bg, line, margin, color, opaque);
  }
}

void affine_bg(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque) {
  const u16 cnt = g.io_get(bg_cnt_reg(bg));
  if (cnt & kBgMosaic) {
    if (cnt & kBgWrap) draw_affine_bg<true, true>(g, bg, line, margin, color, opaque);
    else draw_affine_bg<false, true>(g, bg, line, margin, color, opaque);
  } else {
    if (cnt & kBgWrap) draw_affine_bg<true, false>(g, bg, line, margin, color, opaque);
    else draw_affine_bg<false, false>(g, bg, line, margin, color, opaque);
  }
}

template <int kMode>
void bitmap_mode(const Gba& g, int line, int margin, u16* color, u8* opaque) {
  if (g.io_get(bg_cnt_reg(2)) & kBgMosaic) draw_bitmap<kMode, true>(g, line, margin, color, opaque);
  else draw_bitmap<kMode, false>(g, line, margin, color, opaque);
}

void bitmap_bg(const Gba& g, int mode, int line, int margin, u16* color, u8* opaque) {
  switch (mode) {
    case 3: bitmap_mode<3>(g, line, margin, color, opaque); break;
    case 4: bitmap_mode<4>(g, line, margin, color, opaque); break;
    default: bitmap_mode<5>(g, line, margin, color, opaque); break;
  }
}

// ------------------------------------------------------------ widescreen margins

inline bool in_margin(int i, int margin) { return i < margin || i >= margin + kScreenWidth; }

// Level coordinates of a margin pixel seen through a detected background.
inline bool inside_level(const Gba::WideBg& w, i32 lx, i32 ly) {
  return lx >= 0 && ly >= 0 && lx < static_cast<i32>(8 * w.tiles_w) && ly < static_cast<i32>(8 * w.tiles_h);
}

// Margin pixels of a text background while the extension is active: its own
// map (already drawn), the level map, or nothing.
void text_bg_margins(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque) {
  const Gba::WideBg& w = g.wide_bg[bg];
  if (w.mode == 0) return;
  const int width = kScreenWidth + 2 * margin;
  if (w.mode != 1) {
    std::fill(opaque, opaque + margin, u8{0});
    std::fill(opaque + margin + kScreenWidth, opaque + width, u8{0});
    return;
  }
  const u16 cnt = g.io_get(bg_cnt_reg(bg));
  const u32 char_base = ((cnt >> 2) & 3) * 0x4000u;
  const i32 hofs = g.io_get(bg_hofs_reg(bg)) & 0x1FF;
  const i32 vofs = g.io_get(bg_vofs_reg(bg)) & 0x1FF;
  const i32 ly = line + vofs + w.y_offset;
  const u8* vram = g.vram.data();
  for (int i = 0; i < width; ++i) {
    if (!in_margin(i, margin)) {
      i = margin + kScreenWidth - 1;
      continue;
    }
    const i32 lx = hofs + (i - margin) + w.x_offset;
    opaque[i] = 0;
    if (!inside_level(w, lx, ly)) continue;
    const u16 entry = g.wide_level_entry(bg, static_cast<u32>(lx) >> 3, static_cast<u32>(ly) >> 3);
    const u32 px = (entry & 0x400) ? 7 - (lx & 7) : (lx & 7);
    const u32 py = (entry & 0x800) ? 7 - (ly & 7) : (ly & 7);
    const u32 data = char_base + ((entry & 0x3FFu) * 8 + py) * 4;
    if (data > 0xFFFF) continue;
    const u32 index = (vram[data + px / 2] >> ((px & 1) * 4)) & 15;
    if (index == 0) continue;
    opaque[i] = 1;
    color[i] = static_cast<u16>((entry >> 12) * 16 + index);
  }
}

// After compositing a detected scene: margin pixels outside the level, seen
// through the reference background, are black.
void finish_margins(const Gba& g, int line, int margin, u16* row) {
  const int width = kScreenWidth + 2 * margin;
  if (g.wide_ref_bg < 0) return;
  const int bg = g.wide_ref_bg;
  const Gba::WideBg& w = g.wide_bg[bg];
  const i32 hofs = g.io_get(bg_hofs_reg(bg)) & 0x1FF;
  const i32 ly = line + (g.io_get(bg_vofs_reg(bg)) & 0x1FF) + w.y_offset;
  for (int i = 0; i < width; ++i) {
    if (!in_margin(i, margin)) {
      i = margin + kScreenWidth - 1;
      continue;
    }
    if (!inside_level(w, hofs + (i - margin) + w.x_offset, ly)) row[i] = 0;
  }
}

// ------------------------------------------------------------ objects

struct ObjDraw {
  int x;          // screen column of the box's left edge
  int row;        // row within the box (after mosaic)
  int w, h;       // object size
  int bw, bh;     // box size (doubled for double-size affine objects)
  int c0, c1;     // box columns inside the output row
  u32 base_tile;  // first tile (for 2D 256-colour objects rounded down to even)
  u32 row_step;   // tiles from one 8-pixel texel row to the next
  u32 min_tile;   // tiles below this (mod 1024) are not drawn: 512 in bitmap modes
  u32 pal_base;   // palette entry of colour 0 of the object's 16-colour palette
  u8 prio;
  u8 mode;        // 0 normal, 1 semi-transparent
  int mosaic_h;   // 1 without mosaic
};

// The pixel each column of the line holds for horizontal object mosaic, as a
// palette entry (0 = transparent), and the priority of the object that left
// it (kNoObject where no mosaic object has been).
struct MosaicLine {
  u16 entry[kLineWidth];
  u8 prio[kLineWidth];
};

// What the compositor learns from the objects of a line.
struct ObjSummary {
  u8 prio_mask = 0;   // bit p: an object of priority p may have a pixel here
  bool semi = false;  // a semi-transparent object may have a pixel here
};

// Puts colour index `index` of an object at output column i; index 0 is
// transparent. Selects instead of branches: which pixels are transparent
// follows the picture, not a pattern the processor could predict.
// `entry` is the palette entry, 0 for a transparent pixel.
template <bool kWindow>
inline void plot_object_entry(Gba& g, const ObjDraw& o, int i, u32 entry) {
  if constexpr (kWindow) {
    g.obj_window[i] |= static_cast<u8>(entry != 0);
  } else {
    const bool wins = entry != 0 && o.prio < g.obj_prio[i];
    g.obj_line[i] = wins ? static_cast<u16>(entry) : g.obj_line[i];
    g.obj_prio[i] = wins ? o.prio : g.obj_prio[i];
    g.obj_blend[i] = wins ? o.mode : g.obj_blend[i];
  }
}

// The palette entry of colour index `index` of an object, 0 when transparent.
template <bool k256>
inline u32 object_entry(const ObjDraw& o, u32 index) {
  return index == 0 ? 0 : (k256 ? 256 : o.pal_base) + index;
}

template <bool k256, bool kWindow>
inline void plot_object(Gba& g, const ObjDraw& o, int i, u32 index) {
  plot_object_entry<kWindow>(g, o, i, object_entry<k256>(o, index));
}

// Horizontal mosaic: blocks of H columns counted from the screen's left edge,
// each showing the pixel of its first column, transparent or not. An object
// that starts inside a block goes on with the pixel a mosaic object of the
// same or a higher priority left in the column just before it, else starts
// with its own first column. entry_at(c) is the palette entry of box column c.
template <bool kWindow, typename Entry>
void draw_mosaic_columns(Gba& g, const ObjDraw& o, MosaicLine& m, int margin, Entry&& entry_at) {
  u32 held = 0;
  for (int c = o.c0; c < o.c1; ++c) {
    const int x = o.x + c;
    const int i = x + margin;
    if (true_mod(x, o.mosaic_h) == 0) held = entry_at(c);
    else if (c == o.c0) held = i > 0 && m.prio[i - 1] <= o.prio ? m.entry[i - 1] : entry_at(c);
    m.entry[i] = static_cast<u16>(held);
    m.prio[i] = o.prio;
    plot_object_entry<kWindow>(g, o, i, held);
  }
}

// plot_object for a whole tile row of 8 pixels at output columns i..i+7.
template <bool k256, bool kWindow>
inline void plot_object_row(Gba& g, const ObjDraw& o, int i, u64 bits, bool flip) {
  const u64 packed = row_indices<k256>(bits, flip);
  U8x8 index;
  std::memcpy(&index, &packed, 8);
  const I8x8 opaque = index != 0;
  if constexpr (kWindow) {
    U8x8 window;
    std::memcpy(&window, g.obj_window.data() + i, 8);
    window |= reinterpret_cast<U8x8>(opaque) & 1;
    std::memcpy(g.obj_window.data() + i, &window, 8);
  } else {
    U8x8 prio;
    U8x8 blend;
    std::memcpy(&prio, g.obj_prio.data() + i, 8);
    std::memcpy(&blend, g.obj_blend.data() + i, 8);
    const U8x8 wins = reinterpret_cast<U8x8>(opaque & (o.prio < prio));
    u64 any;
    std::memcpy(&any, &wins, 8);
    if (any == 0) return;
    prio = (wins & o.prio) | (~wins & prio);
    blend = (wins & o.mode) | (~wins & blend);
    std::memcpy(g.obj_prio.data() + i, &prio, 8);
    std::memcpy(g.obj_blend.data() + i, &blend, 8);
    const U16x8 color = __builtin_convertvector(index, U16x8) + static_cast<u16>(k256 ? 256 : o.pal_base);
    U16x8 line;
    std::memcpy(&line, g.obj_line.data() + i, 16);
    const U16x8 wins16 = reinterpret_cast<U16x8>(__builtin_convertvector(reinterpret_cast<I8x8>(wins), I16x8));
    line = (wins16 & color) | (~wins16 & line);
    std::memcpy(g.obj_line.data() + i, &line, 16);
  }
}

// The pixel row `py` of object tile `tile`, as stored (a nibble or a byte per
// pixel). 16-colour tiles wrap within object VRAM by the tile number times
// 32; 256-colour rows by their address (tile 1023's last rows would run past
// its end). Rows start on 4- or 8-byte boundaries, so no row straddles a wrap.
template <bool k256>
inline u64 object_tile_row(const u8* vram, u32 tile, u32 py) {
  if constexpr (k256) {
    return get64(vram + kObjVram + (((tile & 0x3FF) * 32 + py * 8) & 0x7FFF));
  } else {
    return get32(vram + kObjVram + ((tile * 32) & 0x7FFF) + py * 4);
  }
}

// A non-affine object: one texel row for the whole line, read a tile row at a time.
template <bool k256, bool kWindow>
void draw_plain_object(Gba& g, const ObjDraw& o, MosaicLine& m, int margin, u16 a1) {
  constexpr u32 kColStep = k256 ? 2 : 1;
  const bool hflip = a1 & 0x1000;
  const u32 ty = static_cast<u32>((a1 & 0x2000) ? o.h - 1 - o.row : o.row);
  const u32 row_tile = o.base_tile + (ty >> 3) * o.row_step;
  const u8* vram = g.vram.data();
  const int out = o.x + margin;  // output column of box column 0

  if (o.mosaic_h > 1) {
    const int hflip_mask = hflip ? o.w - 1 : 0;
    draw_mosaic_columns<kWindow>(g, o, m, margin, [&](int c) -> u32 {
      const u32 tx = static_cast<u32>(c ^ hflip_mask);
      const u32 tile = row_tile + (tx >> 3) * kColStep;
      if ((tile & 0x3FF) < o.min_tile) return 0;
      return object_entry<k256>(o, row_pixel<k256>(object_tile_row<k256>(vram, tile, ty & 7), tx & 7));
    });
    return;
  }

  // Only the 8-column slots of the box that overlap [c0, c1).
  const int tiles = o.w / 8;
  for (int slot = o.c0 >> 3; slot <= (o.c1 - 1) >> 3; ++slot) {
    // Box columns [left, left + 8) show texel columns 8t..8t+7, mirrored when flipped.
    const int left = 8 * slot;
    const int t = hflip ? tiles - 1 - slot : slot;
    const u32 tile = row_tile + static_cast<u32>(t) * kColStep;
    if ((tile & 0x3FF) < o.min_tile) continue;
    const u64 bits = object_tile_row<k256>(vram, tile, ty & 7);
    if (bits == 0) continue;
    const int k0 = std::max(0, o.c0 - left);
    const int k1 = std::min(8, o.c1 - left);
    if (k0 == 0 && k1 == 8) {
      plot_object_row<k256, kWindow>(g, o, out + left, bits, hflip);
      continue;
    }
    TileRow<k256> pixels{bits};
    if (hflip) {
      pixels.bits <<= TileRow<k256>::kBits * static_cast<u32>(k0);
      for (int k = k0; k < k1; ++k) plot_object<k256, kWindow>(g, o, out + left + k, pixels.take_last());
    } else {
      pixels.bits >>= TileRow<k256>::kBits * static_cast<u32>(k0);
      for (int k = k0; k < k1; ++k) plot_object<k256, kWindow>(g, o, out + left + k, pixels.take_first());
    }
  }
}

inline i64 floor_div(i64 a, i64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline i64 ceil_div(i64 a, i64 b) { return -floor_div(-a, b); }

// Narrows the columns [c0, c1) to those where (v0 + step * c) >> 8 lies in
// [0, size): a value moving in a straight line stays inside over one run.
inline void clip_affine(i32 v0, i32 step, int size, int& c0, int& c1) {
  const i64 last = static_cast<i64>(size) * 256 - 1;  // largest value inside
  i64 lo, hi;  // inclusive
  if (step == 0) {
    if (v0 >= 0 && v0 <= last) return;
    c1 = c0;
    return;
  }
  if (step > 0) {
    lo = ceil_div(-static_cast<i64>(v0), step);
    hi = floor_div(last - v0, step);
  } else {
    lo = ceil_div(last - v0, step);
    hi = floor_div(-static_cast<i64>(v0), step);
  }
  c0 = static_cast<int>(std::max<i64>(c0, lo));
  c1 = static_cast<int>(std::min<i64>(c1, hi + 1));
  if (c1 < c0) c1 = c0;
}

// The tile of an affine object's texel (tx, ty), inside the object.
template <bool k256>
inline u32 affine_tile(const ObjDraw& o, u32 tx, u32 ty) {
  return o.base_tile + (ty >> 3) * o.row_step + (tx >> 3) * (k256 ? 2 : 1);
}

// The colour index of texel (tx, ty) of `tile`, one pixel at a time.
template <bool k256>
inline u32 affine_texel(const u8* vram, u32 tile, u32 tx, u32 ty) {
  if constexpr (k256) return vram[kObjVram + (((tile & 0x3FF) * 32 + (ty & 7) * 8 + (tx & 7)) & 0x7FFF)];
  const u8 pair = vram[kObjVram + ((tile * 32) & 0x7FFF) + (ty & 7) * 4 + (tx & 7) / 2];
  return (pair >> ((tx & 1) * 4)) & 15;
}

template <bool k256, bool kWindow>
void draw_affine_object(Gba& g, const ObjDraw& o, MosaicLine& m, int margin, u16 a1) {
  const u8* group = g.oam.data() + ((a1 >> 9) & 31) * 32;
  const i32 pa = static_cast<i16>(get16(group + 6));
  const i32 pb = static_cast<i16>(get16(group + 14));
  const i32 pc = static_cast<i16>(get16(group + 22));
  const i32 pd = static_cast<i16>(get16(group + 30));
  const u8* vram = g.vram.data();
  const int half_bw = o.bw / 2;
  const int dy = o.row - o.bh / 2;
  const i32 pb_dy = pb * dy;
  const i32 pd_dy = pd * dy;
  const int out = o.x + margin;

  if (o.mosaic_h > 1) {
    // The palette entry of the texel at box column c; texels outside the object are transparent.
    draw_mosaic_columns<kWindow>(g, o, m, margin, [&](int c) -> u32 {
      const int dx = c - half_bw;
      const u32 utx = static_cast<u32>(o.w / 2 + ((pa * dx + pb_dy) >> 8));
      const u32 uty = static_cast<u32>(o.h / 2 + ((pc * dx + pd_dy) >> 8));
      if (utx >= static_cast<u32>(o.w) || uty >= static_cast<u32>(o.h)) return 0;
      const u32 tile = affine_tile<k256>(o, utx, uty);
      if ((tile & 0x3FF) < o.min_tile) return 0;
      return object_entry<k256>(o, affine_texel<k256>(vram, tile, utx, uty));
    });
    return;
  }
  // Stepped column by column; the centre offset is added in 8.8 (a whole
  // number of texels, so the shift gives the same texel). Only the columns
  // whose texels fall inside the object are visited.
  const i32 x0 = pa * -half_bw + pb_dy + (o.w / 2) * 256;  // at box column 0
  const i32 y0 = pc * -half_bw + pd_dy + (o.h / 2) * 256;
  int c0 = o.c0, c1 = o.c1;
  clip_affine(x0, pa, o.w, c0, c1);
  clip_affine(y0, pc, o.h, c0, c1);
  // The lowest-tile check matters only in bitmap modes: chosen once per object.
  auto columns = [&]<bool kMinTile>() {
    i32 x = x0 + pa * c0;
    i32 y = y0 + pc * c0;
    for (int c = c0; c < c1; ++c, x += pa, y += pc) {
      const u32 utx = static_cast<u32>(x >> 8);
      const u32 uty = static_cast<u32>(y >> 8);
      const u32 tile = affine_tile<k256>(o, utx, uty);
      if (kMinTile && (tile & 0x3FF) < o.min_tile) continue;
      plot_object<k256, kWindow>(g, o, out + c, affine_texel<k256>(vram, tile, utx, uty));
    }
  };
  if (o.min_tile) columns.template operator()<true>();
  else columns.template operator()<false>();
}

template <bool kWindow>
void draw_object_kind(Gba& g, const ObjDraw& o, MosaicLine& m, int margin, u16 a1, bool affine, bool c256) {
  if (affine) {
    if (c256) draw_affine_object<true, kWindow>(g, o, m, margin, a1);
    else draw_affine_object<false, kWindow>(g, o, m, margin, a1);
  } else {
    if (c256) draw_plain_object<true, kWindow>(g, o, m, margin, a1);
    else draw_plain_object<false, kWindow>(g, o, m, margin, a1);
  }
}

void reset_object_lines(Gba& g, int width) {
  std::fill(g.obj_prio.begin(), g.obj_prio.begin() + width, kNoObject);
  std::fill(g.obj_blend.begin(), g.obj_blend.begin() + width, u8{0});
  std::fill(g.obj_window.begin(), g.obj_window.begin() + width, u8{0});
}

// Top row and box height of a shown object, or height 0 for one that never
// draws (hidden, shape 3 or mode 3).
struct ObjRows {
  int y, h;
};
inline ObjRows object_rows(u16 a0, u16 a1) {
  const bool affine = a0 & 0x100;
  const bool bit9 = a0 & 0x200;
  const int shape = a0 >> 14;
  if ((!affine && bit9) || shape == 3 || ((a0 >> 10) & 3) == 3) return {0, 0};
  const int h = kObjSize[shape][a1 >> 14][1];
  int y = a0 & 0xFF;
  if (y > 159) y -= 256;
  return {y, affine && bit9 ? 2 * h : h};
}

// Most objects miss a given line, so the lines each object touches are
// listed once and reused until OAM changes. Comparing OAM with the copy the
// lists came from catches every way of writing it.
void update_object_lists(Gba& g) {
  if (g.obj_lists_valid && std::memcmp(g.obj_lists_oam.data(), g.oam.data(), kOamSize) == 0) return;
  g.obj_lists_oam = g.oam;
  g.obj_lists_valid = true;
  g.obj_list_count.fill(0);
  for (int n = 0; n < 128; ++n) {
    const u8* entry = g.oam.data() + 8 * n;
    const ObjRows rows = object_rows(get16(entry), get16(entry + 2));
    const int first = std::max(rows.y, 0);
    const int end = std::min(rows.y + rows.h, kScreenHeight);
    for (int line = first; line < end; ++line) g.obj_list[line][g.obj_list_count[line]++] = static_cast<u8>(n);
  }
}

ObjSummary draw_objects(Gba& g, int line, int margin) {
  reset_object_lines(g, kScreenWidth + 2 * margin);
  ObjSummary summary;
  update_object_lists(g);

  const u16 dispcnt = g.io_get(io::DISPCNT);
  const Mosaic mosaic = obj_mosaic(g);
  const bool one_d = dispcnt & kObjOneD;
  ObjDraw o{};
  o.min_tile = (dispcnt & 7) >= 3 ? 512 : 0;
  MosaicLine m;  // cleared when the line's first mosaic object comes
  bool mosaic_seen = false;

  const u8* list = g.obj_list[line].data();
  const int count = g.obj_list_count[line];
  for (int k = 0; k < count; ++k) {
    const u8* entry = g.oam.data() + 8 * list[k];
    const u16 a0 = get16(entry);
    const bool affine = a0 & 0x100;
    const bool bit9 = a0 & 0x200;
    const int shape = a0 >> 14;
    const u16 a1 = get16(entry + 2);
    const int h = kObjSize[shape][a1 >> 14][1];
    const bool doubled = affine && bit9;
    int y = a0 & 0xFF;
    if (y > 159) y -= 256;
    int row = line - y;
    const int mode = (a0 >> 10) & 3;
    const u16 a2 = get16(entry + 4);
    o.w = kObjSize[shape][a1 >> 14][0];
    o.h = h;
    o.bw = doubled ? 2 * o.w : o.w;
    o.bh = doubled ? 2 * h : h;
    const bool is_mosaic = a0 & 0x1000;
    if (is_mosaic) row -= row % mosaic.v;
    int x = a1 & 0x1FF;
    if (x > kScreenWidth - 1 + margin) x -= 512;
    o.c0 = std::max(0, -margin - x);
    o.c1 = std::min(o.bw, kScreenWidth + margin - x);
    if (o.c0 >= o.c1) continue;
    const bool c256 = a0 & 0x2000;
    o.x = x;
    o.row = row;
    // 1D: tiles follow each other row by row; 2D: rows are 32 tiles apart
    // in a sheet, and 256-colour objects start on an even tile.
    o.base_tile = c256 && !one_d ? (a2 & 0x3FEu) : (a2 & 0x3FFu);
    o.row_step = one_d ? static_cast<u32>(o.w / 8) * (c256 ? 2 : 1) : 32;
    o.pal_base = 256 + static_cast<u32>(a2 >> 12) * 16;
    o.prio = static_cast<u8>((a2 >> 10) & 3);
    o.mode = static_cast<u8>(mode);
    o.mosaic_h = is_mosaic ? mosaic.h : 1;
    if (o.mosaic_h > 1 && !mosaic_seen) {
      std::fill(std::begin(m.prio), std::end(m.prio), kNoObject);
      mosaic_seen = true;
    }
    if (mode == 2) {
      draw_object_kind<true>(g, o, m, margin, a1, affine, c256);
    } else {
      summary.prio_mask |= static_cast<u8>(1u << o.prio);
      summary.semi |= mode == 1;
      draw_object_kind<false>(g, o, m, margin, a1, affine, c256);
    }
  }
  return summary;
}

// ------------------------------------------------------------ compositing

// What the compositor needs for one line.
struct LineSetup {
  int bg_count = 0;
  int bg_order[4]{};     // drawn backgrounds, front to back: by priority then number
  u8 bg_prio[4]{};       // by background number
  const u16* bg_color[4]{};
  const u8* bg_opaque[4]{};
  ObjSummary objects;
  u8 first_target = 0;   // BLDCNT bits 0-5 (bit = layer: BG0-3, objects, backdrop)
  u8 second_target = 0;  // BLDCNT bits 8-13
  u32 eva = 0, evb = 0, evy = 0;
  u16 backdrop = 0;      // as the layers hold it: palette entry 0, or its colour
};

// Colour effects on eight pixels at once, channel by channel (red bits 0-4,
// green 5-9, blue 10-14).
inline U16x8 channel(U16x8 c, int shift) { return (c >> shift) & 31; }

// Each channel min(31, (a * eva + b * evb) / 16).
inline U16x8 blend_alpha(U16x8 a, U16x8 b, u16 eva, u16 evb) {
  U16x8 result{};
  for (int shift = 0; shift < 15; shift += 5) {
    const U16x8 sum = (channel(a, shift) * eva + channel(b, shift) * evb) >> 4;
    result |= (sum > 31 ? U16x8{} + 31 : sum) << shift;
  }
  return result;
}

// Each channel c + (31 - c) * evy / 16.
inline U16x8 brighten(U16x8 a, u16 evy) {
  U16x8 result{};
  for (int shift = 0; shift < 15; shift += 5) {
    const U16x8 c = channel(a, shift);
    result |= (c + (((31 - c) * evy) >> 4)) << shift;
  }
  return result;
}

// Each channel c - c * evy / 16.
inline U16x8 darken(U16x8 a, u16 evy) {
  U16x8 result{};
  for (int shift = 0; shift < 15; shift += 5) {
    const U16x8 c = channel(a, shift);
    result |= (c - ((c * evy) >> 4)) << shift;
  }
  return result;
}

// Whether any colour effect can change a pixel of this line.
bool effects_possible(const LineSetup& s, int mode) {
  if (s.objects.semi && s.second_target) return true;  // semi-transparent objects blend in any mode
  if (mode == 1) return s.first_target && s.second_target;
  return mode >= 2 && s.first_target;
}

// Calls paint_bg(bg) and paint_objects(level) for the visible layers from the
// back to the front: per priority 3 to 0, the backgrounds of that priority
// (higher numbers behind), then the objects of that priority over them.
template <typename Bg, typename Obj>
void back_to_front(const LineSetup& s, Bg&& paint_bg, Obj&& paint_objects) {
  int k = s.bg_count - 1;
  for (int level = 3; level >= 0; --level) {
    for (; k >= 0 && s.bg_prio[s.bg_order[k]] == level; --k) paint_bg(s.bg_order[k]);
    if (s.objects.prio_mask & (1u << level)) paint_objects(level);
  }
}

// Without colour effects only the top layer matters: paint the layers over
// the backdrop in painter's order.
// a where c holds, else b; written with masks so the loops below carry no
// branch and the compiler vectorises them.
template <typename T>
inline T select(bool c, T a, T b) {
  const T m = static_cast<T>(0 - static_cast<T>(c));
  return static_cast<T>((a & m) | (b & static_cast<T>(~m)));
}

// Whether background pixel i shows (enable: the background's window bit), and
// whether the object pixel of priority prio does. Each is one comparison, a
// form the vectoriser takes.
template <bool kWindows>
inline bool bg_shown(const u8* opaque, const u8* window, int i, u8 enable) {
  if constexpr (kWindows) return (static_cast<u8>(opaque[i] * enable) & window[i]) != 0;
  return opaque[i] != 0;
}
template <bool kWindows>
inline bool obj_shown(const u8* obj_prio, const u8* window, int i, u8 prio) {
  // Without the window's object bit the priority never matches.
  if constexpr (kWindows) return (obj_prio[i] | ((window[i] & kWinObj) ^ kWinObj)) == prio;
  return obj_prio[i] == prio;
}

// The line buffers never overlap the output row, which the loops below tell
// the compiler (__restrict) so that it vectorises them.
// The backgrounds are painted back to front, noting the priority of the
// topmost one; then one pass puts the objects over every background they
// are in front of (objects win over backgrounds of their own priority).
template <bool kWindows, bool kObjects, bool kEntries>
void composite_plain_layers(const Gba& g, const LineSetup& s, const u8* __restrict window, int width,
                            u16* __restrict out) {
  std::fill(out, out + width, s.backdrop);
  u8 top_prio[kLineWidth];
  if constexpr (kObjects) std::fill(top_prio, top_prio + width, u8{3});  // every object beats the backdrop
  for (int k = s.bg_count - 1; k >= 0; --k) {
    const int bg = s.bg_order[k];
    const u16* __restrict color = s.bg_color[bg];
    const u8* __restrict opaque = s.bg_opaque[bg];
    const u8 enable = static_cast<u8>(1u << bg);
    const u8 prio = s.bg_prio[bg];
    for (int i = 0; i < width; ++i) {
      const bool shown = bg_shown<kWindows>(opaque, window, i, enable);
      out[i] = select(shown, color[i], out[i]);
      if constexpr (kObjects) top_prio[i] = select(shown, prio, top_prio[i]);
    }
  }
  if constexpr (kObjects) {
    const u8* __restrict obj_prio = g.obj_prio.data();
    const u16* __restrict obj_color = g.obj_line.data();
    for (int i = 0; i < width; ++i) {
      // No object (priority 4) or no window object bit never passes.
      u8 prio = obj_prio[i];
      if constexpr (kWindows) prio = static_cast<u8>(prio | ((window[i] & kWinObj) ^ kWinObj));
      out[i] = select(prio <= top_prio[i], obj_color[i], out[i]);
    }
  }
  if constexpr (kEntries)
    for (int i = 0; i < width; ++i) out[i] = palette_color(g, out[i]);
}

template <bool kWindows, bool kEntries>
void composite_plain(const Gba& g, const LineSetup& s, const u8* window, int width, u16* out) {
  if (s.objects.prio_mask) composite_plain_layers<kWindows, true, kEntries>(g, s, window, width, out);
  else composite_plain_layers<kWindows, false, kEntries>(g, s, window, width, out);
}

// With colour effects: the top two layers of every pixel (colour and layer
// bit), painted in painter's order, then the effect. Every step is the same
// for all pixels, with selects for the choices, so the compiler vectorises
// the loops. kMode is the BLDCNT effect (0 none, 1 alpha, 2 brighten, 3 darken).
template <bool kWindows, int kMode, bool kEntries>
void composite_effects(const Gba& g, const LineSetup& s, const u8* __restrict window, int width, u16* __restrict out) {
  u16 top[kLineWidth], top_layer[kLineWidth];
  u16 below[kLineWidth], below_layer[kLineWidth];
  const u8* __restrict obj_prio = g.obj_prio.data();
  const u16* __restrict obj_color = g.obj_line.data();
  const u8* __restrict obj_blend = g.obj_blend.data();
  // A palette entry takes 9 bits, so the layer bit rides in bits 9-14 of the
  // same value and painting moves two arrays instead of four; colours need
  // the separate layer arrays.
  constexpr int kLayerShift = kEntries ? 9 : 0;
  const u16* const top_bits = kEntries ? top : top_layer;
  const u16* const below_bits = kEntries ? below : below_layer;
  constexpr u16 kBackdropBit = static_cast<u16>((1u << kBackdrop) << kLayerShift);
  std::fill(top, top + width, static_cast<u16>(s.backdrop | (kEntries ? kBackdropBit : 0)));
  std::fill(below, below + width, static_cast<u16>(s.backdrop | (kEntries ? kBackdropBit : 0)));
  if constexpr (!kEntries) {
    std::fill(top_layer, top_layer + width, kBackdropBit);
    std::fill(below_layer, below_layer + width, kBackdropBit);
  }
  auto paint = [&](int i, bool shown, u16 color, u16 layer) {
    below[i] = select(shown, top[i], below[i]);
    if constexpr (kEntries) {
      top[i] = select(shown, static_cast<u16>(color | (layer << kLayerShift)), top[i]);
    } else {
      below_layer[i] = select(shown, top_layer[i], below_layer[i]);
      top[i] = select(shown, color, top[i]);
      top_layer[i] = select(shown, layer, top_layer[i]);
    }
  };
  back_to_front(
      s,
      [&](int bg) {
        const u16* __restrict color = s.bg_color[bg];
        const u8* __restrict opaque = s.bg_opaque[bg];
        const u8 enable = static_cast<u8>(1u << bg);
        for (int i = 0; i < width; ++i)
          paint(i, bg_shown<kWindows>(opaque, window, i, enable), color[i], enable);
      },
      [&](int level) {
        const u8 prio = static_cast<u8>(level);
        for (int i = 0; i < width; ++i)
          paint(i, obj_shown<kWindows>(obj_prio, window, i, prio), obj_color[i], 1u << kObjLayer);
      });

  // The colours of the two layers (a separate pass: the effect below works
  // on eight pixels at once).
  u16 top_color[kLineWidth], below_color[kLineWidth];
  for (int i = 0; i < width; ++i) {
    top_color[i] = kEntries ? palette_color(g, top[i] & 511u) : top[i];
    below_color[i] = kEntries ? palette_color(g, below[i] & 511u) : below[i];
  }
  const u16 first_target = s.first_target;
  const u16 second_target = s.second_target;
  const u16 eva = static_cast<u16>(s.eva), evb = static_cast<u16>(s.evb), evy = static_cast<u16>(s.evy);
  // Pixels from..from+7 of the line, read through the pointers given (the
  // last, partial group goes through padded copies).
  auto group = [&](const u16* a_at, const u16* b_at, const u16* top_at, const u16* below_at, const u8* window_at,
                   const u8* semi_at, u16* out_at) {
    U16x8 a, b, top_bits, below_bits;
    std::memcpy(&a, a_at, 16);
    std::memcpy(&b, b_at, 16);
    std::memcpy(&top_bits, top_at, 16);
    std::memcpy(&below_bits, below_at, 16);
    top_bits >>= kLayerShift;
    below_bits >>= kLayerShift;
    U8x8 semi8;
    std::memcpy(&semi8, semi_at, 8);
    I16x8 enabled = I16x8{} - 1;
    if constexpr (kWindows) {
      U8x8 window8;
      std::memcpy(&window8, window_at, 8);
      enabled = __builtin_convertvector((window8 & kWinEffects) != 0, I16x8);
    }
    const I16x8 first = (top_bits & first_target) != 0;
    const I16x8 second = (below_bits & second_target) != 0;
    const I16x8 semi = (top_bits == static_cast<u16>(1u << kObjLayer)) & __builtin_convertvector(semi8 != 0, I16x8);
    // A semi-transparent object over a second target blends in any mode.
    const I16x8 blend = enabled & second & (kMode == 1 ? semi | first : semi);
    U16x8 result = a;
    if constexpr (kMode == 2 || kMode == 3) {
      const U16x8 changed = kMode == 2 ? brighten(a, evy) : darken(a, evy);
      result = (enabled & first & ~(semi & second)) ? changed : a;
    }
    result = blend ? blend_alpha(a, b, eva, evb) : result;
    std::memcpy(out_at, &result, 16);
  };
  const int whole = width & ~7;
  for (int i = 0; i < whole; i += 8)
    group(top_color + i, below_color + i, top_bits + i, below_bits + i, kWindows ? window + i : nullptr,
          obj_blend + i, out + i);
  if (whole < width) {
    const int rest = width - whole;
    u16 a[8]{}, b[8]{}, top_rest[8]{}, below_rest[8]{}, result[8];
    u8 window_bits[8]{}, semi[8]{};
    std::copy(top_color + whole, top_color + width, a);
    std::copy(below_color + whole, below_color + width, b);
    std::copy(top_bits + whole, top_bits + width, top_rest);
    std::copy(below_bits + whole, below_bits + width, below_rest);
    if constexpr (kWindows) std::copy(window + whole, window + width, window_bits);
    std::copy(obj_blend + whole, obj_blend + width, semi);
    group(a, b, top_rest, below_rest, window_bits, semi, result);
    std::copy(result, result + rest, out + whole);
  }
}

template <bool kWindows, bool kEntries>
void composite(const Gba& g, int mode, const LineSetup& s, const u8* window, int width, u16* out) {
  if (!effects_possible(s, mode)) {
    composite_plain<kWindows, kEntries>(g, s, window, width, out);
    return;
  }
  switch (mode) {
    case 0: composite_effects<kWindows, 0, kEntries>(g, s, window, width, out); break;
    case 1: composite_effects<kWindows, 1, kEntries>(g, s, window, width, out); break;
    case 2: composite_effects<kWindows, 2, kEntries>(g, s, window, width, out); break;
    default: composite_effects<kWindows, 3, kEntries>(g, s, window, width, out); break;
  }
}

// Composites a line whose layers hold palette entries (kEntries), or colours.
template <bool kEntries>
void composite_line(const Gba& g, u16 dispcnt, int effect, const LineSetup& s, const u8* window, int width,
                    u16* out) {
  if (dispcnt & kAnyWindow) composite<true, kEntries>(g, effect, s, window, width, out);
  else composite<false, kEntries>(g, effect, s, window, width, out);
}

// Fills window[] over the columns of a rectangle window that contain the line.
void paint_rect_window(const Gba& g, int n, int line, int margin, int width, u8 control, u8* window) {
  const u16 h = g.io_get(io::WIN0H + 2 * static_cast<u32>(n));
  const u16 v = g.io_get(io::WIN0V + 2 * static_cast<u32>(n));
  const int top = v >> 8;
  const int bottom = std::min(v & 0xFF, 228);
  const bool in_v = top <= bottom ? (line >= top && line < bottom) : (line >= top || line < bottom);
  if (!in_v) return;
  const int left = h >> 8;
  const int right = std::min(h & 0xFF, 240);
  auto in_h = [&](int x) { return left <= right ? (x >= left && x < right) : (x >= left || x < right); };
  // Screen columns [from, to), clipped to the screen.
  auto fill = [&](int from, int to) {
    from = std::clamp(from, 0, kScreenWidth);
    to = std::clamp(to, 0, kScreenWidth);
    if (from < to) std::fill(window + margin + from, window + margin + to, control);
  };
  if (left <= right) {
    fill(left, right);
  } else {
    fill(0, right);
    fill(left, kScreenWidth);
  }
  // The margins test the screen's edge columns.
  if (in_h(0)) std::fill(window, window + margin, control);
  if (in_h(kScreenWidth - 1)) std::fill(window + margin + kScreenWidth, window + width, control);
}

// Brings a kept copy of video memory up to date at the start of a frame;
// `same` ends false when it differed. After a difference elsewhere the copy
// is only marked stale: the next frame then finds it differing, so every row
// drawn meanwhile is drawn again before any reuse.
template <std::size_t N>
void keep_video_memory(const std::array<u8, N>& live, Gba::DrawnLines::Kept<N>& kept, bool& same) {
  if (!same) {
    kept.valid = false;
  } else if (!kept.valid || live != kept.bytes) {
    kept.bytes = live;
    kept.valid = true;
    same = false;
  }
}

}  // namespace

// ------------------------------------------------------------------ members

void Gba::ppu_render_line(int line) {
  if (line == 0) {
    wide_level_detect();
    if (line_reuse) {
      // Once the palette differs nothing can be reused this frame, so video
      // memory is not compared (its copy waits for a still frame). Objects
      // matter only to lines that show them.
      drawn.picture_same = true;
      keep_video_memory(palette, drawn.palette, drawn.picture_same);
      keep_video_memory(vram, drawn.vram, drawn.picture_same);
      drawn.oam_same = true;
      keep_video_memory(oam, drawn.oam, drawn.oam_same);
      drawn.written = 0;
    }
  }
  // The row this line ends in: the wide row when there is a margin.
  const int full_margin =
      wide_margin > 0 && wide_framebuffer.size() >= static_cast<std::size_t>(kScreenWidth + 2 * wide_margin) * kScreenHeight
          ? wide_margin
          : 0;
  const int full_width = kScreenWidth + 2 * full_margin;
  u16* const full_row = full_margin > 0 ? wide_framebuffer.data() + static_cast<std::size_t>(line) * full_width
                                        : framebuffer.data() + line * kScreenWidth;
  // With nothing detected the margins end black whatever would be drawn
  // there, so only the screen itself is drawn.
  const int margin = wide_active ? full_margin : 0;
  const int width = kScreenWidth + 2 * margin;
  u16* const row = full_row + (full_margin - margin);
  const u16 dispcnt = ppu_line_dispcnt(line);

  bool drawn_before = false;
  if (line_reuse && full_margin == 0) {
    DrawnLines::Inputs now;
    std::copy(io.begin() + io::DISPCNT, io.begin() + io::DISPSTAT, now.regs.begin());
    put16(now.regs.data(), dispcnt);
    std::copy(io.begin() + io::BG0CNT, io.begin() + io::BLDY + 2, now.regs.begin() + (io::DISPSTAT - io::DISPCNT));
    now.refs = {video.ref_x[0], video.ref_y[0], video.ref_x[1], video.ref_y[1]};
    // Memory equal to the kept copies and the same inputs: the row already
    // holds this line. Lines without objects do not depend on OAM.
    const bool objects = dispcnt & kObjEnable;
    const u8 written = objects ? drawn.written : drawn.written & DrawnLines::kPictureMemory;
    drawn_before = drawn.picture_same && (drawn.oam_same || !objects) && written == 0 && drawn.kept[line] &&
                   drawn.inputs[line] == now;
    drawn.inputs[line] = now;
    drawn.kept[line] = written == 0;
  } else {
    drawn.kept[line] = false;
  }

  if (drawn_before) {
    // nothing to draw
  } else if (dispcnt & kForcedBlank) {
    std::fill(full_row, full_row + full_width, kWhite);
  } else {
    const int mode = dispcnt & 7;
    LineSetup s;
    u8 drawn = 0;  // backgrounds drawn on this line
    const u8 enabled = static_cast<u8>((dispcnt >> 8) & 15);
    // In the margins of a detected scene each text background follows the
    // extension's choice; affine and bitmap backgrounds have nothing to show.
    const bool wide = margin > 0;
    auto clear_margins = [&](int bg) {
      std::fill(bg_opaque[bg], bg_opaque[bg] + margin, u8{0});
      std::fill(bg_opaque[bg] + margin + kScreenWidth, bg_opaque[bg] + width, u8{0});
    };
    auto text = [&](int bg) {
      text_bg(*this, bg, line, margin, bg_line[bg], bg_opaque[bg]);
      if (wide) text_bg_margins(*this, bg, line, margin, bg_line[bg], bg_opaque[bg]);
      drawn |= static_cast<u8>(1 << bg);
    };
    auto affine = [&](int bg) {
      affine_bg(*this, bg, line, margin, bg_line[bg], bg_opaque[bg]);
      if (wide) clear_margins(bg);
      drawn |= static_cast<u8>(1 << bg);
    };
    switch (mode) {
      case 0:
        for (int bg = 0; bg < 4; ++bg)
          if (enabled & (1 << bg)) text(bg);
        break;
      case 1:
        for (int bg = 0; bg < 2; ++bg)
          if (enabled & (1 << bg)) text(bg);
        if (enabled & 4) affine(2);
        break;
      case 2:
        if (enabled & 4) affine(2);
        if (enabled & 8) affine(3);
        break;
      case 3:
      case 4:
      case 5:
        if (enabled & 4) {
          bitmap_bg(*this, mode, line, margin, bg_line[2], bg_opaque[2]);
          if (wide) clear_margins(2);
          drawn |= 4;
        }
        break;
      default:
        break;
    }

    if (dispcnt & kObjEnable) s.objects = draw_objects(*this, line, margin);
    else reset_object_lines(*this, width);

    for (int bg = 0; bg < 4; ++bg) {
      if (!(drawn & (1 << bg))) continue;
      const u8 prio = io_get(bg_cnt_reg(bg)) & 3;
      s.bg_prio[bg] = prio;
      s.bg_color[bg] = bg_line[bg];
      s.bg_opaque[bg] = bg_opaque[bg];
      int k = s.bg_count++;
      while (k > 0 && s.bg_prio[s.bg_order[k - 1]] > prio) {
        s.bg_order[k] = s.bg_order[k - 1];
        --k;
      }
      s.bg_order[k] = bg;
    }
    const u16 bldcnt = io_get(io::BLDCNT);
    const u16 bldalpha = io_get(io::BLDALPHA);
    s.first_target = bldcnt & 0x3F;
    s.second_target = (bldcnt >> 8) & 0x3F;
    s.eva = std::min<u32>(bldalpha & 0x1F, 16);
    s.evb = std::min<u32>((bldalpha >> 8) & 0x1F, 16);
    s.evy = std::min<u32>(io_get(io::BLDY) & 0x1F, 16);
    // Bitmap modes 3 and 5 give BG2 colours, not palette entries: there the
    // other layers are turned into colours before compositing.
    const bool entries = mode != 3 && mode != 5;
    s.backdrop = entries ? u16{0} : palette_color(*this, 0);
    if (!entries && (dispcnt & kObjEnable))
      for (int i = 0; i < width; ++i)
        if (obj_prio[i] != kNoObject) obj_line[i] = palette_color(*this, obj_line[i]);
    const int effect = (bldcnt >> 6) & 3;

    u8 window[kLineWidth];
    if (dispcnt & kAnyWindow) {
      std::fill(window, window + width, io[io::WINOUT]);
      if (dispcnt & kObjWinEnable) {
        const u8 control = io[io::WINOUT + 1];
        for (int i = 0; i < width; ++i) window[i] = select(obj_window[i] != 0, control, window[i]);
      }
      if (dispcnt & kWin1Enable) paint_rect_window(*this, 1, line, margin, width, io[io::WININ + 1], window);
      if (dispcnt & kWin0Enable) paint_rect_window(*this, 0, line, margin, width, io[io::WININ], window);
    }
    if (entries) composite_line<true>(*this, dispcnt, effect, s, window, width, row);
    else composite_line<false>(*this, dispcnt, effect, s, window, width, row);

    if (margin > 0) {
      finish_margins(*this, line, margin, row);
    } else if (full_margin > 0) {
      std::fill(full_row, full_row + full_margin, u16{0});
      std::fill(full_row + full_margin + kScreenWidth, full_row + full_width, u16{0});
    }
  }

  video.ref_x[0] += static_cast<i16>(io_get(io::BG2PB));
  video.ref_y[0] += static_cast<i16>(io_get(io::BG2PD));
  video.ref_x[1] += static_cast<i16>(io_get(io::BG3PB));
  video.ref_y[1] += static_cast<i16>(io_get(io::BG3PD));
  if (full_margin > 0) {
    std::copy(full_row + full_margin, full_row + full_margin + kScreenWidth, framebuffer.data() + line * kScreenWidth);
  }
}

namespace {
constexpr int kFirstLayerBit = 8;  // DISPCNT bits 8-12: BG0-BG3, objects
constexpr int kLayers = 5;
constexpr u32 kSwitchOnLines = 3;
}  // namespace

// What switches something on waits: a layer's enable bit going to 1, and
// forced blank going to 0 (the picture coming back). What switches off is at once.
void Gba::ppu_dispcnt_written(u16 value) {
  const u16 old = io_get(io::DISPCNT);
  const u8 now = static_cast<u8>(video.vcount + 1);
  for (int k = 0; k < kLayers; ++k) {
    const u16 bit = static_cast<u16>(1u << (kFirstLayerBit + k));
    if (!(value & bit)) video.switch_on_line[k] = 0;
    else if (!(old & bit)) video.switch_on_line[k] = now;
  }
  if (value & kForcedBlank) video.switch_on_line[kLayers] = 0;
  else if (old & kForcedBlank) video.switch_on_line[kLayers] = now;
}

u16 Gba::ppu_line_dispcnt(int line) {
  u16 dispcnt = io_get(io::DISPCNT);
  for (int k = 0; k <= kLayers; ++k) {
    u8& on = video.switch_on_line[k];
    if (on == 0) continue;
    const u32 since = (static_cast<u32>(line) + kLinesPerFrame - (on - 1u)) % kLinesPerFrame;
    if (since >= kSwitchOnLines) on = 0;
    else if (k < kLayers) dispcnt = static_cast<u16>(dispcnt & ~(1u << (kFirstLayerBit + k)));
    else dispcnt |= kForcedBlank;
  }
  return dispcnt;
}

namespace {
// A reference point register pair as the 28-bit signed value it holds.
i32 reference_point(const Gba& g, u32 low) {
  const u32 v = g.io_get(low) | (static_cast<u32>(g.io_get(low + 2)) << 16);
  return static_cast<i32>(v << 4) >> 4;
}
}  // namespace

void Gba::ppu_write_bg_ref(int n) {
  const u32 base = n == 0 ? io::BG2X_L : io::BG3X_L;
  video.ref_x[n] = reference_point(*this, base);
  video.ref_y[n] = reference_point(*this, base + 4);
}

void Gba::ppu_bg_ref_written(u32 offset) {
  const int n = offset >= io::BG3X_L ? 1 : 0;
  const u32 low = offset & ~3u;  // the register's low half
  if ((offset & 4) == 0) video.ref_x[n] = reference_point(*this, low);
  else video.ref_y[n] = reference_point(*this, low);
}

}  // namespace talvenmor::gba
