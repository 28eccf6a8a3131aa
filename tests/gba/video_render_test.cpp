// Line drawing on hand-built video state: each test sets registers, palette,
// VRAM and OAM directly, draws one line and reads the frame buffer.
#include <gtest/gtest.h>

#include <vector>

#include "gba/video_draw.h"
#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

constexpr u16 kRed = 0x001F;
constexpr u16 kGreen = 0x03E0;
constexpr u16 kBlue = 0x7C00;
constexpr u16 kWhite = 0x7FFF;

u16 rgb(u32 r, u32 g, u32 b) { return static_cast<u16>(r | (g << 5) | (b << 10)); }

class VideoRender : public ::testing::Test {
 protected:
  void SetUp() override {
    g = testing::make_console();
    reg(0x000, 0x0000);  // leave forced blank
  }

  void reg(u32 offset, u16 value) { g->io_write16(offset, value); }
  void pal(u32 index, u16 color) { put16(g->palette.data() + 2 * index, color); }
  void obj_pal(u32 index, u16 color) { pal(256 + index, color); }

  // A 4-bpp tile at a VRAM byte offset whose every pixel has colour index `index`.
  void solid_tile4(u32 at, u8 index) {
    for (u32 i = 0; i < 32; ++i) g->vram[at + i] = static_cast<u8>(index | (index << 4));
  }
  // A 4-bpp tile whose pixel (x, y) has colour index x + 1 (y only matters when rows differ).
  void column_tile4(u32 at) {
    for (u32 y = 0; y < 8; ++y)
      for (u32 x = 0; x < 8; x += 2) g->vram[at + y * 4 + x / 2] = static_cast<u8>((x + 1) | ((x + 2) << 4));
  }
  void map_entry(u32 at, u16 entry) { put16(g->vram.data() + at, entry); }
  void object(int n, u16 a0, u16 a1, u16 a2) {
    put16(g->oam.data() + 8 * n, a0);
    put16(g->oam.data() + 8 * n + 2, a1);
    put16(g->oam.data() + 8 * n + 4, a2);
  }
  void hide_all_objects() {
    for (int n = 0; n < 128; ++n) object(n, 0x0200, 0, 0);
  }

  u16 px(int x, int line) const { return g->framebuffer[line * kScreenWidth + x]; }
  // Draws a line as it would be drawn in a frame: the affine reference points
  // are where the lines above would have left them.
  std::vector<u16> row(int line) {
    // Long after the registers were written: whatever they switched on shows.
    g->video.switch_on_line.fill(0);
    for (int n = 0; n < 2; ++n) {
      g->video_write_bg_ref(n);
      g->video.ref_x[n] += line * static_cast<i16>(g->io_get(io::BG2PB + (io::BG3PA - io::BG2PA) * n));
      g->video.ref_y[n] += line * static_cast<i16>(g->io_get(io::BG2PD + (io::BG3PA - io::BG2PA) * n));
    }
    g->video_render_line(line);
    return {g->framebuffer.begin() + line * kScreenWidth, g->framebuffer.begin() + (line + 1) * kScreenWidth};
  }

  std::unique_ptr<Gba> g;
};

TEST_F(VideoRender, ForcedBlankAfterResetIsWhite) {
  g->reset();
  for (u16 p : row(10)) ASSERT_EQ(p, kWhite);
}

TEST_F(VideoRender, BackdropIsPaletteEntryZeroUnchanged) {
  pal(0, 0x8123);  // bit 15 is kept as stored for unblended pixels
  EXPECT_EQ(row(3)[100], 0x8123);
}

// Window 0 makes the backdrop white (brighten by 16) inside, red outside.
class WindowTest : public VideoRender {
 protected:
  void SetUp() override {
    VideoRender::SetUp();
    pal(0, kRed);
    reg(0x050, 0x0020 | (2 << 6));  // backdrop is the first target, brighten
    reg(0x054, 16);
    reg(0x048, 0x0020);  // inside window 0: effects
    reg(0x04A, 0x0000);  // outside: nothing
    reg(0x000, 0x2000);
  }
  std::vector<int> inside_columns(int line) {
    std::vector<int> cols;
    const auto r = row(line);
    for (int x = 0; x < kScreenWidth; ++x)
      if (r[x] == kWhite) cols.push_back(x);
    return cols;
  }
};

std::vector<int> span(int from, int to) {
  std::vector<int> v;
  for (int x = from; x < to; ++x) v.push_back(x);
  return v;
}

TEST_F(WindowTest, HorizontalBoundsIncludingWrapAround) {
  reg(0x044, 0x00A0);  // lines 0-159
  struct Case {
    u16 winh;
    std::vector<int> inside;
  };
  std::vector<int> wrap = span(0, 40);
  for (int x : span(200, 240)) wrap.push_back(x);
  const Case cases[] = {
      {0x0000, {}},               // left 0, right 0: empty
      {0xF000, {}},               // left 240, right 0: empty
      {0x10F0, span(16, 240)},    // left 16, right 240
      {0xC828, wrap},             // left 200, right 40 wraps around
      {0x20FF, span(32, 240)},    // right above 240 counts as 240
      {0x0A0B, {10}},             // a single column
  };
  for (const Case& c : cases) {
    reg(0x040, c.winh);
    EXPECT_EQ(inside_columns(50), c.inside) << "WIN0H " << std::hex << c.winh;
  }
}

