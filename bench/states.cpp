// Rewind and save-state figures: History::push/pop of consecutive snapshots of
// a running busy test ROM (and of synthetic snapshots), Store::save and info.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "base/file_io.h"
#include "gba/gba.h"
#include "states/rewind.h"
#include "states/store.h"

using namespace talvenmor;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

double us_since(Clock::time_point t) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

// Collects the figures for one history: one time per push, the size of the last snapshot pushed
// and the largest amount held after any push.
struct Figures {
  std::vector<double> push_us;
  std::size_t snapshot_bytes = 0;
  std::size_t peak_held = 0;  // entries plus base
};

// Sorts the push times to read percentiles (with 600 pushes the median is index 300 and p99 is
// index 594). It then pops the history until pop fails and times those pops, so h is empty
// afterwards.
void report(const char* name, Figures& f, rewind::History& h) {
  std::sort(f.push_us.begin(), f.push_us.end());
  double sum = 0;
  for (double v : f.push_us) sum += v;
  std::printf("%s: %zu pushes of %zu-byte snapshots\n", name, f.push_us.size(), f.snapshot_bytes);
  std::printf("  push: mean %.1f us, median %.1f us, p99 %.1f us, max %.1f us\n",
              sum / f.push_us.size(), f.push_us[f.push_us.size() / 2],
              f.push_us[f.push_us.size() * 99 / 100], f.push_us.back());
  std::printf("  entries %zu, %.0f bytes per entry, total %zu bytes\n", h.entries.size(),
              h.entries.empty() ? 0.0 : double(h.total_bytes) / h.entries.size(), h.total_bytes);
  // The check passes when the peak never went more than one snapshot above the history's byte
  // limit.
  std::printf("  peak held %zu bytes; bound max_bytes + one snapshot = %zu bytes: %s\n",
              f.peak_held, h.max_bytes + f.snapshot_bytes,
              f.peak_held <= h.max_bytes + f.snapshot_bytes ? "within" : "EXCEEDED");
  std::size_t pops = 0;
  auto t = Clock::now();
  while (h.pop()) ++pops;
  double total = us_since(t);
  std::printf("  pop: %zu pops, mean %.1f us\n", pops, pops ? total / pops : 0.0);
}

// Only the push is timed. The peak is read after the push, from the entries' total plus the base.
void push_timed(rewind::History& h, Figures& f, Bytes snapshot) {
  f.snapshot_bytes = snapshot.size();
  auto t = Clock::now();
  h.push(std::move(snapshot));
  f.push_us.push_back(us_since(t));
  f.peak_held = std::max(f.peak_held, h.total_bytes + h.base.size());
}

void bench_console(const Bytes& rom) {
  auto g = std::make_unique<gba::Gba>(rom, std::filesystem::path());
  rewind::History h;
  Figures f;
  double state_us = 0;
  int states = 0;
  // A snapshot is taken every second frame, so 1200 frames give 600 pushes, the same count as the
  // synthetic run.
  for (int frame = 0; frame < 1200; ++frame) {
    g->run_frame();
    if (frame % 2) continue;
    auto t = Clock::now();
    Bytes snap = g->save_state();
    state_us += us_since(t);
    ++states;
    push_timed(h, f, std::move(snap));
  }
  std::printf("save_state: mean %.1f us\n", state_us / states);
  report("rewind, snapshot_busy.gba", f, h);
}

void bench_synthetic() {
  std::mt19937 rng(7);
  // A fixed-size random buffer is changed in place each round and pushed as a copy, so consecutive
  // snapshots differ only where they were changed.
  Bytes snap(506740);
  for (auto& b : snap) b = static_cast<std::uint8_t>(rng());
  rewind::History h;
  Figures f;
  for (int i = 0; i < 600; ++i) {
    // Registers, a few hundred bytes of RAM and a changed band of the frame buffer.
    for (int k = 0; k < 64; ++k) snap[rng() % 200] ^= 1;
    for (int k = 0; k < 400; ++k) snap[1024 + rng() % 300000] = static_cast<std::uint8_t>(rng());
    // The band starts between 429535 and 489534 and is 4800 bytes long, so it ends by 494334,
    // inside the 506740-byte buffer.
    std::size_t band = 429535 + (rng() % 60000);
    for (int k = 0; k < 4800; ++k) snap[band + k] = static_cast<std::uint8_t>(rng());
    push_timed(h, f, snap);
  }
  report("rewind, synthetic", f, h);
}

void bench_store(const Bytes& rom) {
  // mkdtemp replaces the X's with a unique name. If it fails, the store figures are skipped
  // without a message.
  char pattern[] = "/tmp/talvenmor-bench-XXXXXX";
  if (!mkdtemp(pattern)) return;
  std::filesystem::path dir = pattern;
  {
    auto g = std::make_unique<gba::Gba>(rom, std::filesystem::path());
    // 120 frames first, so the saved states come from a running game rather than a fresh start.
    for (int i = 0; i < 120; ++i) g->run_frame();
    states::Store store(dir / "states", "bench", std::filesystem::path());
    double save_us = 0;
    // Ten slots, numbered 1 to 10, each saved one frame later than the last.
    for (int n = 1; n <= 10; ++n) {
      g->run_frame();
      auto t = Clock::now();
      store.save(n, *g);
      save_us += us_since(t);
    }
    double info_us = 0;
    for (int i = 0; i < 5; ++i) {
      // Calling refresh before each timed info(1) makes every timed call rebuild its information
      // rather than reuse it.
      store.refresh();
      auto t = Clock::now();
      store.info(1);
      info_us += us_since(t);
    }
    auto t = Clock::now();
    // With no refresh in between, these 1000 calls cycle through slots 1 to 10 and measure the
    // cached path.
    for (int i = 0; i < 1000; ++i) store.info(1 + i % 10);
    double cached_us = us_since(t) / 1000;
    std::uintmax_t size = std::filesystem::file_size(store.file(1));
    std::printf("Store: save %.0f us per slot (file %ju bytes); info rebuild of 10 slots %.0f us; "
                "cached info %.3f us\n",
                save_us / 10, size, info_us / 5, cached_us);
  }
  std::error_code ec;
  // The error_code form of remove_all reports a failed cleanup in ec and does not throw.
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

int main() {
  Bytes rom;
  // Without the ROM, the console and store figures are skipped; the synthetic figures never need
  // it.
  const bool have_rom = read_file(std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / "snapshot_busy.gba", rom);
  if (have_rom)
    bench_console(rom);
  else
    std::printf("snapshot_busy.gba not found; console figures skipped\n");
  bench_synthetic();
  if (have_rom) bench_store(rom);
  return 0;
}
