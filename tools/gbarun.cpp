// gbarun: runs any ROM file through the console core headlessly (developer tool).
//
//   gbarun ROM [--frames N] [--bios FILE] [--input SCRIPT] [--dump-frame BMP]
//              [--dump-audio WAV] [--verbose]
//
// Unlike the program's own headless mode it accepts any ROM and any 16 KiB
// BIOS image. It prints the run report, then the processor registers, so test
// ROMs can be judged by register (the public test ROMs leave the number of
// the failed check in r12).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/dumps.h"
#include "app/headless.h"
#include "app/run_report.h"
#include "app/scripts.h"
#include "base/file_io.h"
#include "gba/gba.h"

namespace {

constexpr char kUsage[] =
    "usage: gbarun ROM [--frames N] [--bios FILE] [--input SCRIPT] [--dump-frame BMP]\n"
    "              [--dump-audio WAV] [--verbose]\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace talvenmor;
  const char* rom_path = nullptr;
  const char* bios_path = nullptr;
  const char* input = "";
  const char* frame_path = nullptr;
  const char* audio_path = nullptr;
  bool verbose = false;
  long frames = 600;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--frames") && has_value) {
      frames = std::strtol(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--bios") && has_value) {
      bios_path = argv[++i];
    } else if (!std::strcmp(argv[i], "--input") && has_value) {
      input = argv[++i];
    } else if (!std::strcmp(argv[i], "--dump-frame") && has_value) {
      frame_path = argv[++i];
    } else if (!std::strcmp(argv[i], "--dump-audio") && has_value) {
      audio_path = argv[++i];
    } else if (!std::strcmp(argv[i], "--verbose")) {
      verbose = true;
    } else if (argv[i][0] == '-' || rom_path) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      rom_path = argv[i];
    }
  }
  if (!rom_path) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (frames < 0) frames = 600;

  std::vector<std::uint8_t> rom;
  if (!read_file(rom_path, rom)) {
    std::fprintf(stderr, "gbarun: cannot read %s\n", rom_path);
    return 1;
  }
  auto console = std::make_unique<gba::Gba>(std::move(rom), std::filesystem::path());
  console->trace = verbose;
  if (bios_path) {
    std::vector<std::uint8_t> bios;
    if (!read_file(bios_path, bios) || bios.size() != gba::kBiosSize) {
      std::fprintf(stderr, "gbarun: %s is not a 16384-byte BIOS image\n", bios_path);
      return 1;
    }
    console->use_bios(bios);
    console->boot_bios = true;
    console->reset();
  }

  KeyScriptPlayer keys{parse_input_script(input)};
  std::vector<std::int16_t> audio;
  const double seconds = run_scripted_frames(*console, keys, frames, audio_path ? &audio : nullptr);

  if (audio_path) write_wav(audio_path, audio);
  std::fputs(format_run_report(frames, seconds, console->debug_state()).c_str(), stdout);
  for (int i = 0; i < 16; ++i) {
    std::printf("r%d=%08X%s", i, console->cpu.r[i], i % 4 == 3 ? "\n" : " ");
  }
  std::printf("cpsr=%08X\n", console->cpu.cpsr);
  if (frame_path &&
      !write_bmp(frame_path, console->framebuffer.data(), gba::kScreenWidth, gba::kScreenHeight)) {
    std::fprintf(stderr, "gbarun: could not write %s\n", frame_path);
  }
  return 0;
}