TEST_F(WindowTest, VerticalBoundsClampAndWrap) {
  reg(0x040, 0x00F0);  // all columns
  struct Case {
    u16 winv;
    int line;
    bool inside;
  };
  const Case cases[] = {
      {0x1020, 15, false}, {0x1020, 16, true}, {0x1020, 31, true}, {0x1020, 32, false},
      {0x960A, 5, true},   {0x960A, 100, false}, {0x960A, 155, true},  // top 150, bottom 10 wraps
      // Bottom 250 counts as 228, below top 230: the window wraps over every visible line.
      {0xE6FA, 0, true},   {0xE6FA, 159, true},
  };
  for (const Case& c : cases) {
    reg(0x044, c.winv);
    EXPECT_EQ(row(c.line)[120] == kWhite, c.inside) << "WIN0V " << std::hex << c.winv << std::dec << " line " << c.line;
  }
}

TEST_F(WindowTest, WindowZeroWinsOverWindowOneAndObjectWindow) {
  // Window 1 covers the whole line without effects. It beats the object window
  // (whose pixels, the first 8 columns of each object, would enable them) and
  // loses to window 0, which enables them on 10-19.
  hide_all_objects();
  solid_tile4(0x10000, 1);
  obj_pal(1, kGreen);
  for (int n = 0; n < 4; ++n) object(n, static_cast<u16>(0 | (2 << 10) | (1 << 14)), static_cast<u16>(n * 64 | (3 << 14)), 0);
  reg(0x040, 0x0A14);
  reg(0x044, 0x00A0);
  reg(0x042, 0x00F0);
  reg(0x046, 0x00A0);
  reg(0x04A, 0x2020);  // outside and object window: effects on
  reg(0x048, 0x0020);  // window 0: effects; window 1: none
  reg(0x000, 0x2000 | 0x4000 | 0x8000 | 0x1000 | 0x0040);
  EXPECT_EQ(inside_columns(0), span(10, 20));
}

TEST_F(VideoRender, ObjectWindowShowsBackgroundOnlyUnderItsPixels) {
  hide_all_objects();
  pal(0, kRed);
  pal(1, kBlue);
  solid_tile4(0x20, 1);
  for (u32 i = 0; i < 32 * 32; ++i) map_entry(0x8000 + 2 * i, 1);
  reg(0x008, 16 << 8);
  solid_tile4(0x10000, 1);
  object(0, static_cast<u16>(2 << 10), 50, 0);  // 8x8 object-window object at x 50
  reg(0x04A, 0x0100);  // outside: nothing; object window: BG0
  reg(0x000, 0x8000 | 0x1000 | 0x0100);
  const auto r = row(0);
  EXPECT_EQ(r[49], kRed);
  EXPECT_EQ(r[50], kBlue);
  EXPECT_EQ(r[57], kBlue);
  EXPECT_EQ(r[58], kRed);
}

TEST_F(VideoRender, ObjectPriorityThenOamOrder) {
  hide_all_objects();
  solid_tile4(0x10000, 1);
  obj_pal(1, kRed);
  obj_pal(16 + 1, kGreen);
  obj_pal(32 + 1, kBlue);
  object(5, 0, 10, static_cast<u16>((1 << 10) | (0 << 12)));   // red, priority 1
  object(9, 0, 12, static_cast<u16>((1 << 10) | (1 << 12)));   // green, priority 1, higher index
  object(20, 0, 16, static_cast<u16>((0 << 10) | (2 << 12)));  // blue, priority 0, highest index
  reg(0x000, 0x1000);
  const auto r = row(0);
  EXPECT_EQ(r[11], kRed);   // red alone (10-17)
  EXPECT_EQ(r[13], kRed);   // green (12-19) ties on priority: the lower OAM index wins
  EXPECT_EQ(r[16], kBlue);  // blue (16-23): a lower priority number beats OAM order
  EXPECT_EQ(r[23], kBlue);
  EXPECT_EQ(r[24], 0);      // backdrop
}

