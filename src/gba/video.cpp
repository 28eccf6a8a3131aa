// Line drawing of the video unit: backgrounds and objects into line buffers,
// then windows, priorities and colour effects per pixel. Lines are drawn at
// the start of HBlank from the registers and memory of that moment.
//
// Every line is laid out over the widest row (kLineWidth): index i is screen
// column i - m for the current wide margin m, so with m = 0 the first 240
// entries are the screen. Choices that hold for a whole line (colour depth,
// wraparound, effect mode, windows on or off) are template parameters, so the
// per-pixel loops only branch on the pixel's own data.
#include "gba/gba.h"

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

inline u16 palette_color(const Gba& g, u32 index) { return get16(g.palette.data() + 2 * index); }

inline int true_mod(int value, int divisor) {
  const int r = value % divisor;
  return r < 0 ? r + divisor : r;
}

// ------------------------------------------------------------ backgrounds

template <bool k256, bool kMosaic>
void draw_text_bg(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque) {
  const u16 cnt = g.io_get(0x008 + 2 * bg);
  const u32 char_base = ((cnt >> 2) & 3) * 0x4000u;
  const u32 screen_base = ((cnt >> 8) & 31) * 0x800u;
  const bool wide = cnt & 0x4000;
  const bool tall = cnt & 0x8000;
  const u32 hofs = g.io_get(0x010 + 4 * bg) & 0x1FF;
  const u32 vofs = g.io_get(0x012 + 4 * bg) & 0x1FF;
  const u16 mosaic = g.io_get(0x04C);
  const int mosaic_h = (mosaic & 15) + 1;
  const int mosaic_v = ((mosaic >> 4) & 15) + 1;

  const int src_line = kMosaic ? line - line % mosaic_v : line;
  const u32 y = (static_cast<u32>(src_line) + vofs) & (tall ? 511u : 255u);
  const u32 width_mask = wide ? 511u : 255u;
  const u32 row_block = (y >> 8) * (wide ? 2u : 1u);
  const u32 map_row = (y >> 3) & 31;
  const u8* vram = g.vram.data();

  // Decoded state of the tile under the current column.
  const u8* row_data = nullptr;  // the tile's pixel row, nullptr when transparent
  u32 flip = 0;                  // 7 for a horizontally flipped tile
  u32 pal_base = 0;
  auto load_tile = [&](u32 xp) {
    const u32 block = (xp >> 8) + row_block;
    const u32 addr = screen_base + 2 * ((block * 32 + map_row) * 32 + ((xp >> 3) & 31));
    row_data = nullptr;
    if (addr > 0xFFFF) return;
    const u16 entry = get16(vram + addr);
    const u32 tile = entry & 0x3FF;
    flip = (entry & 0x400) ? 7 : 0;
    const u32 py = (entry & 0x800) ? 7 - (y & 7) : (y & 7);
    pal_base = static_cast<u32>(entry >> 12) * 16;
    const u32 data = k256 ? char_base + (tile * 8 + py) * 8 : char_base + (tile * 8 + py) * 4;
    if (data <= 0xFFFF) row_data = vram + data;
  };
  auto put = [&](int i, u32 px) {
    u32 index;
    if constexpr (k256) {
      index = row_data[px];
    } else {
      index = (row_data[px >> 1] >> ((px & 1) * 4)) & 15;
    }
    opaque[i] = index != 0;
    if (index) color[i] = palette_color(g, k256 ? index : pal_base + index);
  };

  const int width = kScreenWidth + 2 * margin;
  if constexpr (kMosaic) {
    u32 cached_col = 0xFFFFFFFF;
    for (int i = 0; i < width; ++i) {
      const int x = i - margin;
      const u32 xp = (static_cast<u32>(x - true_mod(x, mosaic_h)) + hofs) & width_mask;
      if ((xp >> 3) != cached_col) {
        cached_col = xp >> 3;
        load_tile(xp);
      }
      if (row_data) put(i, (xp & 7) ^ flip);
      else opaque[i] = 0;
    }
  } else {
    // One tile at a time: up to 8 columns share a map entry.
    u32 xp = (static_cast<u32>(-margin) + hofs) & width_mask;
    for (int i = 0; i < width;) {
      const int run = std::min(static_cast<int>(8 - (xp & 7)), width - i);
      load_tile(xp);
      if (row_data) {
        for (int k = 0; k < run; ++k) put(i + k, ((xp + static_cast<u32>(k)) & 7) ^ flip);
      } else {
        std::fill(opaque + i, opaque + i + run, u8{0});
      }
      i += run;
      xp = (xp + static_cast<u32>(run)) & width_mask;
    }
  }
}

