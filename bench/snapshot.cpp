// Core snapshot speed: save_state and load_state per call on a busy test ROM,
// and emulation speed with sound running.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/file_io.h"
#include "gba/gba.h"

using talvenmor::gba::Gba;
using talvenmor::gba::i16;
using talvenmor::gba::u8;
using Clock = std::chrono::steady_clock;

int main() {
  std::vector<u8> rom;
  const auto path = std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / "snapshot_busy.gba";
  if (!talvenmor::read_file(path, rom)) {
    std::fprintf(stderr, "bench_snapshot: %s is missing\n", path.c_str());
    return 1;
  }
  auto g = std::make_unique<Gba>(rom, std::filesystem::path());
  std::vector<i16> audio;
  // Reserving up front means the buffer never has to grow while frames are being timed.
  audio.reserve(4096);

  const int frames = 600;
  auto t0 = Clock::now();
  for (int i = 0; i < frames; ++i) {
    g->run_frame();
    audio.clear();
    g->take_audio(audio);
  }
  const double run_s = std::chrono::duration<double>(Clock::now() - t0).count();
  // The rate is frames over seconds: for example, 600 frames in 0.5 s print 1200 frames/s and
  // 0.833 ms per frame.
  std::printf("busy ROM with sound: %.0f frames/s (%.3f ms per frame)\n", frames / run_s, 1000 * run_s / frames);

  const int n = 300;
  std::vector<u8> snap;
  t0 = Clock::now();
  // Each call replaces snap, so only the last snapshot is kept; that one is loaded 300 times
  // below.
  for (int i = 0; i < n; ++i) snap = g->save_state();
  const double save_s = std::chrono::duration<double>(Clock::now() - t0).count();

  t0 = Clock::now();
  bool ok = true;
  // With &=, a single failed load clears ok, which marks the output and makes the exit code 1.
  for (int i = 0; i < n; ++i) ok &= g->load_state(snap);
  const double load_s = std::chrono::duration<double>(Clock::now() - t0).count();

  std::printf("save_state: %.1f us per call (%zu bytes)\n", 1e6 * save_s / n, snap.size());
  std::printf("load_state: %.1f us per call%s\n", 1e6 * load_s / n, ok ? "" : " (FAILED)");
  return ok ? 0 : 1;
}