// Object mosaic 4 wide: blocks start at screen columns 0, 4, 8, ...; each
// column shows the pixel of its block's first column. Texel column c has
// colour c + 1; an object starting inside a block goes on with the pixel a
// mosaic object of the same or a higher priority left just before it.
TEST_F(VideoRender, ObjectMosaicBlocksCountFromTheScreenEdge) {
  struct Case {
    const char* name;
    u16 a0, a1;           // the object at column 3
    bool second;          // a second mosaic object of priority 0 at column 11
    u16 first_prio;       // priority of the object at column 3
    std::vector<u16> expected;  // columns 3-14
  };
  const Case cases[] = {
      {"plain", 0x1000, 3, false, 0, {1, 2, 2, 2, 2, 6, 6, 6, 0, 0, 0, 0}},
      {"flipped", 0x1000, 0x1000 | 3, false, 0, {8, 7, 7, 7, 7, 3, 3, 3, 0, 0, 0, 0}},
      {"affine, identity", 0x1100, 3, false, 0, {1, 2, 2, 2, 2, 6, 6, 6, 0, 0, 0, 0}},
      {"followed, same priority", 0x1000, 3, true, 0, {1, 2, 2, 2, 2, 6, 6, 6, 6, 2, 2, 2}},
      {"followed, lower priority", 0x1000, 3, true, 1, {1, 2, 2, 2, 2, 6, 6, 6, 1, 2, 2, 2}},
  };
  column_tile4(0x10000);
  for (int i = 1; i <= 8; ++i) obj_pal(i, static_cast<u16>(i));
  put16(g->oam.data() + 6, 0x100);   // group 0: identity
  put16(g->oam.data() + 30, 0x100);
  reg(0x04C, 3 << 8);
  reg(0x000, 0x1040);
  for (const Case& c : cases) {
    hide_all_objects();
    object(0, c.a0, c.a1, static_cast<u16>(c.first_prio << 10));
    if (c.second) object(1, 0x1000, 11, 0);
    const auto r = row(0);
    EXPECT_EQ(std::vector<u16>(r.begin() + 3, r.begin() + 15), c.expected) << c.name;
  }
}

TEST_F(VideoRender, ObjectAgainstBackgroundPriority) {
  hide_all_objects();
  pal(1, kBlue);
  solid_tile4(0x20, 1);
  for (u32 i = 0; i < 32 * 32; ++i) map_entry(0x8000 + 2 * i, 1);
  solid_tile4(0x10000, 1);
  obj_pal(1, kRed);
  object(0, 0, 0, static_cast<u16>(1 << 10));  // priority 1
  reg(0x000, 0x1000 | 0x0100);
  reg(0x008, static_cast<u16>((16 << 8) | 1));  // BG0 priority 1: the object comes first
  EXPECT_EQ(row(0)[0], kRed);
  reg(0x008, static_cast<u16>((16 << 8) | 0));  // BG0 priority 0 covers it
  EXPECT_EQ(row(0)[0], kBlue);
}

TEST_F(VideoRender, SemiTransparentObjectBlendsWhateverTheMode) {
  hide_all_objects();
  pal(1, rgb(0, 0, 30));
  solid_tile4(0x20, 1);
  for (u32 i = 0; i < 32 * 32; ++i) map_entry(0x8000 + 2 * i, 1);
  reg(0x00A, 16 << 8);  // BG1
  solid_tile4(0x10000, 1);
  obj_pal(1, rgb(30, 0, 0));
  object(0, static_cast<u16>(1 << 10), 0, 0);  // semi-transparent
  reg(0x052, 8 | (8 << 8));
  reg(0x000, 0x1000 | 0x0200);
  reg(0x050, 0x0200);  // mode 0, BG1 a second target
  EXPECT_EQ(row(0)[0], rgb(15, 0, 15));
  reg(0x050, 0x0000);  // BG1 not a second target: the object as it is
  EXPECT_EQ(row(0)[0], rgb(30, 0, 0));
}

struct BlendCase {
  u16 bldcnt, bldalpha, bldy;
  u16 top, below;
  u16 expected;
};

TEST_F(VideoRender, ColourEffectsAndCoefficientClamps) {
  // BG0 (top) over the backdrop (below).
  const BlendCase cases[] = {
      {0x0001 | (1 << 6) | (1 << 13), 8 | (8 << 8), 0, rgb(10, 20, 30), rgb(30, 20, 10), rgb(20, 20, 20)},
      {0x0001 | (1 << 6) | (1 << 13), 17 | (0 << 8), 0, rgb(10, 20, 30), rgb(30, 20, 10), rgb(10, 20, 30)},   // EVA 17 = 16
      {0x0001 | (1 << 6) | (1 << 13), 31 | (0 << 8), 0, rgb(10, 20, 30), rgb(30, 20, 10), rgb(10, 20, 30)},   // EVA 31 = 16
      {0x0001 | (1 << 6) | (1 << 13), 16 | (16 << 8), 0, rgb(20, 20, 20), rgb(20, 20, 20), rgb(31, 31, 31)},  // sum clamps
      {0x0001 | (1 << 6), 8 | (8 << 8), 0, rgb(10, 20, 30), rgb(30, 20, 10), rgb(10, 20, 30)},  // no second target
      {0x0001 | (2 << 6), 0, 8, rgb(10, 20, 31), 0, rgb(20, 25, 31)},
      {0x0001 | (3 << 6), 0, 8, rgb(10, 20, 31), 0, rgb(5, 10, 16)},
      {0x0001 | (2 << 6), 0, 20, rgb(10, 20, 31), 0, rgb(31, 31, 31)},  // EVY 20 = 16
      {0x0001 | (3 << 6), 0, 20, rgb(10, 20, 31), 0, rgb(0, 0, 0)},
      {0x0002 | (2 << 6), 0, 8, rgb(10, 20, 31), 0, rgb(10, 20, 31)},   // BG0 not a first target
  };
  pal(1, 0);
  solid_tile4(0x20, 1);
  for (u32 i = 0; i < 32 * 32; ++i) map_entry(0x8000 + 2 * i, 1);
  reg(0x008, 16 << 8);
  reg(0x000, 0x0100);
  for (const BlendCase& c : cases) {
    pal(1, c.top);
    pal(0, c.below);
    reg(0x050, c.bldcnt);
    reg(0x052, c.bldalpha);
    reg(0x054, c.bldy);
    EXPECT_EQ(row(0)[0], c.expected) << "BLDCNT " << std::hex << c.bldcnt << " BLDALPHA " << c.bldalpha << " BLDY "
                                     << c.bldy;
  }
}

