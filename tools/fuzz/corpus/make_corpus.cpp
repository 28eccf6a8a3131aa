// make_fuzz_corpus: seed inputs for the snapshot and save-state fuzzers, made
// from real consoles running the test ROMs (developer tool; scripts/fuzz.sh
// runs it, the seeds are never committed).
//
//   make_fuzz_corpus OUTPUT ROM...
//
// Writes OUTPUT/snapshot/<rom>-<frames> (a raw core snapshot behind the
// harness's mode byte 0) and OUTPUT/state_file/<rom>-<frames> (a whole .tvst
// file behind mode byte 0, and again behind mode byte 8, which also imports it).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "gba/gba.h"
#include "states/state_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Moments worth a seed: just after boot, and with the program under way.
constexpr int kFrames[] = {1, 60};

// The harnesses read their first byte as the mode.
Bytes with_mode(std::uint8_t mode, const Bytes& body) {
  Bytes out(body.size() + 1);
  out[0] = mode;
  std::copy(body.begin(), body.end(), out.begin() + 1);
  return out;
}

bool write(const fs::path& path, const Bytes& bytes) {
  std::string why;
  if (talvenmor::write_file_atomic(path, bytes, &why)) return true;
  std::fprintf(stderr, "make_fuzz_corpus: could not write %s: %s\n", path.c_str(), why.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvenmor;
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_fuzz_corpus OUTPUT ROM...\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out / "snapshot", ec);
  fs::create_directories(out / "state_file", ec);
  int written = 0;
  for (int i = 2; i < argc; ++i) {
    const fs::path rom_path = argv[i];
    Bytes rom;
    std::string why;
    if (!read_file(rom_path, rom, 32u << 20, &why)) {
      std::fprintf(stderr, "make_fuzz_corpus: could not read %s: %s\n", rom_path.c_str(), why.c_str());
      return 1;
    }
    gba::Gba console(std::move(rom), fs::path{});
    int frame = 0;
    for (int wanted : kFrames) {
      while (frame < wanted) {
        console.run_frame();
        ++frame;
      }
      const std::string name = rom_path.stem().string() + "-" + std::to_string(frame);
      states::StateFile state;
      state.rom_id = "0123456789abcdef0123456789abcdef01234567";  // the state harness's store
      state.creator = states::creator_text();
      state.saved_at = 1700000000;
      state.playtime = console.frame_count;
      state.label = name;
      state.thumbnail.assign(console.framebuffer.begin(), console.framebuffer.end());
      state.snapshot = console.save_state();
      const Bytes file = states::build_state_file(state);
      if (!write(out / "snapshot" / name, with_mode(0, state.snapshot)) ||
          !write(out / "state_file" / name, with_mode(0, file)) ||
          !write(out / "state_file" / (name + "-import"), with_mode(8, file)))
        return 1;
      written += 3;
    }
  }
  std::printf("make_fuzz_corpus: %d seeds in %s\n", written, out.c_str());
  return 0;
}
