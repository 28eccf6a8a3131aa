// Backgrounds of a line: text (tiled), affine and bitmap, the widescreen
// margins of text backgrounds, and the affine reference points. Tiles are
// read a whole pixel row at a time (one 32-bit load for 16 colours, one
// 64-bit load for 256), and a row of transparent pixels is skipped outright.
#include <algorithm>

#include "gba/video_draw.h"

namespace talvenmor::gba::draw {

namespace {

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
    // The same as load_tile, with the tile row's offset for either vertical
    // flip worked out once for the line.
    constexpr u32 kRowBytes = k256 ? 8 : 4;
    const u32 row_offset[2] = {(y & 7) * kRowBytes, (7 - (y & 7)) * kRowBytes};
    for (; i + 8 <= width; i += 8, xp = (xp + 8) & width_mask) {
      const u32 addr = row_start + (xp >> 8) * 0x800 + 2 * ((xp >> 3) & 31);
      const u32 e = addr <= 0xFFFF ? get16(vram + addr) : kNoEntry;
      if (e == last_entry) {
        std::memcpy(color + i, color + i - 8, 8 * sizeof(u16));
        std::memcpy(opaque + i, opaque + i - 8, 8);
        continue;
      }
      last_entry = e;
      u64 row = 0;
      if (e != kNoEntry) {
        const u32 data = char_base + (e & 0x3FF) * 8 * kRowBytes + row_offset[(e >> 11) & 1];
        if (data <= 0xFFFF) row = k256 ? get64(vram + data) : get32(vram + data);
      }
      if (row == 0) {
        std::memset(opaque + i, 0, 8);
        continue;
      }
      const u64 packed = row_indices<k256>(row, e & 0x400);
      U8x8 index;
      std::memcpy(&index, &packed, 8);
      const U8x8 shown = reinterpret_cast<U8x8>(index != 0) & 1;
      std::memcpy(opaque + i, &shown, 8);
      const u16 base = k256 ? 0 : static_cast<u16>((e >> 12) * 16);
      const U16x8 entries = __builtin_convertvector(index, U16x8) + base;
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

  if constexpr (kWrap && !kMosaic) {
    // Wrapping by a mask on the 8.8 coordinates themselves, and the map row
    // by a shift (the map's side is a power of two).
    const int n = bg - 2;
    const i32 pa = affine_param(g, n, 0);
    const i32 pc = affine_param(g, n, 2);
    const u32 wrap = (static_cast<u32>(size) << 8) - 1;
    const u32 row_shift = 4 + ((cnt >> 14) & 3);  // log2 of tiles_per_row
    u32 x = static_cast<u32>(g.video.ref_x[n] - margin * pa);
    u32 y = static_cast<u32>(g.video.ref_y[n] - margin * pc);
    const int width = kScreenWidth + 2 * margin;
    const u8* chars = vram + char_base;
    // A map that ends past 64 KiB wraps to the start of VRAM.
    auto columns = [&]<bool kMapWraps>() {
      const u8* map = vram + screen_base;
      for (int i = 0; i < width; ++i, x += static_cast<u32>(pa), y += static_cast<u32>(pc)) {
        const u32 ux = x & wrap;
        const u32 uy = y & wrap;
        const u32 cell = ((uy >> 11) << row_shift) + (ux >> 11);
        const u32 tile = kMapWraps ? vram[(screen_base + cell) & 0xFFFF] : map[cell];
        const u8 index = chars[tile * 64 + ((uy >> 5) & 0x38) + ((ux >> 8) & 7)];
        opaque[i] = index != 0;
        color[i] = index;
      }
    };
    if (screen_base + tiles_per_row * tiles_per_row > 0x10000) columns.template operator()<true>();
    else columns.template operator()<false>();
    return;
  }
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


}  // namespace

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


namespace {

template <int kMode>
void bitmap_mode(const Gba& g, int line, int margin, u16* color, u8* opaque) {
  if (g.io_get(bg_cnt_reg(2)) & kBgMosaic) draw_bitmap<kMode, true>(g, line, margin, color, opaque);
  else draw_bitmap<kMode, false>(g, line, margin, color, opaque);
}

}  // namespace

void bitmap_bg(const Gba& g, int mode, int line, int margin, u16* color, u8* opaque) {
  switch (mode) {
    case 3: bitmap_mode<3>(g, line, margin, color, opaque); break;
    case 4: bitmap_mode<4>(g, line, margin, color, opaque); break;
    default: bitmap_mode<5>(g, line, margin, color, opaque); break;
  }
}

// ------------------------------------------------------------ widescreen margins

namespace {

inline bool in_margin(int i, int margin) { return i < margin || i >= margin + kScreenWidth; }

// Level coordinates of a margin pixel seen through a detected background.
inline bool inside_level(const Gba::WideBg& w, i32 lx, i32 ly) {
  return lx >= 0 && ly >= 0 && lx < static_cast<i32>(8 * w.tiles_w) && ly < static_cast<i32>(8 * w.tiles_h);
}


}  // namespace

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

}  // namespace talvenmor::gba::draw

namespace talvenmor::gba {

namespace {
// A reference point register pair as the 28-bit signed value it holds.
i32 reference_point(const Gba& g, u32 low) {
  const u32 v = g.io_get(low) | (static_cast<u32>(g.io_get(low + 2)) << 16);
  return static_cast<i32>(v << 4) >> 4;
}
}  // namespace

void Gba::video_write_bg_ref(int n) {
  const u32 base = n == 0 ? io::BG2X_L : io::BG3X_L;
  video.ref_x[n] = reference_point(*this, base);
  video.ref_y[n] = reference_point(*this, base + 4);
}

void Gba::video_bg_ref_written(u32 offset) {
  const int n = offset >= io::BG3X_L ? 1 : 0;
  const u32 low = offset & ~3u;  // the register's low half
  if ((offset & 4) == 0) video.ref_x[n] = reference_point(*this, low);
  else video.ref_y[n] = reference_point(*this, low);
}

}  // namespace talvenmor::gba