TEST_F(VideoRender, Mode4FrameSelectReadsSecondPage) {
  pal(1, kRed);
  pal(2, kGreen);
  g->vram[0] = 1;
  g->vram[0xA000] = 2;
  reg(0x000, 0x0404);
  EXPECT_EQ(row(0)[0], kRed);
  reg(0x000, 0x0414);
  EXPECT_EQ(row(0)[0], kGreen);
}

TEST_F(VideoRender, Mode5PageAndSize) {
  pal(0, kBlue);
  put16(g->vram.data() + 0xA000 + (2 * 320) + 159 * 2, kRed);
  reg(0x000, 0x0415);
  const auto r = row(2);
  EXPECT_EQ(r[159], kRed);
  EXPECT_EQ(r[160], kBlue);  // beyond the 160-pixel-wide bitmap
  EXPECT_EQ(row(128)[0], kBlue);  // beyond its 128 lines
}

TEST_F(VideoRender, ObjectAboveLine159WrapsToTheTop) {
  hide_all_objects();
  solid_tile4(0x10000, 1);
  for (int t = 0; t < 64; ++t) solid_tile4(0x10000 + 32 * t, 1);
  obj_pal(1, kRed);
  pal(0, kBlue);
  object(0, 200, static_cast<u16>(3 << 14), 0);  // 64x64 at y = 200, that is -56
  reg(0x000, 0x1040);
  EXPECT_EQ(row(7)[10], kRed);
  EXPECT_EQ(row(8)[10], kBlue);
}

TEST_F(VideoRender, ObjectXAbove239StartsLeftOfTheScreen) {
  hide_all_objects();
  column_tile4(0x10000);
  for (int i = 1; i <= 8; ++i) obj_pal(i, static_cast<u16>(i));
  object(0, 0, 508, 0);  // x = -4
  reg(0x000, 0x1000);
  const auto r = row(0);
  EXPECT_EQ(r[0], 5);  // texel column 4
  EXPECT_EQ(r[3], 8);
}

TEST_F(VideoRender, ObjectFlipsAndTileMapping) {
  hide_all_objects();
  // 16x16 object, 16 colours: texel row 8 is tile base + 2 (1D) or base + 32 (2D).
  solid_tile4(0x10000 + 32 * 0, 1);
  solid_tile4(0x10000 + 32 * 1, 2);
  solid_tile4(0x10000 + 32 * 2, 3);
  solid_tile4(0x10000 + 32 * 32, 4);
  for (int i = 1; i <= 4; ++i) obj_pal(i, static_cast<u16>(0x100 * i));
  object(0, 0, static_cast<u16>(1 << 14), 0);
  reg(0x000, 0x1040);
  EXPECT_EQ(row(8)[0], 0x300);  // 1D
  reg(0x000, 0x1000);
  EXPECT_EQ(row(8)[0], 0x400);  // 2D
  object(0, 0, static_cast<u16>((1 << 14) | (1 << 12)), 0);  // horizontal flip
  EXPECT_EQ(row(0)[0], 0x200);
  object(0, 0, static_cast<u16>((1 << 14) | (1 << 13)), 0);  // vertical flip
  EXPECT_EQ(row(0)[0], 0x400);  // texel row 15 in 2D mapping
}

TEST_F(VideoRender, AffineDoubleSizeObjectIsCentredInItsBox) {
  hide_all_objects();
  column_tile4(0x10000);
  for (int i = 1; i <= 8; ++i) obj_pal(i, static_cast<u16>(i));
  pal(0, kBlue);
  object(0, static_cast<u16>(0x0300), 0, 0);  // affine, double size, 8x8 in a 16x16 box, group 0
  put16(g->oam.data() + 6, 0x100);                // PA
  put16(g->oam.data() + 14, 0);                   // PB
  put16(g->oam.data() + 22, 0);                   // PC
  put16(g->oam.data() + 30, 0x100);               // PD
  reg(0x000, 0x1000);
  auto r = row(4);
  EXPECT_EQ(r[3], kBlue);
  EXPECT_EQ(r[4], 1);
  EXPECT_EQ(r[11], 8);
  EXPECT_EQ(r[12], kBlue);
  EXPECT_EQ(row(3)[4], kBlue);
  put16(g->oam.data() + 6, static_cast<u16>(-0x100));  // mirrored about the box centre
  r = row(4);
  EXPECT_EQ(r[4], kBlue);
  EXPECT_EQ(r[5], 8);
  EXPECT_EQ(r[12], 1);
}

