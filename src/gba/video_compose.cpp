// Composition of a line: windows, layer priorities and colour effects,
// from the layer buffers the backgrounds and objects were drawn into.
#include <immintrin.h>

#include <algorithm>

#include "gba/video_draw.h"

namespace talvenmor::gba::draw {

bool draw_with_avx2 = [] {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("avx2") != 0;
}();

namespace {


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
// (Always inlined, so that its loops take the caller's instruction set.)
template <typename Bg, typename Obj>
[[gnu::always_inline]] inline void back_to_front(const LineSetup& s, Bg&& paint_bg, Obj&& paint_objects) {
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
  if constexpr (kWindows) return (static_cast<u8>(0 - opaque[i]) & enable & window[i]) != 0;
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
// The colours of `width` palette entries (bits 0-8 of each value), eight at
// a time by AVX2 gathers. A gather reads 32 bits at the entry's address; past
// the last entry those are the first bytes of VRAM, in the same object.
[[gnu::target("avx2")]] void palette_colors_avx2(const Gba& g, const u16* entries, int width, u16* colors) {
  const int* base = reinterpret_cast<const int*>(g.palette.data());
  const __m256i entry_mask = _mm256_set1_epi32(511);
  const __m256i low_half = _mm256_set1_epi32(0xFFFF);
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + i));
    const __m256i index = _mm256_and_si256(_mm256_cvtepu16_epi32(e), entry_mask);
    const __m256i c = _mm256_and_si256(_mm256_i32gather_epi32(base, index, 2), low_half);
    const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colors + i), packed);
  }
  for (; i < width; ++i) colors[i] = palette_color(g, entries[i] & 511u);
}

template <bool kAvx2, bool kWindows, bool kObjects, bool kEntries>
[[gnu::always_inline]] inline void composite_plain_layers(const Gba& g, const LineSetup& s, const u8* __restrict window, int width,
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
  if constexpr (kEntries && kAvx2) palette_colors_avx2(g, out, width, out);
  else if constexpr (kEntries)
    for (int i = 0; i < width; ++i) out[i] = palette_color(g, out[i]);
}

template <bool kAvx2, bool kWindows, bool kEntries>
[[gnu::always_inline]] inline void composite_plain(const Gba& g, const LineSetup& s, const u8* window, int width,
                                                   u16* out) {
  if (s.objects.prio_mask) composite_plain_layers<kAvx2, kWindows, true, kEntries>(g, s, window, width, out);
  else composite_plain_layers<kAvx2, kWindows, false, kEntries>(g, s, window, width, out);
}

