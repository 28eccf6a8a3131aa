// Objects of a line into the object buffers: colour (palette entry),
// priority, semi-transparency and the object window.
#include <algorithm>

#include "gba/video_draw.h"

namespace talvenmor::gba::draw {

namespace {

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

}  // namespace

void reset_object_lines(Gba& g, int width) {
  std::fill(g.obj_prio.begin(), g.obj_prio.begin() + width, kNoObject);
  std::fill(g.obj_blend.begin(), g.obj_blend.begin() + width, u8{0});
  std::fill(g.obj_window.begin(), g.obj_window.begin() + width, u8{0});
}

// Top row and box height of a shown object, or height 0 for one that never
namespace {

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

}  // namespace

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

}  // namespace talvenmor::gba::draw
