// The settings only the application itself uses: the chosen ROM and BIOS
// files ("rom." and "bios." keys).
#pragma once

#include <string>
#include <string_view>

#include "platform/settings.h"

namespace talvenmor {

// File values: inside a portable folder they are kept relative to it.
struct ChosenFiles {
  std::string rom_path;
  std::string rom_sha1;  // of the ROM when it was chosen
  std::string bios_path;  // empty for the built-in BIOS

  bool operator==(const ChosenFiles&) const = default;
};

ChosenFiles load_files(const Config& config);
void store_rom(Config& config, std::string_view path, std::string_view sha1);
// An empty path forgets the BIOS file, so the built-in one is used.
void store_bios(Config& config, std::string_view path);
// Removes keys earlier versions wrote and nothing reads any more.
void forget_obsolete(Config& config);

}  // namespace talvenmor
