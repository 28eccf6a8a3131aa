// The save-state options, stored under the "states." keys.
#pragma once

#include "platform/settings.h"

namespace talvenmor::states {

// What the quick-save shortcut does.
enum class QuickSave { Overwrite, NewSlot };

struct Settings {
  int current_slot = 1;  // as stored; 0 is the automatic save
  QuickSave quick_save = QuickSave::Overwrite;
  bool autoload = false;  // start from the latest state on launch

  bool operator==(const Settings&) const = default;
};

// Missing or unreadable values keep the defaults; any quick-save text other
// than "new" is Overwrite.
Settings load(const GetFunction& get);
void store(const Settings& settings, const SetFunction& set);

}  // namespace talvenmor::states
