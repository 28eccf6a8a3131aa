// The cards outside the game: the first-run card that asks for the ROM, and
// the launcher. Also the making of consoles and the BIOS they use.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "app/app_impl.h"
#include "app/bios_file.h"
#include "app/settings.h"
#include "base/paths.h"
#include "files/battery_save.h"
#include "game/identity.h"
#include "game/scene.h"
#include "online/achievements.h"
#include "pages/update_ui.h"
#include "ui/menu.h"
#include "ui/theme.h"

namespace talvenmor {
namespace {

// Only a retail image of exactly this many bytes is used as the BIOS.
constexpr std::size_t kBiosSize = 16384;
// A bad BIOS message stays this many seconds; a new BIOS choice stays kBiosChoiceSeconds.
constexpr double kBadBiosSeconds = 6;
constexpr double kBiosChoiceSeconds = 8;

// What one open dialog writes its answer into.
struct DialogRequest {
  std::shared_ptr<DialogResults> results;
  DialogResult DialogResults::*slot;
};

// Runs on SDL's dialog thread, or at once on the caller's thread when no
// dialog can be shown; only copies the answer under the mutex.
void SDLCALL dialog_done(void* userdata, const char* const* files, int) {
  // Takes ownership of the request made in show_file_dialog, so it is freed on every return path.
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(userdata));
  std::lock_guard lock(request->results->mutex);
  // A null list means the dialog failed or can't be shown; an empty list, whose first entry is
  // null, is a cancel.
  if (!files) {
    request->results->unavailable = true;
    return;
  }
  if (!files[0]) return;  // cancelled
  // Writes the chosen path into the field slot points to, marked as ready.
  request->results.get()->*request->slot = {files[0], true};
  // Wakes a main loop that waits for input on a still screen.
  SDL_Event wake{};
  wake.type = SDL_EVENT_USER;
  SDL_PushEvent(&wake);
}

}  // namespace

// Rounds down to one unit: 59 gives "0 minutes ago", 3599 "59 minutes ago", 3600 "1 hour ago",
// 7200 "2 hours ago", 172800 "2 days ago".
std::string time_ago(std::int64_t seconds) {
  std::int64_t n = 0;
  const char* unit = "";
  if (seconds < 3600) {
    n = seconds / 60;
    unit = "minute";
  } else if (seconds >= 86400) {
    n = seconds / 86400;
    unit = "day";
  } else {
    n = seconds / 3600;
    unit = "hour";
  }
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + " ago";
}

void App::open_rom_dialog() {
  static const SDL_DialogFileFilter kFilters[] = {{"Game Boy Advance ROM", "gba"}, {"All files", "*"}};
  std::string folder;
  // The dialog opens in the current ROM's folder if there is one; otherwise the location is left
  // to SDL.
  if (rom.ok && !rom.path.empty()) folder = path_utf8(rom.path.parent_path());
  show_file_dialog(false, &DialogResults::rom, kFilters, 2, folder);
}

void App::show_file_dialog(bool save, DialogResult DialogResults::*slot, const SDL_DialogFileFilter* filters,
                           int count, const std::string& location) {
  // Never under the dialog mutex: without a dialog driver the callback runs
  // right here.
  auto* request = new DialogRequest{dialogs, slot};
  // An empty location becomes nullptr, leaving the starting folder to SDL.
  const char* where = location.empty() ? nullptr : location.c_str();
  if (save) {
    SDL_ShowSaveFileDialog(dialog_done, request, main_window->window(), filters, count, where);
  } else {
    SDL_ShowOpenFileDialog(dialog_done, request, main_window->window(), filters, count, where, false);
  }
}

// The command-line BIOS path wins over the stored one. No path at all gives nullopt with no error,
// so callers can tell "none chosen" from "bad file".
std::optional<std::vector<std::uint8_t>> App::load_bios(std::string* error) {
  std::filesystem::path path = options.bios;
  if (path.empty()) {
    const std::string saved = load_files(config).bios_path;
    if (saved.empty()) return std::nullopt;
    path = utf8_path(saved);
  }
  BiosFile bios = read_bios_file(path);
  if (bios.retail && bios.image.size() == kBiosSize) return std::move(bios.image);
  if (error) *error = "The BIOS file is not the retail GBA BIOS; using the built-in BIOS.";
  return std::nullopt;
}

// Builds a console for the current ROM; a console without a save gets an empty battery path and
// skips the save report and the achievements.
std::unique_ptr<gba::Gba> App::make_gba(bool with_save) {
  std::filesystem::path battery;
  if (with_save) battery = save_path_for(config, rom.sha1);
  auto console = std::make_unique<gba::Gba>(rom.rom, battery);
  game::watch_scenes(*console);
  console->trace = options.verbose;
  std::string error;
  if (std::optional<std::vector<std::uint8_t>> bios = load_bios(&error)) {
    console->use_bios(*bios);
    // boot_bios is set only for consoles with a save; the reset that follows restarts the console
    // on the loaded BIOS.
    console->boot_bios = with_save;
    console->reset();
  } else if (!error.empty()) {
    bios_message = error;
    // GetTime needs an ImGui context; before one exists the expiry is just the plain number of
    // seconds.
    bios_message_until = ImGui::GetCurrentContext() ? ImGui::GetTime() + kBadBiosSeconds : kBadBiosSeconds;
  }
  if (with_save) report_unreadable_save(console->save_unreadable);
  if (with_save && achievements) achievements->game_started(*console, rom.rom);
  return console;
}

