// Widescreen margins: recognises the supported game's field and battle scenes
// from its RAM and video registers once per frame, which tells the renderer
// what to show in the columns left and right of the 240-pixel screen.
#include "gba/gba.h"

#include <algorithm>

namespace talvenmor::gba {

namespace {

// Sample points on the screen that confirm a level position.
constexpr int kSx[8] = {4, 36, 68, 100, 132, 164, 196, 228};
constexpr int kSy[4] = {12, 60, 108, 148};

// The game's field-scene variables.
constexpr u32 kFieldMarkerAddr = 0x030046FC;
constexpr u32 kFieldMarker = 0x504D5F53;  // "S_MP"
constexpr u32 kLevelMapPtr = 0x0300478C;
constexpr u32 kMetatilePtr = 0x0300479C;
constexpr u32 kMapWidth = 0x0300471E;
constexpr u32 kLevelWidth = 0x03004736;
constexpr u32 kLevelHeight = 0x0300473C;
constexpr u32 kCameraX = 0x03004742;
constexpr u32 kCameraY = 0x03004748;
constexpr u32 kLayerEntries = 2048;  // metatile numbers per layer in the level map

constexpr u8 kModeOwnMap = 0;
constexpr u8 kModeLevel = 1;
constexpr u8 kModeHidden = 2;

bool in_ewram(u32 addr) { return (addr >> 24) == 0x02; }

// 512 x 256 pixels (size 1) with 16 colours.
bool wide_16_colour(u16 cnt) { return (cnt & 0xC000) == 0x4000 && !(cnt & 0x80); }

u32 screen_base_block(u16 cnt) { return (cnt >> 8) & 31; }

// Map entry of a 512 x 256 background at map pixel (x, y).
u16 map_entry(const Gba& g, u16 cnt, u32 x, u32 y) {
  const u32 base = screen_base_block(cnt) * 0x800;
  const u32 addr = base + 2 * ((((x & 511) >> 8) * 32 + ((y >> 3) & 31)) * 32 + ((x >> 3) & 31));
  return addr <= 0xFFFE ? get16(g.vram.data() + addr) : 0;
}

struct Score {
  bool passed;
  int matched;
};

}  // namespace

void Gba::set_wide_margin(int margin) {
  margin = std::clamp(margin, 0, kMaxWideMargin);
  if (margin == wide_margin) return;
  wide_margin = margin;
  if (margin == 0) {
    wide_framebuffer.clear();
  } else {
    wide_framebuffer.assign(static_cast<std::size_t>(kScreenWidth + 2 * margin) * kScreenHeight, 0);
  }
}

u16 Gba::wide_level_entry(int bg, u32 tx, u32 ty) const {
  const WideBg& w = wide_bg[bg];
  const u32 metatile = peek16(w.map_addr + 2 * (w.layer * kLayerEntries + w.map_width * (ty / 2) + tx / 2));
  return peek16(w.meta_addr + 8 * metatile + 4 * (ty & 1) + 2 * (tx & 1));
}

void Gba::wide_forget_scene() {
  wide_bg = {};
  wide_active = false;
  wide_ref_bg = -1;
}

void Gba::wide_level_detect() {
  wide_forget_scene();
  const u16 dispcnt = io_get(io::DISPCNT);
  if (wide_margin == 0 || (dispcnt & 7) != 0) return;
  if (peek32(kFieldMarkerAddr) != kFieldMarker) {
    wide_battle_detect(dispcnt);
    return;
  }
  const u32 map_addr = peek32(kLevelMapPtr);
  const u32 meta_addr = peek32(kMetatilePtr);
  if (!in_ewram(map_addr) || !in_ewram(meta_addr)) return;

  bool layer_taken[3] = {false, false, false};
  for (int bg = 0; bg < 4; ++bg) {
    if (!(dispcnt & (0x100 << bg))) continue;
    const u16 cnt = io_get(io::BG0CNT + 2 * bg);
    const u32 s = screen_base_block(cnt);
    if (!wide_16_colour(cnt) || (s & 1) || s > 4) continue;
    const u32 layer = s / 2;
    if (layer_taken[layer]) continue;
    layer_taken[layer] = true;

    const u32 w = peek16(kMapWidth + 2 * layer);
    const u32 level_w = peek16(kLevelWidth + 2 * layer);
    const u32 level_h = peek16(kLevelHeight + 2 * layer);
    if (level_w == 0 || level_h == 0 || w < level_w || w * level_h > kLayerEntries) continue;
    if ((w * level_h + layer * kLayerEntries) * 2 + (map_addr & 0x3FFFF) > 0x40000) continue;

    const u32 hofs = io_get(io::BG0HOFS + 4 * bg) & 0x1FF;
    const u32 vofs = io_get(io::BG0VOFS + 4 * bg) & 0x1FF;
    const u32 width_px = 16 * level_w;
    const u32 height_px = 16 * level_h;

    // How well the level at (X, Y) matches what the background shows.
    auto score = [&](u32 X, u32 Y) {
      int inside = 0;
      int matched = 0;
      for (int b = 0; b < 4; ++b) {
        const u32 y = Y + kSy[b];
        if (y >= height_px) continue;
        for (int a = 0; a < 8; ++a) {
          const u32 x = X + kSx[a];
          if (x >= width_px) continue;
          ++inside;
          const u32 metatile = peek16(map_addr + 2 * (layer * kLayerEntries + w * (y / 16) + x / 16));
          const u16 expected = peek16(meta_addr + 8 * metatile + 4 * ((y / 8) & 1) + 2 * ((x / 8) & 1));
          if (expected == map_entry(*this, cnt, x % 512, y % 256)) ++matched;
        }
      }
      return Score{inside > 15 && matched * 16 >= inside * 15, matched};
    };

    bool found = false;
    int best = -1;
    u32 best_x = 0;
    u32 best_y = 0;
    const u32 cam_x = peek16(kCameraX + 2 * layer);
    const u32 cam_y = peek16(kCameraY + 2 * layer);
    if ((cam_x & 0x1FF) == hofs && (cam_y & 0xFF) == (vofs & 0xFF)) {
      const Score sc = score(cam_x, cam_y);
      if (sc.passed) {
        found = true;
        best = sc.matched;
        best_x = cam_x;
        best_y = cam_y;
      }
    }
    for (u32 Y = vofs & 0xFF; Y < height_px; Y += 256) {
      for (u32 X = hofs; X < width_px; X += 512) {
        const Score sc = score(X, Y);
        if (sc.passed && sc.matched > best) {
          found = true;
          best = sc.matched;
          best_x = X;
          best_y = Y;
        }
      }
    }
    if (!found) continue;

    WideBg& rec = wide_bg[bg];
    rec.mode = kModeLevel;
    rec.layer = layer;
    rec.map_addr = map_addr;
    rec.meta_addr = meta_addr;
    rec.map_width = w;
    rec.level_w = level_w;
    rec.level_h = level_h;
    rec.tiles_w = 2 * level_w;
    rec.tiles_h = 2 * level_h;
    rec.x_offset = static_cast<i32>(best_x) - static_cast<i32>(hofs);
    rec.y_offset = static_cast<i32>(best_y) - static_cast<i32>(vofs);
    if (wide_ref_bg < 0 || layer == 1) wide_ref_bg = bg;
  }

  if (wide_ref_bg < 0) return;
  wide_active = true;
  for (WideBg& rec : wide_bg)
    if (rec.mode != kModeLevel) rec.mode = kModeHidden;
}

void Gba::wide_battle_detect(u16 dispcnt) {
  const u16 bg0 = io_get(io::BG0CNT);
  const u16 bg1 = io_get(io::BG1CNT);
  const u16 bg2 = io_get(io::BG2CNT);
  const u16 bg3 = io_get(io::BG3CNT);
  if (!wide_16_colour(bg0) || screen_base_block(bg0) != 0x1A) return;
  if (!wide_16_colour(bg1) || screen_base_block(bg1) != 0x1C) return;
  if (!(dispcnt & 0x0300)) return;
  if (screen_base_block(bg2) != 0x1E || screen_base_block(bg3) != 0x1F) return;
  wide_active = true;
  // The battle backgrounds' 512-pixel maps simply continue into the margins.
  wide_bg[0].mode = kModeOwnMap;
  wide_bg[1].mode = kModeOwnMap;
  wide_bg[2].mode = kModeHidden;
  wide_bg[3].mode = kModeHidden;
}

}  // namespace talvenmor::gba
