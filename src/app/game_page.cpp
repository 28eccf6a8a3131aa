// The Game page of the settings menu: the ROM, how the game starts, the
// battery save with its import, export and backups, the BIOS file and the
// desktop shortcuts.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/app_impl.h"
#include "app/settings.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "files/battery_save.h"
#include "game/identity.h"
#include "platform/shortcut.h"
#include "platform/trash.h"
#include "states/settings.h"
#include "ui/theme.h"

namespace talvenmor {
namespace {

// How many backups backup_save is told to keep; the replace question prints "the last 10" as
// literal text, so a change here must change that line too.
constexpr int kBackupsKept = 10;
// A shortcut message stays on screen until ImGui::GetTime() passes the moment it was set plus this
// many seconds.
constexpr double kShortcutMessageSeconds = 10;
// Height in pixels of every button drawn through action().
constexpr float kRow = 34.0f;

// Page-local names for the theme colours, so the page's texts pick their colour by meaning.
constexpr theme::Color kWarning = theme::Color::Highlight;
constexpr theme::Color kGood = theme::Color::Success;
constexpr theme::Color kBad = theme::Color::Error;
constexpr theme::Color kMuted = theme::Color::TextSecondary;

// Pushes exactly one text colour and pops it again; with wrap false the text stays on one line,
// which the short warnings in the popups rely on.
void coloured(const std::string& text, theme::Color colour, bool wrap = true) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(colour));
  if (wrap) {
    ImGui::TextWrapped("%s", text.c_str());
  } else {
    ImGui::TextUnformatted(text.c_str());
  }
  ImGui::PopStyleColor();
}

// A button is as wide as its label plus 40 px of padding; same_line_if_fits uses the same width to
// decide whether the next button fits.
float button_width(const char* label) { return ImGui::CalcTextSize(label).x + 40.0f; }

// Returns true only on the frame the button is pressed, so callers act on it at once.
bool action(const char* label, theme::ButtonKind kind = theme::ButtonKind::Secondary) {
  return theme::button(label, ImVec2(button_width(label), kRow), kind);
}

// Puts the next button beside the last one when it still fits.
void same_line_if_fits(const char* next) {
  // Screen x of the last item's right edge, plus the spacing, plus the next button's width,
  // compared with the content region's right edge in screen coordinates (window position plus
  // content region max).
  const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + button_width(next);
  if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
}

// Battery images are 8 KiB: shorter files are padded as erased EEPROM.
std::vector<std::uint8_t> to_save_size(std::vector<std::uint8_t> data) {
  // resize also cuts a longer file down to kBatterySaveSize, so every image written from here has
  // exactly that size.
  data.resize(kBatterySaveSize, 0xFF);
  return data;
}

const char* place_label(ShortcutPlace place) {
  // Any place other than Applications reads as "Desktop".
  return place == ShortcutPlace::Applications ? "applications menu" : "Desktop";
}

// "stem-20240102-030405" reads "2024-01-02 03:04:05".
std::string backup_label(const std::filesystem::path& file) {
  // A stem shorter than 15 characters has no timestamp to read, so it is shown unchanged.
  const std::string stem = path_utf8(file.stem());
  if (stem.size() < 15) return stem;
  // In the last 15 characters, index 8 is the dash between date and time, so the hour starts at 9:
  // "20240102-030405" gives hour "03" from 9–10.
  const std::string t = stem.substr(stem.size() - 15);
  return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(9, 2) + ":" +
         t.substr(11, 2) + ":" + t.substr(13, 2);
}

}  // namespace

// Reads and normalizes the chosen file, then parks it in pending_save and sets ask_replace so
// draw_save_section asks on its next draw; nothing is written to disk here. A read or normalize
// failure only sets a red status and leaves any earlier pending save as it was.
void App::prepare_import(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const std::filesystem::path file = utf8_path(path);
  if (!read_file(file, bytes)) {
    game_page.saves_status = "Could not read " + path;
    game_page.saves_failed = true;
    return;
  }
  // Only the file name, not its folder, is handed to normalize_save, and the same name is what the
  // question later shows.
  NormalizedSave save = normalize_save(bytes, path_utf8(file.filename()));
  if (!save.ok) {
    game_page.saves_status = save.error;
    game_page.saves_failed = true;
    return;
  }
  // Marked pending so the popup condition holds; the description and warning are shown under the
  // question.
  game_page.pending_save = {std::move(save.data), path_utf8(file.filename()), save.description, save.warning, true};
  game_page.ask_replace = true;
}