// Empty reasons clear the warning. A new reason sets the launcher line and shows one error toast;
// the same reason again shows no second toast.
void App::report_unreadable_save(const std::string& why) {
  if (why.empty()) {
    save_warning.clear();
    return;
  }
  const std::string line = "Your save file can't be read (" + why +
                           "), so the game's saves are not written and the file is left as it is: " +
                           path_utf8(save_path_for(config, rom.sha1));
  if (line == save_warning) return;
  save_warning = line;
  show_toast("Your save file can't be read", -1, toast::Style::Error,
             why + ". The game's saves are not written until it can be read.", 8000);
}

void App::handle_bios_choice(const std::string& path) {
  // Stored first because load_bios reads the stored path; a file that fails is taken back out so
  // the built-in BIOS stays in use.
  store_bios(config, path);
  std::string error;
  if (load_bios(&error)) {
    bios_message = "BIOS set. It is used the next time the game starts.";
  } else {
    store_bios(config, {});
    bios_message = error.empty() ? "Could not read that BIOS file." : error;
  }
  bios_message_until = ImGui::GetTime() + kBiosChoiceSeconds;
}

// The first button of a card takes the keyboard focus when the card appears.
// The request is repeated until the button has it: an auto-sized window
// skips its first frame, which would swallow a one-time request.
bool App::focus_default_button(Screen card) {
  // A new card restarts the request; the same card keeps whatever state the last frame left.
  if (focused_card != card) {
    focused_card = card;
    default_focus_pending = true;
  }
  return default_focus_pending;
}

// Must run right after the default button so IsItemFocused refers to that button.
void App::default_button_drawn() {
  if (default_focus_pending && ImGui::IsItemFocused()) {
    default_focus_pending = false;
    // Enter, Space or the gamepad's A press it at once.
    ImGui::SetNavCursorVisible(true);
  }
}

void App::begin_card(const char* id, float width) {
  const ImGuiIO& io = ImGui::GetIO();
  // Pivot 0.5, 0.5 centres the card on the display on every frame; a height of 0 lets it fit its
  // contents.
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::color(theme::Color::Surface));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(28, 28));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
  // Popped right after Begin because the window has already taken the colour and padding; the
  // caller still has to call End.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

void App::draw_card_logo() {
  if (logo_texture) {
    theme::logo_image(logo_texture, ImVec2(static_cast<float>(logo_width), static_cast<float>(logo_height)), 60,
                      ImGui::GetContentRegionAvail().x);
    return;
  }
  // Without a logo texture, a spacer of half of 60 px less a height scaled from the font size
  // comes before the title.
  ImGui::Dummy(ImVec2(0, (60 - ImGui::GetFontSize() * 30 / 17) / 2));
  theme::centered_text("Talvenmor", theme::font_title(), theme::color(theme::Color::Accent));
}

namespace {

void wrapped(const std::string& text, theme::Color colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(colour));
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

}  // namespace

void App::draw_first_run() {
  // Leaves a 40 px margin on narrow windows and caps the card at 560 px.
  const float width = std::min(ImGui::GetIO().DisplaySize.x - 40, 560.0f);
  begin_card("##firstrun", width);
  draw_card_logo();
  theme::centered_text((std::string(game::kTitle) + ", native on your computer").c_str(), theme::font_small(),
                       theme::color(theme::Color::TextSecondary));
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::TextWrapped("To play, choose your own copy of the game: a ROM file dumped from your cartridge of %s.",
                     std::string(game::kFullTitle).c_str());
  theme::push_font(theme::font_small());
  wrapped("Talvenmor only remembers where the file is. It never copies, uploads or changes it.",
          theme::Color::TextSecondary);
  ImGui::PopFont();
  ImGui::Dummy(ImVec2(0, 8));
  if (focus_default_button(Screen::FirstRun)) ImGui::SetKeyboardFocusHere();
  if (theme::button("Choose ROM...", ImVec2(-1, 50), theme::ButtonKind::Primary, theme::kIconFolderOpen))
    open_rom_dialog();
  default_button_drawn();
  if (!launcher_error.empty()) wrapped(launcher_error, theme::Color::Error);
  // Back moves the keyboard focus to Quit instead of leaving the card.
  if (back_pressed) ImGui::SetKeyboardFocusHere();
  if (theme::button("Quit", ImVec2(-1, 44), theme::ButtonKind::Secondary, theme::kIconQuit)) running = false;
  ImGui::End();
}

