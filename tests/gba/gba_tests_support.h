// Shared helpers of the console core tests: building consoles from small
// images, finding the test ROMs, and running until a ROM settles.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "gba/gba.h"

namespace talvenmor::gba::testing {

// A console with the given cartridge image (1 KiB of zeros by default) and no battery file.
inline std::unique_ptr<Gba> make_console(std::vector<u8> rom = std::vector<u8>(1024, 0)) {
  return std::make_unique<Gba>(std::move(rom), std::filesystem::path());
}

// The folder of the shared public test ROMs, or an empty path when absent.
inline std::filesystem::path shared_dir() {
  if (const char* env = std::getenv("TALVENMOR_SHARED_DIR"); env && *env) return env;
  const std::filesystem::path p = std::filesystem::path(TALVENMOR_SOURCE_DIR) / ".." / "shared";
  return std::filesystem::exists(p) ? p : std::filesystem::path();
}

inline std::filesystem::path own_rom(const char* name) {
  return std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / name;
}

using talvenmor::testing::bytes_of;
inline std::vector<u8> load(const std::filesystem::path& path) { return bytes_of(path); }

// A check of a public test ROM that this console defines differently: the
// branch to the check's failure label at `offset` becomes a no-op.
struct RomPatch {
  u32 offset;
  const char* why;
};

// Loads a public test ROM (a path below gba-tests/) with its patches applied.
// False with the reason in `absent` when the shared folder or the ROM is missing.
inline bool load_public_rom(const char* relative, std::initializer_list<RomPatch> patches,
                            std::vector<u8>& rom, std::string& absent) {
  const auto dir = shared_dir();
  if (dir.empty()) {
    absent = "the shared test ROM folder is absent";
    return false;
  }
  rom = load(dir / "test-roms" / "gba-tests" / relative);
  if (rom.empty()) {
    absent = std::string(relative) + " is absent";
    return false;
  }
  for (const RomPatch& p : patches) {
    if (p.offset + 4 > rom.size()) {
      ADD_FAILURE() << relative << ": patch beyond the ROM (" << p.why << ")";
      return false;
    }
    put32(rom.data() + p.offset, 0xE1A00000);  // MOV r0, r0
  }
  return true;
}

// True when the instruction at pc branches to itself (a ROM's final loop).
inline bool at_final_loop(const Gba& g) {
  const u32 word = g.peek32(g.cpu.pc & ~3u);
  if (g.cpu.cpsr & 0x20) return ((g.cpu.pc & 2) ? word >> 16 : word & 0xFFFF) == 0xE7FE;
  return word == 0xEAFFFFFE;
}

// Runs frames until the ROM reaches its final loop; false after `max_frames`.
inline bool run_to_final_loop(Gba& g, int max_frames) {
  for (int f = 0; f < max_frames; ++f) {
    g.run_frame();
    if (at_final_loop(g)) return true;
  }
  return false;
}

}  // namespace talvenmor::gba::testing