// Copies the game's battery save to a file the player chose, padded or cut to the standard size
// and written atomically.
void App::export_save(const std::string& path) {
  // A running game is flushed first so the file read below holds its latest writes.
  if (game_console) game_console->flush_save();
  std::vector<std::uint8_t> data;
  std::string unreadable;
  // Without a loaded ROM, or when the file is missing, unreadable stays empty and the player is
  // told there is no save yet; a non-empty reason means a file exists but could not be read.
  if (!rom.ok || !gba::read_battery_file(save_path_for(config, rom.sha1), data, &unreadable)) {
    game_page.saves_status = unreadable.empty() ? "There is no save to export yet. Play the game first."
                                      : "Could not read the save file " +
                                            path_utf8(save_path_for(config, rom.sha1)) + ": " + unreadable + ".";
    game_page.saves_failed = true;
    return;
  }
  std::filesystem::path destination = utf8_path(path);
  // A name without extension gets ".sav": "mysave" becomes "mysave.sav", while "mysave.bin" is
  // kept as it is.
  if (!destination.has_extension()) destination += ".sav";
  const std::string shown = path_utf8(destination);
  if (write_file_atomic(destination, to_save_size(std::move(data)))) {
    // Prints the size in KiB, e.g. an 8192-byte image reads "raw 8 KiB".
    game_page.saves_status = "Exported to " + shown + " (raw " + std::to_string(kBatterySaveSize / 1024) +
                   " KiB, works in mGBA, VBA-M and RetroArch).";
    game_page.saves_failed = false;
  } else {
    game_page.saves_status = "Could not write " + shown;
    game_page.saves_failed = true;
  }
}

// Puts the pending save in place of the game's save. The steps run in order: flush the running
// game, back up the file on disk, then write; a save that exists but got no backup is never
// overwritten. Returns whether the new save was written.
bool App::replace_save() {
  // Without a ROM there is no save path, and without a pending save there is nothing to write.
  if (!rom.ok || !game_page.pending_save.pending) return false;
  const std::filesystem::path file = save_path_for(config, rom.sha1);
  if (game_console) game_console->flush_save();
  const std::filesystem::path backup = backup_save(file, file.parent_path() / "backups", kBackupsKept);
  std::error_code ec;
  // symlink_status counts any existing entry, even a dangling link, as a save; a lookup error
  // yields a type other than not_found, so it also demands a backup.
  const bool had_save = std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found;
  if (had_save && backup.empty()) {
    // Never replace a save that could not be backed up first.
    game_page.saves_status = "Could not back up the current save to " + path_utf8(file.parent_path() / "backups") +
                   ", so nothing was imported.";
    game_page.saves_failed = true;
    game_page.pending_save = {};
    return false;
  }
  // Written atomically, so a failed write leaves the old save file in place.
  const bool ok = write_file_atomic(file, game_page.pending_save.data);
  if (ok) {
    const bool had_console = game_console != nullptr;
    // The old console is dropped and, only if one existed, rebuilt with the save so the game reads
    // the imported data; when the player is not in game the new console waits behind the launcher
    // as parked.
    game_console.reset();
    if (had_console) {
      game_console = make_gba(true);
      if (screen != Screen::InGame) parked = true;
    }
    // E.g. "Imported my.sav. The previous save was backed up. The game was restarted." when there
    // was a save and a running game.
    game_page.saves_status = "Imported " + game_page.pending_save.source +
                   (backup.empty() ? std::string(".") : std::string(". The previous save was backed up.")) +
                   (had_console ? " The game was restarted." : "");
    game_page.saves_failed = false;
  } else {
    game_page.saves_status = "Could not write the save file " + path_utf8(file);
    game_page.saves_failed = true;
  }
  // Cleared on success and failure alike, so the question is not asked again.
  game_page.pending_save = {};
  return ok;
}

// Queues a backup file for the same replace question as an import; it is only padded to size, not
// normalized, and a read failure only sets a red status.
void App::choose_backup(const std::filesystem::path& file, const std::string& label) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(file, bytes)) {
    game_page.saves_status = "Could not read " + path_utf8(file);
    game_page.saves_failed = true;
    return;
  }
  game_page.pending_save = {to_save_size(std::move(bytes)), "the backup from " + label, "backup", "", true};
  game_page.ask_replace = true;
}