template <bool kWrap>
void draw_affine_bg(const Gba& g, int bg, int margin, u16* color, u8* opaque) {
  const u16 cnt = g.io_get(0x008 + 2 * bg);
  const u32 char_base = ((cnt >> 2) & 3) * 0x4000u;
  const u32 screen_base = ((cnt >> 8) & 31) * 0x800u;
  const i32 size = 128 << ((cnt >> 14) & 3);
  const int n = bg - 2;
  const u32 regs = 0x020 + 0x10 * static_cast<u32>(n);
  const i32 pa = static_cast<i16>(g.io_get(regs));
  const i32 pc = static_cast<i16>(g.io_get(regs + 4));
  i32 x = g.ref_x[n] - margin * pa;
  i32 y = g.ref_y[n] - margin * pc;
  const u8* vram = g.vram.data();
  const u32 tiles_per_row = static_cast<u32>(size) / 8;

  const int width = kScreenWidth + 2 * margin;
  for (int i = 0; i < width; ++i, x += pa, y += pc) {
    i32 tx = x >> 8;
    i32 ty = y >> 8;
    if constexpr (kWrap) {
      tx &= size - 1;
      ty &= size - 1;
    } else if (tx < 0 || ty < 0 || tx >= size || ty >= size) {
      opaque[i] = 0;
      continue;
    }
    const u32 utx = static_cast<u32>(tx);
    const u32 uty = static_cast<u32>(ty);
    const u32 tile = vram[(screen_base + (uty >> 3) * tiles_per_row + (utx >> 3)) & 0xFFFF];
    const u32 index = vram[char_base + tile * 64 + (uty & 7) * 8 + (utx & 7)];
    if (index == 0) {
      opaque[i] = 0;
    } else {
      opaque[i] = 1;
      color[i] = palette_color(g, index);
    }
  }
}

template <int kMode>
void draw_bitmap(const Gba& g, int margin, u16* color, u8* opaque) {
  constexpr i32 kWidth = kMode == 5 ? 160 : 240;
  constexpr i32 kHeight = kMode == 5 ? 128 : 160;
  const u32 page = (kMode != 3 && (g.io_get(0x000) & 0x10)) ? 0xA000u : 0u;
  const i32 pa = static_cast<i16>(g.io_get(0x020));
  const i32 pc = static_cast<i16>(g.io_get(0x024));
  i32 x = g.ref_x[0] - margin * pa;
  i32 y = g.ref_y[0] - margin * pc;
  const u8* vram = g.vram.data();

  const int width = kScreenWidth + 2 * margin;
  for (int i = 0; i < width; ++i, x += pa, y += pc) {
    const i32 tx = x >> 8;
    const i32 ty = y >> 8;
    if (tx < 0 || ty < 0 || tx >= kWidth || ty >= kHeight) {
      opaque[i] = 0;
      continue;
    }
    if constexpr (kMode == 3) {
      color[i] = get16(vram + static_cast<u32>(ty * 240 + tx) * 2);
      opaque[i] = 1;
    } else if constexpr (kMode == 4) {
      const u32 index = vram[page + static_cast<u32>(ty * 240 + tx)];
      opaque[i] = index != 0;
      if (index) color[i] = palette_color(g, index);
    } else {
      color[i] = get16(vram + page + static_cast<u32>(ty * 320 + tx * 2));
      opaque[i] = 1;
    }
  }
}

void text_bg(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque) {
  const u16 cnt = g.io_get(0x008 + 2 * bg);
  if (cnt & 0x80) {
    if (cnt & 0x40) draw_text_bg<true, true>(g, bg, line, margin, color, opaque);
    else draw_text_bg<true, false>(g, bg, line, margin, color, opaque);
  } else {
    if (cnt & 0x40) draw_text_bg<false, true>(g, bg, line, margin, color, opaque);
    else draw_text_bg<false, false>(g, bg, line, margin, color, opaque);
  }
}

