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

Cheats load_cheats(const GetFunction& get) {
  Cheats c;
  if (!get) return c;
  c.hp = parse_bool(get("cheats.hp", ""), c.hp);
  c.bp = parse_bool(get("cheats.bp", ""), c.bp);
  c.coins = parse_bool(get("cheats.coins", ""), c.coins);
  return c;
}

void store_cheats(const Cheats& c, const SetFunction& set) {
  if (!set) return;
  set("cheats.hp", bool_text(c.hp));
  set("cheats.bp", bool_text(c.bp));
  set("cheats.coins", bool_text(c.coins));
}

}  // namespace talvenmor