// Draws the Game tab each frame: ROM, startup, saves, BIOS and shortcuts, in that order, closing
// the last section at the end.
void App::draw_game_tab() {
  theme::section("Game ROM");
  // A verified ROM shows in the success colour; a header match without a pinned fingerprint shows
  // as a warning.
  if (rom.ok) {
    if (rom.supported) {
      coloured(std::string(game::kFullTitle) + ", verified", kGood);
    } else {
      coloured(std::string(game::kFullTitle) + ", header match (fingerprint not pinned yet)", kWarning);
    }
    // Font and colour are pushed together and popped together below; the details share the small
    // muted style.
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
  if (action("Change ROM...")) open_rom_dialog();
  if (!launcher_error.empty()) coloured(launcher_error, kBad);

  theme::section("Startup");
  // The stored settings are loaded on every frame, and store_changes runs only on the frame the
  // toggle changes.
  states::Settings stored = states::load(settings_io(config).get);
  if (theme::toggle("Auto-load save state on launch", &stored.autoload))
    store_changes(stored, settings_io(config), states::load, states::store);
  ImGui::TextDisabled("Opening Talvenmor goes straight back to where you left off (your most recent save state).");
  ImGui::TextDisabled("Hold Shift while opening Talvenmor to see this menu instead.");

  draw_save_section();

  theme::section("BIOS (optional)");
  // load_bios runs only when the stored BIOS path differs from the one last checked, not on every
  // frame.
  const std::string bios = load_files(config).bios_path;
  if (bios != game_page.bios_checked) {
    game_page.bios_checked = bios;
    game_page.bios_error.clear();
    // A failure that gave no reason still gets a message, so a chosen but unusable file is never
    // shown as verified.
    if (!bios.empty() && !load_bios(&game_page.bios_error) && game_page.bios_error.empty())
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
  if (!bios.empty()) {
    // Storing an empty path returns to the built-in BIOS.
    if (action("Use the built-in BIOS")) store_bios(config, {});
  } else if (action("Use a BIOS file...")) {
    // The dialog answers later, through the bios slot of DialogResults.
    static const SDL_DialogFileFilter kFilters[] = {{"GBA BIOS", "bin;rom"}, {"All files", "*"}};
    show_file_dialog(false, &DialogResults::bios, kFilters, 2, "");
  }
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("Takes effect the next time the game starts.");

  draw_shortcut_section();
  theme::end_section();
}

// Draws the Saves section and drives its two popups: choosing a backup and confirming a
// replacement. Import, restore and export all end in the same "Replace your save?" question, which
// runs replace_save.
void App::draw_save_section() {
  theme::section("Saves");
  const std::filesystem::path folder = config.dir / "saves";
  ImGui::TextWrapped("%s", path_utf8(folder).c_str());
  if (action("Show save folder")) {
    std::error_code ec;
    // The folder is created first so opening it works before any save exists; errors are ignored
    // through ec.
    std::filesystem::create_directories(folder, ec);
    SDL_OpenURL(file_url(folder).c_str());
  }
  // Import, export and restore are disabled without a ROM, since the save path comes from the
  // ROM's SHA-1.
  ImGui::BeginDisabled(!rom.ok);
  same_line_if_fits("Import save...");
  if (action("Import save...")) {
    static const SDL_DialogFileFilter kFilters[] = {{"Game saves", "sav;srm;sa1;dsv"}, {"All files", "*"}};
    show_file_dialog(false, &DialogResults::import_save, kFilters, 2, "");
  }
  same_line_if_fits("Export save...");
  if (action("Export save...")) {
    static const SDL_DialogFileFilter kFilters[] = {{"Game save", "sav"}};
    // The suggested file name is the game's file stem plus ".sav" in the ROM's folder.
    show_file_dialog(true, &DialogResults::export_save, kFilters, 1,
                     path_utf8(rom.path.parent_path() / (std::string(game::kFileStem) + ".sav")));
  }
  same_line_if_fits("Restore backup...");
  if (action("Restore backup...")) game_page.ask_restore = true;
  ImGui::EndDisabled();
  ImGui::TextDisabled("Imports .sav / .srm battery saves from mGBA, VBA-M, RetroArch and others.");
  if (!game_page.saves_status.empty()) coloured(game_page.saves_status, game_page.saves_failed ? kBad : kGood);

  // Each request flag opens its popup once and is cleared at once, so OpenPopup is not called
  // again every frame.
  if (game_page.ask_replace && game_page.pending_save.pending) ImGui::OpenPopup("Replace your save?");
  game_page.ask_replace = false;
  if (game_page.ask_restore) ImGui::OpenPopup("Restore a backup");
  game_page.ask_restore = false;

  // The backup list is read from disk again on each frame while the popup is open.
  if (ImGui::BeginPopupModal("Restore a backup", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    std::vector<std::filesystem::path> backups;
    if (rom.ok) {
      const std::filesystem::path file = save_path_for(config, rom.sha1);
      backups = list_backups(file.parent_path() / "backups", path_utf8(file.stem()));
    }
    if (backups.empty()) ImGui::TextUnformatted("No backups yet. One is made every time a save is replaced.");
    bool chosen = false;
    for (const std::filesystem::path& b : backups) {
      const std::string label = backup_label(b);
      // The text after "##" is hidden but part of the ID, so two backups with the same timestamp
      // label still get separate buttons.
      if (theme::button((label + "##" + path_utf8(b.filename())).c_str(), ImVec2(320, kRow),
                        theme::ButtonKind::Secondary)) {
        choose_backup(b, label);
        chosen = true;
      }
    }
    // Picking a backup closes the list; the replace question then opens through ask_replace, set
    // below.
    if (chosen || action("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // The replacement asks on the next frame, once this popup is gone.
    if (chosen) game_page.ask_replace = true;
  }

  // Drawn only while a save is pending, so a cleared pending_save also ends the dialog.
  if (game_page.pending_save.pending && ImGui::BeginPopupModal("Replace your save?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("Use %s as your save?", game_page.pending_save.source.c_str());
    ImGui::TextDisabled("%s", game_page.pending_save.detail.c_str());
    ImGui::TextUnformatted("Your current save is backed up first (the last 10 are kept).");
    if (game_console) coloured("Importing restarts the game; unsaved progress is lost.", kWarning, false);
    if (!game_page.pending_save.note.empty()) coloured(game_page.pending_save.note, kWarning, false);
    ImGui::Dummy(ImVec2(0, 4));
    // replace_save reports its own outcome in saves_status, so its return value is not needed
    // here.
    if (action("Replace save", theme::ButtonKind::Primary)) {
      replace_save();
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (action("Cancel")) {
      // Cancel drops the pending save, leaving the file on disk untouched.
      game_page.pending_save = {};
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  // Esc, Backspace or closing the menu drop the question as "Cancel" does.
  if (game_page.pending_save.pending && !game_page.ask_replace && !ImGui::IsPopupOpen("Replace your save?")) game_page.pending_save = {};
}

// Draws the add, update and remove buttons for both shortcut places and the popup that asks before
// replacing an item not made by the app.
void App::draw_shortcut_section() {
  theme::section("Shortcut");
  ImGui::TextWrapped("A shortcut starts the game directly, skipping the launcher.");
  // Keeps each result's message for a while and remembers its place, which the replace popup reads
  // back.
  auto show = [this](const ShortcutResult& result, ShortcutPlace place) {
    game_page.shortcut_message = result.message;
    game_page.shortcut_until = ImGui::GetTime() + kShortcutMessageSeconds;
    game_page.shortcut_place = static_cast<int>(place);
    if (result.needs_confirmation) game_page.ask_shortcut_replace = true;
  };
  for (ShortcutPlace place : {ShortcutPlace::Applications, ShortcutPlace::Desktop}) {
    // Both places draw a "Remove shortcut" button with the same label, so the ID push keeps them
    // apart.
    ImGui::PushID(static_cast<int>(place));
    const std::string label = place_label(place);
    if (shortcut_state(place) == ShortcutState::Ours) {
      // The first attempt always passes false; when the result needs confirmation, only the
      // popup's Replace passes true.
      if (action(("Update " + label + " shortcut").c_str())) show(create_shortcut(place, false), place);
      same_line_if_fits("Remove shortcut");
      if (action("Remove shortcut")) show(remove_shortcut(place), place);
    } else if (action(("Add to " + label).c_str())) {
      show(create_shortcut(place, false), place);
    }
    ImGui::PopID();
  }
  // The message disappears by itself once GetTime passes shortcut_until.
  if (!game_page.shortcut_message.empty() && ImGui::GetTime() < game_page.shortcut_until) coloured(game_page.shortcut_message, kWarning);

  if (game_page.ask_shortcut_replace) ImGui::OpenPopup("Replace existing item?");
  game_page.ask_shortcut_replace = false;
  if (ImGui::BeginPopupModal("Replace existing item?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    // The place comes from the last result that asked for confirmation, saved by show.
    const auto place = static_cast<ShortcutPlace>(game_page.shortcut_place);
    ImGui::TextUnformatted(path_utf8(shortcut_path(place)).c_str());
    ImGui::TextUnformatted("already exists and was not made by Talvenmor.");
    ImGui::TextUnformatted("Replace it? The existing item is moved to the Trash.");
    if (action("Replace", theme::ButtonKind::Primary)) {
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

}  // namespace talvenmor
