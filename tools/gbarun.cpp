// gbarun: runs any ROM file through the console core headlessly (developer tool).
//
//   gbarun ROM [--frames N] [--bios FILE]
//
// Prints the run report and the processor registers, so test ROMs can be
// judged by register (the public test ROMs leave the failed check in r12).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gba/gba.h"

namespace {

bool read_all(const char* path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using talvenmor::gba::Gba;
  if (argc < 2) {
    std::fprintf(stderr, "usage: gbarun ROM [--frames N] [--bios FILE]\n");
    return 2;
  }
  const char* rom_path = nullptr;
  const char* bios_path = nullptr;
  long frames = 600;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      frames = std::strtol(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--bios") && i + 1 < argc) {
      bios_path = argv[++i];
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "gbarun: unknown option %s\n", argv[i]);
      return 2;
    } else {
      rom_path = argv[i];
    }
  }
  std::vector<std::uint8_t> rom;
  if (!rom_path || !read_all(rom_path, rom)) {
    std::fprintf(stderr, "gbarun: cannot read the ROM %s\n", rom_path ? rom_path : "(none)");
    return 1;
  }
  auto gba = std::make_unique<Gba>(std::move(rom), std::filesystem::path());
  if (bios_path) {
    std::vector<std::uint8_t> bios;
    if (!read_all(bios_path, bios) || bios.size() != talvenmor::gba::kBiosSize) {
      std::fprintf(stderr, "gbarun: %s is not a 16384-byte BIOS image\n", bios_path);
      return 1;
    }
    gba->use_bios(bios);
    gba->boot_bios = true;
    gba->reset();
  }
  std::vector<std::int16_t> audio;
  const auto start = std::chrono::steady_clock::now();
  for (long f = 0; f < frames; ++f) {
    gba->set_keys(0);
    gba->run_frame();
    audio.clear();
    gba->take_audio(audio);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("ran %ld frames in %.2f s (%.0f fps)\n%s\n", frames, seconds,
              seconds > 0 ? static_cast<double>(frames) / seconds : 0.0, gba->debug_state().c_str());
  for (int i = 0; i < 16; ++i) std::printf("r%d=%08X%s", i, gba->r[i], i % 4 == 3 ? "\n" : " ");
  std::printf("cpsr=%08X\n", gba->cpsr);
  return 0;
}