TEST_F(VideoRender, HiddenAndProhibitedObjectsAreSkipped) {
  hide_all_objects();
  solid_tile4(0x10000, 1);
  obj_pal(1, kRed);
  pal(0, kBlue);
  object(0, 0x0200, 0, 0);                            // hidden
  object(1, static_cast<u16>(3 << 10), 8, 0);         // mode 3
  object(2, static_cast<u16>(3 << 14), 16, 0);        // shape 3
  reg(0x000, 0x1000);
  for (u16 p : row(0)) ASSERT_EQ(p, kBlue);
}

TEST_F(VideoRender, BitmapModesDrawOnlyObjectTilesFrom512) {
  hide_all_objects();
  solid_tile4(0x10000, 1);
  solid_tile4(0x14000, 1);
  obj_pal(1, kRed);
  object(0, 0, 0, 0);
  object(1, 0, 8, 512);
  reg(0x000, 0x1004);  // mode 4, BG2 off
  const auto r = row(0);
  EXPECT_NE(r[0], kRed);
  EXPECT_EQ(r[8], kRed);
}

struct TextSizeCase {
  u16 size;
  u16 hofs, vofs;
  u32 block;  // screen block expected at screen (0, 0)
};

TEST_F(VideoRender, TextBackgroundSizesPickTheirScreenBlocks) {
  const TextSizeCase cases[] = {
      {0, 256, 256, 0},  // 256x256 wraps onto itself
      {1, 256, 0, 1},    // 512 wide: second block to the right
      {1, 256, 256, 1},  //   and 256 tall wraps vertically
      {2, 0, 256, 1},    // 512 tall: second block below
      {2, 256, 0, 0},
      {3, 256, 0, 1},
      {3, 0, 256, 2},
      {3, 256, 256, 3},
  };
  for (u32 b = 0; b < 4; ++b) {
    solid_tile4(0x20 * (b + 1), static_cast<u8>(b + 1));
    pal(b + 1, static_cast<u16>(0x10 + b));
    map_entry(0x8000 + 0x800 * b, static_cast<u16>(b + 1));  // entry (0, 0) of block b
  }
  reg(0x000, 0x0100);
  for (const TextSizeCase& c : cases) {
    reg(0x008, static_cast<u16>((16 << 8) | (c.size << 14)));
    reg(0x010, c.hofs);
    reg(0x012, c.vofs);
    EXPECT_EQ(row(0)[0], 0x10 + c.block) << "size " << c.size << " scroll " << c.hofs << "," << c.vofs;
  }
}

TEST_F(VideoRender, TextTileFlipsAndMosaic) {
  column_tile4(0x20);
  for (int i = 1; i <= 8; ++i) pal(i, static_cast<u16>(i));
  reg(0x008, 16 << 8);
  reg(0x000, 0x0100);
  map_entry(0x8000, 0x0001);
  EXPECT_EQ(row(0)[0], 1);
  map_entry(0x8000, 0x0401);  // horizontal flip
  EXPECT_EQ(row(0)[0], 8);
  // Mosaic 4 wide: columns 4-7 all show column 4; scrolling by 2 shifts the source, not the blocks.
  map_entry(0x8000, 0x0001);
  reg(0x008, (16 << 8) | 0x40);
  reg(0x04C, 3);
  auto r = row(0);
  EXPECT_EQ(r[5], 5);
  EXPECT_EQ(r[7], 5);
  reg(0x010, 2);
  r = row(0);
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(r[3], 3);
  EXPECT_EQ(r[4], 7);
}

// A wrapping 1024x1024 affine map in screen block 31 runs past the end of
// the first 64 KiB of VRAM and goes on at its start.
TEST_F(VideoRender, WrappingAffineMapPastSixtyFourKilobytesGoesOnAtTheStart) {
  struct Case {
    u32 texel_y;     // texel row of line 0
    u32 entry_at;    // VRAM byte of the map entry holding tile 1
    int first_red;   // screen column where tile 1 starts
  };
  const Case cases[] = {
      {120, 0xF800 + 15 * 128 + 2, 16},  // map row 15: still inside
      {128, 5, 40},                       // map row 16: 0x10000 wraps to 0
      {128 + 1024, 5, 40},                // the map itself wraps too
  };
  for (u32 i = 0; i < 64; ++i) g->vram[0x4000 + 64 + i] = 3;  // tile 1 of char block 1
  pal(3, kRed);
  reg(0x000, 0x0402);  // mode 2, BG2
  reg(0x00C, static_cast<u16>((1 << 2) | (31 << 8) | (1 << 13) | (3 << 14)));
  reg(0x020, 0x100);
  reg(0x026, 0x100);
  const bool had_avx2 = draw::draw_with_avx2;
  for (const bool avx2 : {false, true}) {
    if (avx2 && !__builtin_cpu_supports("avx2")) continue;
    draw::draw_with_avx2 = avx2;
    for (const Case& c : cases) {
      for (u32 i = 0; i < 0x40; ++i) g->vram[i] = 0;
      for (u32 i = 0xF800; i < 0x10000; ++i) g->vram[i] = 0;
      g->vram[c.entry_at] = 1;
      const u32 y = c.texel_y << 8;
      reg(0x02C, static_cast<u16>(y));
      reg(0x02E, static_cast<u16>(y >> 16));
      const auto r = row(0);
      for (int x = c.first_red - 1; x <= c.first_red + 8; ++x)
        EXPECT_EQ(r[x], x >= c.first_red && x < c.first_red + 8 ? kRed : 0)
            << "texel row " << c.texel_y << " x " << x << (avx2 ? " with AVX2" : "");
    }
  }
  draw::draw_with_avx2 = had_avx2;
}

