// The built-in pages of the settings menu: Display, Sound and Controls, and
// the pieces other pages share (help marks, bindings tables). Every change is
// written to the settings file at once; the application picks it up when the
// menu closes.
#pragma once

#include <imgui.h>

#include <string>

#include "display/settings.h"
#include "input/binding.h"
#include "platform/settings.h"

namespace talvenmor::input {
class Manager;
}

namespace talvenmor::options_pages {

// A disabled "(?)" on the line of the previous control, with `text` as a tooltip.
void help_mark(const char* text);

// Said in the help of "Menu size" when a window of width x height points
// cannot show `size` (200 % needs 1440 x 960 points); empty when it can.
std::string ui_size_limit_note(display::UiSize size, int width, int height, float content_scale);

void display_tab(Config& config);
void sound_tab(Config& config);
// `manager` is the menu's own input manager (hotkeys off).
void controls_tab(input::Manager& manager, Config& config);

// A three-column table: `first_header`, "Keyboard / Mouse", "Controller".
// False when it is not visible; then nothing else is drawn for it.
bool begin_bindings_table(const char* id, const char* first_header, float first_width);

enum class CellAction : int { None = 0, Remap = 1, Clear = 2 };
// One cell of a bindings table, at least `height` tall.
CellAction binding_cell(const input::Manager& manager, input::Source source, bool selected, const char* text,
                        float height = 0.0f);

// The item id of the binding cell that had focus most recently (0 for none);
// the menu lets Backspace clear such a cell instead of leaving the page.
ImGuiID last_focused_binding_cell();

}  // namespace talvenmor::options_pages
