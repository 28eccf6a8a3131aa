// The window application's lifecycle and main loop.
#include "app/app.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "app/app_image.h"
#include "app/app_impl.h"
#include "app/dumps.h"
#include "app/screenshot.h"
#include "app/settings.h"
#include "app/window.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "display/layout.h"
#include "files/battery_save.h"
#include "files/hash.h"
#include "gba/color.h"
#include "online/achievements.h"
#include "online/updater.h"
#include "pages/pages.h"
#include "pages/pages.h"
#include "pages/update_ui.h"
#include "platform/pictures.h"
#include "states/settings.h"
#include "ui/menu.h"
#include "ui/menu_pad.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include "assets/embedded.h"

namespace talvenmor {
namespace {

// Serves both as the window's smallest allowed size and as the floor below which a remembered size
// is thrown away; a stored 700 by 500 window, for example, fails usable_place because 700 is under
// 720.
constexpr int kMinWindowWidth = 720;
constexpr int kMinWindowHeight = 480;
// Used only when the primary display's usable bounds cannot be read or come back empty; otherwise
// display::default_window_size picks the size.
constexpr int kFallbackWindowWidth = 960;
constexpr int kFallbackWindowHeight = 640;
// Caps ui_scale times pixel density in new_ui_frame. At ui_scale 4 on a density-2 screen the
// product 8 is cut to 6.
constexpr float kMaxFontScale = 6.0f;
// A still screen is drawn again after this long without input, so expiring
// messages and network answers still show.
constexpr Sint32 kStillWaitMs = 500;
// Input must have been quiet this long before the screen counts as still
// (hover fills and tooltips appear after short delays).
constexpr std::uint64_t kSettleNs = 600'000'000;

// A stored window no smaller than the minimum.
std::optional<SDL_Rect> usable_place(const std::optional<display::WindowPlace>& place, int min_w, int min_h) {
  // No stored place means no remembered window at all. Only the size is checked here: a size under
  // the minimum or over 32768 in either direction is dropped. The position is checked separately
  // by on_some_display.
  if (!place) return std::nullopt;
  const SDL_Rect r{place->x, place->y, place->width, place->height};
  if (r.w < min_w || r.h < min_h || r.w > 32768 || r.h > 32768) return std::nullopt;
  return r;
}

// Tests the point against every display's usable bounds with half-open ranges, so x equal to b.x +
// b.w falls outside. The loop stops at the first match. A null display list, or bounds that cannot
// be read, count as not found.
bool on_some_display(int x, int y) {
  int count = 0;
  SDL_DisplayID* displays = SDL_GetDisplays(&count);
  bool found = false;
  for (int i = 0; displays && i < count && !found; ++i) {
    SDL_Rect b{};
    if (SDL_GetDisplayUsableBounds(displays[i], &b)) found = x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
  }
  SDL_free(displays);
  return found;
}

}  // namespace

// Only copies the options and opens the settings store in the preference directory. The window,
// renderer and consoles are made later by run through init_window.
App::App(const AppOptions& opts) : options(opts), config(opts.pref_dir) {}

// shutdown returns at once once main_window is empty. Calling it here after run has already shut
// down therefore does nothing more.
App::~App() { shutdown(); }

// A test hook, when set, takes the place of real ROM verification for both the command-line ROM
// and the saved one.
VerifiedRom App::identify(const std::filesystem::path& path) const {
  if (options.test.identify_rom) return options.test.identify_rom(path);
  return verify_rom(path);
}

// The order matters: the input scripts are parsed first, the window must exist before settings are
// read into the presenter, and a ROM named on the command line is used instead of the saved
// choice. startup runs only when no ROM was given.
int App::run() {
  key_script.entries = parse_input_script(options.input_script);
  state_script = parse_state_script(options.state_script);

  if (!init_window()) {
    std::fprintf(stderr, "talvenmor: could not create window: %s\n", window_error.c_str());
    // Releases whatever init_window managed to create before it failed. The process then exits
    // with status 1.
    shutdown();
    return 1;
  }
  reload_frame_settings();

  if (!options.rom.empty()) {
    VerifiedRom chosen = identify(options.rom);
    if (chosen.ok) {
      rom = std::move(chosen);
      start_game();
    } else {
      launcher_error = chosen.message;
    }
  } else {
    startup();
  }
  // start_game accepts the test pattern even without a verified ROM, so this always enters the
  // game screen.
  if (options.test_pattern && screen != Screen::InGame) start_game();
  // Anything still outside the game lands on FirstRun when no ROM verified, or on the launcher
  // otherwise. On the launcher a background console is made with make_gba(false) and drawn dimmed
  // behind it.
  if (screen != Screen::InGame) {
    if (!rom.ok) {
      screen = Screen::FirstRun;
    } else {
      screen = Screen::Launcher;
      if (!options.test_pattern) session.launcher_console = make_gba(false);
    }
  }
  // Settings cannot open before a ROM exists. The explanation is added to any earlier error,
  // separated by one space, rather than replacing it.
  if (options.open_settings && screen == Screen::FirstRun) {
    const std::string why = "The settings open once your ROM is chosen.";
    launcher_error = launcher_error.empty() ? why : launcher_error + " " + why;
  }
  if (options.open_settings && screen != Screen::FirstRun) {
    // An unknown name shows the first page.
    if (!options.settings_tab.empty()) menu.page = page_named(options.settings_tab).value_or(kPages[0].page);
    open_menu();
  }
  // Fills the same result slot a file dialog answers into, under the dialogs mutex, so
  // handle_dialog_results in the loop treats it like a chosen file.
  if (!options.select_rom.empty()) {
    std::lock_guard lock(dialogs->mutex);
    dialogs->rom = {path_utf8(options.select_rom), true};
  }

  // Seeded here so the screen cannot count as still until kSettleNs after the loop begins.
  last_event_ns = SDL_GetTicksNS();
  while (running) loop_pass();
  // One last probe after the loop ends, marked finished, so tests can check the final state.
  if (options.test.on_pass) {
    AppProbe probe;
    fill_probe(probe);
    probe.finished = true;
    options.test.on_pass(probe);
  }

  // Writes the plain 240 by 160 framebuffer even when a wide margin is active.
  if (!options.dump_frame.empty() && session.game_console) {
    if (!write_bmp(options.dump_frame, session.game_console->framebuffer.data(), gba::kScreenWidth, gba::kScreenHeight))
      std::fprintf(stderr, "talvenmor: could not write %s\n", path_utf8(options.dump_frame).c_str());
  }
  // Saves before shutdown, which destroys the game console. The updater relaunches only after the
  // window and consoles are gone.
  auto_save();
  shutdown();
  if (updater) {
    updater->relaunch();
    updater.reset();
  }
  return 0;
}

bool App::init_window() {
  // A change that cannot be written stays in effect for this run; the player
  // is told once, and the next change tries again.
  config.on_save_failed = [this](const std::string& why) {
    show_toast("Could not save settings: " + why, -1, toast::Style::Error, {}, 6000);
  };
  forget_obsolete(config);

  // The size is decided in steps: fallback, then a default from the primary display, then the
  // remembered size, then each command-line dimension on its own. With only a width of 1000 on the
  // command line, the remembered size is ignored entirely and the height comes from the default.
  int width = kFallbackWindowWidth;
  int height = kFallbackWindowHeight;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &usable) && usable.w > 0 && usable.h > 0) {
    const display::WindowSize size = display::default_window_size(usable.w, usable.h);
    width = size.width;
    height = size.height;
  }
  // The size the player left the window at; the default only for the first start.
  const display::WindowSettings window_settings = display::load_window(settings_io(config).get);
  const std::optional<SDL_Rect> remembered = usable_place(window_settings.place, kMinWindowWidth, kMinWindowHeight);
  const bool sized_by_option = options.window_width > 0 || options.window_height > 0;
  if (remembered && !sized_by_option) {
    width = remembered->w;
    height = remembered->h;
  }
  if (options.window_width > 0) width = options.window_width;
  if (options.window_height > 0) height = options.window_height;

  // The remembered position is asked for only when its top-left corner lies on some display.
  // Otherwise the position is left to the window system, so a window last shown on a monitor that
  // is now unplugged does not open off-screen.
  WindowRequest request{"Talvenmor", width, height, kMinWindowWidth, kMinWindowHeight, std::nullopt};
  if (remembered && !sized_by_option && on_some_display(remembered->x, remembered->y))
    request.position = SDL_Point{remembered->x, remembered->y};
  Window::Opened opened = Window::open(request);
  if (!opened.window) {
    window_error = opened.error;
    return false;
  }
  main_window = std::move(opened.window);
  SDL_Window* window = main_window->window();
  SDL_Renderer* renderer = main_window->renderer();

  // vsync is true only when pacing is allowed and the renderer accepted a vsync interval of 1.
  // update_refresh_rate then reads the display rate for pacing.
  vsync = !options.test.unpaced && SDL_SetRenderVSync(renderer, 1);
  update_refresh_rate();

  // A streaming 240 by 160 texture in the console's 15-bit colour layout. Nearest scaling keeps
  // pixels sharp; the dimmed launcher backdrop switches it to linear only for its own draw and
  // then back.
  game_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XBGR1555, SDL_TEXTUREACCESS_STREAMING,
                                   gba::kScreenWidth, gba::kScreenHeight);
  if (game_texture) SDL_SetTextureScaleMode(game_texture, SDL_SCALEMODE_NEAREST);

  // The surface borrows the decoded pixels without copying them, so it is destroyed inside the
  // scope where icon is still alive. A failed decode, shown by width 0, leaves the default icon.
  if (Image icon = decode_png(talvenmor_image_icon, talvenmor_image_icon_size); icon.width > 0) {
    if (SDL_Surface* surface = SDL_CreateSurfaceFrom(icon.width, icon.height, SDL_PIXELFORMAT_RGBA32,
                                                     icon.pixels.data(), icon.width * 4)) {
      SDL_SetWindowIcon(window, surface);
      SDL_DestroySurface(surface);
    }
  }
  // The logo texture is shared with the menu through menu.logo. shutdown destroys the texture and
  // clears that pointer together.
  if (Image logo = decode_png(talvenmor_image_logo, talvenmor_image_logo_size); logo.width > 0) {
    theme::trim_logo(logo.pixels, logo.width, logo.height);
    logo_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, logo.width, logo.height);
    if (logo_texture) {
      SDL_UpdateTexture(logo_texture, nullptr, logo.pixels.data(), logo.width * 4);
      SDL_SetTextureBlendMode(logo_texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(logo_texture, SDL_SCALEMODE_LINEAR);
      logo_width = logo.width;
      logo_height = logo.height;
      menu.logo = logo_texture;
      menu.logo_size = ImVec2(static_cast<float>(logo_width), static_cast<float>(logo_height));
    }
  }

  // Opens stereo signed 16-bit sound at 32768 Hz. On failure only a message is printed,
  // session.audio stays null and the game runs silent.
  if (!options.mute) {
    const SDL_AudioSpec format{SDL_AUDIO_S16LE, 2, 32768};
    session.audio = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, nullptr, nullptr);
    if (session.audio) {
      SDL_ResumeAudioStreamDevice(session.audio);
    } else {
      std::fprintf(stderr, "talvenmor: no sound: %s\n", SDL_GetError());
    }
  }

  menu_pad::init();

  if (window_settings.fullscreen) SDL_SetWindowFullscreen(window, true);
  toasts.set_renderer(renderer);
  presenter = std::make_unique<display::Presenter>(renderer, settings_io(config));

  display_settings = display::load(settings_io(config).get);

  // An optional controller mapping file in the settings directory. The error_code overload keeps
  // an unreadable directory from throwing; the file is then simply skipped.
  const std::filesystem::path mappings = config.dir / "gamecontrollerdb.txt";
  std::error_code ec;
  if (std::filesystem::exists(mappings, ec)) {
    std::string why;
    if (gamepad_layouts.load(mappings, &why)) {
      std::fprintf(stderr, "talvenmor: %s: %zu controller layout(s) read, %d added for attached devices\n",
                   path_utf8(mappings).c_str(), gamepad_layouts.size(), gamepad_layouts.add_for_attached());
    } else {
      std::fprintf(stderr, "talvenmor: could not read %s: %s\n", path_utf8(mappings).c_str(), why.c_str());
    }
  }

  input = std::make_unique<input::Manager>(settings_io(config));
  achievements = std::make_unique<Achievements>(config, renderer);
  achievements->set_notice_sink([this](const Achievements::Notice& n) {
    toasts.show(n.title, n.text, n.pixels, n.width, n.height, n.ms, static_cast<toast::Style>(n.style));
  });
  updater = std::make_unique<update::Updater>(TALVENMOR_VERSION);

  // The game restarts from its beginning when the service asks (hardcore turned on).
  achievements->set_restart_handler([this] {
    if (!session.game_console) return;
    session.game_console->flush_save();
    session.game_console.reset();
    session.game_console = make_gba(true);
    session.parked = false;
  });

  // slot_read_zero records whether the stored slot was 0 before clamping. Any value outside 1 to
  // kSlotCount becomes 1, so a stored 0 gives slot 1 with the flag set.
  session.current_slot = states::load(settings_io(config).get).current_slot;
  session.slot_read_zero = session.current_slot == 0;
  if (session.current_slot < 1 || session.current_slot > states::kSlotCount) session.current_slot = 1;

  const char* update_url = SDL_getenv("TALVENMOR_UPDATE_URL");
  // The update page is set up when no frame limit is given (frames below 0) or when
  // TALVENMOR_UPDATE_URL is set and non-empty.
  if (options.frames < 0 || (update_url && *update_url)) update_ui::init(*updater, config);

  // The window was created hidden and is shown only after all setup, so no half-built first frame
  // appears.
  SDL_ShowWindow(window);
  return true;
}

