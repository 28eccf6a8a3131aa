// Video rules taken from pictures of real hardware: the public hardware test
// ROMs compared with the picture the hardware showed (or, where none is kept,
// with our golden picture of the ROM's own verdict), and our ROM for what
// they leave open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "app/app_image.h"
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

struct Rgb {
  int r, g, b;
};

Rgb to_rgb(u16 c) { return {(c & 31) * 255 / 31, ((c >> 5) & 31) * 255 / 31, ((c >> 10) & 31) * 255 / 31}; }

int distance(Rgb a, Rgb b) { return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b); }

// The hardware's picture. A capture at 240x160 is compared colour by colour;
// a scaled capture (screen at `left`, `top`, `scale` pixels per screen pixel)
// has its own colours and blurred edges, so each of our colours stands for
// the mean capture colour of its pixels, and a pixel differs when its capture
// colour is nearer to another one's mean.
struct Capture {
  const char* folder;  // below hw-test/ppu
  int frames;
  double left, top, scale;
  int allowed;  // differing pixels allowed
};

const Capture kCaptures[] = {
    // Objects at columns 16-71 in 16 bands of block sizes 1-16; exact.
    {"sprite-hmosaic", 10, 0, 0, 1, 0},
    // Text rows that BG0, objects or forced blank switch; a 2.5x capture.
    {"dispcnt-latch", 60, 1, 0, 2.5, 48},
};

Rgb capture_pixel(const Image& image, const Capture& c, int x, int y) {
  const int cx = static_cast<int>(c.left + (x + 0.5) * c.scale);
  const int cy = static_cast<int>(c.top + (y + 0.5) * c.scale);
  const u8* p = image.pixels.data() + 4 * (static_cast<std::size_t>(cy) * image.width + cx);
  return {p[0], p[1], p[2]};
}

int differing_pixels(const Gba& g, const Image& image, const Capture& c) {
  int differing = 0;
  if (c.scale == 1) {
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        differing += distance(to_rgb(g.framebuffer[y * kScreenWidth + x]), capture_pixel(image, c, x, y)) > 3 * 12 * 12;
    return differing;
  }
  struct Sum {
    long r = 0, g = 0, b = 0, n = 0;
  };
  std::map<u16, Sum> sums;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb p = capture_pixel(image, c, x, y);
      Sum& s = sums[g.framebuffer[y * kScreenWidth + x]];
      s.r += p.r, s.g += p.g, s.b += p.b, ++s.n;
    }
  }
  std::map<u16, Rgb> mean;
  for (const auto& [colour, s] : sums) mean[colour] = {int(s.r / s.n), int(s.g / s.n), int(s.b / s.n)};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb p = capture_pixel(image, c, x, y);
      const u16 ours = g.framebuffer[y * kScreenWidth + x];
      const int own = distance(p, mean[ours]);
      for (const auto& [colour, m] : mean) {
        if (colour != ours && distance(p, m) < own) {
          ++differing;
          break;
        }
      }
    }
  }
  return differing;
}

class HardwareCapture : public ::testing::TestWithParam<Capture> {};

TEST_P(HardwareCapture, MatchesTheHardwarePicture) {
  const Capture& c = GetParam();
  const auto dir = shared_dir();
  if (dir.empty()) GTEST_SKIP() << "the shared test ROM folder is absent";
  const auto folder = dir / "test-roms" / "hw-test" / "ppu" / c.folder;
  auto rom = load(folder / (std::string(c.folder) + ".gba"));
  const auto png = load(folder / "expected.png");
  if (rom.empty() || png.empty()) GTEST_SKIP() << c.folder << " or its expected picture is absent";
  const Image image = decode_png(png.data(), png.size());
  ASSERT_GE(image.width, static_cast<int>(c.left + kScreenWidth * c.scale));
  ASSERT_GE(image.height, static_cast<int>(c.top + kScreenHeight * c.scale));
  auto g = make_console(std::move(rom));
  for (int f = 0; f < c.frames; ++f) g->run_frame();
  const int differing = differing_pixels(*g, image, c);
  EXPECT_LE(differing, c.allowed) << c.folder << ": frame written to "
                                  << dump_frame(*g, std::string("hw_") + c.folder).string();
}