void App::draw_launcher() {
  const float width = std::min(ImGui::GetIO().DisplaySize.x - 40, 460.0f);
  begin_card("##launcher", width);
  draw_card_logo();
  theme::centered_text(std::string(game::kFullTitle).c_str(), theme::font_small(),
                       theme::color(theme::Color::TextSecondary));
  ImGui::Dummy(ImVec2(0, 6));
  // Back is ignored while any popup is open, so it closes the popup rather than moving focus.
  const bool back = back_pressed && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);

  ensure_store();
  // Only slots above 0 count as a save to continue; anything else gives -1.
  int latest = session.store ? session.store->latest() : -1;
  if (latest <= 0) latest = -1;

  // Whichever button comes first in this frame gets the default focus.
  auto primary = [&](const char* label, const char* icon) {
    if (focus_default_button(Screen::Launcher)) ImGui::SetKeyboardFocusHere();
    const bool pressed = theme::button(label, ImVec2(-1, 50), theme::ButtonKind::Primary, icon);
    default_button_drawn();
    return pressed;
  };
  auto secondary = [](const char* label, const char* icon) {
    return theme::button(label, ImVec2(-1, 44), theme::ButtonKind::Secondary, icon);
  };

  // Three layouts: a parked game offers Resume and Restart, a save slot offers Continue, and
  // otherwise there is just Play.
  if (session.game_console && session.parked) {
    if (primary("Resume", theme::kIconPlay)) start_game();
    if (secondary("Restart", theme::kIconRestart)) {
      // Flushed before the console is dropped so the restarted game reads the latest battery
      // writes.
      session.game_console->flush_save();
      session.game_console.reset();
      start_game();
    }
  } else if (latest > 0) {
    if (primary("Continue", theme::kIconPlay)) load_slot(latest);
    if (secondary("Play from the title screen", theme::kIconRestart)) start_game();
  } else {
    if (primary("Play", theme::kIconPlay)) start_game();
  }

  // Settings and Quit share the row, each half of the space left after the item spacing.
  const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
  if (theme::button("Settings", ImVec2(half, 44), theme::ButtonKind::Secondary, theme::kIconSettings)) open_menu();
  ImGui::SameLine();
  if (back) ImGui::SetKeyboardFocusHere();
  if (theme::button("Quit", ImVec2(half, 44), theme::ButtonKind::Secondary, theme::kIconQuit)) running = false;

  theme::push_font(theme::font_small());
  // While the BIOS message lasts, any launcher error is shown above it; after that only the error
  // remains.
  if (!bios_message.empty() && ImGui::GetTime() < bios_message_until) {
    if (!launcher_error.empty()) wrapped(launcher_error, theme::Color::Error);
    wrapped(bios_message, theme::Color::Highlight);
  } else if (!launcher_error.empty()) {
    wrapped(launcher_error, theme::Color::Error);
  }
  if (!save_warning.empty()) wrapped(save_warning, theme::Color::Error);
  ImGui::PopFont();
  // An installed update saves the game and quits so that the new version starts.
  if (updater && update_ui::draw_launcher_notice(update_state, *updater, config)) running = false;

  ImGui::Dummy(ImVec2(0, 2));
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 line = ImGui::GetCursorScreenPos();
  const float content = ImGui::GetContentRegionAvail().x;
  list->AddRectFilled(line, ImVec2(line.x + content, line.y + 1), ImGui::GetColorU32(theme::color(theme::Color::Border)));
  ImGui::Dummy(ImVec2(0, 1));
  ImGui::Dummy(ImVec2(0, 4));

  theme::push_font(theme::font_small());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float line_height = ImGui::GetTextLineHeight();
  const ImU32 muted = ImGui::GetColorU32(theme::color(theme::Color::TextMuted));
  list->AddCircleFilled(ImVec2(at.x + 3, at.y + line_height / 2), 3, ImGui::GetColorU32(theme::color(theme::Color::Success)), 12);
  list->AddText(ImVec2(at.x + 12, at.y), muted, "ROM verified");
  std::string right = "v" TALVENMOR_VERSION;
  // The save age is shown only when Continue is on offer, not behind a parked game.
  if (latest > 0 && !(session.game_console && session.parked)) {
    const std::int64_t saved = session.store->info(latest).saved_at;
    const std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - saved;
    // A missing time (0) or an age under a minute reads "just now"; 7200 seconds reads "Saved 2
    // hours ago".
    right = "Saved " + (saved > 0 && age >= 60 ? time_ago(age) : std::string("just now")) + "  \xC2\xB7  " + right;
  }
  const float right_width = ImGui::CalcTextSize(right.c_str()).x;
  // Right-aligned by drawing the text at the content width minus its own width.
  list->AddText(ImVec2(at.x + content - right_width, at.y), muted, right.c_str());
  // AddText draws without moving the cursor, so this spacer holds the row's height in the layout.
  ImGui::Dummy(ImVec2(content, std::max(line_height - 10, 1.0f)));
  ImGui::PopFont();
  ImGui::End();
}

}  // namespace talvenmor
