// What the files of the line renderer share: register bits, small helpers
// used by several of them (inline, since the per-pixel loops call them), and
// the steps the line driver calls (video.cpp):
//   video_backgrounds.cpp  text, affine and bitmap backgrounds, widescreen margins
//   video_objects.cpp      objects
//   video_compose.cpp      windows, priorities and colour effects
//   video_reuse.cpp        reuse of lines drawn in an earlier frame
//
// Every line is laid out over the widest row (kLineWidth): index i is screen
// column i - m for the current wide margin m, so with m = 0 the first 240
// entries are the screen. Choices that hold for a whole line (colour depth,
// wraparound, mosaic, effect mode, windows on or off) are template
// parameters, so the per-pixel loops only branch on the pixel's own data.
#pragma once

#include <cstring>

#include "gba/gba.h"
#include "gba/io_regs.h"

namespace talvenmor::gba::draw {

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

// What the compositor learns from the objects of a line.
struct ObjSummary {
  u8 prio_mask = 0;   // bit p: an object of priority p may have a pixel here
  bool semi = false;  // a semi-transparent object may have a pixel here
};

// ------------------------------------------------------------ the steps of a line

// Backgrounds into one layer buffer (color: palette entries, or colours for
// BG2 in bitmap modes 3 and 5; opaque: 1 where a pixel shows).
void text_bg(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque);
void affine_bg(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque);
void bitmap_bg(const Gba& g, int mode, int line, int margin, u16* color, u8* opaque);
// Margin pixels of a text background while the widescreen extension is active.
void text_bg_margins(const Gba& g, int bg, int line, int margin, u16* color, u8* opaque);
// After compositing a detected scene: blacks out margin pixels outside the level.
void finish_margins(const Gba& g, int line, int margin, u16* row);

// The objects of a line into the object buffers.
ObjSummary draw_objects(Gba& g, int line, int margin);
// Empties the object buffers over `width` columns (objects switched off).
void reset_object_lines(Gba& g, int width);

// The loops of the compositor and of affine backgrounds come in two copies:
// one for any x86-64 processor and one for AVX2, which works on more pixels
// per instruction (and gathers). The AVX2 copy is used where the processor
// has it; tests switch it off to check that both draw the same.
extern bool draw_with_avx2;

// Composites the drawn layers into the output row: the backgrounds whose bit
// is set in `bgs` (drawn into bg_line), the objects, windows and effects.
void compose_line(Gba& g, int line, int margin, u16 dispcnt, u8 bgs, const ObjSummary& objects, u16* row);

// At line 0: brings the kept copies of video memory up to date.
void keep_frame_copies(Gba& g);
// Whether the output row already holds this line as it would now be drawn;
// notes the line's inputs for the next frame.
bool reuse_line(Gba& g, int line, u16 dispcnt);

}  // namespace talvenmor::gba::draw
