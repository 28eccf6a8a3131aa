// Backgrounds of a line: text (tiled), affine and bitmap, the widescreen
// margins of text backgrounds, and the affine reference points. Tiles are
// read a whole pixel row at a time (one 32-bit load for 16 colours, one
// 64-bit load for 256), and a row of transparent pixels is skipped outright.
#include <immintrin.h>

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

// One affine line without mosaic: the map and tile data, and the texel
// coordinates (8.8 fixed point) of its first column and their step.
struct AffineLine {
  const u8* vram;
  u32 screen_base;
  u32 char_base;
  u32 row_shift;  // log2 of the map's side in tiles
  u32 wrap;       // the map's side in 8.8 units, less one (a mask)
  i32 pa, pc;
};

// Columns [0, count) from the texel at (x, y) on, stepping by (pa, pc),
// coordinates wrapped by a mask (the map's side is a power of two). A map
// that ends past 64 KiB (kMapWraps) goes on at the start of VRAM.
template <bool kMapWraps>
void affine_span(const AffineLine& a, u32 x, u32 y, int count, u16* color, u8* opaque) {
  const u8* vram = a.vram;
  const u8* map = vram + a.screen_base;
  const u8* chars = vram + a.char_base;
  const u32 wrap = a.wrap;
  const u32 row_shift = a.row_shift;
  const u32 pa = static_cast<u32>(a.pa);
  const u32 pc = static_cast<u32>(a.pc);
  for (int i = 0; i < count; ++i, x += pa, y += pc) {
    const u32 ux = x & wrap;
    const u32 uy = y & wrap;
    const u32 cell = ((uy >> 11) << row_shift) + (ux >> 11);
    const u32 tile = kMapWraps ? vram[(a.screen_base + cell) & 0xFFFF] : map[cell];
    const u8 index = chars[tile * 64 + ((uy >> 5) & 0x38) + ((ux >> 8) & 7)];
    opaque[i] = index != 0;
    color[i] = index;
  }
}

// The same, four columns at a time: the map cell and the place in the tile
// worked out side by side (SSE2, which every x86-64 processor has), the
// bytes read one by one. The flags for opacity follow in a second pass.
template <bool kMapWraps>
void affine_span_sse2(const AffineLine& a, u32 x, u32 y, int count, u16* color, u8* opaque) {
  const u8* vram = a.vram;
  const u8* map = vram + a.screen_base;
  const u8* chars = vram + a.char_base;
  const u32 pa = static_cast<u32>(a.pa);
  const u32 pc = static_cast<u32>(a.pc);
  __m128i vx = _mm_setr_epi32(static_cast<int>(x), static_cast<int>(x + pa), static_cast<int>(x + 2 * pa),
                              static_cast<int>(x + 3 * pa));
  __m128i vy = _mm_setr_epi32(static_cast<int>(y), static_cast<int>(y + pc), static_cast<int>(y + 2 * pc),
                              static_cast<int>(y + 3 * pc));
  const __m128i step_x = _mm_set1_epi32(static_cast<int>(4 * pa));
  const __m128i step_y = _mm_set1_epi32(static_cast<int>(4 * pc));
  const __m128i wrap = _mm_set1_epi32(static_cast<int>(a.wrap));
  const __m128i row_bits = _mm_set1_epi32(0x38);
  const __m128i col_bits = _mm_set1_epi32(7);
  const __m128i row_shift = _mm_cvtsi32_si128(static_cast<int>(a.row_shift));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i ux = _mm_and_si128(vx, wrap);
    const __m128i uy = _mm_and_si128(vy, wrap);
    // Each lane: the map cell in the low half, the texel's place in its tile in the high.
    const __m128i cell = _mm_add_epi32(_mm_sll_epi32(_mm_srli_epi32(uy, 11), row_shift), _mm_srli_epi32(ux, 11));
    const __m128i inner = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(uy, 5), row_bits),
                                       _mm_and_si128(_mm_srli_epi32(ux, 8), col_bits));
    const __m128i v = _mm_or_si128(cell, _mm_slli_epi32(inner, 16));
    vx = _mm_add_epi32(vx, step_x);
    vy = _mm_add_epi32(vy, step_y);
    auto put = [&](int k, u32 c, u32 n) {
      const u32 tile = kMapWraps ? vram[(a.screen_base + c) & 0xFFFF] : map[c];
      color[i + k] = chars[tile * 64 + n];
    };
    put(0, static_cast<u32>(_mm_extract_epi16(v, 0)), static_cast<u32>(_mm_extract_epi16(v, 1)));
    put(1, static_cast<u32>(_mm_extract_epi16(v, 2)), static_cast<u32>(_mm_extract_epi16(v, 3)));
    put(2, static_cast<u32>(_mm_extract_epi16(v, 4)), static_cast<u32>(_mm_extract_epi16(v, 5)));
    put(3, static_cast<u32>(_mm_extract_epi16(v, 6)), static_cast<u32>(_mm_extract_epi16(v, 7)));
  }
  for (int k = 0; k < i; ++k) opaque[k] = color[k] != 0;
  if (i < count)
    affine_span<kMapWraps>(a, x + static_cast<u32>(i) * pa, y + static_cast<u32>(i) * pc, count - i, color + i,
                           opaque + i);
}