// A saved ROM is accepted only if it still verifies and its SHA-1 matches the one stored when it
// was chosen. A verified file whose hash changed gets its own message.
void App::startup() {
  const ChosenFiles saved = load_files(config);
  if (!saved.rom_path.empty()) {
    VerifiedRom chosen = identify(utf8_path(saved.rom_path));
    if (chosen.ok && chosen.sha1 == saved.rom_sha1) {
      rom = std::move(chosen);
    } else if (chosen.ok) {
      launcher_error = "The saved ROM changed since it was chosen. Please choose it again.";
    } else {
      launcher_error = chosen.message;
    }
  }

  // Events are pumped first so the modifier state reflects a Shift held at launch. Shift skips
  // both auto-load and play below.
  SDL_PumpEvents();
  const bool shift = (SDL_GetModState() & SDL_KMOD_SHIFT) != 0;
  const bool autoload = states::load(settings_io(config).get).autoload;

  // latest stays -1 without a ROM or a state store. When no usable latest slot exists, the first
  // slot that exists but reports an error supplies the reason shown in an auto-load toast.
  int latest = -1;
  std::string unusable;
  if (rom.ok) {
    ensure_store();
    if (session.store) {
      latest = session.store->latest();
      if (latest <= 0) {
        for (int n = 1; n <= states::kSlotCount; ++n) {
          const states::SlotInfo& info = session.store->info(n);
          if (info.exists && !info.error.empty()) {
            unusable = states::slot_name(n) + ": " + info.error;
            break;
          }
        }
      }
    }
  } else {
    unusable = launcher_error.empty() ? "No ROM is chosen yet." : launcher_error;
  }

  // The battery file is read only to report one that cannot be read; the bytes are discarded here.
  if (rom.ok) {
    std::vector<std::uint8_t> battery;
    std::string unreadable;
    if (!gba::read_battery_file(save_path_for(config, rom.sha1), battery, &unreadable))
      report_unreadable_save(unreadable);
  }
  // Without a ROM nothing can start. A toast appears only if play or auto-load was asked for, and
  // the launcher or first-run screen follows.
  if (!rom.ok) {
    if (options.play) {
      show_toast(autoload ? "Couldn't auto-load the save state" : "Couldn't start the game", -1, toast::Style::Error,
                 unusable, 6000);
    } else if (autoload) {
      show_toast("Couldn't auto-load the save state", -1, toast::Style::Error, unusable, 6000);
    }
    return;
  }
  if (shift) return;
  // Auto-load takes precedence over play: the latest slot is loaded, or the reason it cannot be,
  // or a fresh start when no slot exists and none failed.
  if (autoload) {
    if (latest > 0) {
      if (!load_slot(latest))
        show_toast("Couldn't auto-load the save state", -1, toast::Style::Error, state_error, 6000);
    } else if (!unusable.empty()) {
      show_toast("Couldn't auto-load the save state", -1, toast::Style::Error, unusable, 6000);
    } else {
      start_game();
    }
    return;
  }
  if (options.play) start_game();
}

