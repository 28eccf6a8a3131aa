// The application object behind run_app, shared by the files that implement
// it (app.cpp: lifecycle and loop; app_input.cpp: events, hotkeys and dialog
// answers; app_emulation.cpp: frames, speed and sound; app_states.cpp:
// save-state actions; app_pages.cpp: the Game and States pages' requests;
// launcher.cpp: the cards).
// Nothing outside src/app/app*.cpp and launcher.cpp includes it.
#pragma once

#include <SDL3/SDL.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/game_session.h"
#include "app/options.h"
#include "app/pacing.h"
#include "app/scripts.h"
#include "app/window.h"
#include "display/presenter.h"
#include "display/settings.h"
#include "files/rom.h"
#include "game/cheats.h"
#include "game/rumble.h"
#include "gba/gba.h"
#include "input/gamepad_layouts.h"
#include "input/manager.h"
#include "pages/achievements_page.h"
#include "pages/game_page.h"
#include "pages/pages.h"
#include "pages/settings.h"
#include "pages/states_page.h"
#include "pages/update_ui.h"
#include "platform/settings.h"
#include "states/rewind.h"
#include "states/store.h"
#include "ui/menu.h"
#include "ui/menu_pad.h"
#include "ui/settings.h"
#include "ui/toast.h"

namespace talvenmor {

class Achievements;
namespace update {
class Updater;
}

enum class Screen { FirstRun = 0, Launcher = 1, InGame = 2 };

// A path picked in a file dialog, waiting for the main loop.
struct DialogResult {
  std::string path;
  bool pending = false;
};

// Written by SDL's dialog threads, read by the main loop; shared so that a
// dialog still open when the window closes writes into memory that lives.
struct DialogResults {
  std::mutex mutex;
  DialogResult rom;
  DialogResult bios;
  DialogResult import_save;
  DialogResult export_save;
  DialogResult state_export;
  DialogResult state_import;
  // A dialog failed to open (no portal, no zenity): tell the user once per try.
  bool unavailable = false;
};

class App {
 public:
  explicit App(const AppOptions& options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  int run();

  // ------------------------------------------------------------ app.cpp
  bool init_window();
  void startup();
  void start_game();
  void new_ui_frame();
  void show_toast(const std::string& title, int slot, toast::Style style, const std::string& message = {},
                  std::uint32_t duration_ms = 0);
  void loop_pass();
  void draw();
  void draw_menu();
  void shutdown();
  void quit_to_launcher();
  void open_menu();
  VerifiedRom identify(const std::filesystem::path& path) const;
  void save_window_picture(const std::filesystem::path& path);
  void fill_probe(AppProbe& probe);
  void draw_game_picture();
  void render_ui();
  bool screen_is_still();
  // Keeps the window's size and position while it is a plain window.
  void note_window_geometry();

  // ------------------------------------------------------ app_input.cpp
  bool route_input(const SDL_Event& event, bool key_down);
  void run_hotkey(input::Hotkey hotkey);
  void handle_events();
  void handle_dialog_results();

  // -------------------------------------------------- app_emulation.cpp
  void update_refresh_rate();
  void update_speed();
  void update_emulation();
  bool rewind_allowed() const;
  void control_audio_rate();
  void queue_audio(bool in_game);
  void clear_audio();
  void apply_wide_margin();
  void stop_rumble();
  void play_rumble(const std::optional<game::rumble::Command>& command);
  void reload_frame_settings();
  void fill_test_pattern();
  void run_game_frame(gba::Gba& game);
  void look_ahead();
  // The game picture last handed to the presenter.
  struct Picture {
    const std::uint16_t* pixels = nullptr;
    int width = gba::kScreenWidth;
  };
  Picture game_picture() const;
  void take_screenshot();

  // ----------------------------------------------------- app_states.cpp
  void ensure_store();
  bool save_slot(int n);
  void save_new_slot();
  bool load_slot(int n);
  void auto_save();
  void slot_step(int step);
  void set_current_slot(int n);

  bool undo_load();
  void export_state(int n, const std::string& path);
  void import_state(int n, const std::string& path);

  // ------------------------------------------------------ app_pages.cpp
  void draw_game_tab();
  void draw_states_tab();
  void show_file_dialog(const options_pages::FileDialogRequest& request);
  void export_save(const std::string& path);
  bool replace_save(const options_pages::PendingSave& save);

  // ------------------------------------------------------- launcher.cpp
  void begin_card(const char* id, float width);
  bool focus_default_button(Screen card);
  void default_button_drawn();
  void draw_card_logo();
  void draw_first_run();
  void draw_launcher();
  void open_rom_dialog();
  void show_file_dialog(bool save, DialogResult DialogResults::*slot, const SDL_DialogFileFilter* filters,
                        int count, const std::string& location);
  std::unique_ptr<gba::Gba> make_gba(bool with_save);
  // Tells the player (launcher line, and a toast when it is new) that the
  // battery file cannot be read; `why` empty clears the line.
  void report_unreadable_save(const std::string& why);
  std::optional<std::vector<std::uint8_t>> load_bios(std::string* error);
  void handle_bios_choice(const std::string& path);

  // ---------------------------------------------------------------- state
  GameSession session;

  // Rumble.
  struct {
    game::rumble::Hp mario, luigi;
    bool valid = false;
  } hp_sample;
  game::rumble::Player rumble_player;

  // Settings read by every frame, taken when a game starts and when the
  // menu closes (the only place they change), so a frame reads no text.
  struct FrameSettings {
    SpeedSettings speed;
    SoundSettings sound;
    input::RumbleSettings rumble;
    game::Cheats cheats;
  } frame_settings;

  // Run-ahead: the real frame's keys, the moment each pass returns to, and
  // the picture of the last frame looked ahead (shown instead of the real
  // one while `ahead_shown`). All kept, so a pass allocates nothing.
  std::uint16_t frame_keys = 0;
  gba::Gba::Checkpoint ahead_point;
  std::vector<std::uint16_t> ahead_picture;
  int ahead_width = gba::kScreenWidth;
  bool ahead_shown = false;

  std::string state_error;
  options_pages::StatesPage states_page;
  options_pages::GamePage game_page;

  std::vector<StateScriptEntry> state_script;
  std::size_t state_script_next = 0;

  SDL_Scancode latched_key = SDL_SCANCODE_UNKNOWN;

  AppOptions options;
  Config config;

  // Set while the window is open; the textures below belong to its renderer.
  std::unique_ptr<Window> main_window;
  std::string window_error;  // why the window could not open
  SDL_Texture* game_texture = nullptr;
  SDL_Texture* logo_texture = nullptr;
  int logo_width = 0;
  int logo_height = 0;
  float ui_scale = 1;
  display::UiSize ui_size = display::UiSize::Auto;
  std::uint64_t ui_size_read = ~std::uint64_t{0};  // config.changes() when ui_size was read
  float font_scale = 0;
  int rescaled_events = 0;

  std::unique_ptr<display::Presenter> presenter;
  std::unique_ptr<input::Manager> input;
  input::GamepadLayouts gamepad_layouts;
  std::unique_ptr<Achievements> achievements;
  std::unique_ptr<update::Updater> updater;

  Menu menu;
  toast::Toasts toasts;
  // The gamepad's state as the menus see it.
  menu_pad::MenuPad pads;
  update_ui::State update_state;
  options_pages::ControlsPage controls_page;
  options_pages::AchievementsPage achievements_page;

  Screen screen = Screen::FirstRun;
  VerifiedRom rom;
  std::string launcher_error;
  // Why the battery file that is there cannot be read; the game then runs
  // but its saves are not written (shown on the launcher).
  std::string save_warning;
  std::string bios_message;
  double bios_message_until = 0;  // interface clock, seconds

  std::vector<std::uint16_t> test_frame;
  std::vector<std::int16_t> sound;

  std::int64_t loop_frames = 0;
  bool running = true;
  std::uint64_t game_started_at = 0;
  bool menu_was_open = false;
  bool vsync = false;
  double refresh_hz = 0;
  bool one_per_refresh = false;
  pacing::Pacer pacer;
  pacing::PresentProbe present_probe;
  std::uint64_t last_sleep_ns = 0;  // the pacer's sleep in the previous pass
  // A still screen waits for input between passes instead of redrawing.
  std::uint64_t last_event_ns = 0;
  bool wait_for_input = false;
  pacing::AudioRate audio_rate;
  std::uint64_t next_audio_log = 0;

  KeyScriptPlayer key_script;
  std::int64_t game_frames = 0;

  std::shared_ptr<DialogResults> dialogs = std::make_shared<DialogResults>();

  display::Settings display_settings;
  bool last_pass = false;
  bool frames_ran = false;
  std::string last_toast;
  std::filesystem::path probe_screenshot;
  AppTimings timings;
  std::int64_t pass_index = 0;
  // Backspace or the gamepad's right face button in this frame (launcher focus).
  bool back_pressed = false;
  // The card whose first button last took the focus (InGame: none yet).
  Screen focused_card = Screen::InGame;
  bool default_focus_pending = false;
  // The last size and position of the plain window, stored when the window closes.
  SDL_Rect windowed{};
};

// "5 minutes ago", "1 day ago".
std::string time_ago(std::int64_t seconds);

}  // namespace talvenmor
