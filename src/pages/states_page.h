// The States page of the settings menu: one card per save-state slot. It
// draws, renames and deletes slots itself; saving, loading and the file
// dialogs it asks of the caller.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "pages/pages.h"
#include "platform/settings.h"
#include "states/store.h"

namespace talvenmor::options_pages {

// The States page's own state.
struct StatesPage {
  // Slot pictures, made again when a slot's save time changes.
  std::array<SDL_Texture*, states::kSlotCount + 1> thumbnails{};
  std::array<std::int64_t, states::kSlotCount + 1> thumbnail_times{};
  int popup_slot = -1;  // the slot a rename or delete asks about
  char label_edit[64] = {};
  int transfer_slot = -1;  // the slot an export or import dialog is for
  // The status line under the buttons, also written by the game's hotkeys.
  std::string status;
  bool failed = false;
};

struct StatesRequest {
  enum class Action {
    None,
    Select,   // make `slot` the current slot
    Save,     // save into `slot`
    SaveNew,  // save into a new first slot
    Load,     // make `slot` current and load it; close the menu when it loads
    UndoLoad,
  } action = Action::None;
  int slot = 0;
  FileDialogRequest dialog;  // for page.transfer_slot
};

// What the page shows besides its own state.
struct StatesView {
  states::Store* store = nullptr;  // none before a ROM is chosen
  SDL_Renderer* renderer = nullptr;
  int current_slot = 1;
  bool game_running = false;
  bool hardcore = false;  // loading is off under hardcore rules
  std::filesystem::path rom_folder;
};

StatesRequest states_tab(StatesPage& page, Config& config, const StatesView& view);

// Frees the slot pictures; call before the renderer goes.
void destroy_thumbnails(StatesPage& page);

}  // namespace talvenmor::options_pages