// An existing game console, such as one parked by quit_to_launcher, is resumed rather than
// rebuilt. Settings edited on the launcher are reloaded into the display, frame settings,
// presenter and input before play starts.
void App::start_game() {
  if (rom.ok) {
    if (!session.game_console) session.game_console = make_gba(true);
  } else if (!options.test_pattern) {
    return;
  }
  session.launcher_console.reset();
  session.parked = false;
  hp_sample.valid = false;
  screen = Screen::InGame;
  game_started_at = SDL_GetTicksNS();
  clear_audio();
  display_settings = display::load(settings_io(config).get);
  reload_frame_settings();
  presenter->reload();
  input->reload();
  input->fast_forward_toggled = false;
  presenter->show_message("F1 or Esc: settings menu", 3);
  menu.in_game = true;
}

// The game console is parked, not destroyed, after its save is flushed, so start_game resumes it
// and the launcher can draw it dimmed.
void App::quit_to_launcher() {
  input->fast_forward_toggled = false;
  stop_rumble();
  auto_save();
  set_menu_open(menu, false);
  session.parked = true;
  if (session.game_console) session.game_console->flush_save();
  menu.in_game = false;
  // The test pattern without a ROM has no launcher to return to.
  screen = rom.ok ? Screen::Launcher : Screen::FirstRun;
}