// With colour effects: the top two layers of every pixel (colour and layer
// bit), painted in painter's order, then the effect. Every step is the same
// for all pixels, with selects for the choices, so the compiler vectorises
// the loops. kMode is the BLDCNT effect (0 none, 1 alpha, 2 brighten, 3 darken).
template <bool kAvx2, bool kWindows, int kMode, bool kEntries>
[[gnu::always_inline]] inline void composite_effects(const Gba& g, const LineSetup& s, const u8* __restrict window, int width, u16* __restrict out) {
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
  if constexpr (kAvx2 && kEntries) {
    palette_colors_avx2(g, top, width, top_color);
    palette_colors_avx2(g, below, width, below_color);
  } else {
    for (int i = 0; i < width; ++i) {
      top_color[i] = kEntries ? palette_color(g, top[i] & 511u) : top[i];
      below_color[i] = kEntries ? palette_color(g, below[i] & 511u) : below[i];
    }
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

template <bool kAvx2, bool kWindows, bool kEntries>
[[gnu::always_inline]] inline void composite(const Gba& g, int mode, const LineSetup& s, const u8* window, int width,
                                             u16* out) {
  if (!effects_possible(s, mode)) {
    composite_plain<kAvx2, kWindows, kEntries>(g, s, window, width, out);
    return;
  }
  switch (mode) {
    case 0: composite_effects<kAvx2, kWindows, 0, kEntries>(g, s, window, width, out); break;
    case 1: composite_effects<kAvx2, kWindows, 1, kEntries>(g, s, window, width, out); break;
    case 2: composite_effects<kAvx2, kWindows, 2, kEntries>(g, s, window, width, out); break;
    default: composite_effects<kAvx2, kWindows, 3, kEntries>(g, s, window, width, out); break;
  }
}

// The AVX2 copy: everything above is inlined into it, so its loops are
// compiled for AVX2.
template <bool kWindows, bool kEntries>
[[gnu::target("avx2")]] void composite_avx2(const Gba& g, int mode, const LineSetup& s, const u8* window, int width,
                                            u16* out) {
  composite<true, kWindows, kEntries>(g, mode, s, window, width, out);
}

// Composites a line whose layers hold palette entries (kEntries), or colours.
template <bool kAvx2, bool kEntries>
void composite_line(const Gba& g, u16 dispcnt, int effect, const LineSetup& s, const u8* window, int width,
                    u16* out) {
  if constexpr (kAvx2) {
    if (dispcnt & kAnyWindow) composite_avx2<true, kEntries>(g, effect, s, window, width, out);
    else composite_avx2<false, kEntries>(g, effect, s, window, width, out);
  } else {
    if (dispcnt & kAnyWindow) composite<false, true, kEntries>(g, effect, s, window, width, out);
    else composite<false, false, kEntries>(g, effect, s, window, width, out);
  }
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

}  // namespace

void compose_line(Gba& g, int line, int margin, u16 dispcnt, u8 bgs, const ObjSummary& objects, u16* row) {
  const int width = kScreenWidth + 2 * margin;
  const int mode = dispcnt & 7;
  LineSetup s;
  s.objects = objects;
  for (int bg = 0; bg < 4; ++bg) {
    if (!(bgs & (1 << bg))) continue;
    const u8 prio = g.io_get(bg_cnt_reg(bg)) & 3;
    s.bg_prio[bg] = prio;
    s.bg_color[bg] = g.bg_line[bg];
    s.bg_opaque[bg] = g.bg_opaque[bg];
    int k = s.bg_count++;
    while (k > 0 && s.bg_prio[s.bg_order[k - 1]] > prio) {
      s.bg_order[k] = s.bg_order[k - 1];
      --k;
    }
    s.bg_order[k] = bg;
  }
  const u16 bldcnt = g.io_get(io::BLDCNT);
  const u16 bldalpha = g.io_get(io::BLDALPHA);
  s.first_target = bldcnt & 0x3F;
  s.second_target = (bldcnt >> 8) & 0x3F;
  s.eva = std::min<u32>(bldalpha & 0x1F, 16);
  s.evb = std::min<u32>((bldalpha >> 8) & 0x1F, 16);
  s.evy = std::min<u32>(g.io_get(io::BLDY) & 0x1F, 16);
  // Bitmap modes 3 and 5 give BG2 colours, not palette entries: there the
  // other layers are turned into colours before compositing.
  const bool entries = mode != 3 && mode != 5;
  s.backdrop = entries ? u16{0} : palette_color(g, 0);
  if (!entries && (dispcnt & kObjEnable))
    for (int i = 0; i < width; ++i)
      if (g.obj_prio[i] != kNoObject) g.obj_line[i] = palette_color(g, g.obj_line[i]);
  const int effect = (bldcnt >> 6) & 3;

  u8 window[kLineWidth];
  if (dispcnt & kAnyWindow) {
    std::fill(window, window + width, g.io[io::WINOUT]);
    if (dispcnt & kObjWinEnable) {
      const u8 control = g.io[io::WINOUT + 1];
      for (int i = 0; i < width; ++i) window[i] = select(g.obj_window[i] != 0, control, window[i]);
    }
    if (dispcnt & kWin1Enable) paint_rect_window(g, 1, line, margin, width, g.io[io::WININ + 1], window);
    if (dispcnt & kWin0Enable) paint_rect_window(g, 0, line, margin, width, g.io[io::WININ], window);
  }
  if (draw_with_avx2) {
    if (entries) composite_line<true, true>(g, dispcnt, effect, s, window, width, row);
    else composite_line<true, false>(g, dispcnt, effect, s, window, width, row);
  } else {
    if (entries) composite_line<false, true>(g, dispcnt, effect, s, window, width, row);
    else composite_line<false, false>(g, dispcnt, effect, s, window, width, row);
  }
}

}  // namespace talvenmor::gba::draw