TEST_F(VideoRender, TextMosaicRepeatsLines) {
  // Tile rows differ: row y has colour index y + 1 everywhere.
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 4; ++x) g->vram[0x20 + y * 4 + x] = static_cast<u8>((y + 1) * 0x11);
  for (int i = 1; i <= 8; ++i) pal(i, static_cast<u16>(i));
  map_entry(0x8000, 1);
  reg(0x008, (16 << 8) | 0x40);
  reg(0x04C, 3 << 4);  // 4 lines high
  reg(0x000, 0x0100);
  EXPECT_EQ(row(5)[0], 5);  // line 5 shows line 4
  EXPECT_EQ(row(3)[0], 1);
}

TEST_F(VideoRender, TextEightBitTilesUseTheWholePalette) {
  for (u32 i = 0; i < 64; ++i) g->vram[0x4000 + 64 + i] = static_cast<u8>(200 + (i & 7));
  pal(200, kRed);
  pal(207, kGreen);
  map_entry(0x8000, 1);
  reg(0x008, static_cast<u16>((16 << 8) | (1 << 2) | 0x80));
  reg(0x000, 0x0100);
  const auto r = row(0);
  EXPECT_EQ(r[0], kRed);
  EXPECT_EQ(r[7], kGreen);
}

TEST_F(VideoRender, AffineWraparoundAndTransparentOutside) {
  // 128x128 BG2 in mode 1: tile 1 at map column 15 of row 0, tile 0 is transparent.
  for (u32 i = 0; i < 64; ++i) g->vram[64 + i] = 5;
  pal(5, kRed);
  pal(0, kBlue);
  g->vram[0x8000 + 15] = 1;
  reg(0x000, 0x0401);
  reg(0x028, static_cast<u16>(-8 * 256));  // BG2X = -8.0
  reg(0x02A, 0xFFFF);
  reg(0x00C, 16 << 8);  // no wraparound
  auto r = row(0);
  EXPECT_EQ(r[0], kBlue);
  reg(0x00C, (16 << 8) | 0x2000);  // wraparound: x -8..-1 is x 120..127
  r = row(0);
  EXPECT_EQ(r[0], kRed);
  EXPECT_EQ(r[7], kRed);
  EXPECT_EQ(r[8], kBlue);
}

TEST_F(VideoRender, ReferencePointsReloadOnWritesAndAdvancePerLine) {
  reg(0x028, 0xFF00);
  reg(0x02A, 0x0FFF);  // 28-bit -256
  EXPECT_EQ(g->video.ref_x[0], -256);
  reg(0x03C, 0x0200);
  EXPECT_EQ(g->video.ref_y[1], 0x200);
  reg(0x022, 0x0010);  // BG2PB
  reg(0x026, 0xFF00);  // BG2PD = -1.0
  reg(0x000, 0x0080);  // forced blank still advances them
  for (int line = 0; line < 10; ++line) g->video_render_line(line);
  EXPECT_EQ(g->video.ref_x[0], -256 + 10 * 0x10);
  EXPECT_EQ(g->video.ref_y[0], -10 * 0x100);
}

