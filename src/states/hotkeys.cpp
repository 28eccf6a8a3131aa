#include "states/hotkeys.h"

#include <utility>

namespace talvenmor::states {
namespace {

Hotkeys g_hotkeys;

// Runs a copy, so an action that installs new hotkeys does not destroy itself
// while it runs.
template <typename F, typename... Args>
void fire(const F& action, Args... args) {
  if (!action) return;
  F copy = action;
  copy(args...);
}

}  // namespace

void set_hotkeys(Hotkeys hotkeys) {
  g_hotkeys.quick_save = std::move(hotkeys.quick_save);
  g_hotkeys.quick_load = std::move(hotkeys.quick_load);
  g_hotkeys.slot_step = std::move(hotkeys.slot_step);
  g_hotkeys.save_new_slot = std::move(hotkeys.save_new_slot);
}

void quick_save() { fire(g_hotkeys.quick_save); }
void quick_load() { fire(g_hotkeys.quick_load); }
void save_new_slot() { fire(g_hotkeys.save_new_slot); }
void slot_step(int step) { fire(g_hotkeys.slot_step, step); }

}  // namespace talvenmor::states
