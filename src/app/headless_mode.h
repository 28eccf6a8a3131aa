// "--headless": runs the game without a window for a number of frames, then
// reports the speed and writes the requested picture and sound dumps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace talvenmor {

struct Options;
struct RomLoadResult;

// SDL must be initialised. Returns the process exit code.
int run_headless(const Options& options);

// How the report names a loaded ROM: "verified" for the supported dump,
// "header match, fingerprint not pinned" for the game's header on other
// bytes, "UNKNOWN DUMP" otherwise.
const char* rom_verdict(const RomLoadResult& rom);

// The run itself once the ROM is accepted: the BIOS choice, the frames, the
// report and the dumps. Returns the process exit code.
int run_headless_game(std::vector<std::uint8_t> rom, const std::filesystem::path& save_path,
                      const Options& options);

}  // namespace talvenmor
