// The game's scenes recognised for the wide renderer, on hand-built scenes: a
// field scene (level map and metatile table in EWRAM, the "S_MP" marker, a
// background whose tiles match the level), a battle scene, and scenes that
// are neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "game/scene.h"
#include "gba/gba_tests_support.h"

namespace talvenmor::game {
namespace {

using gba::Gba;
using gba::i32;
using gba::kScreenHeight;
using gba::kScreenWidth;
using gba::MarginMode;
using gba::put16;
using gba::put32;
using gba::u16;
using gba::u32;
using gba::u8;

constexpr int kMargin = 22;
constexpr int kWide = kScreenWidth + 2 * kMargin;
constexpr u32 kMapAddr = 0x02010000;
constexpr u32 kMetaAddr = 0x02030000;
constexpr u16 kBackdrop = 0x1234;

std::unique_ptr<Gba> idle_console() {
  std::vector<u8> rom(1024, 0);
  put32(rom.data(), 0xEAFFFFFE);
  auto g = std::make_unique<Gba>(std::move(rom), std::filesystem::path());
  watch_scenes(*g);
  return g;
}

// Level content, by construction: metatile numbers, their four screen
// entries, and one solid colour per tile.
u16 metatile_at(u32 mx, u32 my) { return static_cast<u16>((mx * 3 + my * 5) % 256); }
u16 entry_of(u32 metatile, u32 quadrant) {
  const u32 tile = 1 + (metatile * 4 + quadrant) % 200;
  return static_cast<u16>(tile | ((metatile & 1) << 12));
}
u16 colour_of(u16 entry) {
  const u32 index = 1 + (entry & 0x3FF) % 15;
  const u32 slot = (entry >> 12) * 16 + index;
  return static_cast<u16>(slot * 0x0421 + 1);
}
u16 level_entry(u32 tx, u32 ty) { return entry_of(metatile_at(tx / 2, ty / 2), 2 * (ty & 1) + (tx & 1)); }

struct Field {
  u32 level_w = 40, level_h = 20, map_w = 64;  // metatiles
  u32 hofs = 100, vofs = 40;                   // background scroll
  u32 x = 100, y = 40;                         // level position of the screen's top-left pixel
  u32 cam_x = 100, cam_y = 40;
  int bg = 1;
  u32 screen_base = 2;  // layer 1
};

// Palette, tiles, the game's variables, the level in EWRAM and the part of the
// level around the screen in the background's 512 x 256 map.
void build_field(Gba& g, const Field& f) {
  put16(g.palette.data(), kBackdrop);
  for (u32 slot = 1; slot < 32; ++slot) put16(g.palette.data() + 2 * slot, static_cast<u16>(slot * 0x0421 + 1));
  for (u32 t = 1; t <= 200; ++t) {
    const u8 index = static_cast<u8>(1 + t % 15);
    for (u32 b = 0; b < 32; ++b) g.vram[0x4000 + t * 32 + b] = static_cast<u8>(index | (index << 4));
  }
  const u32 layer = f.screen_base / 2;
  put32(g.iwram.data() + 0x46FC, 0x504D5F53);
  put32(g.iwram.data() + 0x478C, kMapAddr);
  put32(g.iwram.data() + 0x479C, kMetaAddr);
  put16(g.iwram.data() + 0x471E + 2 * layer, static_cast<u16>(f.map_w));
  put16(g.iwram.data() + 0x4736 + 2 * layer, static_cast<u16>(f.level_w));
  put16(g.iwram.data() + 0x473C + 2 * layer, static_cast<u16>(f.level_h));
  put16(g.iwram.data() + 0x4742 + 2 * layer, static_cast<u16>(f.cam_x));
  put16(g.iwram.data() + 0x4748 + 2 * layer, static_cast<u16>(f.cam_y));
  for (u32 n = 0; n < 256; ++n)
    for (u32 q = 0; q < 4; ++q) put16(g.ewram.data() + (kMetaAddr & 0x3FFFF) + 8 * n + 2 * q, entry_of(n, q));
  for (u32 my = 0; my < f.level_h; ++my)
    for (u32 mx = 0; mx < f.level_w; ++mx)
      put16(g.ewram.data() + (kMapAddr & 0x3FFFF) + 2 * (layer * 2048 + f.map_w * my + mx), metatile_at(mx, my));
  // The map ring holds only the tiles the screen shows; the rest stays empty.
  const u32 base = f.screen_base * 0x800;
  for (u32 ty = f.y / 8; ty <= (f.y + 159) / 8; ++ty) {
    for (u32 tx = f.x / 8; tx <= (f.x + 239) / 8; ++tx) {
      if (tx >= 2 * f.level_w || ty >= 2 * f.level_h) continue;
      const u32 mx = tx % 64, my = ty % 32;
      put16(g.vram.data() + base + 2 * (((mx >> 5) * 32 + my) * 32 + (mx & 31)), level_entry(tx, ty));
    }
  }
  g.io_write16(0x008 + 2 * static_cast<u32>(f.bg), static_cast<u16>(0x4000 | (f.screen_base << 8) | (1 << 2)));
  g.io_write16(0x010 + 4 * static_cast<u32>(f.bg), static_cast<u16>(f.hofs));
  g.io_write16(0x012 + 4 * static_cast<u32>(f.bg), static_cast<u16>(f.vofs));
  g.io_set(0x000, static_cast<u16>(0x0100 << f.bg));
}

// The picture a field scene should produce at wide pixel (i, line).
u16 expected_field(const Field& f, int i, int line) {
  const i32 lx = static_cast<i32>(f.x) + i - kMargin;
  const i32 ly = static_cast<i32>(f.y) + line;
  if (lx < 0 || ly < 0 || lx >= static_cast<i32>(16 * f.level_w) || ly >= static_cast<i32>(16 * f.level_h)) {
    return (i < kMargin || i >= kMargin + kScreenWidth) ? 0 : kBackdrop;
  }
  return colour_of(level_entry(static_cast<u32>(lx) / 8, static_cast<u32>(ly) / 8));
}

std::vector<u16> picture_without_margin(const std::function<void(Gba&)>& build) {
  auto g = idle_console();
  build(*g);
  g->run_frame();
  return std::vector<u16>(g->framebuffer.begin(), g->framebuffer.end());
}

void check_field(const Field& f, const char* what) {
  auto g = idle_console();
  g->set_wide_margin(kMargin);
  build_field(*g, f);
  g->run_frame();
  ASSERT_TRUE(g->scene.active) << what;
  EXPECT_EQ(g->scene.ref_bg, f.bg) << what;
  EXPECT_EQ(g->scene.bg[f.bg].mode, MarginMode::LevelMap) << what;
  EXPECT_EQ(g->scene.bg[f.bg].x_offset, static_cast<i32>(f.x) - static_cast<i32>(f.hofs)) << what;
  int wrong = 0;
  for (int line = 0; line < kScreenHeight; ++line)
    for (int i = 0; i < kWide; ++i)
      if (g->wide_framebuffer[line * kWide + i] != expected_field(f, i, line)) {
        if (++wrong < 5) ADD_FAILURE() << what << ": pixel " << i << "," << line;
      }
  EXPECT_EQ(wrong, 0) << what;
  // The normal picture is the same as without a margin.
  const auto plain = picture_without_margin([&](Gba& h) { build_field(h, f); });
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), g->framebuffer.begin())) << what;
}