INSTANTIATE_TEST_SUITE_P(Roms, HardwareCapture, ::testing::ValuesIn(kCaptures), [](const auto& info) {
  std::string name = info.param.folder;
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name;
});

// The ROM writes and reads the VRAM mirror in mode 0 and mode 3 and lists
// each check with PASS or FAIL; the golden picture ends "congratulations!"
// (all 10 passed, as on hardware).
TEST(HardwareRoms, VramMirrorPassesAllChecks) {
  const auto dir = shared_dir();
  if (dir.empty()) GTEST_SKIP() << "the shared test ROM folder is absent";
  auto rom = load(dir / "test-roms" / "hw-test" / "ppu" / "vram-mirror" / "vram-mirror.gba");
  if (rom.empty()) GTEST_SKIP() << "vram-mirror.gba is absent";
  auto g = make_console(std::move(rom));
  for (int f = 0; f < 120; ++f) g->run_frame();
  const std::string hash = frame_hash(*g);
  EXPECT_EQ(hash, "eeadff93fa21dfe4eeba9b3075e6000e49bc1949") << "frame written to " << dump_frame(*g, "hw_vram_mirror").string();
}

// video_switch_on.gba (see its source): which layer each line shows, at a
// column beside the object (10) and one under it (120).
TEST(HardwareRoms, SwitchingOnWaitsThreeLinesSwitchingOffDoesNot) {
  auto rom = load(own_rom("video_switch_on.gba"));
  ASSERT_FALSE(rom.empty()) << "video_switch_on.gba was not built";
  auto g = make_console(std::move(rom));
  for (int f = 0; f < 10; ++f) g->run_frame();
  constexpr u16 kBackdrop = 0x2842, kBg = 0x1304, kObj = 0x03FF, kWhite = 0x7FFF;
  struct Line {
    int line;
    u16 beside, under;
    const char* why;
  };
  const Line lines[] = {
      {22, kBackdrop, kBackdrop, "BG0 switched on at line 20 waits"},
      {23, kBg, kBg, "and shows from line 23"},
      {40, kBackdrop, kBackdrop, "BG0 switched off at line 40 goes at once"},
      {64, kBackdrop, kBackdrop, "switched on, off and on again at 60-62: the wait starts again"},
      {65, kBg, kBg, "and ends three lines after the last switch"},
      {80, kWhite, kWhite, "forced blank from line 80 at once"},
      {92, kWhite, kWhite, "forced blank ended at line 90 still shows"},
      {93, kBg, kBg, "the picture is back from line 93"},
      {99, kBg, kObj, "the object from line 96"},
      {100, kBg, kBg, "objects switched off at line 100 go at once"},
      {112, kBg, kBg, "objects switched on at line 110 wait"},
      {113, kBg, kObj, "and show from line 113"},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(g->framebuffer[l.line * kScreenWidth + 10], l.beside) << "line " << l.line << ": " << l.why;
    EXPECT_EQ(g->framebuffer[l.line * kScreenWidth + 120], l.under) << "line " << l.line << ": " << l.why;
  }
}

// A snapshot taken while a layer waits to show keeps the wait; the bytes it
// uses were zero in older snapshots, where nothing waits.
TEST(HardwareRoms, SnapshotKeepsTheSwitchOnWait) {
  auto g = make_console();
  g->io_write16(io::DISPCNT, 0x0100);
  ASSERT_EQ(g->video.switch_on_line[0], 1);
  auto h = make_console();
  ASSERT_TRUE(h->load_state(g->save_state()));
  EXPECT_EQ(h->video.switch_on_line, g->video.switch_on_line);
  EXPECT_EQ(h->save_state(), g->save_state());
}

}  // namespace
}  // namespace talvenmor::gba
