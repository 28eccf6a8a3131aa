// Saving and loading the ten save-state slots from the window application.
#include <cstdio>

#include "app/app_impl.h"
#include "base/paths.h"
#include "files/battery_save.h"
#include "online/achievements.h"
#include "states/settings.h"

namespace talvenmor {

// Keeps the session's slot and the stored setting in step, writing the setting back through
// store_changes.
void App::set_current_slot(int n) {
  session.current_slot = n;
  states::Settings stored = states::load(settings_io(config).get);
  stored.current_slot = n;
  store_changes(stored, settings_io(config), states::load, states::store);
}

void App::ensure_store() {
  // The store is created once, and only for a verified ROM; it lives under
  // config.dir/states/<sha1>.
  if (session.store || !rom.ok) return;
  session.store =
      std::make_unique<states::Store>(config.dir / "states" / rom.sha1, rom.sha1, save_path_for(config, rom.sha1));
  const int moved = session.store->migrated;
  // After migration, a current slot at or below the migrated count moves up one unless it was read
  // as zero; for example, migrated 3 with current 2 becomes 3.
  if (moved > 0 && !session.slot_read_zero && moved >= session.current_slot) set_current_slot(session.current_slot + 1);
}

bool App::save_slot(int n) {
  ensure_store();
  if (!session.store || !session.game_console) return false;
  // Checked before saving so the toast and status can tell an overwrite from a new save.
  const bool had_state = session.store->info(n).exists;
  std::string error;
  if (session.store->save(n, *session.game_console, &error)) {
    show_toast(had_state ? "Slot " + std::to_string(n) + " overwritten" : "State saved to slot " + std::to_string(n),
               n, toast::Style::Success);
    states_page.status = (had_state ? "Overwrote " : "Saved to ") + states::slot_name(n) + ".";
    states_page.failed = false;
    return true;
  }
  show_toast("Could not save the state", -1, toast::Style::Error, error, 4500);
  states_page.status = error;
  states_page.failed = true;
  return false;
}

void App::save_new_slot() {
  ensure_store();
  if (!session.store || !session.game_console) return;
  // Searches forward from the slot after the current one, wrapping round and trying the current
  // slot last. With kSlotCount 10 and current 9, i=1 gives (9-1+1)%10+1 = 10, i=2 gives 1, and
  // i=10 gives 9.
  for (int i = 1; i <= states::kSlotCount; ++i) {
    const int n = (session.current_slot - 1 + i) % states::kSlotCount + 1;
    if (!session.store->info(n).exists) {
      set_current_slot(n);
      save_slot(n);
      return;
    }
  }
  show_toast("No empty slot", -1, toast::Style::Error,
             "All " + std::to_string(states::kSlotCount) + " slots are full. Delete one in the States tab, " +
                 "or save over the current slot.",
             4500);
}

bool App::load_slot(int n) {
  ensure_store();
  // Records the text in state_error and the page status and shows a toast whose detail is empty
  // when title equals text. It returns false so that each check can return it directly.
  auto fail = [&](const std::string& text, const std::string& title, std::uint32_t ms) {
    state_error = text;
    states_page.status = text;
    states_page.failed = true;
    show_toast(title, -1, toast::Style::Error, title == text ? std::string() : text, ms);
    return false;
  };
  if (!session.store) return fail("Choose your ROM first (Game tab).", "Choose your ROM first (Game tab).", 0);
  // Achievements can refuse the load and supply the reason shown.
  if (std::string reason; achievements && !achievements->can_load_state(&reason)) return fail(reason, reason, 0);
  const states::SlotInfo& info = session.store->info(n);
  if (!info.exists) {
    const std::string text = states::slot_name(n) + " is empty.";
    return fail(text, text, 0);
  }
  if (!info.error.empty()) return fail(info.error, info.error, 0);

  // A console is created only when none is running, and it is dropped again if the load fails, so
  // a failed load leaves no new console behind.
  const bool created = !session.game_console;
  if (created) session.game_console = make_gba(true);
  std::string error;
  if (!session.store->load(n, *session.game_console, &error)) {
    if (created) session.game_console.reset();
    return fail(error, "Could not load the state", 4500);
  }
  start_game();
  presenter->reset_blending();
  // The history and snapshot counter are cleared after a successful load.
  session.history.clear();
  session.snapshot_counter = 0;
  if (achievements) achievements->state_loaded();
  show_toast("State loaded from slot " + std::to_string(n), n, toast::Style::Success);
  states_page.status = "Loaded " + states::slot_name(n) + ".";
  states_page.failed = false;
  state_error.clear();
  return true;
}

void App::auto_save() {
  // Skips when there is no console or when game_frames is at most 59; failures appear only on
  // stderr.
  if (!session.game_console || game_frames <= 59) return;
  ensure_store();
  if (!session.store) return;
  std::string error;
  if (!session.store->save(session.current_slot, *session.game_console, &error))
    std::fprintf(stderr, "talvenmor: auto save failed: %s\n", error.c_str());
}

void App::slot_step(int step) {
  // Adding kSlotCount before the second modulo handles a negative remainder; for example, current
  // 1 with step -1 gives (0-1)%10 = -1, then (-1+10)%10 = 9, and 9+1 = 10.
  const int n = ((session.current_slot - 1 + step) % states::kSlotCount + states::kSlotCount) % states::kSlotCount + 1;
  set_current_slot(n);
  ensure_store();
  const bool has_state = session.store && session.store->info(n).exists;
  show_toast("Save state slot: " + states::slot_name(n) + (has_state ? "" : " (empty)"), has_state ? n : -1,
             toast::Style::Plain);
}

bool App::undo_load() {
  // Refused in hardcore mode, and returns false without a store or a running console.
  if (!session.store || !session.game_console || (achievements && achievements->hardcore())) return false;
  std::string error;
  if (!session.store->undo_load(*session.game_console, &error)) {
    states_page.status = error;
    states_page.failed = true;
    return false;
  }
  presenter->reset_blending();
  if (achievements) achievements->state_loaded();
  states_page.status = "Went back to before the last load.";
  states_page.failed = false;
  return true;
}

void App::export_state(int n, const std::string& path) {
  ensure_store();
  // Slot numbers below 1 do nothing.
  if (!session.store || n < 1) return;
  std::string error;
  const bool ok = session.store->export_slot(n, utf8_path(path), &error);
  states_page.status = ok ? "Exported " + states::slot_name(n) + "." : error;
  states_page.failed = !ok;
}

void App::import_state(int n, const std::string& path) {
  ensure_store();
  if (!session.store || n < 1) return;
  std::string error;
  const bool ok = session.store->import_into(n, utf8_path(path), &error);
  states_page.status = ok ? "Imported into " + states::slot_name(n) + "." : error;
  states_page.failed = !ok;
}

}  // namespace talvenmor