TEST(Scene, FieldSceneContinuesTheLevelIntoTheMargins) {
  check_field(Field{}, "camera on the background");
}

TEST(Scene, FieldSceneEdgesBeyondTheLevelAreBlack) {
  Field left;
  left.hofs = left.x = left.cam_x = 10;  // the left margin reaches 12 pixels before the level
  check_field(left, "left edge");
  Field right;
  right.level_w = 22;  // 352 pixels: the screen ends 12 pixels before the level's right edge
  right.hofs = right.x = right.cam_x = 100;
  check_field(right, "right edge");
}

TEST(Scene, LevelPositionFoundWithoutTheCamera) {
  Field f;
  f.level_w = 75;  // 1200 pixels wide: the background shows level x 522, map x 10
  f.map_w = 80;
  f.hofs = 10;
  f.x = 522;
  f.cam_x = 0x1FF;  // the camera variable does not match the scroll
  check_field(f, "scanned position");
}

TEST(Scene, TwoFieldLayersTheSecondLayerBoundsTheMargins) {
  // BG0 shows layer 0 (recorded first), BG2 layer 1 with another scroll; BG3 is
  // on but not a level layer, BG1 is off.
  Field front;
  front.bg = 0;
  front.screen_base = 0;
  front.hofs = front.x = front.cam_x = 30;
  Field back;
  back.bg = 2;
  back.screen_base = 2;
  back.hofs = back.x = back.cam_x = 10;  // its left margin reaches 12 pixels before the level
  auto g = idle_console();
  g->set_wide_margin(kMargin);
  build_field(*g, front);
  build_field(*g, back);
  g->io_write16(0x00E, static_cast<u16>(24 << 8));
  g->io_set(0x000, 0x0D00);
  g->run_frame();
  ASSERT_TRUE(g->scene.active);
  EXPECT_EQ(g->scene.ref_bg, 2);
  EXPECT_EQ(g->scene.bg[0].mode, MarginMode::LevelMap);
  EXPECT_EQ(g->scene.bg[1].mode, MarginMode::Hidden);
  EXPECT_EQ(g->scene.bg[2].mode, MarginMode::LevelMap);
  EXPECT_EQ(g->scene.bg[3].mode, MarginMode::Hidden);
  // Each layer's 2048 metatile numbers follow the previous layer's.
  EXPECT_EQ(g->scene.bg[0].map_addr, kMapAddr);
  EXPECT_EQ(g->scene.bg[2].map_addr, kMapAddr + 2 * 2048);
  // Black where layer 1 has no level, though layer 0 would still have some there.
  for (int line : {0, 90}) {
    const u16* row = g->wide_framebuffer.data() + line * kWide;
    EXPECT_EQ(row[kMargin - 13], 0) << line;
    EXPECT_EQ(row[kMargin - 10], expected_field(front, kMargin - 10, line)) << line;
  }
}