// Controller pad state is reset only on the change from closed to open, not when the menu is
// already showing.
void App::open_menu() {
  if (!menu.open) pads.reset();
  set_menu_open(menu, true);
}

// Each pass reads input, handles dialogs and speed, runs the paced number of emulated frames,
// adjusts audio, reloads settings when the menu just closed, draws, and under timer pacing sleeps
// to the next deadline.
void App::loop_pass() {
  // Set by the previous pass when screen_is_still was true. The wait ends on the next event or
  // after kStillWaitMs.
  if (wait_for_input) {
    const std::uint64_t before = SDL_GetTicksNS();
    SDL_WaitEventTimeout(nullptr, kStillWaitMs);
    // Counted as the pacer's sleep so the present probe does not mistake it for vsync.
    last_sleep_ns += SDL_GetTicksNS() - before;
  }
  const std::uint64_t pass_start = SDL_GetTicksNS();
  back_pressed = false;
  // The test hook sees the state before this pass, can ask to quit, and can answer file dialogs.
  // Each non-empty answer is written into its DialogResults member through the member-pointer
  // table.
  if (options.test.on_pass) {
    AppProbe probe;
    fill_probe(probe);
    options.test.on_pass(probe);
    probe_screenshot = std::move(probe.screenshot);
    if (probe.quit) last_pass = true;
    if (probe.dialog_slot > 0) states_page.transfer_slot = probe.dialog_slot;
    std::lock_guard lock(dialogs->mutex);
    for (auto [answer, slot] : {std::pair{&probe.import_save, &DialogResults::import_save},
                                {&probe.export_save, &DialogResults::export_save},
                                {&probe.state_export, &DialogResults::state_export},
                                {&probe.state_import, &DialogResults::state_import}}) {
      if (!answer->empty()) (*dialogs).*slot = {path_utf8(*answer), true};
    }
  }
  // Under vsync pacing the probe times passes, excluding time spent sleeping. When it finds
  // presents do not wait for the display, the pacer moves to the timer and the refresh rate is
  // read again.
  if (pacer.mode != pacing::Mode::Timer) {
    const bool was_decided = present_probe.decided;
    if (present_probe.record(pass_start, std::exchange(last_sleep_ns, 0))) {
      std::fprintf(stderr, "talvenmor: presents do not wait for the display; pacing by timer\n");
      update_refresh_rate();
    } else if (!was_decided && present_probe.decided && options.verbose) {
      std::fprintf(stderr, "talvenmor: presents wait for the display (%.2f ms per pass)\n", present_probe.average_ns / 1e6);
    }
  }

  handle_events();
  const std::uint64_t events_done = SDL_GetTicksNS();
  timings.input += events_done - pass_start;
  // The picture on screen when the key went down, before this pass moves on.
  if (std::exchange(input->screenshot_requested, false)) take_screenshot();

  update_ui::tick(update_state, *updater, config, toasts);
  handle_dialog_results();
  update_speed();

  // Unpaced runs step session.speed frames per pass; otherwise the pacer decides the count and any
  // sleep before it.
  int frames = session.speed;
  if (!options.test.unpaced) {
    const pacing::Pacer::Pass pass = pacer.begin_pass(SDL_GetTicksNS(), session.speed);
    if (pass.sleep_ns > 0) SDL_DelayNS(pass.sleep_ns);
    last_sleep_ns = pass.sleep_ns;
    frames = pass.frames;
  }
  // loop_frames counts across passes. Once the limit is reached, this pass runs no frames but
  // still draws, so the final screenshot in draw is taken.
  if (options.frames >= 0 && loop_frames >= options.frames) {
    frames = 0;
    last_pass = true;
  }
  frames_ran = false;
  for (int i = 0; i < frames; ++i) {
    update_emulation();
    frames_ran = true;
    ++loop_frames;
    if (options.frames >= 0 && loop_frames >= options.frames) {
      last_pass = true;
      break;
    }
  }
  // The look-ahead runs only after real frames, matching draw_game_picture, which redraws the old
  // picture otherwise.
  if (frames_ran) look_ahead();
  const std::uint64_t audio_start = SDL_GetTicksNS();
  control_audio_rate();
  timings.audio += SDL_GetTicksNS() - audio_start;
  achievements->idle(session.game_console.get());

  const bool menu_open = menu.open;
  // Settings changed in the menu take effect only on the change from open to closed, including the
  // audio clear and the widescreen margin.
  if (menu_was_open && !menu_open) {
    display_settings = display::load(settings_io(config).get);
    reload_frame_settings();
    presenter->reload();
    input->reload();
    clear_audio();
    apply_wide_margin();
  }
  menu_was_open = menu_open;

  draw();
  wait_for_input = screen_is_still();

  if (last_pass) running = false;
  const std::uint64_t pass_end = SDL_GetTicksNS();
  timings.total += pass_end - pass_start;
  ++timings.passes;
  ++pass_index;
  // Only timer pacing sleeps at the end of a pass, and not on the final pass.
  if (running && pacer.mode == pacing::Mode::Timer && !options.test.unpaced) {
    const std::uint64_t deadline = pacer.end_pass(pass_end);
    if (deadline > pass_end) SDL_DelayPrecise(deadline - pass_end);
  }
}

