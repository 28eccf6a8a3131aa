// Helpers of the video tests: frame hashes for golden pictures, and a dump of
// the frame when a picture differs so it can be looked at.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/dumps.h"
#include "files/hash.h"
#include "gba/gba.h"

namespace talvenmor::gba::testing {

inline std::string frame_hash(const Gba& g) {
  const auto digest = sha1(reinterpret_cast<const u8*>(g.framebuffer.data()), g.framebuffer.size() * 2);
  return to_hex(digest);
}

// Writes the frame as <name>.bmp into TALVENMOR_FRAME_DUMP_DIR (or the system's
// temporary folder) and returns the path written.
inline std::filesystem::path dump_frame(const Gba& g, const std::string& name) {
  const char* env = std::getenv("TALVENMOR_FRAME_DUMP_DIR");
  const std::filesystem::path dir = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
  const auto path = dir / (name + ".bmp");
  write_bmp(path, g.framebuffer.data(), kScreenWidth, kScreenHeight);
  return path;
}

}  // namespace talvenmor::gba::testing
