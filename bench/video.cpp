// Video renderer speed.
//   Whole frames of a drawing-heavy scene: mode 0 with four scrolled
//   backgrounds (16 and 256 colours), 128 objects (a quarter affine, some
//   semi-transparent, two object-window objects), alpha blending, windows 0
//   and 1 and the object window all on. The processor sits halted and every
//   line is drawn (no reuse of unchanged lines), so the figure is almost all
//   line drawing. Measured at the normal width and with the widest margin.
//   Whole frames of test ROM scenes (processor included): the object scene,
//   the colour-effect scene and the busy snapshot ROM, a fixed frame count,
//   as the program runs them and again with every line drawn.
//   Lines only: the 160 lines of a still scene drawn again and again, nothing
//   else running, so the figure is the renderer alone (the objects scene and
//   the affine scene among them).
//
//   bench_video [SECONDS]   (measuring time of the time-budgeted figures, default 2)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/file_io.h"
#include "frame_rate.h"
#include "game/scene.h"
#include "gba/gba.h"

namespace {

using namespace talvenmor::gba;
using Clock = std::chrono::steady_clock;

// With windows: windows 0, 1 and the object window on; without, alpha blending alone.
void build_scene(Gba& g, bool windows) {
  for (u32 i = 0; i < kPaletteSize; i += 2) put16(g.palette.data() + i, static_cast<u16>(i * 37));
  // Tiles: 4-bpp and 8-bpp noise with some transparent pixels, object tiles likewise.
  u32 seed = 12345;
  for (u32 i = 0; i < 0x18000; ++i) {
    seed = seed * 1103515245 + 12345;
    const u8 b = static_cast<u8>(seed >> 16);
    g.vram[i] = (b & 0x0F) == 0 ? 0 : b;
  }
  // Maps: backgrounds 0-3 at screen blocks 24, 26, 28, 30.
  for (u32 bg = 0; bg < 4; ++bg)
    for (u32 i = 0; i < 2048; ++i)
      put16(g.vram.data() + (24 + 2 * bg) * 0x800 + 2 * i, static_cast<u16>((i * 7 + bg) & 0x1FF) | static_cast<u16>((i & 3) << 10) | static_cast<u16>((i & 15) << 12));
  g.io_write16(io::BG0CNT, static_cast<u16>(0 | (0 << 2) | (24 << 8) | (1 << 14)));
  g.io_write16(io::BG1CNT, static_cast<u16>(1 | (1 << 2) | 0x80 | (26 << 8)));
  g.io_write16(io::BG2CNT, static_cast<u16>(2 | (0 << 2) | (28 << 8) | (1 << 14)));
  g.io_write16(io::BG3CNT, static_cast<u16>(3 | (1 << 2) | (30 << 8)));
  for (u32 bg = 0; bg < 4; ++bg) {
    g.io_write16(io::BG0HOFS + 4 * bg, static_cast<u16>(13 * bg + 5));
    g.io_write16(io::BG0VOFS + 4 * bg, static_cast<u16>(7 * bg + 3));
  }
  for (int n = 0; n < 128; ++n) {
    const bool affine = n % 4 == 0;
    const u16 mode = windows && (n == 5 || n == 77) ? 2 : (n % 6 == 1 ? 1 : 0);
    const u16 a0 = static_cast<u16>(((n * 11) % 160) | (affine ? 0x300 : 0) | (mode << 10) |
                                    ((n % 7 == 0) ? 0x2000 : 0) | ((n % 3) << 14));
    const u16 a1 = static_cast<u16>(((n * 29) % 240) | (((n / 3) % 4) << 14) | (affine ? ((n / 4) % 32) << 9 : 0));
    const u16 a2 = static_cast<u16>(((n * 13) & 0x3FF) | ((n & 3) << 10) | ((n & 15) << 12));
    put16(g.oam.data() + 8 * n, a0);
    put16(g.oam.data() + 8 * n + 2, a1);
    put16(g.oam.data() + 8 * n + 4, a2);
    put16(g.oam.data() + 8 * n + 6, static_cast<u16>(n % 4 == 0 || n % 4 == 3 ? 0x00F0 : 0x0030));
  }
  g.io_write16(io::WIN0H, 0x10A0);
  g.io_write16(io::WIN0V, 0x2080);
  g.io_write16(io::WIN1H, 0xC828);
  g.io_write16(io::WIN1V, 0x7820);
  g.io_write16(io::WININ, 0x3F1F);
  g.io_write16(io::WINOUT, 0x3F37);
  g.io_write16(io::BLDCNT, static_cast<u16>(0x0013 | (1 << 6) | 0x2E00));
  g.io_write16(io::BLDALPHA, 0x0A06);
  g.io_write16(io::DISPCNT, static_cast<u16>(0x0F00 | 0x1000 | 0x0040 | (windows ? 0xE000 : 0)));
}

// A console whose processor halts at once and again after every wake-up: swi 2; b back.
std::unique_ptr<Gba> halted_console() {
  std::vector<u8> rom(1024, 0);
  put32(rom.data(), 0xEF020000);
  put32(rom.data() + 4, 0xEAFFFFFD);
  return std::make_unique<Gba>(std::move(rom), std::filesystem::path());
}

std::unique_ptr<Gba> rom_console(const char* name) {
  std::vector<u8> rom;
  const auto path = std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / name;
  if (!talvenmor::read_file(path, rom)) {
    std::fprintf(stderr, "bench_video: %s is missing\n", path.c_str());
    return nullptr;
  }
  return std::make_unique<Gba>(std::move(rom), std::filesystem::path());
}

// Frames per second of the synthetic scene drawn with the given widescreen margin.
void measure_scene(const char* label, int margin, double budget) {
  auto console = halted_console();
  console->line_reuse = false;
  talvenmor::game::watch_scenes(*console);  // as the program runs it
  console->set_wide_margin(margin);
  build_scene(*console, true);
  talvenmor::bench::report_frame_rate(label, *console, budget);
}

// Frames per second of a test ROM over a fixed number of frames after a warm-up.
void measure_rom(const char* name, int frames, bool line_reuse) {
  auto console = rom_console(name);
  if (!console) return;
  console->line_reuse = line_reuse;
  std::vector<i16> audio;
  auto frame = [&] {
    console->run_frame();
    audio.clear();
    console->take_audio(audio);
  };
  for (int i = 0; i < 30; ++i) frame();
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) frame();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-24s %8.1f fps  (%d frames in %.2f s)%s\n", name, frames / seconds, frames, seconds,
              line_reuse ? "" : ", every line drawn");
}

