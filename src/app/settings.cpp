/*
 * Maps ChosenFiles to and from the Config keys "rom.path", "rom.sha1" and "bios.path", with both
 * paths going through the Config's file accessors.
 */
#include "app/settings.h"

namespace talvenmor {

ChosenFiles load_files(const Config& config) {
  return {config.get_file("rom.path"), config.get_string("rom.sha1"), config.get_file("bios.path")};
}

void store_rom(Config& config, std::string_view path, std::string_view sha1) {
  config.set_file("rom.path", path);
  config.set_string("rom.sha1", sha1);
}

void store_bios(Config& config, std::string_view path) {
  if (path.empty()) {
    config.erase("bios.path");
  } else {
    config.set_file("bios.path", path);
  }
}

void forget_obsolete(Config& config) { config.erase("ui.language"); }

}  // namespace talvenmor