// The same, sixteen columns at a time: map entries and texels are gathered
// as 32-bit words at byte addresses (every address is below 64 KiB, and VRAM
// goes on for 32 KiB more, so the three bytes past it are inside VRAM).
template <bool kMapWraps>
struct AffineAvx2 {
  static_assert(kVramSize >= 0x10000 + 3);
  const int* map;
  const int* chars;
  __m256i vx, vy, step_x, step_y, wrap, screen_base;
  __m128i row_shift;

  [[gnu::target("avx2")]] explicit AffineAvx2(const AffineLine& a, u32 x, u32 y)
      : map(reinterpret_cast<const int*>(a.vram + (kMapWraps ? 0 : a.screen_base))),
        chars(reinterpret_cast<const int*>(a.vram + a.char_base)) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    vx = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(x)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(a.pa)));
    vy = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(y)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(a.pc)));
    step_x = _mm256_set1_epi32(static_cast<int>(8 * static_cast<u32>(a.pa)));
    step_y = _mm256_set1_epi32(static_cast<int>(8 * static_cast<u32>(a.pc)));
    wrap = _mm256_set1_epi32(static_cast<int>(a.wrap));
    screen_base = _mm256_set1_epi32(static_cast<int>(a.screen_base));
    row_shift = _mm_cvtsi32_si128(static_cast<int>(a.row_shift));
  }

  // The palette entries of the next eight columns, one per 32-bit lane.
  [[gnu::target("avx2"), gnu::always_inline]] inline __m256i eight() {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i ux = _mm256_and_si256(vx, wrap);
    const __m256i uy = _mm256_and_si256(vy, wrap);
    __m256i cell = _mm256_add_epi32(_mm256_sll_epi32(_mm256_srli_epi32(uy, 11), row_shift), _mm256_srli_epi32(ux, 11));
    if constexpr (kMapWraps) cell = _mm256_and_si256(_mm256_add_epi32(cell, screen_base), _mm256_set1_epi32(0xFFFF));
    const __m256i tile = _mm256_and_si256(_mm256_i32gather_epi32(map, cell, 1), byte);
    const __m256i texel = _mm256_add_epi32(
        _mm256_slli_epi32(tile, 6),
        _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(uy, 5), _mm256_set1_epi32(0x38)),
                         _mm256_and_si256(_mm256_srli_epi32(ux, 8), _mm256_set1_epi32(7))));
    vx = _mm256_add_epi32(vx, step_x);
    vy = _mm256_add_epi32(vy, step_y);
    return _mm256_and_si256(_mm256_i32gather_epi32(chars, texel, 1), byte);
  }

  // Sixteen columns: entries as 16-bit colours, and 1 where not 0.
  [[gnu::target("avx2"), gnu::always_inline]] inline void sixteen(u16* c, u8* o) {
    const __m256i lo = eight();
    const __m256i hi = eight();
    const __m256i entries = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c), entries);
    const __m256i shown = _mm256_min_epu16(entries, _mm256_set1_epi16(1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_packus_epi16(_mm256_castsi256_si128(shown), _mm256_extracti128_si256(shown, 1)));
  }
};

template <bool kMapWraps>
[[gnu::target("avx2")]] void affine_span_avx2(const AffineLine& a, u32 x, u32 y, int count, u16* color,
                                              u8* opaque) {
  AffineAvx2<kMapWraps> s(a, x, y);
  int i = 0;
  for (; i + 16 <= count; i += 16) s.sixteen(color + i, opaque + i);
  if (i < count) {
    alignas(32) u16 c[16];
    alignas(16) u8 o[16];
    s.sixteen(c, o);
    std::memcpy(color + i, c, static_cast<std::size_t>(count - i) * sizeof(u16));
    std::memcpy(opaque + i, o, static_cast<std::size_t>(count - i));
  }
}

