// The cards outside the game: the first-run card that asks for the ROM, and
// the launcher. Also the making of consoles and the BIOS they use.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "app/app_impl.h"
#include "app/bios_file.h"
#include "files/battery_save.h"
#include "platform/paths.h"
#include "ui/options_menu.h"

namespace talvenmor {
namespace {

constexpr char kGameTitle[] = "Mario & Luigi: Superstar Saga";
constexpr char kGameRelease[] = "Mario & Luigi: Superstar Saga (USA)";
constexpr std::size_t kBiosSize = 16384;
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
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(userdata));
  std::lock_guard lock(request->results->mutex);
  if (!files) {
    request->results->unavailable = true;
    return;
  }
  if (!files[0]) return;  // cancelled
  request->results.get()->*request->slot = {files[0], true};
}

}  // namespace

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
  if (rom.ok && !rom.path.empty()) folder = path_utf8(rom.path.parent_path());
  // Never under the dialog mutex: without a dialog driver the callback runs
  // right here.
  SDL_ShowOpenFileDialog(dialog_done, new DialogRequest{dialogs, &DialogResults::rom}, window, kFilters, 2,
                         folder.empty() ? nullptr : folder.c_str(), false);
}

std::optional<std::vector<std::uint8_t>> App::load_bios(std::string* error) {
  std::filesystem::path path = options.bios;
  if (path.empty()) {
    const std::string saved = config.get_file("bios.path");
    if (saved.empty()) return std::nullopt;
    path = utf8_path(saved);
  }
  BiosFile bios = read_bios_file(path);
  if (bios.retail && bios.image.size() == kBiosSize) return std::move(bios.image);
  if (error) *error = "The BIOS file is not the retail GBA BIOS; using the built-in BIOS.";
  return std::nullopt;
}

std::unique_ptr<gba::Gba> App::make_gba(bool with_save) {
  std::filesystem::path battery;
  if (with_save) battery = save_path_for(config, rom.sha1);
  auto console = std::make_unique<gba::Gba>(rom.rom, battery);
  console->trace = options.verbose;
  std::string error;
  if (std::optional<std::vector<std::uint8_t>> bios = load_bios(&error)) {
    console->use_bios(*bios);
    console->boot_bios = with_save;
    console->reset();
  } else if (!error.empty()) {
    bios_message = error;
    bios_message_until = ImGui::GetCurrentContext() ? ImGui::GetTime() + kBadBiosSeconds : kBadBiosSeconds;
  }
  // TODO(achievements): game_started with the console and the ROM image when with_save.
  return console;
}

void App::handle_bios_choice(const std::string& path) {
  config.set_file("bios.path", path);
  std::string error;
  if (load_bios(&error)) {
    bios_message = "BIOS set. It is used the next time the game starts.";
  } else {
    config.erase("bios.path");
    bios_message = error.empty() ? "Could not read that BIOS file." : error;
  }
  bios_message_until = ImGui::GetTime() + kBiosChoiceSeconds;
}

// The first button of a card takes the keyboard focus when the card appears.
// The request is repeated until the button has it: an auto-sized window
// skips its first frame, which would swallow a one-time request.
bool App::focus_default_button(Screen card) {
  if (focused_card != card) {
    focused_card = card;
    default_focus_pending = true;
  }
  return default_focus_pending;
}

void App::default_button_drawn() {
  if (default_focus_pending && ImGui::IsItemFocused()) {
    default_focus_pending = false;
    // Enter, Space or the gamepad's A press it at once.
    ImGui::SetNavCursorVisible(true);
  }
}

void App::begin_card(const char* id, float width) {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, card_background());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(28, 28));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

void App::draw_card_logo() {
  // TODO(theme): the logo texture through theme::logo_image, else the title font.
  const float font = ImGui::GetFontSize();
  ImGui::Dummy(ImVec2(0, std::max(0.0f, (60 - font * 30 / 17) / 2)));
  centered_text("Talvenmor");
}

void App::draw_first_run() {
  const float width = std::min(ImGui::GetIO().DisplaySize.x - 40, 560.0f);
  begin_card("##firstrun", width);
  draw_card_logo();
  centered_text(std::string(kGameTitle) + ", native on your computer");
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::TextWrapped(
      "To play, choose your own copy of the game: a ROM file dumped from your cartridge of %s.", kGameRelease);
  ImGui::TextWrapped("Talvenmor only remembers where the file is. It never copies, uploads or changes it.");
  ImGui::Dummy(ImVec2(0, 8));
  if (focus_default_button(Screen::FirstRun)) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("Choose ROM...", ImVec2(-1, 50))) open_rom_dialog();
  default_button_drawn();
  if (!launcher_error.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, error_color());
    ImGui::TextWrapped("%s", launcher_error.c_str());
    ImGui::PopStyleColor();
  }
  if (back_pressed) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("Quit", ImVec2(-1, 44))) running = false;
  ImGui::End();
}

void App::draw_launcher() {
  const float width = std::min(ImGui::GetIO().DisplaySize.x - 40, 460.0f);
  begin_card("##launcher", width);
  draw_card_logo();
  centered_text(kGameRelease);
  ImGui::Dummy(ImVec2(0, 6));
  const bool back = back_pressed && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);

  ensure_store();
  int latest = store ? store->latest() : -1;
  if (latest <= 0) latest = -1;

  auto primary = [&](const char* label) {
    if (focus_default_button(Screen::Launcher)) ImGui::SetKeyboardFocusHere();
    const bool pressed = ImGui::Button(label, ImVec2(-1, 50));
    default_button_drawn();
    return pressed;
  };
  auto secondary = [](const char* label) { return ImGui::Button(label, ImVec2(-1, 44)); };

  if (game_console && parked) {
    if (primary("Resume")) start_game();
    if (secondary("Restart")) {
      game_console->flush_save();
      game_console.reset();
      start_game();
    }
  } else if (latest > 0) {
    if (primary("Continue")) load_slot(latest);
    if (secondary("Play from the title screen")) start_game();
  } else {
    if (primary("Play")) start_game();
  }

  const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
  if (ImGui::Button("Settings", ImVec2(half, 44))) open_menu();
  ImGui::SameLine();
  if (back) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("Quit", ImVec2(half, 44))) running = false;

  const bool bios_shown = !bios_message.empty() && ImGui::GetTime() < bios_message_until;
  if (!launcher_error.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, error_color());
    ImGui::TextWrapped("%s", launcher_error.c_str());
    ImGui::PopStyleColor();
  }
  if (bios_shown) ImGui::TextWrapped("%s", bios_message.c_str());
  // TODO(update notices): update_ui::draw_launcher_notice.

  ImGui::Dummy(ImVec2(0, 2));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::TextUnformatted("ROM verified");
  std::string right = "v" TALVENMOR_VERSION;
  if (latest > 0 && !(game_console && parked)) {
    const std::int64_t saved = store->info(latest).saved_at;
    const std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - saved;
    right = "Saved " + (saved > 0 && age >= 60 ? time_ago(age) : std::string("just now")) + "  \xC2\xB7  " + right;
  }
  ImGui::SameLine(ImGui::GetContentRegionMax().x - ImGui::CalcTextSize(right.c_str()).x);
  ImGui::TextUnformatted(right.c_str());
  ImGui::End();
}

}  // namespace talvenmor
