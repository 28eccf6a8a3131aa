// Reading a user's BIOS dump and recognising the retail GBA BIOS, the only
// one the console accepts in place of its built-in BIOS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvenmor {

inline constexpr std::string_view kRetailBiosSha1 = "300c20df6731a33952ded8c436f7f186d25d3492";

struct BiosFile {
  std::vector<std::uint8_t> image;  // the file's bytes; empty when it could not be read
  std::string sha1;                 // lower-case hex of `image`
  bool retail = false;              // 16384 bytes with the retail BIOS's SHA-1
};

BiosFile read_bios_file(const std::filesystem::path& path);

}  // namespace talvenmor
