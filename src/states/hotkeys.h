// Quick-save hotkeys: the input manager fires these; the application installs
// what they do.
#pragma once

#include <functional>

namespace talvenmor::states {

struct Hotkeys {
  std::function<void()> quick_save;
  std::function<void()> quick_load;
  std::function<void(int)> slot_step;
  std::function<void()> save_new_slot;
};

// Replaces the installed actions; an empty action disables that hotkey.
void set_hotkeys(Hotkeys hotkeys);

// Each runs the installed action, or does nothing when none is installed.
void quick_save();
void quick_load();
void save_new_slot();
void slot_step(int step);

}  // namespace talvenmor::states
