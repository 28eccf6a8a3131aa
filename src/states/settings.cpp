#include "states/settings.h"

#include <string>

namespace talvenmor::states {

Settings load(const GetFunction& get) {
  Settings s;
  if (!get) return s;
  s.current_slot = parse_int(get("states.current_slot", ""), s.current_slot);
  if (get("states.quick_save", "overwrite") == "new") s.quick_save = QuickSave::NewSlot;
  s.autoload = parse_bool(get("states.autoload", ""), s.autoload);
  return s;
}

void store(const Settings& s, const SetFunction& set) {
  if (!set) return;
  set("states.current_slot", std::to_string(s.current_slot));
  set("states.quick_save", s.quick_save == QuickSave::NewSlot ? "new" : "overwrite");
  set("states.autoload", bool_text(s.autoload));
}

}  // namespace talvenmor::states
