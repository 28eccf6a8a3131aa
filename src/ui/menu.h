// The settings menu in Dear ImGui's immediate style: the caller owns a Menu,
// calls begin_menu each interface frame, draws the body of `menu.page` when
// asked to, and ends with end_menu. Main thread only.
//
//   const MenuFrame frame = begin_menu(menu, config, ...);
//   if (frame.draw_body) switch (menu.page) { ... }
//   end_menu(menu);
//   // then act on frame.choice
#pragma once

#include <SDL3/SDL.h>
#include <imgui.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "input/manager.h"

namespace talvenmor {

class Config;

enum class Page { Game, Display, Sound, Controls, States, Cheats, Achievements, Updates, About };

struct PageInfo {
  Page page;
  std::string_view name;         // the column's row and the title, "<name> Settings"
  std::string_view description;  // under the title
};

// Every page, in the column's order.
inline constexpr PageInfo kPages[] = {
    {Page::Game, "Game", "Your game file, how it starts, and shortcuts."},
    {Page::Display, "Display", "How the game is drawn on your screen."},
    {Page::Sound, "Sound", "How loud the game is."},
    {Page::Controls, "Controls", "Keyboard and controller buttons, rumble, turbo, fast forward and shortcuts."},
    {Page::States, "States", "Save states: save and load anywhere."},
    {Page::Cheats, "Cheats", "Optional changes to the game."},
    {Page::Achievements, "Achievements", "RetroAchievements sign-in and progress."},
    {Page::Updates, "Updates", "Your version and new releases."},
    {Page::About, "About", "Version, credits and licenses."},
};

constexpr const PageInfo& page_info(Page page) { return kPages[static_cast<int>(page)]; }
static_assert(page_info(Page::About).page == Page::About, "kPages follows the enum's order");

// The page of that name, ignoring the case of its first letter ("states" from
// the command line); nothing for an unknown name.
std::optional<Page> page_named(std::string_view name);

// One row of the column, as drawn last frame: navigation moves between them.
struct MenuRow {
  ImGuiID id = 0;
  std::optional<Page> page;  // empty for rows that are not pages
};

struct Menu {
  bool open = false;
  Page page = Page::Game;
  // In game the column offers "Resume game" and "Quit to launcher".
  bool in_game = false;
  ImFont* button_font = nullptr;
  ImFont* small_font = nullptr;
  SDL_Texture* logo = nullptr;
  ImVec2 logo_size{0, 0};

  // The menu's own input manager (hotkeys off), made for the settings file in
  // use on the first draw: the Controls page remaps with it.
  std::unique_ptr<input::Manager> input;
  const Config* input_config = nullptr;

  // Navigation state.
  std::vector<MenuRow> rows_previous, rows_current;
  ImGuiID focus_row = 0;
  bool focus_page = false;
  int left_countdown = 0;
  ImGuiID left_item = 0;
  // Set when the menu opens: popups left from an earlier opening are closed
  // and the focus goes to the first row, whatever held it before.
  bool just_opened = false;
  // A popup was open at the end of the last frame: a back press now was the
  // popup's (ImGui may already have closed it on that press).
  bool popup_was_open = false;
  std::optional<Page> shown;  // the page drawn last frame
  float body_top = 0;         // screen y of the page body, last drawn
  // Which of the Begin calls of this frame need their End.
  bool window_begun = false;
  bool body_begun = false;
};

enum class MenuChoice { None, Close, QuitToLauncher };

struct MenuFrame {
  MenuChoice choice = MenuChoice::None;
  // The body of `menu.page` is to be drawn now, before end_menu.
  bool draw_body = false;
};

// Opening takes the focus to the first row; closing cancels a waiting remap.
void set_menu_open(Menu& menu, bool open);
// Whether a popup, combo or dialog is open over the open menu: Esc then
// closes that popup instead of the menu.
bool menu_popup_open(const Menu& menu);
// True when the menu's own input manager consumed the event.
bool menu_handle_event(Menu& menu, const SDL_Event& event);
// Drops the menu's own input manager and its open devices; call before SDL
// shuts its gamepad subsystem down. The next draw makes a new one.
void menu_release_input(Menu& menu);
// Where the open page's body starts, below its title and description, in
// interface units from the top of the display; 0 while the menu is closed.
float menu_body_top(const Menu& menu);

// Draws the window, the column and the page's title when the menu is open.
// `binding_cell` is the binding cell that had focus last (0 for none): there
// Backspace clears the binding instead of leaving the page.
MenuFrame begin_menu(Menu& menu, Config& config, ImGuiID binding_cell = 0);
// Closes what begin_menu opened; call after every begin_menu.
void end_menu(Menu& menu);

}  // namespace talvenmor
