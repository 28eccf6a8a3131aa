// What run-ahead costs the core per real frame: the real frame alone, then
// with a checkpoint, 1 or 2 frames looked ahead and the return, as the window
// application does each pass. The presenter is left out, so the figures hold
// on a busy machine better than bench_app's.
//
//   bench_run_ahead [SECONDS] [ROM...]   (default 2 s each on cpu_bench_game.gba)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/file_io.h"
#include "frame_rate.h"
#include "gba/gba.h"

using talvenmor::gba::Gba;

int main(int argc, char** argv) {
  const double budget = argc > 1 ? std::atof(argv[1]) : 2.0;
  std::vector<std::filesystem::path> roms;
  for (int i = 2; i < argc; ++i) roms.emplace_back(argv[i]);
  if (roms.empty()) roms.push_back(std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / "cpu_bench_game.gba");
  for (const auto& path : roms) {
    std::vector<talvenmor::gba::u8> rom;
    if (!talvenmor::read_file(path, rom)) {
      std::fprintf(stderr, "bench_run_ahead: %s is missing\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.filename().c_str());
    double alone_ms = 0;
    for (const int ahead : {0, 1, 2}) {
      auto g = std::make_unique<Gba>(rom, std::filesystem::path());
      Gba::Checkpoint point;
      std::vector<std::int16_t> audio;
      const talvenmor::bench::Rate r = talvenmor::bench::measure_rate(
          [&] {
            g->run_frame();
            audio.clear();
            g->take_audio(audio);
            if (ahead == 0) return;
            g->save_checkpoint(point);
            g->battery_writes = false;
            for (int i = 0; i < ahead; ++i) g->run_frame();
            g->restore_checkpoint(point);
            g->battery_writes = true;
          },
          30, budget);
      const double ms = 1000.0 * r.seconds / static_cast<double>(r.frames);
      if (ahead == 0) alone_ms = ms;
      std::printf("  run-ahead %d: %7.1f real frames/s  %.3f ms per frame  (%.2fx the real frame alone)\n", ahead,
                  static_cast<double>(r.frames) / r.seconds, ms, ms / alone_ms);
    }
  }
  return 0;
}
