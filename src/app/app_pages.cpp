// The Game and States pages as the window application shows them: what the
// pages see of the session, and what the application does when they ask.
#include <SDL3/SDL.h>

#include "app/app_impl.h"
#include "app/settings.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "files/battery_save.h"
#include "online/achievements.h"

namespace talvenmor {
namespace {

// Passed as the count argument to backup_save when replace_save backs up the current save into the
// backups folder.
constexpr int kBackupsKept = 10;

}  // namespace

// Maps the page's request to the DialogResults member where the answer will land;
// handle_dialog_results later takes that member under the dialog mutex. Only the two export kinds
// pass save = true, and None returns without showing anything.
void App::show_file_dialog(const options_pages::FileDialogRequest& request) {
  using options_pages::FileDialog;
  DialogResult DialogResults::*slot = nullptr;
  bool save = false;
  switch (request.which) {
    case FileDialog::None: return;
    case FileDialog::Bios: slot = &DialogResults::bios; break;
    case FileDialog::ImportSave: slot = &DialogResults::import_save; break;
    case FileDialog::ExportSave: slot = &DialogResults::export_save, save = true; break;
    case FileDialog::StateExport: slot = &DialogResults::state_export, save = true; break;
    case FileDialog::StateImport: slot = &DialogResults::state_import; break;
  }
  show_file_dialog(save, slot, request.filters, request.count, request.location);
}

void App::draw_game_tab() {
  // The lambda lets the page ask whether the stored BIOS loads, with load_bios filling in the
  // error text.
  const options_pages::GameView view{rom, launcher_error, session.game_console != nullptr, load_files(config).bios_path,
                                     [this](std::string* error) { return load_bios(error).has_value(); }};
  options_pages::GameRequest request = options_pages::game_tab(game_page, config, view);
  // The page's action runs before its dialog request is shown. UseBuiltInBios stores an empty BIOS
  // path.
  switch (request.action) {
    case options_pages::GameRequest::Action::None: break;
    case options_pages::GameRequest::Action::ChooseRom: open_rom_dialog(); break;
    case options_pages::GameRequest::Action::ReplaceSave: replace_save(request.replacement); break;
    case options_pages::GameRequest::Action::UseBuiltInBios: store_bios(config, {}); break;
  }
  show_file_dialog(request.dialog);
}

void App::draw_states_tab() {
  // Called first so that the view gets a store once a verified ROM exists; without a verified ROM
  // the store pointer passed here is null.
  ensure_store();
  const options_pages::StatesView view{session.store.get(),
                                       main_window->renderer(),
                                       session.current_slot,
                                       session.game_console != nullptr,
                                       achievements && achievements->hardcore(),
                                       rom.path.parent_path()};
  const options_pages::StatesRequest request = options_pages::states_tab(states_page, config, view);
  using Action = options_pages::StatesRequest::Action;
  switch (request.action) {
    case Action::None: break;
    case Action::Select: set_current_slot(request.slot); break;
    case Action::Save: save_slot(request.slot); break;
    case Action::SaveNew: save_new_slot(); break;
    // Load also makes the slot current, and the menu closes only on success, so a failure stays
    // visible on the page.
    case Action::Load:
      set_current_slot(request.slot);
      if (load_slot(request.slot)) set_menu_open(menu, false);
      break;
    case Action::UndoLoad: undo_load(); break;
  }
  show_file_dialog(request.dialog);
}

void App::export_save(const std::string& path) {
  // Flushes the running game's battery data first so that the file read next is up to date.
  if (session.game_console) session.game_console->flush_save();
  std::vector<std::uint8_t> data;
  std::string unreadable;
  if (!rom.ok || !gba::read_battery_file(save_path_for(config, rom.sha1), data, &unreadable)) {
    // An empty error text from the read is taken to mean there is no save yet; a non-empty one is
    // reported as a read failure.
    game_page.saves_status = unreadable.empty() ? "There is no save to export yet. Play the game first."
                                      : "Could not read the save file " +
                                            path_utf8(save_path_for(config, rom.sha1)) + ": " + unreadable + ".";
    game_page.saves_failed = true;
    return;
  }
  std::filesystem::path destination = utf8_path(path);
  // A name without an extension gets ".sav" added; for example, "backup" becomes "backup.sav".
  if (!destination.has_extension()) destination += ".sav";
  const std::string shown = path_utf8(destination);
  if (write_file_atomic(destination, options_pages::to_save_size(std::move(data)))) {
    game_page.saves_status = "Exported to " + shown + " (raw " + std::to_string(kBatterySaveSize / 1024) +
                   " KiB, works in mGBA, VBA-M and RetroArch).";
    game_page.saves_failed = false;
  } else {
    game_page.saves_status = "Could not write " + shown;
    game_page.saves_failed = true;
  }
}

// Returns false without a verified ROM or a pending save. It flushes the running game, backs up
// the current file into "backups" beside it, and writes the new data atomically. A running console
// is then recreated with make_gba(true), and it is marked parked when the player is not in game.
bool App::replace_save(const options_pages::PendingSave& save) {
  if (!rom.ok || !save.pending) return false;
  const std::filesystem::path file = save_path_for(config, rom.sha1);
  if (session.game_console) session.game_console->flush_save();
  const std::filesystem::path backup = backup_save(file, file.parent_path() / "backups", kBackupsKept);
  std::error_code ec;
  // symlink_status does not follow links, and any result other than not_found, including an error
  // reading the status, counts as an existing save.
  const bool had_save = std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found;
  if (had_save && backup.empty()) {
    // Never replace a save that could not be backed up first.
    game_page.saves_status = "Could not back up the current save to " + path_utf8(file.parent_path() / "backups") +
                   ", so nothing was imported.";
    game_page.saves_failed = true;
    return false;
  }
  const bool ok = write_file_atomic(file, save.data);
  if (ok) {
    const bool had_console = session.game_console != nullptr;
    session.game_console.reset();
    if (had_console) {
      session.game_console = make_gba(true);
      if (screen != Screen::InGame) session.parked = true;
    }
    game_page.saves_status = "Imported " + save.source +
                   (backup.empty() ? std::string(".") : std::string(". The previous save was backed up.")) +
                   (had_console ? " The game was restarted." : "");
    game_page.saves_failed = false;
  } else {
    game_page.saves_status = "Could not write the save file " + path_utf8(file);
    game_page.saves_failed = true;
  }
  return ok;
}

}  // namespace talvenmor
