// Console core speed: frames per second of three workloads built as test ROMs.
//   thumb-rom:  a Thumb loop running from the cartridge, never halting
//   arm-iwram:  an ARM loop running from IWRAM, never halting
//   game-frame: work, then the BIOS VBlank wait, with an interrupt handler,
//               timers, HBlank DMA on every line and a DMA copy per frame
//   busy-scene: Thumb from the cartridge with the game's wait states, every
//               layer moving, DMA sound and an HBlank interrupt on every line
//
//   bench_core [SECONDS]   (measuring time per workload, default 2)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/file_io.h"
#include "frame_rate.h"
#include "gba/gba.h"

namespace {

using talvenmor::gba::Gba;

struct Workload {
  const char* name;
  const char* rom;
};

constexpr Workload kWorkloads[] = {
    {"thumb-rom", "cpu_bench_thumb.gba"},
    {"arm-iwram", "cpu_bench_arm.gba"},
    {"game-frame", "cpu_bench_game.gba"},
    {"busy-scene", "cpu_bench_busy.gba"},
};

}  // namespace

int main(int argc, char** argv) {
  const double budget = argc > 1 ? std::atof(argv[1]) : 2.0;
  int status = 0;
  for (const Workload& w : kWorkloads) {
    std::vector<std::uint8_t> rom;
    const auto path = std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / w.rom;
    if (!talvenmor::read_file(path, rom)) {
      std::fprintf(stderr, "bench_core: cannot read %s\n", path.c_str());
      status = 1;
      continue;
    }
    auto console = std::make_unique<Gba>(std::move(rom), std::filesystem::path());
    talvenmor::bench::report_frame_rate(w.name, *console, budget);
  }
  return status;
}