template <bool kMapWraps>
void affine_columns(const AffineLine& a, u32 x, u32 y, int count, u16* color, u8* opaque) {
  if (draw_with_avx2) affine_span_avx2<kMapWraps>(a, x, y, count, color, opaque);
  else affine_span_sse2<kMapWraps>(a, x, y, count, color, opaque);
}

inline i64 floor_div(i64 n, i64 d) {  // d > 0
  const i64 q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}
inline i64 ceil_div(i64 n, i64 d) { return -floor_div(-n, d); }  // d > 0

// Narrows the columns [lo, hi) to those i where 0 <= start + i * step < side.
void clip_columns(i64 start, i64 step, i64 side, i64& lo, i64& hi) {
  i64 first, end;
  if (step == 0) {
    if (start >= 0 && start < side) return;
    first = end = 0;
  } else if (step > 0) {
    first = ceil_div(-start, step);
    end = ceil_div(side - start, step);
  } else {
    first = ceil_div(start - side + 1, -step);
    end = floor_div(start, -step) + 1;
  }
  lo = std::max(lo, first);
  hi = std::min(hi, end);
}

template <bool kWrap, bool kMosaic>
void draw_affine_bg(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque) {
  const u16 cnt = g.io_get(bg_cnt_reg(bg));
  const u32 char_base = ((cnt >> 2) & 3) * 0x4000u;
  const u32 screen_base = ((cnt >> 8) & 31) * 0x800u;
  const i32 size = 128 << ((cnt >> 14) & 3);
  const u8* vram = g.vram.data();
  const u32 tiles_per_row = static_cast<u32>(size) / 8;

  if constexpr (!kMosaic) {
    // Wrapping by a mask on the 8.8 coordinates themselves, and the map row
    // by a shift (the map's side is a power of two). Without wraparound the
    // columns inside the map are one run, found from the line's start and
    // step; the mask changes nothing there.
    const int n = bg - 2;
    const AffineLine a{vram,
                       screen_base,
                       char_base,
                       4 + ((cnt >> 14) & 3u),
                       (static_cast<u32>(size) << 8) - 1,
                       affine_param(g, n, 0),
                       affine_param(g, n, 2)};
    const i32 x = g.video.ref_x[n] - margin * a.pa;
    const i32 y = g.video.ref_y[n] - margin * a.pc;
    const int width = kScreenWidth + 2 * margin;
    i64 lo = 0, hi = width;
    if constexpr (!kWrap) {
      const i64 side = i64{size} << 8;
      clip_columns(x, a.pa, side, lo, hi);
      clip_columns(y, a.pc, side, lo, hi);
      if (lo >= hi) lo = hi = width;
      std::fill(opaque, opaque + lo, u8{0});
      std::fill(opaque + hi, opaque + width, u8{0});
      if (lo == hi) return;
    }
    const u32 x0 = static_cast<u32>(x) + static_cast<u32>(lo) * static_cast<u32>(a.pa);
    const u32 y0 = static_cast<u32>(y) + static_cast<u32>(lo) * static_cast<u32>(a.pc);
    const int count = static_cast<int>(hi - lo);
    // A map that ends past 64 KiB wraps to the start of VRAM.
    if (screen_base + tiles_per_row * tiles_per_row > 0x10000)
      affine_columns<true>(a, x0, y0, count, color + lo, opaque + lo);
    else affine_columns<false>(a, x0, y0, count, color + lo, opaque + lo);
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
inline bool inside_level(const SceneBg& w, i32 lx, i32 ly) {
  return lx >= 0 && ly >= 0 && lx < static_cast<i32>(8 * w.tiles_w) && ly < static_cast<i32>(8 * w.tiles_h);
}


}  // namespace

// Margin pixels of a text background while the extension is active: its own
// map (already drawn), the level map, or nothing.
void text_bg_margins(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque) {
  const SceneBg& w = g.scene.bg[bg];
  if (w.mode == MarginMode::OwnMap) return;
  const int width = kScreenWidth + 2 * margin;
  if (w.mode == MarginMode::Hidden) {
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
  if (g.scene.ref_bg < 0) return;
  const int bg = g.scene.ref_bg;
  const SceneBg& w = g.scene.bg[bg];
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
