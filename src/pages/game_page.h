// The Game page of the settings menu: the ROM, how the game starts, the
// battery save with its import, export and backups, the BIOS file and the
// desktop shortcuts. It draws and keeps its own state; what touches the
// running game (replacing its save, picking files) it asks of the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/rom.h"
#include "pages/pages.h"
#include "platform/settings.h"

namespace talvenmor::options_pages {

// A save file read and checked, waiting for "Replace save".
struct PendingSave {
  std::vector<std::uint8_t> data;
  std::string source;
  std::string detail;
  std::string note;
  bool pending = false;
};

// The Game page's own state: a save waiting for "Replace save", the Saves
// status line, the BIOS check and the shortcut message.
struct GamePage {
  PendingSave pending_save;
  bool ask_replace = false;
  bool ask_restore = false;
  std::string saves_status;
  bool saves_failed = false;
  std::string bios_checked;
  std::string bios_error;
  std::string shortcut_message;
  double shortcut_until = 0;  // interface clock, seconds
  int shortcut_place = 0;
  bool ask_shortcut_replace = false;
};

struct GameRequest {
  enum class Action {
    None,
    ChooseRom,
    ReplaceSave,     // write `replacement` over the battery file
    UseBuiltInBios,  // forget the chosen BIOS file
  } action = Action::None;
  PendingSave replacement;
  FileDialogRequest dialog;
};

// What the page shows besides its own state.
struct GameView {
  const VerifiedRom& rom;
  const std::string& launcher_error;
  bool game_running = false;  // a console runs the game (parked or shown)
  std::string bios_path;      // the chosen BIOS file, empty for the built-in one
  // Whether the BIOS the game would start with can be used; false with an
  // error, or with none when the file cannot be read.
  std::function<bool(std::string* error)> bios_usable;
};

GameRequest game_tab(GamePage& page, Config& config, const GameView& view);

// A save file picked for import, read and checked; asks "Replace your save?"
// on the next frame when it can be used.
void prepare_import(GamePage& page, const std::string& path);

// Battery images are 8 KiB: shorter files are padded as erased EEPROM.
std::vector<std::uint8_t> to_save_size(std::vector<std::uint8_t> data);

}  // namespace talvenmor::options_pages