// True when nothing on screen can change before the next input: no console
// runs behind it, no toast or progress bar moves, no text cursor blinks,
// nothing is held, and input has been quiet long enough for hover effects
// and tooltips to settle. Messages that expire and network answers wait at
// most one timeout.
bool App::screen_is_still() {
  // Taken before any early return, so it is read on every pass whatever the other conditions.
  const bool animating = theme::take_animating();
  if (options.test.unpaced || !main_window || animating || toasts.active()) return false;
  // In game, the screen can be still only with the menu open over a real console. On the other
  // screens a launcher console keeps animating and blocks stillness.
  if (screen == Screen::InGame) {
    if (!menu.open || options.test_pattern || !session.game_console) return false;
  } else if (session.launcher_console) {
    return false;
  }
  // 600 ms must pass since the last event, so hover fills and tooltips have appeared before
  // waiting starts.
  if (SDL_GetTicksNS() - last_event_ns < kSettleNs) return false;
  if (ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive()) return false;
  // Any named key held down, including modifiers, keeps the loop drawing.
  for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key) {
    if (ImGui::IsKeyDown(static_cast<ImGuiKey>(key))) return false;
  }
  return true;
}

// Works out the interface scale, rebuilds fonts when the capped scale changes, and starts an ImGui
// frame in interface units instead of pixels.
void App::new_ui_frame() {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(main_window->window(), &w, &h);
  float density = SDL_GetWindowPixelDensity(main_window->window());
  // The negated test also catches zero, negative and NaN results.
  if (!(density > 0)) density = 1;
  // The display scale with pixel density divided out: a scale of 2 on a density-2 screen gives 1.
  float content = SDL_GetWindowDisplayScale(main_window->window()) / density;
  if (!(content > 0)) content = 1;
  // The Display page changes the size while the menu is open.
  if (config.changes() != ui_size_read) {
    ui_size = display::load(settings_io(config).get).ui_size;
    ui_size_read = config.changes();
  }
  if (w > 0 && h > 0) ui_scale = display::ui_scale(ui_size, w, h, content);
  const float scale = std::min(ui_scale * density, kMaxFontScale);
  if (scale != font_scale) {
    font_scale = scale;
    theme::apply(scale);
    menu.button_font = theme::font_button();
    menu.small_font = theme::font_small();
  }
  ImGui_ImplSDLRenderer3_NewFrame();
  ImGui_ImplSDL3_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // A 1920 by 1080 window at ui_scale 1.5 becomes a 1280 by 720 layout, while the framebuffer
  // scale grows by 1.5 so drawing still covers every pixel.
  io.DisplaySize.x /= ui_scale;
  io.DisplaySize.y /= ui_scale;
  io.DisplayFramebufferScale.x *= ui_scale;
  io.DisplayFramebufferScale.y *= ui_scale;
  // Layout works in interface units: mouse positions queued since the last
  // frame are brought into them once.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // rescaled_events marks how many queued events were already divided in an earlier call, so no
  // position is scaled twice. A PosX of -FLT_MAX marks the mouse as absent and stays as it is.
  for (int i = rescaled_events; i < g.InputEventsQueue.Size; ++i) {
    ImGuiInputEvent& e = g.InputEventsQueue[i];
    if (e.Type == ImGuiInputEventType_MousePos && e.MousePos.PosX != -FLT_MAX) {
      e.MousePos.PosX /= ui_scale;
      e.MousePos.PosY /= ui_scale;
    }
  }
  pads.new_frame();
  ImGui::NewFrame();
  // Taken after NewFrame, which processes the queue, so the next call scales only events added
  // since.
  rescaled_events = g.InputEventsQueue.Size;
}