TEST(Scene, LevelEntryReadsTheMetatileQuadrant) {
  auto g = idle_console();
  g->set_wide_margin(kMargin);
  build_field(*g, Field{});
  g->run_frame();
  ASSERT_TRUE(g->scene.active);
  for (u32 ty : {0u, 1u, 7u, 38u})
    for (u32 tx : {0u, 1u, 12u, 79u}) EXPECT_EQ(g->wide_level_entry(1, tx, ty), level_entry(tx, ty)) << tx << "," << ty;
}

TEST(Scene, BattleSceneContinuesItsBackgroundsAndHidesTheOthers) {
  auto build = [](Gba& g) {
    put16(g.palette.data(), kBackdrop);
    put16(g.palette.data() + 2, 0x001F);  // BG0's colour
    put16(g.palette.data() + 4, 0x03E0);  // BG2's colour
    for (u32 b = 0; b < 32; ++b) {
      g.vram[32 + b] = 0x11;  // tile 1: colour 1
      g.vram[64 + b] = 0x22;  // tile 2: colour 2
    }
    for (u32 i = 0; i < 2048; ++i) {
      put16(g.vram.data() + 0x1A * 0x800 + 2 * i, 1);  // BG0 map, 512 wide
      put16(g.vram.data() + 0x1E * 0x800 + 2 * (i % 1024), 2);  // BG2 map
    }
    g.io_write16(0x008, 0x4000 | (0x1A << 8) | 1);  // BG0: priority 1
    g.io_write16(0x00A, 0x4000 | (0x1C << 8));
    g.io_write16(0x00C, (0x1E << 8) | 0);           // BG2: priority 0, on top
    g.io_write16(0x00E, (0x1F << 8));
    g.io_set(0x000, 0x0500);  // mode 0, BG0 and BG2
  };
  auto g = idle_console();
  g->set_wide_margin(kMargin);
  build(*g);
  g->run_frame();
  ASSERT_TRUE(g->scene.active);
  EXPECT_EQ(g->scene.ref_bg, -1);
  for (int line : {0, 80, 159}) {
    for (int i = 0; i < kWide; ++i) {
      const bool margin = i < kMargin || i >= kMargin + kScreenWidth;
      ASSERT_EQ(g->wide_framebuffer[line * kWide + i], margin ? 0x001F : 0x03E0) << i << "," << line;
    }
  }
  const auto plain = picture_without_margin(build);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), g->framebuffer.begin()));
}

