// The bodies of the settings menu's pages, each a free function the
// application calls inside the menu (see ui/menu.h), with what the page needs
// and, where a page keeps state between frames, its own struct. Every change
// is written to the settings file at once; the application picks it up when
// the menu closes. The Updates page is in pages/update_ui.h; Game, States and
// Achievements in game_page.h, states_page.h and achievements_page.h.
#pragma once

#include <SDL3/SDL.h>
#include <imgui.h>

#include <string>

#include "display/settings.h"
#include "input/binding.h"
#include "platform/settings.h"

namespace talvenmor::input {
class Manager;
}

namespace talvenmor::options_pages {

// A file dialog a page asks the caller to open; the answer comes back to the
// caller, which knows what the file is for.
enum class FileDialog { None, Bios, ImportSave, ExportSave, StateExport, StateImport };
struct FileDialogRequest {
  FileDialog which = FileDialog::None;
  const SDL_DialogFileFilter* filters = nullptr;
  int count = 0;
  std::string location;  // a folder, or the suggested file of a save dialog
};

// A disabled "(?)" on the line of the previous control, with `text` as a tooltip.
void help_mark(const char* text);

// Said in the help of "Menu size" when a window of width x height points
// cannot show `size` (200 % needs 1440 x 960 points); empty when it can.
std::string ui_size_limit_note(display::UiSize size, int width, int height, float content_scale);

void display_tab(Config& config);
void sound_tab(Config& config);
// The Controls page's own state.
struct ControlsPage {
  // The binding cell that had focus most recently (0 for none): the menu lets
  // Backspace clear such a cell instead of leaving the page.
  ImGuiID last_focused_cell = 0;
  // Whether the last remap started in the shortcuts table (its note shows there).
  bool remapped_shortcut = false;
};

// `manager` is the menu's own input manager (hotkeys off).
void controls_tab(ControlsPage& page, input::Manager& manager, Config& config);

// Switched off while RetroAchievements hardcore rules are in force.
void cheats_tab(Config& config, bool hardcore);

void about_tab();

}  // namespace talvenmor::options_pages
