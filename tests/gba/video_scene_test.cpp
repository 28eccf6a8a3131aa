// Golden pictures: our scene ROMs (one per renderer feature), the public
// picture ROMs and the result screens of the public check ROMs. Each picture
// was checked by eye once; its hash now guards it. On a mismatch the frame is
// written as a BMP (see video_test_support.h) to look at.
#include <gtest/gtest.h>

#include "gba/video_draw.h"
#include "gba_tests_support.h"
#include "video_test_support.h"

namespace talvenmor::gba {
namespace {

using testing::dump_frame;
using testing::frame_hash;
using testing::load;
using testing::make_console;
using testing::own_rom;
using testing::shared_dir;

struct Scene {
  const char* rom;
  const char* hash;
  const char* shows;
  friend void PrintTo(const Scene& s, std::ostream* os) { *os << s.rom; }
};

// The scenes hold still once set up; 30 frames leave room for the slowest setup.
constexpr int kSceneFrames = 30;

const Scene kScenes[] = {
    {"video_text.gba", "4b202a397dcd54347ad1297a42de421c04757247", "four text backgrounds: sizes, scrolls, 4/8 bpp, flips, shared priority"},
    {"video_affine.gba", "655c164f745a8f04a2069786464fcb69f3248aee", "rotated BG2 with wraparound under a rotated BG3 without"},
    {"video_mode3.gba", "aa5504325be5eb9409e3be3c4202012ae7405602", "mode 3 picture offset by the reference point; only the object above tile 511"},
    {"video_mode4.gba", "5988e6dd682ccb6d97a48a680f3a29e5ca2476a1", "mode 4 second page with transparent holes"},
    {"video_mode5.gba", "c8ff4e1a34719d0c3dc5a1779e28075c81b3cb5e", "mode 5 second page magnified"},
    {"video_objects.gba", "1089450562b3f0aaea4f462d7751117550c5e7f3", "128 objects: shapes, sizes, flips, affine, double size, 1D mapping"},
    {"video_objects_2d.gba", "15c538b313d77bbbb718764978a2301b95fd0ee4", "2D mapping, 256 colours, objects wrapping at the edges"},
    {"video_windows.gba", "90141456d3b81c765ebe1a5766ec436fc1ff90a1", "window 0, wrapping window 1, object window with darkening"},
    {"video_blend.gba", "117adbc06f993e7936709bacbab1d66e0245a5c0", "alpha, EVA 17, brighten, darken bands and a semi-transparent object"},
    {"video_mosaic.gba", "c3160a49bbad11a656ebae154192c56c2b7b2e0e", "mosaic on BG0 and one object"},
    {"video_hdma.gba", "044090cddb8307bebd0fc7a54582c395f2309bea", "HBlank DMA writing BG0HOFS per line"},
    {"video_affine_hdma.gba", "192d46e7258b288da42b4578629e2062514dd320", "HBlank DMA writing only BG2X per line: a wave over rows that keep stepping down"},
    {"video_mosaic_affine.gba", "53760371cb67cf55550794d540aa93a0a16ba81f", "rotated BG2 in mosaic blocks beside the same BG3 without"},
    {"video_mosaic_bitmap.gba", "dce650b82c66f4446cde3fe63294d05ccee20b8e", "mode 3 picture in mosaic blocks, shifted by the reference point"},
};

class VideoScene : public ::testing::TestWithParam<Scene> {};

// Both copies of the compositor's and affine backgrounds' loops (any processor,
// AVX2) draw the picture; video_affine shows a wrapping and a clipped affine
// background.
TEST_P(VideoScene, MatchesGoldenPicture) {
  const Scene& s = GetParam();
  const auto rom = load(own_rom(s.rom));
  ASSERT_FALSE(rom.empty()) << s.rom << " was not built";
  const bool had_avx2 = draw::draw_with_avx2;
  for (const bool avx2 : {false, true}) {
    if (avx2 && !__builtin_cpu_supports("avx2")) continue;
    draw::draw_with_avx2 = avx2;
    auto g = make_console(rom);
    for (int f = 0; f < kSceneFrames; ++f) g->run_frame();
    const std::string hash = frame_hash(*g);
    if (hash != s.hash) {
      ADD_FAILURE() << s.rom << " (" << s.shows << ")" << (avx2 ? " with AVX2" : "") << " hash " << hash
                    << ", frame written to " << dump_frame(*g, std::string(s.rom)).string();
    }
  }
  draw::draw_with_avx2 = had_avx2;
}

INSTANTIATE_TEST_SUITE_P(Roms, VideoScene, ::testing::ValuesIn(kScenes),
                         [](const auto& info) {
                           std::string name = info.param.rom;
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

struct PublicPicture {
  const char* rom;  // relative to gba-tests
  u32 patch;        // ROM offset of a failure branch to neutralise (0 = none)
  const char* hash;
  friend void PrintTo(const PublicPicture& p, std::ostream* os) { *os << p.rom; }
};

// hello/shades/stripes draw pictures; the others end on their result screen
// (arm.gba with its check 234 neutralised as in the processor tests, bios.gba
// failing its check 3 as explained in bios_public_rom_test.cpp).
const PublicPicture kPublic[] = {
    {"ppu/hello.gba", 0, "4d06cc9b550362b2d23b6e1328ffb2fd46c73bc8"},
    {"ppu/shades.gba", 0, "d4e5cdbd06466cb143b83e81c122fac63a3440a2"},
    {"ppu/stripes.gba", 0, "319cfdb025d398278a8ffe63ad1b800b4b89cf50"},
    {"arm/arm.gba", 0xCF0, "352320c833c132344f31c2f69194ae5e0f901e60"},
    {"thumb/thumb.gba", 0, "352320c833c132344f31c2f69194ae5e0f901e60"},
    {"memory/memory.gba", 0, "352320c833c132344f31c2f69194ae5e0f901e60"},
    {"bios/bios.gba", 0, "53c6735dc583ca942f653c6f183a4c22c69e8cd3"},
};

class PublicRomPicture : public ::testing::TestWithParam<PublicPicture> {};

TEST_P(PublicRomPicture, MatchesGoldenPicture) {
  const PublicPicture& p = GetParam();
  const auto dir = shared_dir();
  if (dir.empty()) GTEST_SKIP() << "the shared test ROM folder is absent";
  auto rom = load(dir / "test-roms" / "gba-tests" / p.rom);
  if (rom.empty()) GTEST_SKIP() << p.rom << " is absent";
  if (p.patch) {
    put32(rom.data() + p.patch, 0xE320F000);
    put32(rom.data() + p.patch + 8, 0xE320F000);
  }
  auto g = make_console(std::move(rom));
  ASSERT_TRUE(testing::run_to_final_loop(*g, 600)) << g->debug_state();
  // The result text is drawn before the final loop; one more frame shows it.
  g->run_frame();
  const std::string hash = frame_hash(*g);
  if (hash != p.hash) {
    std::string name = p.rom;
    name = name.substr(name.find('/') + 1);
    ADD_FAILURE() << p.rom << " hash " << hash << ", frame written to " << dump_frame(*g, "public_" + name).string();
  }
}

INSTANTIATE_TEST_SUITE_P(Roms, PublicRomPicture, ::testing::ValuesIn(kPublic),
                         [](const auto& info) {
                           std::string name = info.param.rom;
                           name = name.substr(name.find('/') + 1);
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace talvenmor::gba
