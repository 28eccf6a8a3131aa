// Core snapshots: one console, built once from a tiny ROM, loads arbitrary
// bytes and runs a frame whenever the load succeeds. Odd first bytes patch a
// valid snapshot instead (4 bytes per patch: region, offset, XOR value), so
// the fuzzer reaches the checks after the size and header ones.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gba/gba.h"

using talvenmor::gba::Gba;

namespace {

std::unique_ptr<Gba> g_console;
std::vector<std::uint8_t> g_valid;
std::size_t g_io_start = 0, g_io_size = 0, g_tail_start = 0;

void set_up() {
  std::vector<std::uint8_t> rom(1024, 0);
  // Entry point: "b ." forever.
  rom[0] = 0xFE;
  rom[1] = 0xFF;
  rom[2] = 0xFF;
  rom[3] = 0xEA;
  g_console = std::make_unique<Gba>(rom, std::filesystem::path{});
  g_console->run_frame();
  g_valid = g_console->save_state();
  const Gba& g = *g_console;
  constexpr std::size_t kHeader = 17;
  g_io_start = kHeader + sizeof g.ewram + sizeof g.iwram;
  g_io_size = sizeof g.io;
  g_tail_start = g_io_start + sizeof g.io + sizeof g.palette + sizeof g.vram + sizeof g.oam +
                 sizeof g.save_ram;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_console) set_up();
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes;
  if (data[0] & 1) {
    bytes = g_valid;
    for (std::size_t i = 1; i + 4 <= size; i += 4) {
      const std::size_t offset = static_cast<std::size_t>(data[i + 1]) << 8 | data[i + 2];
      std::size_t at;
      switch (data[i] & 3) {
        case 0: at = g_tail_start + offset % (g_valid.size() - g_tail_start); break;
        case 1: at = g_io_start + offset % g_io_size; break;
        case 2: at = offset % 17; break;
        default: at = (offset << 3 | data[i] >> 5) % g_valid.size(); break;
      }
      bytes[at] ^= data[i + 3];
    }
  } else {
    bytes.assign(data + 1, data + size);
  }
  std::string error;
  if (g_console->load_state(bytes, &error)) {
    g_console->run_frame();
    std::vector<std::int16_t> audio;
    (void)g_console->take_audio(audio);
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