TEST(Scene, OtherScenesGiveBlackMarginsAndTheNormalPicture) {
  struct Case {
    const char* what;
    std::function<void(Gba&)> build;
  };
  const Case cases[] = {
      {"no marker, no battle layout",
       [](Gba& g) {
         build_field(g, Field{});
         put32(g.iwram.data() + 0x46FC, 0);
       }},
      {"marker, but the background shows something else",
       [](Gba& g) {
         build_field(g, Field{});
         std::fill(g.vram.begin() + 0x1000, g.vram.begin() + 0x2000, u8{0x01});
       }},
      {"marker, level map outside EWRAM",
       [](Gba& g) {
         build_field(g, Field{});
         put32(g.iwram.data() + 0x478C, 0x03000000);
       }},
      {"level larger than the map allows",
       [](Gba& g) {
         Field f;
         f.map_w = 200;
         build_field(g, f);
       }},
      {"affine mode 1",
       [](Gba& g) {
         build_field(g, Field{});
         g.io_set(0x000, 0x0201);
       }},
  };
  for (const Case& c : cases) {
    auto g = idle_console();
    g->set_wide_margin(kMargin);
    c.build(*g);
    g->run_frame();
    EXPECT_FALSE(g->scene.active) << c.what;
    for (int line = 0; line < kScreenHeight; ++line) {
      for (int i = 0; i < kMargin; ++i) {
        ASSERT_EQ(g->wide_framebuffer[line * kWide + i], 0) << c.what;
        ASSERT_EQ(g->wide_framebuffer[line * kWide + kWide - 1 - i], 0) << c.what;
      }
    }
    const auto plain = picture_without_margin(c.build);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), g->framebuffer.begin())) << c.what;
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + kScreenWidth, g->wide_framebuffer.begin() + kMargin))
        << c.what;
  }
}

TEST(Scene, AnotherGameKeepsItsPictureWithBlackMargins) {
  const auto rom = gba::testing::load(gba::testing::own_rom("snapshot_busy.gba"));
  ASSERT_FALSE(rom.empty()) << "snapshot_busy.gba was not built";
  auto wide = std::make_unique<Gba>(rom, std::filesystem::path());
  auto plain = std::make_unique<Gba>(rom, std::filesystem::path());
  watch_scenes(*wide);
  wide->set_wide_margin(kMargin);
  bool varied = false;
  int checked = 0;
  for (int f = 0; f < 40; ++f) {
    const bool blank_before = wide->io_get(0x000) & 0x80;
    wide->run_frame();
    plain->run_frame();
    ASSERT_TRUE(wide->framebuffer == plain->framebuffer) << "frame " << f;
    // Forced blank (while the ROM starts up) is white across the whole row.
    if (blank_before || (wide->io_get(0x000) & 0x80)) continue;
    ++checked;
    for (int line = 0; line < kScreenHeight; ++line) {
      const u16* row = wide->wide_framebuffer.data() + line * kWide;
      for (int i = 0; i < kMargin; ++i) ASSERT_TRUE(row[i] == 0 && row[kWide - 1 - i] == 0) << f << "," << line;
      ASSERT_TRUE(std::equal(row + kMargin, row + kMargin + kScreenWidth,
                             plain->framebuffer.begin() + line * kScreenWidth));
    }
    varied |= plain->framebuffer[0] != plain->framebuffer[kScreenWidth * kScreenHeight / 2];
  }
  EXPECT_GT(checked, 30);
  EXPECT_TRUE(varied);
}

}  // namespace
}  // namespace talvenmor::game