// Frames per second of drawing the 160 lines of the console's current scene
// alone; the affine reference points are put back after every frame.
void measure_lines(const char* label, Gba& g, double budget) {
  g.line_reuse = false;
  const auto ref_x = g.video.ref_x;
  const auto ref_y = g.video.ref_y;
  auto frame = [&] {
    for (int line = 0; line < kScreenHeight; ++line) g.video_render_line(line);
    g.video.ref_x = ref_x;
    g.video.ref_y = ref_y;
  };
  const auto r = talvenmor::bench::measure_rate(frame, 10, budget);
  std::printf("%-24s %8.1f fps  (%ld frames of lines in %.2f s)\n", label, r.frames / r.seconds, r.frames, r.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const double budget = argc > 1 ? std::atof(argv[1]) : 2.0;
  measure_scene("video-heavy", 0, budget);
  // The same scene 284 pixels wide (nothing detected, so the margins end black).
  measure_scene("video-heavy-wide", kMaxWideMargin, budget);

  for (const bool reuse : {true, false}) {
    measure_rom("video_objects.gba", 300, reuse);
    measure_rom("video_blend.gba", 300, reuse);
    measure_rom("snapshot_busy.gba", 300, reuse);
  }

  {
    auto g = halted_console();
    build_scene(*g, true);
    measure_lines("lines: windows+alpha", *g, budget);
  }
  {
    auto g = halted_console();
    build_scene(*g, false);
    measure_lines("lines: alpha", *g, budget);
  }
  if (auto g = rom_console("video_objects.gba")) {
    for (int i = 0; i < 30; ++i) g->run_frame();
    measure_lines("lines: video_objects", *g, budget);
  }
  // Two rotated affine backgrounds, one wrapping, one clipped.
  if (auto g = rom_console("video_affine.gba")) {
    for (int i = 0; i < 30; ++i) g->run_frame();
    measure_lines("lines: video_affine", *g, budget);
  }
  return 0;
}