void affine_bg(const Gba& g, int bg, int margin, u16* color, u8* opaque) {
  if (g.io_get(0x008 + 2 * bg) & 0x2000) draw_affine_bg<true>(g, bg, margin, color, opaque);
  else draw_affine_bg<false>(g, bg, margin, color, opaque);
}

void bitmap_bg(const Gba& g, int mode, int margin, u16* color, u8* opaque) {
  switch (mode) {
    case 3: draw_bitmap<3>(g, margin, color, opaque); break;
    case 4: draw_bitmap<4>(g, margin, color, opaque); break;
    default: draw_bitmap<5>(g, margin, color, opaque); break;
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
  const u16 cnt = g.io_get(0x008 + 2 * bg);
  const u32 char_base = ((cnt >> 2) & 3) * 0x4000u;
  const i32 hofs = g.io_get(0x010 + 4 * bg) & 0x1FF;
  const i32 vofs = g.io_get(0x012 + 4 * bg) & 0x1FF;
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
    color[i] = palette_color(g, static_cast<u32>(entry >> 12) * 16 + index);
  }
}

// After compositing a detected scene: margin pixels outside the level, seen
// through the reference background, are black.
void finish_margins(const Gba& g, int line, int margin, u16* row) {
  const int width = kScreenWidth + 2 * margin;
  if (g.wide_ref_bg < 0) return;
  const int bg = g.wide_ref_bg;
  const Gba::WideBg& w = g.wide_bg[bg];
  const i32 hofs = g.io_get(0x010 + 4 * bg) & 0x1FF;
  const i32 ly = line + (g.io_get(0x012 + 4 * bg) & 0x1FF) + w.y_offset;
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

// kWindow: an object-window object, which only marks the window line.
template <bool k256, bool kAffine, bool kWindow>
void draw_object(Gba& g, const ObjDraw& o, int margin, u16 a1) {
  const u8* oam = g.oam.data();
  i32 pa = 0, pb = 0, pc = 0, pd = 0;
  if constexpr (kAffine) {
    const u32 group = (a1 >> 9) & 31;
    pa = static_cast<i16>(get16(oam + group * 32 + 6));
    pb = static_cast<i16>(get16(oam + group * 32 + 14));
    pc = static_cast<i16>(get16(oam + group * 32 + 22));
    pd = static_cast<i16>(get16(oam + group * 32 + 30));
  }
  // Sizes are powers of two, so mirroring a texel column is an XOR.
  const int hflip_mask = (a1 & 0x1000) ? o.w - 1 : 0;
  const u8* vram = g.vram.data();
  constexpr u32 kColStep = k256 ? 2 : 1;
  const int half_bw = o.bw / 2;
  const int dy = o.row - o.bh / 2;
  // Non-affine objects use one texel row for the whole line.
  const int fixed_ty = (a1 & 0x2000) ? o.h - 1 - o.row : o.row;

  for (int c = o.c0; c < o.c1; ++c) {
    const int cc = o.mosaic_h > 1 ? c - c % o.mosaic_h : c;
    int tx, ty;
    if constexpr (kAffine) {
      const int dx = cc - half_bw;
      tx = o.w / 2 + ((pa * dx + pb * dy) >> 8);
      ty = o.h / 2 + ((pc * dx + pd * dy) >> 8);
      if (tx < 0 || ty < 0 || tx >= o.w || ty >= o.h) continue;
    } else {
      tx = cc ^ hflip_mask;
      ty = fixed_ty;
    }
    const u32 utx = static_cast<u32>(tx);
    const u32 uty = static_cast<u32>(ty);
    const u32 tile = o.base_tile + (uty >> 3) * o.row_step + (utx >> 3) * kColStep;
    if ((tile & 0x3FF) < o.min_tile) continue;
    u32 index;
    if constexpr (k256) {
      // Masked to object VRAM: tile 1023's last rows would run past its end.
      index = vram[kObjVram + (((tile & 0x3FF) * 32 + (uty & 7) * 8 + (utx & 7)) & 0x7FFF)];
    } else {
      const u8 pair = vram[kObjVram + ((tile * 32) & 0x7FFF) + (uty & 7) * 4 + (utx & 7) / 2];
      index = (pair >> ((utx & 1) * 4)) & 15;
    }
    if (index == 0) continue;
    const int i = o.x + c + margin;
    if constexpr (kWindow) {
      g.obj_window[i] = 1;
    } else if (o.prio < g.obj_prio[i]) {
      g.obj_line[i] = palette_color(g, k256 ? 256 + index : o.pal_base + index);
      g.obj_prio[i] = o.prio;
      g.obj_blend[i] = o.mode;
    }
  }
}

template <bool k256, bool kAffine>
void draw_object_mode(Gba& g, const ObjDraw& o, int margin, u16 a1, bool window) {
  if (window) draw_object<k256, kAffine, true>(g, o, margin, a1);
  else draw_object<k256, kAffine, false>(g, o, margin, a1);
}

void draw_objects(Gba& g, int line, int margin) {
  const int width = kScreenWidth + 2 * margin;
  std::fill(g.obj_prio.begin(), g.obj_prio.begin() + width, u8{4});
  std::fill(g.obj_blend.begin(), g.obj_blend.begin() + width, u8{0});
  std::fill(g.obj_window.begin(), g.obj_window.begin() + width, u8{0});

  const u16 dispcnt = g.io_get(0x000);
  const u16 mosaic = g.io_get(0x04C);
  const int mosaic_h = ((mosaic >> 8) & 15) + 1;
  const int mosaic_v = ((mosaic >> 12) & 15) + 1;
  const bool one_d = dispcnt & 0x40;
  ObjDraw o{};
  o.min_tile = (dispcnt & 7) >= 3 ? 512 : 0;

  for (int n = 0; n < 128; ++n) {
    const u8* entry = g.oam.data() + 8 * n;
    const u16 a0 = get16(entry);
    const u16 a1 = get16(entry + 2);
    const u16 a2 = get16(entry + 4);
    const bool affine = a0 & 0x100;
    const bool bit9 = a0 & 0x200;
    if (!affine && bit9) continue;  // hidden
    const int mode = (a0 >> 10) & 3;
    const int shape = a0 >> 14;
    if (mode == 3 || shape == 3) continue;
    o.w = kObjSize[shape][a1 >> 14][0];
    o.h = kObjSize[shape][a1 >> 14][1];
    o.bw = affine && bit9 ? 2 * o.w : o.w;
    o.bh = affine && bit9 ? 2 * o.h : o.h;
    int y = a0 & 0xFF;
    if (y > 159) y -= 256;
    int row = line - y;
    if (row < 0 || row >= o.bh) continue;
    const bool obj_mosaic = a0 & 0x1000;
    if (obj_mosaic) row -= row % mosaic_v;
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
    o.mosaic_h = obj_mosaic ? mosaic_h : 1;
    const bool window = mode == 2;
    if (affine) {
      if (c256) draw_object_mode<true, true>(g, o, margin, a1, window);
      else draw_object_mode<false, true>(g, o, margin, a1, window);
    } else {
      if (c256) draw_object_mode<true, false>(g, o, margin, a1, window);
      else draw_object_mode<false, false>(g, o, margin, a1, window);
    }
  }
}

// ------------------------------------------------------------ compositing

// What the compositor needs for one line.
struct LineSetup {
  int bg_count = 0;
  int bg_order[4]{};     // drawn backgrounds, by priority then number
  u8 bg_prio[4]{};       // by background number
  // The drawn backgrounds' lines in bg_order, for the per-pixel search.
  const u16* slot_color[4]{};
  const u8* slot_opaque[4]{};
  u8 slot_prio[4]{};
  u8 first_target = 0;   // BLDCNT bits 0-5 (bit = layer: BG0-3, objects, backdrop)
  u8 second_target = 0;  // BLDCNT bits 8-13
  u32 eva = 0, evb = 0, evy = 0;
  u16 backdrop = 0;
};

inline u16 blend_alpha(u16 a, u16 b, u32 eva, u32 evb) {
  const u32 r = std::min<u32>(31, ((a & 31) * eva + (b & 31) * evb) >> 4);
  const u32 gr = std::min<u32>(31, (((a >> 5) & 31) * eva + ((b >> 5) & 31) * evb) >> 4);
  const u32 bl = std::min<u32>(31, (((a >> 10) & 31) * eva + ((b >> 10) & 31) * evb) >> 4);
  return static_cast<u16>(r | (gr << 5) | (bl << 10));
}

inline u16 brighten(u16 a, u32 evy) {
  const u32 r = a & 31, gr = (a >> 5) & 31, bl = (a >> 10) & 31;
  return static_cast<u16>((r + (((31 - r) * evy) >> 4)) | ((gr + (((31 - gr) * evy) >> 4)) << 5) |
                          ((bl + (((31 - bl) * evy) >> 4)) << 10));
}

inline u16 darken(u16 a, u32 evy) {
  const u32 r = a & 31, gr = (a >> 5) & 31, bl = (a >> 10) & 31;
  return static_cast<u16>((r - ((r * evy) >> 4)) | ((gr - ((gr * evy) >> 4)) << 5) |
                          ((bl - ((bl * evy) >> 4)) << 10));
}

// kMode is the BLDCNT effect (0 none, 1 alpha, 2 brighten, 3 darken).
template <bool kWindows, int kMode>
void composite(const Gba& g, const LineSetup& s, const u8* window, int width, u16* out) {
  constexpr int kObjLayer = 4;
  constexpr int kBackdrop = 5;
  for (int i = 0; i < width; ++i) {
    const u8 enable = kWindows ? window[i] : 0x3F;
    int layer[2] = {kBackdrop, kBackdrop};
    u16 color[2] = {s.backdrop, s.backdrop};
    int found = 0;
    const int obj_prio = (enable & 0x10) ? g.obj_prio[i] : 4;
    bool obj_pending = obj_prio < 4;
    for (int k = 0; k < s.bg_count; ++k) {
      if (obj_pending && obj_prio <= s.slot_prio[k]) {
        obj_pending = false;
        layer[found] = kObjLayer;
        color[found++] = g.obj_line[i];
        if (found == 2) break;
      }
      const int bg = s.bg_order[k];
      if (((enable >> bg) & 1) & s.slot_opaque[k][i]) {
        layer[found] = bg;
        color[found++] = s.slot_color[k][i];
        if (found == 2) break;
      }
    }
    if (obj_pending && found < 2) {
      layer[found] = kObjLayer;
      color[found++] = g.obj_line[i];
    }

    u16 result = color[0];
    if (enable & 0x20) {
      const bool second = (s.second_target >> layer[1]) & 1;
      if (layer[0] == kObjLayer && g.obj_blend[i] && second) {
        result = blend_alpha(color[0], color[1], s.eva, s.evb);
      } else if ((s.first_target >> layer[0]) & 1) {
        if constexpr (kMode == 1) {
          if (second) result = blend_alpha(color[0], color[1], s.eva, s.evb);
        } else if constexpr (kMode == 2) {
          result = brighten(color[0], s.evy);
        } else if constexpr (kMode == 3) {
          result = darken(color[0], s.evy);
        }
      }
    }
    out[i] = result;
  }
}

template <bool kWindows>
void composite_mode(const Gba& g, int mode, const LineSetup& s, const u8* window, int width, u16* out) {
  switch (mode) {
    case 0: composite<kWindows, 0>(g, s, window, width, out); break;
    case 1: composite<kWindows, 1>(g, s, window, width, out); break;
    case 2: composite<kWindows, 2>(g, s, window, width, out); break;
    default: composite<kWindows, 3>(g, s, window, width, out); break;
  }
}

// Fills window[] over the columns of a rectangle window that contain the line.
void paint_rect_window(const Gba& g, int n, int line, int margin, int width, u8 control, u8* window) {
  const u16 h = g.io_get(0x040 + 2 * n);
  const u16 v = g.io_get(0x044 + 2 * n);
  const int top = v >> 8;
  const int bottom = std::min(v & 0xFF, 228);
  const bool in_v = top <= bottom ? (line >= top && line < bottom) : (line >= top || line < bottom);
  if (!in_v) return;
  const int left = h >> 8;
  const int right = std::min(h & 0xFF, 240);
  for (int i = 0; i < width; ++i) {
    const int x = std::clamp(i - margin, 0, kScreenWidth - 1);
    const bool in_h = left <= right ? (x >= left && x < right) : (x >= left || x < right);
    if (in_h) window[i] = control;
  }
}

}  // namespace