// Reads back what is drawn so far at scale 1, before the present. Failure is only logged.
void App::save_window_picture(const std::filesystem::path& path) {
  SDL_SetRenderScale(main_window->renderer(), 1, 1);
  SDL_Surface* surface = SDL_RenderReadPixels(main_window->renderer(), nullptr);
  if (!surface || !SDL_SaveBMP(surface, path_utf8(path).c_str()))
    SDL_Log("talvenmor: could not save %s: %s", path_utf8(path).c_str(), SDL_GetError());
  SDL_DestroySurface(surface);
}

// While playing with the menu closed, the game picture is drawn and UI work is done only for
// toasts. Otherwise a full UI frame is built and drawn over the game or the launcher backdrop.
void App::draw() {
  const std::uint64_t start = SDL_GetTicksNS();
  const bool in_game = screen == Screen::InGame;
  const bool game_path = in_game && !menu.open;
  // The picture file comes from a test probe, or from the screenshot option on the last pass of a
  // frame-limited run.
  std::filesystem::path screenshot = std::exchange(probe_screenshot, {});
  if (screenshot.empty() && last_pass && options.frames >= 0) screenshot = options.screenshot;

  if (game_path) {
    const bool toasts_shown = toasts.active();
    // Without toasts the presenter saves its own picture before anything is drawn over it.
    if (!toasts_shown && !screenshot.empty()) presenter->screenshot_path = path_utf8(std::exchange(screenshot, {}));
    draw_game_picture();
    // Toasts need a UI frame of their own, drawn over the game picture.
    if (toasts_shown) {
      new_ui_frame();
      toasts.draw();
      ImGui::Render();
      render_ui();
    } else {
      menu_pad::discard_queued();
    }
    // Taken after the toasts are drawn and before the present, so the file matches what is shown.
    if (!screenshot.empty()) save_window_picture(screenshot);
    SDL_RenderPresent(main_window->renderer());
    const std::string message = input->take_message();
    if (!message.empty()) presenter->show_message(message, 2.5);
    timings.presenter += SDL_GetTicksNS() - start;
    return;
  }

  new_ui_frame();
  ImDrawList* background = ImGui::GetBackgroundDrawList();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  // Behind the launcher, a console picture (the launcher's own or a parked game) gets a dark
  // gradient over it; with no console the theme's backdrop is drawn.
  if (!in_game) {
    if (session.launcher_console || (session.game_console && session.parked)) {
      const ImVec4 bg = theme::palette()[0];
      const ImU32 top = ImGui::GetColorU32(ImVec4(bg.x, bg.y, bg.z, bg.w * 0.45f));
      const ImU32 bottom = ImGui::GetColorU32(ImVec4(bg.x, bg.y, bg.z, bg.w * 0.8f));
      background->AddRectFilledMultiColor(ImVec2(0, 0), size, top, top, bottom, bottom);
    } else {
      theme::draw_backdrop(background, ImVec2(0, 0), size);
    }
  }
  if (screen == Screen::InGame || menu.open) focused_card = Screen::InGame;
  if (screen == Screen::FirstRun) draw_first_run();
  if (screen == Screen::Launcher && !menu.open) draw_launcher();
  draw_menu();
  toasts.draw(menu_body_top(menu));
  ImGui::Render();

  // ImGui::Render only builds draw data. The game picture or cleared background is drawn first and
  // the UI is rendered over it.
  SDL_SetRenderScale(main_window->renderer(), 1, 1);
  if (in_game) {
    draw_game_picture();
  } else {
    SDL_SetRenderDrawColor(main_window->renderer(), 0, 0, 0, 255);
    SDL_RenderClear(main_window->renderer());
    if (session.launcher_console || (session.game_console && session.parked)) {
      int ow = 0;
      int oh = 0;
      SDL_GetCurrentRenderOutputSize(main_window->renderer(), &ow, &oh);
      // Cover scaling: the larger ratio fills the output and crops the rest. A 1920 by 1080 output
      // gives max(8, 6.75) = 8, a 1920 by 1280 picture shifted up by 100.
      const float scale = std::max(static_cast<float>(ow) / gba::kScreenWidth, static_cast<float>(oh) / gba::kScreenHeight);
      const float w = gba::kScreenWidth * scale;
      const float h = gba::kScreenHeight * scale;
      const SDL_FRect dst{(static_cast<float>(ow) - w) / 2, (static_cast<float>(oh) - h) / 2, w, h};
      SDL_SetTextureScaleMode(game_texture, SDL_SCALEMODE_LINEAR);
      // The tint dims the picture for this draw only; colour and scale mode are put back so the
      // game path is unaffected.
      SDL_SetTextureColorMod(game_texture, 120, 105, 150);
      SDL_RenderTexture(main_window->renderer(), game_texture, nullptr, &dst);
      SDL_SetTextureColorMod(game_texture, 255, 255, 255);
      SDL_SetTextureScaleMode(game_texture, SDL_SCALEMODE_NEAREST);
    }
  }
  render_ui();
  if (!screenshot.empty()) save_window_picture(screenshot);
  SDL_RenderPresent(main_window->renderer());
  timings.presenter += SDL_GetTicksNS() - start;
}

