/*
 * Reads and writes the save-state options through the caller's get and set functions: the slot
 * number and the autoload flag go through the shared field table, and the quick-save choice as its
 * own text key.
 */
#include "states/settings.h"

#include <string>

namespace talvenmor::states {

namespace {

constexpr std::tuple kFields{NumberField<Settings>{"states.current_slot", &Settings::current_slot},
                             FlagField<Settings>{"states.autoload", &Settings::autoload}};
constexpr const char* kQuickSaveKey = "states.quick_save";

}  // namespace

Settings load(const GetFunction& get) {
  Settings s = load_fields<Settings>(get, kFields);
  // With an empty `get` the default Overwrite stays.
  if (get && get(kQuickSaveKey, "") == "new") s.quick_save = QuickSave::NewSlot;
  return s;
}

void store(const Settings& s, const SetFunction& set) {
  store_fields(set, s, kFields);
  if (set) set(kQuickSaveKey, s.quick_save == QuickSave::NewSlot ? "new" : "overwrite");
}

}  // namespace talvenmor::states