// ------------------------------------------------------------------ members

void Gba::ppu_render_line(int line) {
  if (line == 0) wide_level_detect();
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
  const u16 dispcnt = io_get(0x000);

  if (dispcnt & 0x80) {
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
      affine_bg(*this, bg, margin, bg_line[bg], bg_opaque[bg]);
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
          bitmap_bg(*this, mode, margin, bg_line[2], bg_opaque[2]);
          if (wide) clear_margins(2);
          drawn |= 4;
        }
        break;
      default:
        break;
    }

    if (dispcnt & 0x1000) {
      draw_objects(*this, line, margin);
    } else {
      std::fill(obj_prio.begin(), obj_prio.begin() + width, u8{4});
      std::fill(obj_blend.begin(), obj_blend.begin() + width, u8{0});
      std::fill(obj_window.begin(), obj_window.begin() + width, u8{0});
    }

    for (int bg = 0; bg < 4; ++bg) {
      if (!(drawn & (1 << bg))) continue;
      const u8 prio = io_get(0x008 + 2 * bg) & 3;
      s.bg_prio[bg] = prio;
      int k = s.bg_count++;
      while (k > 0 && s.bg_prio[s.bg_order[k - 1]] > prio) {
        s.bg_order[k] = s.bg_order[k - 1];
        --k;
      }
      s.bg_order[k] = bg;
    }
    for (int k = 0; k < s.bg_count; ++k) {
      const int bg = s.bg_order[k];
      s.slot_color[k] = bg_line[bg];
      s.slot_opaque[k] = bg_opaque[bg];
      s.slot_prio[k] = s.bg_prio[bg];
    }
    const u16 bldcnt = io_get(0x050);
    const u16 bldalpha = io_get(0x052);
    s.first_target = bldcnt & 0x3F;
    s.second_target = (bldcnt >> 8) & 0x3F;
    s.eva = std::min<u32>(bldalpha & 0x1F, 16);
    s.evb = std::min<u32>((bldalpha >> 8) & 0x1F, 16);
    s.evy = std::min<u32>(io_get(0x054) & 0x1F, 16);
    s.backdrop = get16(palette.data());
    const int effect = (bldcnt >> 6) & 3;

    if (dispcnt & 0xE000) {
      u8 window[kLineWidth];
      std::fill(window, window + width, io[0x04A]);
      if (dispcnt & 0x8000) {
        const u8 control = io[0x04B];
        for (int i = 0; i < width; ++i)
          if (obj_window[i]) window[i] = control;
      }
      if (dispcnt & 0x4000) paint_rect_window(*this, 1, line, margin, width, io[0x049], window);
      if (dispcnt & 0x2000) paint_rect_window(*this, 0, line, margin, width, io[0x048], window);
      composite_mode<true>(*this, effect, s, window, width, row);
    } else {
      composite_mode<false>(*this, effect, s, nullptr, width, row);
    }

    if (margin > 0) {
      finish_margins(*this, line, margin, row);
    } else if (full_margin > 0) {
      std::fill(full_row, full_row + full_margin, u16{0});
      std::fill(full_row + full_margin + kScreenWidth, full_row + full_width, u16{0});
    }
  }

  ref_x[0] += static_cast<i16>(io_get(0x022));
  ref_y[0] += static_cast<i16>(io_get(0x026));
  ref_x[1] += static_cast<i16>(io_get(0x032));
  ref_y[1] += static_cast<i16>(io_get(0x036));
  if (full_margin > 0) {
    std::copy(full_row + full_margin, full_row + full_margin + kScreenWidth, framebuffer.data() + line * kScreenWidth);
  }
}

void Gba::ppu_render_text_bg(int bg, int line, u16* color, u8* opaque) {
  text_bg(*this, bg, line, wide_margin, color, opaque);
}

void Gba::ppu_render_affine_bg(int bg, u16* color, u8* opaque) {
  affine_bg(*this, bg, wide_margin, color, opaque);
}

void Gba::ppu_render_bitmap(int mode, u16* color, u8* opaque) {
  bitmap_bg(*this, mode, wide_margin, color, opaque);
}

void Gba::ppu_render_objects(int line) { draw_objects(*this, line, wide_margin); }

void Gba::ppu_write_bg_ref(int n) {
  const u32 base = n == 0 ? 0x028 : 0x038;
  const u32 x = io_get(base) | (static_cast<u32>(io_get(base + 2)) << 16);
  const u32 y = io_get(base + 4) | (static_cast<u32>(io_get(base + 6)) << 16);
  ref_x[n] = static_cast<i32>(x << 4) >> 4;
  ref_y[n] = static_cast<i32>(y << 4) >> 4;
}

}  // namespace talvenmor::gba