// The settings menu and the body of its page.
void App::draw_menu() {
  const MenuFrame frame = begin_menu(menu, config, controls_page.last_focused_cell);
  if (frame.draw_body) {
    switch (menu.page) {
      case Page::Game: draw_game_tab(); break;
      case Page::Display: options_pages::display_tab(config); break;
      case Page::Sound: options_pages::sound_tab(config); break;
      case Page::Controls: options_pages::controls_tab(controls_page, *menu.input, config); break;
      case Page::States: draw_states_tab(); break;
      case Page::Cheats: options_pages::cheats_tab(config, achievements && achievements->hardcore()); break;
      case Page::Achievements: options_pages::achievements_tab(achievements_page, *achievements); break;
      case Page::Updates:
        // The update page returns true when the program should stop, and the loop ends after this
        // pass.
        if (update_ui::draw_tab(update_state, *updater, config)) running = false;
        break;
      case Page::About: options_pages::about_tab(); break;
    }
  }
  end_menu(menu);
  // The choice is acted on after end_menu closes the menu's frame.
  if (frame.choice == MenuChoice::QuitToLauncher) quit_to_launcher();
  if (frame.choice == MenuChoice::Close) set_menu_open(menu, false);
}

// ImGui lays out in interface units and the renderer's scale stays 1 for
// the game picture. The renderer backend scales clip rectangles by the
// framebuffer scale but vertices only through the renderer's scale, so the
// vertices are brought to pixels here, where both meet.
void App::render_ui() {
  ImDrawData* data = ImGui::GetDrawData();
  const ImVec2 fb = data->FramebufferScale;
  // The vertices are changed in place, so this must run once for each ImGui::Render.
  if (fb.x != 1 || fb.y != 1) {
    for (ImDrawList* list : data->CmdLists) {
      for (ImDrawVert& v : list->VtxBuffer) {
        v.pos.x *= fb.x;
        v.pos.y *= fb.y;
      }
    }
  }
  SDL_SetRenderScale(main_window->renderer(), 1, 1);
  ImGui_ImplSDLRenderer3_RenderDrawData(data, main_window->renderer());
}

// The game picture through the presenter: a new frame when frames ran in
// this pass, else the last one again.
void App::draw_game_picture() {
  // A frame drawn when no emulated frame ran repeats the last picture with the current remap
  // prompt.
  const std::string prompt = input->remap_prompt();
  if (!frames_ran) {
    presenter->redraw(prompt);
    return;
  }
  const Picture picture = game_picture();
  presenter->draw(picture.pixels, picture.width, prompt);
}

// Priority: the test pattern or no console, then a look-ahead picture being shown, then the wide
// buffer, then the plain framebuffer. A wide margin of 22 gives 240 + 2 × 22 = 284 pixels per row.
App::Picture App::game_picture() const {
  if (options.test_pattern || !session.game_console) return {test_frame.data(), gba::kScreenWidth};
  if (ahead_shown) return {ahead_picture.data(), ahead_width};
  if (session.game_console->wide_margin > 0)
    return {session.game_console->wide_framebuffer.data(), gba::kScreenWidth + 2 * session.game_console->wide_margin};
  return {session.game_console->framebuffer.data(), gba::kScreenWidth};
}

// Saves the picture as shown on screen, with the colour setting applied. Outside the game nothing
// happens; a conversion giving width 0 is dropped silently.
void App::take_screenshot() {
  if (screen != Screen::InGame) return;
  const Picture shown = game_picture();
  const Image picture = screenshot_picture(shown.pixels, shown.width, display_settings.color);
  if (picture.width == 0) return;
  const ScreenshotResult result = save_screenshot(pictures_dir(), picture, local_time(std::time(nullptr)));
  if (result.ok) {
    last_toast = "Screenshot saved";
    toasts.show(last_toast, path_utf8(result.path.filename()), picture.pixels.data(), picture.width, picture.height,
                2500, toast::Style::Success);
  } else {
    last_toast = "Couldn't save the screenshot";
    std::fprintf(stderr, "talvenmor: screenshot: %s\n", result.message.c_str());
    toasts.show(last_toast, result.message, nullptr, 0, 0, 4500, toast::Style::Error);
  }
}

// A duration of 0 picks 4.5 s for errors and 2.5 s otherwise. A positive slot with a readable
// thumbnail attaches it as a 240 by 160 RGBA picture.
void App::show_toast(const std::string& title, int slot, toast::Style style, const std::string& message,
                     std::uint32_t duration_ms) {
  if (duration_ms == 0) duration_ms = style == toast::Style::Error ? 4500 : 2500;
  last_toast = title;
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  if (slot > 0 && session.store) {
    const states::SlotInfo& info = session.store->info(slot);
    if (info.exists && info.error.empty() && !info.thumbnail.empty()) {
      width = gba::kScreenWidth;
      height = gba::kScreenHeight;
      rgba.resize(info.thumbnail.size() * 4);
      for (std::size_t i = 0; i < info.thumbnail.size(); ++i) {
        // The red field is bits 0 to 4, green bits 5 to 9 and blue bits 10 to 14; each is expanded
        // to 8 bits and alpha is opaque.
        const std::uint16_t c = info.thumbnail[i];
        rgba[i * 4 + 0] = gba::expand5(c & 31);
        rgba[i * 4 + 1] = gba::expand5((c >> 5) & 31);
        rgba[i * 4 + 2] = gba::expand5((c >> 10) & 31);
        rgba[i * 4 + 3] = 255;
      }
    }
  }
  toasts.show(title, message, rgba.empty() ? nullptr : rgba.data(), width, height, static_cast<int>(duration_ms),
              style);
}

