/*
 * Draws the Game tab of the options menu: the ROM status, the auto-load toggle, the battery save
 * tools, the BIOS choice and the launcher shortcuts. State that must outlive a frame lives in the
 * caller's GamePage, such as a save waiting for confirmation, status lines and popup requests.
 * Anything that touches the running game or needs a file dialog is returned in a GameRequest for
 * the caller to carry out. Popups are requested by setting an ask_ flag, which the next draw turns
 * into ImGui::OpenPopup and clears. After an import dialog returns, the caller passes its path to
 * prepare_import, which fills pending_save and asks for the replace popup.
 */
#include "pages/game_page.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/file_io.h"
#include "base/paths.h"
#include "files/battery_save.h"
#include "game/identity.h"
#include "platform/shortcut.h"
#include "platform/trash.h"
#include "states/settings.h"
#include "ui/theme.h"

namespace talvenmor::options_pages {
namespace {

// How long a shortcut result message stays on screen after it is set.
constexpr double kShortcutMessageSeconds = 10;
// Height in pixels of every action button on this page.
constexpr float kRow = 34.0f;

// Colour roles used across the page for warnings, successes, failures and muted detail text.
constexpr theme::Color kWarning = theme::Color::Highlight;
constexpr theme::Color kGood = theme::Color::Success;
constexpr theme::Color kBad = theme::Color::Error;
constexpr theme::Color kMuted = theme::Color::TextSecondary;

// Draws text in a theme colour, wrapped to the window unless wrap is false; the colour push and
// pop must stay paired.
void coloured(const std::string& text, theme::Color colour, bool wrap = true) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(colour));
  if (wrap) {
    ImGui::TextWrapped("%s", text.c_str());
  } else {
    ImGui::TextUnformatted(text.c_str());
  }
  ImGui::PopStyleColor();
}

// The label width plus 40 pixels of padding; same_line_if_fits relies on this matching the width
// action draws.
float button_width(const char* label) { return ImGui::CalcTextSize(label).x + 40.0f; }

bool action(const char* label, theme::ButtonKind kind = theme::ButtonKind::Secondary) {
  return theme::button(label, ImVec2(button_width(label), kRow), kind);
}

// Puts the next button beside the last one when it still fits.
void same_line_if_fits(const char* next) {
  // The right edge the next button would reach: the end of the last item, plus the item spacing,
  // plus the next button's width, all in screen coordinates.
  const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + button_width(next);
  // Window position plus the content region's max gives the content's right edge in the same
  // coordinates; otherwise the next button starts a new line.
  if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
}

const char* place_label(ShortcutPlace place) {
  // Any place other than Applications is labelled as the Desktop.
  return place == ShortcutPlace::Applications ? "applications menu" : "Desktop";
}

// "stem-20240102-030405" reads "2024-01-02 03:04:05".
std::string backup_label(const std::filesystem::path& file) {
  const std::string stem = path_utf8(file.stem());
  // A stem too short to hold the 15-character stamp is shown unchanged.
  if (stem.size() < 15) return stem;
  // In the last 15 characters, 0–3 are the year, 4–5 the month and 6–7 the day. Character 8 is the
  // separator and is skipped, and 9–14 give the hours, minutes and seconds.
  const std::string t = stem.substr(stem.size() - 15);
  return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(9, 2) + ":" +
         t.substr(11, 2) + ":" + t.substr(13, 2);
}

// Loads a backup into pending_save and asks for the replace popup. Unlike prepare_import, the
// bytes are only padded or cut to the save size, not normalized.
void choose_backup(GamePage& game_page, const std::filesystem::path& file, const std::string& label) {
  std::vector<std::uint8_t> bytes;
  // On a read failure, a red status line is shown and nothing is left pending.
  if (!read_file(file, bytes)) {
    game_page.saves_status = "Could not read " + path_utf8(file);
    game_page.saves_failed = true;
    return;
  }
  game_page.pending_save = {to_save_size(std::move(bytes)), "the backup from " + label, "backup", "", true};
  game_page.ask_replace = true;
}

