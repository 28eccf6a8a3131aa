// The settings menu: its open state, the pages other modules register, and
// the window around them. Free functions over one menu state private to
// options_menu.cpp; main thread only.
#pragma once

#include <SDL3/SDL.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;

namespace talvenmor {
class Config;
}

// Adds a page; a page of the same name only gets the new draw function.
// Pages of the first group come before the built-in ones.
void register_options_tab(const std::string& name, std::function<void(talvenmor::Config&)> draw,
                          bool first_group = false);

bool options_menu_open();
void options_menu_set_open(bool open);
void options_menu_toggle();
// Whether a popup, combo or dialog is open over the open menu: Esc then
// closes that popup instead of the menu.
bool options_menu_popup_open();
// Asks for a page by name on the next draw; an unknown name shows the first page.
void options_select_tab(const std::string& name);
// While a handler is installed (in game) the menu offers "Resume game" and
// "Quit to launcher"; an empty handler removes it.
void set_options_menu_quit_handler(std::function<void()> handler);
void set_options_menu_fonts(ImFont* button_font, ImFont* small_font);
void set_options_menu_logo(SDL_Texture* texture, float width, float height);
// True when the menu's own input handling consumed the event.
bool options_panel_handle_event(const SDL_Event& event);
// Draws the menu when it is open; call once per interface frame.
void draw_options_menu(talvenmor::Config& config);
// Draws the current page.
void draw_options_panel(talvenmor::Config& config);

// Drops the menu's own input manager and its open devices; call before SDL
// shuts its gamepad subsystem down. The next draw makes a new one.
void options_menu_shutdown();

// The description shown under a page's title; empty for unknown pages.
std::string_view default_description(std::string_view page);
// The page names in menu order, as the menu would list them now.
std::vector<std::string> options_page_names();
// Where the open page's body starts, below its title and description, in
// interface units from the top of the display; 0 while the menu is closed.
float options_page_body_top();
// The page the menu shows (after the pending selection is taken).
std::string options_current_page();