// A write reloads only the point of the register written: a per-line write
// to BG2X alone (an HBlank DMA wave) must leave the Y point advancing.
TEST_F(VideoRender, ReferencePointWriteReloadsOnlyThatCoordinate) {
  struct Case {
    const char* name;
    u32 offset;
    int size;  // bytes written: 1, 2 or 4
    int bg;    // 0 = BG2, 1 = BG3
    bool x, y;  // which internal point reloads
  };
  const Case cases[] = {
      {"BG2X low half", io::BG2X_L, 2, 0, true, false},
      {"BG2X high half", io::BG2X_H, 2, 0, true, false},
      {"BG2Y low half", io::BG2Y_L, 2, 0, false, true},
      {"BG2Y high half", io::BG2Y_H, 2, 0, false, true},
      {"BG2X word", io::BG2X_L, 4, 0, true, false},
      {"BG2Y word", io::BG2Y_L, 4, 0, false, true},
      {"BG3X word", io::BG3X_L, 4, 1, true, false},
      {"BG3Y high byte", io::BG3Y_H + 1, 1, 1, false, true},
  };
  for (const Case& c : cases) {
    for (u32 r = io::BG2X_L; r < io::WIN0H; r += 2) g->io_set(r, 0);
    g->io_set(c.bg ? io::BG3X_L : io::BG2X_L, 0x0300);  // X registers hold 3.0,
    g->io_set(c.bg ? io::BG3Y_L : io::BG2Y_L, 0x0500);  // Y registers 5.0
    const i32 kept = 0x7777;
    g->video.ref_x = {kept, kept};
    g->video.ref_y = {kept, kept};
    const u32 addr = io::kBase + c.offset;
    if (c.size == 4) g->write32(addr, c.y ? 0x0500 : 0x0300);
    else if (c.size == 2) g->write16(addr, g->io_get(c.offset));
    else g->write8(addr, g->io[c.offset]);
    EXPECT_EQ(g->video.ref_x[c.bg], c.x ? 0x300 : kept) << c.name;
    EXPECT_EQ(g->video.ref_y[c.bg], c.y ? 0x500 : kept) << c.name;
    EXPECT_EQ(g->video.ref_x[1 - c.bg], kept) << c.name;
    EXPECT_EQ(g->video.ref_y[1 - c.bg], kept) << c.name;
  }
}

// With mosaic an affine or bitmap background shows, at column x of line y,
// what it shows without mosaic at the first column and line of the block.
TEST_F(VideoRender, MosaicBlocksAffineAndBitmapBackgrounds) {
  hide_all_objects();
  for (u32 i = 0; i < 256; ++i) pal(i, static_cast<u16>((i * 129) & 0x7FFF));
  for (u32 i = 0; i < 0x4000; ++i) g->vram[i] = static_cast<u8>(i * 7 + i / 64 + 1);  // tiles, mostly opaque
  for (u32 i = 0; i < 1024; ++i) g->vram[0x4000 + i] = static_cast<u8>(i * 5 + i / 32);    // 256x256 map
  struct Case {
    const char* name;
    u16 dispcnt;
    u16 bgcnt;
    u16 mosaic;  // MOSAIC: H - 1 in bits 0-3, V - 1 in bits 4-7
  };
  const Case cases[] = {
      {"affine 4x3", 0x0402, static_cast<u16>((8 << 8) | (1 << 14) | 0x2000), 3 | (2 << 4)},
      {"affine 7x1", 0x0402, static_cast<u16>((8 << 8) | (1 << 14) | 0x2000), 6},
      {"affine without wraparound 2x5", 0x0402, static_cast<u16>((8 << 8) | (1 << 14)), 1 | (4 << 4)},
      {"mode 3 bitmap 5x4", 0x0403, 0, 4 | (3 << 4)},
      {"mode 4 bitmap 3x2", 0x0404, 0, 2 | (1 << 4)},
  };
  // Rotated and scaled, the picture shifted so the block edges are not texel edges.
  reg(0x020, 200);
  reg(0x022, static_cast<u16>(-90));
  reg(0x024, 90);
  reg(0x026, 200);
  reg(0x028, 0x0380);
  reg(0x02C, 0x0240);
  for (const Case& c : cases) {
    reg(0x000, c.dispcnt);
    reg(0x04C, c.mosaic);
    const int h = (c.mosaic & 15) + 1;
    const int v = ((c.mosaic >> 4) & 15) + 1;
    for (int line : {0, 7, 13}) {
      reg(0x00C, c.bgcnt);
      const auto plain = row(line - line % v);
      reg(0x00C, static_cast<u16>(c.bgcnt | 0x40));
      const auto blocked = row(line);
      int differs = 0;
      for (int x = 0; x < kScreenWidth; ++x) {
        ASSERT_EQ(blocked[x], plain[x - x % h]) << c.name << ", line " << line << ", column " << x;
        differs += plain[x] != blocked[x];
      }
      if (h > 1) {
        EXPECT_GT(differs, 0) << c.name << ": the mosaic must change the picture";
      }
    }
  }
}

TEST_F(VideoRender, WideMarginLeavesTheScreenPictureUnchanged) {
  hide_all_objects();
  column_tile4(0x20);
  for (int i = 1; i <= 8; ++i) pal(i, static_cast<u16>(0x421 * i));
  for (u32 i = 0; i < 32 * 32; ++i) map_entry(0x8000 + 2 * i, static_cast<u16>(1 | ((i & 1) << 10)));
  reg(0x008, (16 << 8) | 0x40);
  reg(0x04C, 0x2);
  reg(0x010, 3);
  solid_tile4(0x10000, 2);
  obj_pal(2, kRed);
  object(0, 0, 236, 0);  // straddles the right edge
  object(1, 0, 508, 0);  // straddles the left edge
  reg(0x000, 0x1100);
  const auto narrow = row(0);
  g->set_wide_margin(22);
  const auto wide = row(0);
  EXPECT_EQ(wide, narrow);
  // Nothing detected for this scene: the margins are black.
  EXPECT_EQ(g->wide_framebuffer[0], 0);
  EXPECT_EQ(g->wide_framebuffer[283], 0);
}

}  // namespace
}  // namespace talvenmor::gba

