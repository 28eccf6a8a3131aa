/*
 * Decides each frame whether the screen shows a field scene or a battle, and for a field scene
 * which backgrounds show which level layer at what offset. The marker word marks a field scene.
 * For each enabled 512 × 256 background on screen base block 0, 2 or 4, sampled map entries in
 * video RAM are compared with entries built from the level map and metatile table, and the best
 * matching level position becomes that background's offset. Matched backgrounds draw from the
 * level map; the rest are hidden.
 */
#include "game/scene.h"

#include "game/ram.h"

namespace talvenmor::game {
namespace {

using gba::i32;
using gba::MarginMode;
using gba::u16;
using gba::u32;

// Sample points on the screen that confirm a level position.
constexpr int kSx[8] = {4, 36, 68, 100, 132, 164, 196, 228};
// There are 32 sample points. A position passes with more than 15 of them inside the level and at
// least 15 of every 16 matching, so 32 inside needs 30 matches.
constexpr int kSy[4] = {12, 60, 108, 148};

bool in_ewram(u32 addr) { return (addr >> 24) == 0x02; }

// 512 x 256 pixels (size 1) with 16 colours.
bool wide_16_colour(u16 cnt) { return (cnt & 0xC000) == 0x4000 && !(cnt & 0x80); }

u32 screen_base_block(u16 cnt) { return (cnt >> 8) & 31; }

// Map entry of a 512 x 256 background at map pixel (x, y).
u16 map_entry(const gba::Gba& g, u16 cnt, u32 x, u32 y) {
  const u32 base = screen_base_block(cnt) * 0x800;
  // The two 32 × 32 screen blocks lie side by side: x = 300, y = 20 gives block 1, row 2, column
  // 5, which is entry 1093.
  const u32 addr = base + 2 * ((((x & 511) >> 8) * 32 + ((y >> 3) & 31)) * 32 + ((x >> 3) & 31));
  // A high screen base block can reach past 0xFFFE; those entries read as 0.
  return addr <= 0xFFFE ? gba::get16(g.vram.data() + addr) : 0;
}

struct Score {
  bool passed;
  int matched;
};

// The battle backgrounds' 512-pixel maps simply continue into the margins.
void detect_battle(const gba::Gba& g, u16 dispcnt, gba::Scene& scene) {
  const u16 bg0 = g.io_get(gba::io::BG0CNT);
  const u16 bg1 = g.io_get(gba::io::BG1CNT);
  const u16 bg2 = g.io_get(gba::io::BG2CNT);
  const u16 bg3 = g.io_get(gba::io::BG3CNT);
  if (!wide_16_colour(bg0) || screen_base_block(bg0) != 0x1A) return;
  if (!wide_16_colour(bg1) || screen_base_block(bg1) != 0x1C) return;
  // Bits 0x0100 and 0x0200 enable BG0 and BG1; with neither on, this is no battle.
  if (!(dispcnt & 0x0300)) return;
  if (screen_base_block(bg2) != 0x1E || screen_base_block(bg3) != 0x1F) return;
  scene.active = true;
  scene.bg[0].mode = MarginMode::OwnMap;
  scene.bg[1].mode = MarginMode::OwnMap;
  scene.bg[2].mode = MarginMode::Hidden;
  scene.bg[3].mode = MarginMode::Hidden;
}

}  // namespace

void detect_scene(const gba::Gba& g, gba::Scene& scene) {
  const u16 dispcnt = g.io_get(gba::io::DISPCNT);
  // Only background mode 0 is examined; in any other mode scene is left as given.
  if ((dispcnt & 7) != 0) return;
  if (g.peek32(ram::kFieldMarker) != ram::kFieldMarkerValue) {
    detect_battle(g, dispcnt, scene);
    return;
  }
  const u32 map_addr = g.peek32(ram::kLevelMap);
  const u32 meta_addr = g.peek32(ram::kMetatiles);
  if (!in_ewram(map_addr) || !in_ewram(meta_addr)) return;

  bool layer_taken[3] = {false, false, false};
  for (int bg = 0; bg < 4; ++bg) {
    if (!(dispcnt & (0x100 << bg))) continue;
    const u16 cnt = g.io_get(gba::io::BG0CNT + 2 * bg);
    const u32 s = screen_base_block(cnt);
    if (!wide_16_colour(cnt) || (s & 1) || s > 4) continue;
    // Screen base blocks 0, 2 and 4 stand for level layers 0, 1 and 2; a second background on the
    // same layer is skipped.
    const u32 layer = s / 2;
    if (layer_taken[layer]) continue;
    layer_taken[layer] = true;

    const u32 w = g.peek16(ram::kMapWidth + 2 * layer);
    const u32 level_w = g.peek16(ram::kLevelWidth + 2 * layer);
    const u32 level_h = g.peek16(ram::kLevelHeight + 2 * layer);
    if (level_w == 0 || level_h == 0 || w < level_w || w * level_h > ram::kLayerEntries) continue;
    // The layer's last entry must stay within the 256 KiB of external work RAM counted from the
    // masked map address.
    if ((w * level_h + layer * ram::kLayerEntries) * 2 + (map_addr & 0x3FFFF) > 0x40000) continue;
    const u32 layer_addr = map_addr + 2 * layer * ram::kLayerEntries;

    const u32 hofs = g.io_get(gba::io::BG0HOFS + 4 * bg) & 0x1FF;
    const u32 vofs = g.io_get(gba::io::BG0VOFS + 4 * bg) & 0x1FF;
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
          const u32 metatile = g.peek16(layer_addr + 2 * (w * (y / 16) + x / 16));
          // The metatile's 8-byte record holds four entries: the 8-pixel half in y picks 4 bytes
          // and the half in x picks 2.
          const u16 expected = g.peek16(meta_addr + 8 * metatile + 4 * ((y / 8) & 1) + 2 * ((x / 8) & 1));
          if (expected == map_entry(g, cnt, x % 512, y % 256)) ++matched;
        }
      }
      return Score{inside > 15 && matched * 16 >= inside * 15, matched};
    };

    bool found = false;
    int best = -1;
    u32 best_x = 0;
    u32 best_y = 0;
    const u32 cam_x = g.peek16(ram::kCameraX + 2 * layer);
    const u32 cam_y = g.peek16(ram::kCameraY + 2 * layer);
    // The camera is tried first when its low bits agree with the scroll registers, and later
    // positions must beat it strictly.
    if ((cam_x & 0x1FF) == hofs && (cam_y & 0xFF) == (vofs & 0xFF)) {
      const Score sc = score(cam_x, cam_y);
      if (sc.passed) {
        found = true;
        best = sc.matched;
        best_x = cam_x;
        best_y = cam_y;
      }
    }
    // Every level position that shows through the same scroll values is tried: hofs = 40 in a
    // 1200-pixel level tries X = 40, 552 and 1064.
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

    gba::SceneBg& rec = scene.bg[bg];
    rec.mode = MarginMode::LevelMap;
    rec.map_addr = layer_addr;
    rec.meta_addr = meta_addr;
    rec.map_width = w;
    rec.tiles_w = 2 * level_w;
    rec.tiles_h = 2 * level_h;
    rec.x_offset = static_cast<i32>(best_x) - static_cast<i32>(hofs);
    rec.y_offset = static_cast<i32>(best_y) - static_cast<i32>(vofs);
    // Layer 1 becomes the reference background when it matches; otherwise the first match does.
    if (scene.ref_bg < 0 || layer == 1) scene.ref_bg = bg;
  }

  if (scene.ref_bg < 0) return;
  scene.active = true;
  for (gba::SceneBg& rec : scene.bg)
    if (rec.mode != MarginMode::LevelMap) rec.mode = MarginMode::Hidden;
}

}  // namespace talvenmor::game