void draw_save_section(GamePage& game_page, Config& config, const GameView& view, GameRequest& request) {
  const VerifiedRom& rom = view.rom;
  theme::section("Saves");
  const std::filesystem::path folder = config.dir / "saves";
  ImGui::TextWrapped("%s", path_utf8(folder).c_str());
  if (action("Show save folder")) {
    std::error_code ec;
    // The folder is created first so there is something to open; a creation error is ignored
    // through ec.
    std::filesystem::create_directories(folder, ec);
    SDL_OpenURL(file_url(folder).c_str());
  }
  // Import, export and restore need a recognized ROM and are greyed out without one.
  ImGui::BeginDisabled(!rom.ok);
  same_line_if_fits("Import save...");
  if (action("Import save...")) {
    // Static, because the request keeps only a pointer to the filters and is used after this
    // function returns.
    static const SDL_DialogFileFilter kFilters[] = {{"Game saves", "sav;srm;sa1;dsv"}, {"All files", "*"}};
    request.dialog = {FileDialog::ImportSave, kFilters, 2, ""};
  }
  same_line_if_fits("Export save...");
  if (action("Export save...")) {
    static const SDL_DialogFileFilter kFilters[] = {{"Game save", "sav"}};
    // The export dialog suggests the game's stem with .sav, placed beside the ROM file.
    request.dialog = {FileDialog::ExportSave, kFilters, 1,
                      path_utf8(rom.path.parent_path() / (std::string(game::kFileStem) + ".sav"))};
  }
  same_line_if_fits("Restore backup...");
  if (action("Restore backup...")) game_page.ask_restore = true;
  ImGui::EndDisabled();
  ImGui::TextDisabled("Imports .sav / .srm battery saves from mGBA, VBA-M, RetroArch and others.");
  // The status line is green after a success and red after a failure, and stays until the next
  // status replaces it.
  if (!game_page.saves_status.empty()) coloured(game_page.saves_status, game_page.saves_failed ? kBad : kGood);

  // Popups are opened only at this point in the frame, so ask flags set earlier, including in the
  // previous frame, are handled here and then cleared. The replace question opens only while a
  // save is still pending.
  if (game_page.ask_replace && game_page.pending_save.pending) ImGui::OpenPopup("Replace your save?");
  game_page.ask_replace = false;
  if (game_page.ask_restore) ImGui::OpenPopup("Restore a backup");
  game_page.ask_restore = false;

  if (ImGui::BeginPopupModal("Restore a backup", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    std::vector<std::filesystem::path> backups;
    if (rom.ok) {
      // Backups are listed again every frame the popup is open, from the backups folder beside the
      // save, matched by the save's stem.
      const std::filesystem::path file = save_path_for(config, rom.sha1);
      backups = list_backups(file.parent_path() / "backups", path_utf8(file.stem()));
    }
    if (backups.empty()) ImGui::TextUnformatted("No backups yet. One is made every time a save is replaced.");
    bool chosen = false;
    for (const std::filesystem::path& b : backups) {
      const std::string label = backup_label(b);
      // The "##" suffix gives each button an ID from its file name, so two backups with the same
      // visible label stay distinct.
      if (theme::button((label + "##" + path_utf8(b.filename())).c_str(), ImVec2(320, kRow),
                        theme::ButtonKind::Secondary)) {
        choose_backup(game_page, b, label);
        chosen = true;
      }
    }
    // Once a backup is chosen, the short circuit skips drawing Cancel for that frame and the popup
    // closes.
    if (chosen || action("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // The replacement asks on the next frame, once this popup is gone.
    if (chosen) game_page.ask_replace = true;
  }

  // A save chosen from the restore list this frame keeps ask_replace set. That stops the cleanup
  // below from dropping it before its popup opens on the next frame.
  if (game_page.pending_save.pending && ImGui::BeginPopupModal("Replace your save?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("Use %s as your save?", game_page.pending_save.source.c_str());
    ImGui::TextDisabled("%s", game_page.pending_save.detail.c_str());
    ImGui::TextUnformatted("Your current save is backed up first (the last 10 are kept).");
    // Only shown while a console runs the game, since replacing the save restarts it.
    if (view.game_running) coloured("Importing restarts the game; unsaved progress is lost.", kWarning, false);
    if (!game_page.pending_save.note.empty()) coloured(game_page.pending_save.note, kWarning, false);
    ImGui::Dummy(ImVec2(0, 4));
    if (action("Replace save", theme::ButtonKind::Primary)) {
      request.action = GameRequest::Action::ReplaceSave;
      // The pending save moves into the request and the page's copy is reset, so the save is
      // handed over once and the popup does not reopen.
      request.replacement = std::exchange(game_page.pending_save, {});
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (action("Cancel")) {
      // Cancel drops the pending save and leaves the status line as it was.
      game_page.pending_save = {};
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  // Esc, Backspace or closing the menu drop the question as "Cancel" does.
  if (game_page.pending_save.pending && !game_page.ask_replace && !ImGui::IsPopupOpen("Replace your save?")) game_page.pending_save = {};
}

void draw_shortcut_section(GamePage& game_page) {
  theme::section("Shortcut");
  ImGui::TextWrapped("A shortcut starts the game directly, skipping the launcher.");
  // Records a shortcut result: its message, when the message expires, and the place it concerned,
  // so the replace popup knows which shortcut to recreate. A result that needs confirmation asks
  // for that popup.
  auto show = [&game_page](const ShortcutResult& result, ShortcutPlace place) {
    game_page.shortcut_message = result.message;
    game_page.shortcut_until = ImGui::GetTime() + kShortcutMessageSeconds;
    game_page.shortcut_place = static_cast<int>(place);
    if (result.needs_confirmation) game_page.ask_shortcut_replace = true;
  };
  for (ShortcutPlace place : {ShortcutPlace::Applications, ShortcutPlace::Desktop}) {
    // Both places can draw a button named "Remove shortcut", so the place is pushed as an ID to
    // keep them apart.
    ImGui::PushID(static_cast<int>(place));
    const std::string label = place_label(place);
    // Update and Remove are offered only for a shortcut this program made; otherwise an Add button
    // is drawn.
    if (shortcut_state(place) == ShortcutState::Ours) {
      // Passes false here; true is passed only after the user confirms in the replace popup.
      if (action(("Update " + label + " shortcut").c_str())) show(create_shortcut(place, false), place);
      same_line_if_fits("Remove shortcut");
      if (action("Remove shortcut")) show(remove_shortcut(place), place);
    } else if (action(("Add to " + label).c_str())) {
      show(create_shortcut(place, false), place);
    }
    ImGui::PopID();
  }
  // The message hides itself once the interface clock passes shortcut_until.
  if (!game_page.shortcut_message.empty() && ImGui::GetTime() < game_page.shortcut_until) coloured(game_page.shortcut_message, kWarning);

  if (game_page.ask_shortcut_replace) ImGui::OpenPopup("Replace existing item?");
  game_page.ask_shortcut_replace = false;
  if (ImGui::BeginPopupModal("Replace existing item?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    // The place is read back from the int the show lambda stored.
    const auto place = static_cast<ShortcutPlace>(game_page.shortcut_place);
    ImGui::TextUnformatted(path_utf8(shortcut_path(place)).c_str());
    ImGui::TextUnformatted("already exists and was not made by Talvenmor.");
    ImGui::TextUnformatted("Replace it? The existing item is moved to the Trash.");
    if (action("Replace", theme::ButtonKind::Primary)) {
      // Passing true lets create_shortcut replace the existing item. The result message is shown
      // without opening the popup again.
      const ShortcutResult result = create_shortcut(place, true);
      game_page.shortcut_message = result.message;
      game_page.shortcut_until = ImGui::GetTime() + kShortcutMessageSeconds;
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (action("Keep it")) {
      game_page.shortcut_message = "Left the existing item alone.";
      game_page.shortcut_until = ImGui::GetTime() + kShortcutMessageSeconds;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

}  // namespace

std::vector<std::uint8_t> to_save_size(std::vector<std::uint8_t> data) {
  // Shorter data is padded with 0xFF and longer data is cut to kBatterySaveSize; for example, a
  // 512-byte file keeps its bytes and gains 0xFF after them.
  data.resize(kBatterySaveSize, 0xFF);
  return data;
}

void prepare_import(GamePage& game_page, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const std::filesystem::path file = utf8_path(path);
  // If the file cannot be read, the status turns red and shows the path as given.
  if (!read_file(file, bytes)) {
    game_page.saves_status = "Could not read " + path;
    game_page.saves_failed = true;
    return;
  }
  // normalize_save receives the bytes with the file name, and when it refuses the file, its error
  // text becomes the status line.
  NormalizedSave save = normalize_save(bytes, path_utf8(file.filename()));
  if (!save.ok) {
    game_page.saves_status = save.error;
    game_page.saves_failed = true;
    return;
  }
  // The file name becomes the source, the description the detail, and any warning the yellow note
  // in the replace popup.
  game_page.pending_save = {std::move(save.data), path_utf8(file.filename()), save.description, save.warning, true};
  game_page.ask_replace = true;
}

GameRequest game_tab(GamePage& game_page, Config& config, const GameView& view) {
  GameRequest request;
  const VerifiedRom& rom = view.rom;
  theme::section("Game ROM");
  if (rom.ok) {
    // A ROM that passed the checks without its fingerprint being marked supported gets a yellow
    // line instead of a green one.
    if (rom.supported) {
      coloured(std::string(game::kFullTitle) + ", verified", kGood);
    } else {
      coloured(std::string(game::kFullTitle) + ", header match (fingerprint not pinned yet)", kWarning);
    }
    // Details are drawn in small muted text; the font and colour pushes are undone in reverse
    // order.
    theme::push_font(theme::font_small());
    ImGui::PushStyleColor(ImGuiCol_Text, theme::color(kMuted));
    ImGui::Text("%s [%s] rev %u", rom.title.c_str(), rom.game_code.c_str(), unsigned(rom.version));
    ImGui::Text("SHA-1 %s", rom.sha1.c_str());
    if (!rom.notes.empty())
      ImGui::TextWrapped("Your file was a different dump of the same cartridge. %s.", rom.notes.c_str());
    ImGui::TextWrapped("%s", path_utf8(rom.path).c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
  } else {
    coloured("No ROM chosen", kBad, false);
  }
  // Change ROM only asks; the caller opens the picker.
  if (action("Change ROM...")) request.action = GameRequest::Action::ChooseRom;
  if (!view.launcher_error.empty()) coloured(view.launcher_error, kBad);

  theme::section("Startup");
  // The startup settings are read from config every frame, and the toggle writes them back through
  // store_changes with the load and store functions.
  states::Settings stored = states::load(settings_io(config).get);
  if (theme::toggle("Auto-load save state on launch", &stored.autoload))
    store_changes(stored, settings_io(config), states::load, states::store);
  ImGui::TextDisabled("Opening Talvenmor goes straight back to where you left off (your most recent save state).");
  ImGui::TextDisabled("Hold Shift while opening Talvenmor to see this menu instead.");

  draw_save_section(game_page, config, view, request);

  theme::section("BIOS (optional)");
  const std::string& bios = view.bios_path;
  // bios_usable is called only when the BIOS path changes, not every frame, and its outcome is
  // kept in bios_error.
  if (bios != game_page.bios_checked) {
    game_page.bios_checked = bios;
    game_page.bios_error.clear();
    // A false result with no error text gets a generic message, so a failed check is never shown
    // as verified.
    if (!bios.empty() && !view.bios_usable(&game_page.bios_error) && game_page.bios_error.empty())
      game_page.bios_error = "The BIOS file could not be read; using the built-in BIOS.";
  }
  if (bios.empty()) {
    ImGui::TextWrapped("Built-in BIOS. No file is needed.");
  } else {
    ImGui::TextWrapped("%s", bios.c_str());
    if (!game_page.bios_error.empty()) {
      coloured(game_page.bios_error, kBad);
    } else {
      coloured("Retail GBA BIOS verified: the Game Boy logo plays when the game starts, and the game runs on this BIOS.",
               kGood);
    }
  }
  // Only one of the two BIOS buttons is drawn: a reset when a file is set, a file picker
  // otherwise.
  if (!bios.empty()) {
    if (action("Use the built-in BIOS")) request.action = GameRequest::Action::UseBuiltInBios;
  } else if (action("Use a BIOS file...")) {
    static const SDL_DialogFileFilter kFilters[] = {{"GBA BIOS", "bin;rom"}, {"All files", "*"}};
    request.dialog = {FileDialog::Bios, kFilters, 2, ""};
  }
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("Takes effect the next time the game starts.");

  draw_shortcut_section(game_page);
  theme::end_section();
  // The request carries whatever action and dialog were set last this frame, or none.
  return request;
}

}  // namespace talvenmor::options_pages