namespace talvenmor::gba {
namespace {

// Margins while a scene is recognised (the scene set by hand here; the game
// layer recognises real ones). Line 0 is avoided because the scene is
// decided afresh there.
class WideMargins : public VideoRender {
 protected:
  static constexpr int kMargin = 8;
  static constexpr u16 kLevel = 0x0155;  // tile 0: what the level map's entries point at here
  void SetUp() override {
    VideoRender::SetUp();
    pal(0, kWhite);
    pal(1, kRed);
    pal(2, kBlue);
    pal(3, kLevel);
    solid_tile4(0x00, 3);
    solid_tile4(0x20, 1);
    solid_tile4(0x40, 2);
    for (u32 i = 0; i < 32 * 32; ++i) {
      map_entry(0x8000 + 2 * i, 1);  // BG0: red
      map_entry(0x8800 + 2 * i, 2);  // BG1: blue, behind
    }
    reg(0x008, 16 << 8);
    reg(0x00A, (17 << 8) | 1);
    reg(0x000, 0x0300);
    g->set_wide_margin(kMargin);
    g->scene.active = true;
  }
  std::vector<u16> wide_row(int line) {
    g->video_render_line(line);
    const int w = kScreenWidth + 2 * kMargin;
    return {g->wide_framebuffer.begin() + line * w, g->wide_framebuffer.begin() + (line + 1) * w};
  }
};

TEST_F(WideMargins, BackgroundsContinueOrStepAsideByMode) {
  auto r = wide_row(5);
  EXPECT_EQ(r[0], kRed);  // mode 0: the background's own map continues
  EXPECT_EQ(r[kMargin + kScreenWidth + 7], kRed);
  g->scene.bg[0].mode = MarginMode::Hidden;  // BG1 shows there
  r = wide_row(5);
  EXPECT_EQ(r[0], kBlue);
  EXPECT_EQ(r[kMargin], kRed);
}

TEST_F(WideMargins, LevelMapModeDrawsOnlyInsideTheLevel) {
  SceneBg& w = g->scene.bg[0];
  w.mode = MarginMode::LevelMap;
  w.tiles_w = 30;  // 240 pixels
  w.tiles_h = 20;
  w.x_offset = 4;  // screen column -4 is level column 0
  auto r = wide_row(5);
  EXPECT_EQ(r[3], kBlue);   // column -5: left of the level, transparent
  EXPECT_EQ(r[4], kLevel);  // column -4: level column 0
  EXPECT_EQ(r[7], kLevel);
  EXPECT_EQ(r[kMargin + kScreenWidth], kBlue);  // level column 244: beyond its width
  // As the reference background, pixels outside the level turn black.
  g->scene.ref_bg = 0;
  r = wide_row(5);
  EXPECT_EQ(r[3], 0);
  EXPECT_EQ(r[4], kLevel);
  EXPECT_EQ(r[kMargin + kScreenWidth], 0);
  EXPECT_EQ(r[kMargin + 100], kRed);  // the screen itself is never touched
}

TEST_F(WideMargins, LevelMapTilesKeepTheirFlipsAndPalette) {
  // Tile 4: row 2 has colour index x + 1, every other row index 9.
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; x += 2)
      g->vram[0x80 + y * 4 + x / 2] = y == 2 ? static_cast<u8>((x + 1) | ((x + 2) << 4)) : u8{0x99};
  for (u32 k = 1; k <= 9; ++k) pal(16 + k, static_cast<u16>(0x100 + k));
  // Metatile 0 everywhere; its top-left entry is tile 4, flipped both ways, palette 1.
  put16(g->ewram.data() + 0x1000, static_cast<u16>(4 | 0x400 | 0x800 | (1 << 12)));
  SceneBg& w = g->scene.bg[0];
  w.mode = MarginMode::LevelMap;
  w.map_addr = 0x02000000;
  w.meta_addr = 0x02001000;
  w.map_width = 20;
  w.tiles_w = 40;
  w.tiles_h = 40;
  w.x_offset = kMargin;  // wide pixel i is level column i
  const auto r = wide_row(5);  // level row 5, tile row 2 once flipped
  for (int i = 0; i < kMargin; ++i) EXPECT_EQ(r[i], 0x100 + 8 - i) << "column " << i;
}

TEST_F(WideMargins, AffineBackgroundsAreTransparentInTheMargins) {
  for (u32 i = 0; i < 64; ++i) g->vram[0x4000 + i] = 1;  // BG2 tile 0 all colour 1 (red)
  reg(0x00C, (1 << 2) | (20 << 8) | 0x2000);              // wraps: opaque everywhere
  reg(0x000, 0x0402);
  auto r = wide_row(5);
  EXPECT_EQ(r[0], kWhite);
  EXPECT_EQ(r[kMargin], kRed);
}

}  // namespace
}  // namespace talvenmor::gba