// Copies state for tests. Parts that need ImGui or the window are read only while main_window
// exists, since shutdown destroys it.
void App::fill_probe(AppProbe& probe) {
  probe.pass = pass_index;
  probe.screen = static_cast<int>(screen);
  probe.menu_open = menu.open;
  probe.has_launcher_console = session.launcher_console != nullptr;
  probe.has_game_console = session.game_console != nullptr;
  probe.parked = session.parked;
  probe.game_frames = game_frames;
  probe.loop_frames = loop_frames;
  probe.speed = session.speed;
  probe.pacing_mode = pacer.mode;
  probe.presents_decided = present_probe.decided;
  probe.presents_wait = present_probe.waits;
  probe.has_audio = session.audio != nullptr;
  // A negative queued count, reported on error, is shown as 0.
  probe.audio_queued =
      session.audio ? static_cast<std::size_t>(std::max(SDL_GetAudioStreamQueued(session.audio), 0)) : 0;
  probe.audio_gain = session.audio_gain;
  probe.launcher_error = launcher_error;
  probe.save_warning = save_warning;
  probe.saves_status = game_page.saves_status;
  probe.states_status = states_page.status;
  probe.last_toast = last_toast;
  if (presenter) probe.game_message = presenter->message_lines();
  probe.bios_message = bios_message;
  probe.bios_message_seconds = main_window ? bios_message_until - ImGui::GetTime() : 0;
  probe.fullscreen = main_window && (SDL_GetWindowFlags(main_window->window()) & SDL_WINDOW_FULLSCREEN) != 0;
  probe.ui_scale = ui_scale;
  probe.timings = timings;
  probe.wall_ns = SDL_GetTicksNS();
  probe.game = session.game_console.get();
  probe.menu = &menu;
  probe.toasts = &toasts;
  if (main_window) {
    const ImGuiContext& g = *GImGui;
    if (g.NavId != 0 && g.NavWindow) {
      probe.focus = theme::item_label(g.NavId);
      probe.focus_id = g.NavId;
      probe.focus_window = g.NavWindow->Name;
    }
    if (!g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window) probe.popup = g.OpenPopupStack.back().Window->Name;
  }
}

// Only a plain window is recorded, so a fullscreen, maximized or minimized size never becomes the
// stored place.
void App::note_window_geometry() {
  if (!main_window) return;
  SDL_Window* window = main_window->window();
  if (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
  SDL_Rect r{};
  if (!SDL_GetWindowSize(window, &r.w, &r.h) || !SDL_GetWindowPosition(window, &r.x, &r.y)) return;
  windowed = r;
}

// Stores the window place, then releases in dependency order: achievements while the console still
// exists, saves flushed before the consoles go, textures before the window and its renderer.
// main_window is reset last, which makes a second call return at once.
void App::shutdown() {
  if (!main_window) return;
  note_window_geometry();
  // A size given on the command line is for that run only.
  const bool sized_by_option = options.window_width > 0 || options.window_height > 0;
  // Only the place is replaced; the other stored window settings, such as fullscreen, are loaded
  // first and kept.
  if (windowed.w > 0 && windowed.h > 0 && !sized_by_option) {
    display::WindowSettings stored = display::load_window(settings_io(config).get);
    stored.place = display::WindowPlace{windowed.w, windowed.h, windowed.x, windowed.y};
    store_changes(stored, settings_io(config), display::load_window, display::store_window);
  }
  // Waits briefly for its last requests, while the console it reads still exists.
  achievements.reset();
  menu.in_game = false;
  set_menu_open(menu, false);
  toasts.set_renderer(nullptr);
  options_pages::destroy_thumbnails(states_page);
  menu_release_input(menu);
  if (session.game_console) session.game_console->flush_save();
  session.game_console.reset();
  session.launcher_console.reset();
  input.reset();
  presenter.reset();
  if (session.audio) SDL_DestroyAudioStream(session.audio);
  session.audio = nullptr;
  if (game_texture) SDL_DestroyTexture(game_texture);
  game_texture = nullptr;
  if (logo_texture) SDL_DestroyTexture(logo_texture);
  logo_texture = nullptr;
  menu.logo = nullptr;
  main_window.reset();
}

// Accepts any readable, non-empty file without further checks. Its SHA-1 in hex serves as both the
// ROM hash and the file hash.
VerifiedRom identify_any_rom(const std::filesystem::path& path) {
  VerifiedRom rom;
  rom.path = path;
  if (!read_file(path, rom.rom) || rom.rom.empty()) {
    rom.message = "Could not read " + path_utf8(path);
    return rom;
  }
  rom.ok = true;
  rom.supported = true;
  rom.sha1 = to_hex(sha1(rom.rom.data(), rom.rom.size()));
  rom.file_sha1 = rom.sha1;
  return rom;
}

// The App lives only for this call; its destructor runs shutdown once more, which returns at once.
int run_app(const AppOptions& options) {
  App app(options);
  return app.run();
}

}  // namespace talvenmor
