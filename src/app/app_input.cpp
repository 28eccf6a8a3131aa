// The window application's input: events routed to the menu, the game and
// the interface, the hotkeys the input manager fired, and file dialog answers.
#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>

#include <mutex>
#include <string>
#include <utility>

#include "app/app_impl.h"
#include "app/settings.h"
#include "base/paths.h"
#include "states/settings.h"

namespace talvenmor {
namespace {

bool is_menu_key(SDL_Scancode code) { return code == SDL_SCANCODE_F1 || code == SDL_SCANCODE_ESCAPE; }

bool is_device_event(Uint32 type) {
  switch (type) {
    case SDL_EVENT_JOYSTICK_ADDED:
    case SDL_EVENT_JOYSTICK_REMOVED:
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED:
    case SDL_EVENT_GAMEPAD_REMAPPED:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool App::route_input(const SDL_Event& event, bool key_down) {
  const bool is_key = event.type == SDL_EVENT_KEY_DOWN;
  const SDL_Scancode code = is_key ? event.key.scancode : SDL_SCANCODE_UNKNOWN;
  if (key_down && code == SDL_SCANCODE_F11) {
    const bool fullscreen = (SDL_GetWindowFlags(main_window->window()) & SDL_WINDOW_FULLSCREEN) == 0;
    note_window_geometry();
    SDL_SetWindowFullscreen(main_window->window(), fullscreen);
    display::WindowSettings stored = display::load_window(settings_io(config).get);
    stored.fullscreen = fullscreen;
    store_changes(stored, settings_io(config), display::load_window, display::store_window);
    return false;
  }
  if (key_down && menu.open) {
    if (menu_handle_event(menu, event)) return true;
    // Esc closes an open popup, combo or dialog first (the menu hands it to
    // ImGui); F1 closes the menu and every popup with it.
    if (code == SDL_SCANCODE_ESCAPE && menu_popup_open(menu)) {
      ImGui_ImplSDL3_ProcessEvent(&event);
      return false;
    }
    if (is_menu_key(code)) {
      set_menu_open(menu, false);
      return false;
    }
    ImGui_ImplSDL3_ProcessEvent(&event);
    return false;
  }
  if (key_down && code == SDL_SCANCODE_F1 && screen != Screen::FirstRun) {
    open_menu();
    return false;
  }
  if (menu.open) {
    if (menu_handle_event(menu, event)) return true;
    ImGui_ImplSDL3_ProcessEvent(&event);
    return false;
  }
  const input::EventResult result = input->handle_event(event);
  run_hotkey(result.fired);
  if (screen != Screen::InGame) {
    ImGui_ImplSDL3_ProcessEvent(&event);
    return result.used;
  }
  if (result.used) return true;
  // The interface still hears keys being released, or a key that was down
  // when the game started (the Enter that pressed "Play") would stay down
  // for it and swallow the next press in the menu.
  if (event.type == SDL_EVENT_KEY_UP) ImGui_ImplSDL3_ProcessEvent(&event);
  // The test pattern too: its hint says "F1 or Esc: settings menu".
  if (key_down && code == SDL_SCANCODE_ESCAPE) open_menu();
  return false;
}

// A press hotkey the input manager fired; the save-state ones act only in game.
void App::run_hotkey(input::Hotkey hotkey) {
  if (screen != Screen::InGame || !session.game_console) return;
  switch (hotkey) {
    case input::Hotkey::SaveState:
      if (states::load(settings_io(config).get).quick_save == states::QuickSave::NewSlot) {
        save_new_slot();
      } else {
        save_slot(session.current_slot);
      }
      break;
    case input::Hotkey::SaveNewSlot: save_new_slot(); break;
    case input::Hotkey::LoadState: load_slot(session.current_slot); break;
    case input::Hotkey::SlotPrev: slot_step(-1); break;
    case input::Hotkey::SlotNext: slot_step(+1); break;
    default: break;  // the manager notes the fast-forward toggle and the screenshot itself
  }
}

void App::handle_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    last_event_ns = SDL_GetTicksNS();
    bool consumed = false;
    // Before anything looks at the device, so it is opened as the gamepad its layout makes it.
    if (event.type == SDL_EVENT_JOYSTICK_ADDED) gamepad_layouts.add_for(event.jdevice.which);
    switch (event.type) {
      case SDL_EVENT_QUIT:
        running = false;
        break;
      case SDL_EVENT_DISPLAY_CURRENT_MODE_CHANGED:
      case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
        update_refresh_rate();
        consumed = route_input(event, false);
        break;
      case SDL_EVENT_KEY_DOWN: {
        if (event.key.repeat) {
          consumed = route_input(event, false);
          break;
        }
        const SDL_Scancode code = event.key.scancode;
        if (code == SDL_SCANCODE_BACKSPACE) back_pressed = true;
        if (is_menu_key(code)) {
          if (latched_key == code) break;
          const bool was_open = menu.open;
          consumed = route_input(event, true);
          if (menu.open != was_open) latched_key = code;
        } else {
          consumed = route_input(event, true);
        }
        break;
      }
      case SDL_EVENT_KEY_UP:
        if (event.key.scancode == latched_key) latched_key = SDL_SCANCODE_UNKNOWN;
        consumed = route_input(event, false);
        break;
      case SDL_EVENT_WINDOW_RESIZED:
      case SDL_EVENT_WINDOW_MOVED:
        note_window_geometry();
        consumed = route_input(event, false);
        break;
      case SDL_EVENT_WINDOW_FOCUS_LOST:
        latched_key = SDL_SCANCODE_UNKNOWN;
        consumed = route_input(event, false);
        break;
      default:
        if (is_device_event(event.type)) {
          input->handle_event(event);
          menu_handle_event(menu, event);
          if (menu.open) input->take_message();
          ImGui_ImplSDL3_ProcessEvent(&event);
          break;
        }
        if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && event.gbutton.button == SDL_GAMEPAD_BUTTON_EAST)
          back_pressed = true;
        consumed = route_input(event, false);
        break;
    }
    pads.handle_event(event, consumed);
  }
}

void App::handle_dialog_results() {
  DialogResult rom_choice;
  DialogResult bios_choice;
  DialogResult import_choice, export_choice, state_export, state_import;
  bool unavailable = false;
  {
    std::lock_guard lock(dialogs->mutex);
    rom_choice = std::exchange(dialogs->rom, {});
    bios_choice = std::exchange(dialogs->bios, {});
    import_choice = std::exchange(dialogs->import_save, {});
    export_choice = std::exchange(dialogs->export_save, {});
    state_export = std::exchange(dialogs->state_export, {});
    state_import = std::exchange(dialogs->state_import, {});
    unavailable = std::exchange(dialogs->unavailable, false);
  }
  if (unavailable) {
    const std::string why =
        "No file dialog is available on this computer. Start Talvenmor with the file's path instead: "
        "talvenmor /path/to/game.gba (or --select-rom <file>; --bios <file> for a BIOS).";
    // Said once: on the card's error line when a card shows, else as a toast.
    if (screen != Screen::InGame && !menu.open) {
      launcher_error = why;
    } else {
      show_toast("No file dialog available", -1, toast::Style::Error, why, 8000);
    }
  }
  if (rom_choice.pending) {
    VerifiedRom chosen = identify(utf8_path(rom_choice.path));
    if (chosen.ok) {
      launcher_error.clear();
      store_rom(config, rom_choice.path, chosen.sha1);
      rom = std::move(chosen);
      session.store.reset();
      if (session.game_console) {
        // The running game belongs to the previous ROM.
        session.game_console->flush_save();
        session.game_console.reset();
        session.parked = false;
        menu.in_game = false;
      }
      screen = Screen::Launcher;
      session.launcher_console.reset();
      if (!options.test_pattern) session.launcher_console = make_gba(false);
    } else {
      launcher_error = chosen.message;
    }
  }
  if (bios_choice.pending) handle_bios_choice(bios_choice.path);
  if (import_choice.pending) {
    options_pages::prepare_import(game_page, import_choice.path);
    // The confirmation lives on the Game page.
    menu.page = Page::Game;
    open_menu();
  }
  if (export_choice.pending) export_save(export_choice.path);
  if (state_export.pending) export_state(states_page.transfer_slot, state_export.path);
  if (state_import.pending) import_state(states_page.transfer_slot, state_import.path);
}

}  // namespace talvenmor
