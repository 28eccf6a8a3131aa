// The settings menu inside the running application, driven by keys alone.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/app_window_support.h"
#include "gba/gba.h"
#include "states/store.h"
#include "ui/menu.h"


namespace talvenmor {
namespace {

using testing::AppWindow;
using testing::at;
using testing::kFlowRom;
using testing::session;
using testing::Step;
using testing::tap;
namespace fs = std::filesystem;

// Drives the States page by keys alone. The page is preset before F1 so the probe after F1 shows
// that opening the menu keeps it. Six Downs then reach States in the column, Right enters the
// page, and five Downs reach slot 3's Save. Return writes slot-3.tvst. Right then Return loads it,
// which closes the menu and leaves a toast.
TEST_F(AppWindow, StatesPageSavesAndLoadsASlotWithTheKeyboard) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  const fs::path shots = dir.path();
  const std::string sha = testing::accept_any(kFlowRom).sha1;
  // Slot files live in a folder named after the ROM's SHA-1 under the preference folder, so the
  // test finds slot 3 by that hash.
  const fs::path slots = o.pref_dir / "states" / sha;
  bool menu_opened_by_f1 = false;
  int done = 0;
  // Each tap is one Step, so n Downs move the focus n places, one per step.
  auto down = [](int n) {
    std::vector<Step> out;
    for (int i = 0; i < n; ++i) out.push_back(tap(SDL_SCANCODE_DOWN));
    return out;
  };
  std::string after_load, after_f1;
  // The third step reads both the open flag and the page name in the pass after F1, so they show
  // what the F1 press did.
  std::vector<Step> steps = {at([](AppProbe& p) { p.menu->page = Page::States; }), tap(SDL_SCANCODE_F1),
                             at([&](AppProbe& p) {
                               menu_opened_by_f1 = p.menu_open;
                               after_f1 = page_info(p.menu->page).name;
                             })};
  // Appends a batch in order; the session runs the steps in the order they are listed.
  auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
  // Column: Resume, Settings, Game, Display, Sound, Controls, States.
  add(down(6));
  add({tap(SDL_SCANCODE_RIGHT)});
  // Show folder, the shortcut choice, slot 1, its Save, slot 3, its Save.
  add(down(5));
  // The screenshot is requested one step after Return, so it shows the page with slot 3 already
  // saved.
  add({tap(SDL_SCANCODE_RETURN), at([&](AppProbe& p) { p.screenshot = shots / "states.bmp"; })});
  // Both checks sit in the step after the load, so the load has already closed the menu and set
  // the toast by then.
  add({tap(SDL_SCANCODE_RIGHT), tap(SDL_SCANCODE_RETURN), at([&](AppProbe& p) {
         after_load = p.last_toast;
         EXPECT_FALSE(p.menu_open);
       })});
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  // `done` matches the step count only if every step ran before run_app returned; a smaller count
  // means the app stopped early.
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  EXPECT_TRUE(menu_opened_by_f1);
  testing::keep(shots / "states.bmp", "states");
  EXPECT_EQ(after_f1, "States");
  EXPECT_TRUE(fs::exists(slots / "slot-3.tvst"));
  EXPECT_EQ(after_load, "State loaded from slot 3");
}

// Only the third switch on the Cheats page is flipped. Right focuses "Infinite HP" and two Downs
// move past it. The stored settings must then hold cheats.coins as "true" and no cheats.hp key at
// all.
TEST_F(AppWindow, CheatSwitchesFlipWithTheKeyboardAndAreStored) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  int done = 0;
  std::vector<Step> steps = {tap(SDL_SCANCODE_F1)};
  // Column: Resume, Settings, Game, Display, Sound, Controls, States, Cheats.
  for (int i = 0; i < 7; ++i) steps.push_back(tap(SDL_SCANCODE_DOWN));
  steps.push_back(tap(SDL_SCANCODE_RIGHT));  // "Infinite HP" takes the focus
  steps.push_back(tap(SDL_SCANCODE_DOWN));
  steps.push_back(tap(SDL_SCANCODE_DOWN));
  steps.push_back(tap(SDL_SCANCODE_SPACE));
  // Space only flips the switch; the menu stays on the Cheats page.
  steps.push_back(at([](AppProbe& p) { EXPECT_EQ(p.menu->page, Page::Cheats); }));
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  const auto settings = testing::settings_in(o.pref_dir);
  ASSERT_TRUE(settings.count("cheats.coins"));
  EXPECT_EQ(settings.at("cheats.coins"), "true");
  EXPECT_EQ(settings.count("cheats.hp"), 0u);
}


// Reads the whole file in binary; a file that cannot be opened gives an empty vector, which the
// later comparisons then reject.
std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the parent folders first, so a save can be placed in the preference folder before the
// app starts.
void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& data) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Exports the battery save, imports another file over it after a confirmation, then imports a
// missing file. Each step either sets a request on the probe or reads the status that the previous
// request left.
TEST_F(AppWindow, BatterySaveExportsAndImportsThroughTheFileDialogs) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  const fs::path saves = o.pref_dir / "saves";
  const fs::path save = saves / (testing::accept_any(kFlowRom).sha1 + ".sav");
  // 8192 bytes, the "8 KiB" that the export message reports; the fill value only has to differ
  // from what the game writes.
  const std::vector<std::uint8_t> before(8192, 0x11);
  std::vector<std::uint8_t> imported(8192, 0x22);
  // The game's own save starts with this header; the import refuses files without it.
  const std::uint8_t header[] = {0x00, 0x00, 0x47, 0x50, 0x52, 0x4C, 0x41, 0x4D};
  // The header replaces the first eight bytes, so the import's header check accepts this file.
  std::copy(std::begin(header), std::end(header), imported.begin());
  std::vector<std::uint8_t> on_disk_at_export, on_disk_after_import;
  write_bytes(save, before);
  write_bytes(dir.path() / "other.srm", imported);
  const fs::path shots = dir.path();
  std::string exported_status, imported_status, missing_status;
  bool asked = false;
  int done = 0;
  std::vector<Step> steps = {
      at([&](AppProbe& p) { p.export_save = dir.path() / "exported"; }),
      at([&](AppProbe& p) {
        exported_status = p.saves_status;
        on_disk_at_export = bytes_of(save);
        p.import_save = dir.path() / "other.srm";
      }),
      at([&](AppProbe& p) {
        // The import asks before replacing; an open menu here is that question, and the Return
        // step answers it.
        asked = p.menu_open;
        p.screenshot = shots / "replace.bmp";
      }),
      tap(SDL_SCANCODE_RETURN),  // "Replace save" has the focus
      at([&](AppProbe& p) {
        imported_status = p.saves_status;
        on_disk_after_import = bytes_of(save);
        p.screenshot = shots / "game.bmp";
        // Set in the same step, so the next step reads the status for a file that does not exist.
        p.import_save = dir.path() / "missing.sav";
      }),
      at([&](AppProbe& p) { missing_status = p.saves_status; }),
  };
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  testing::keep(shots / "replace.bmp", "game_replace_popup");
  testing::keep(shots / "game.bmp", "game_page");

  // No extension given: ".sav" is added, and the file is the whole 8 KiB save.
  EXPECT_EQ(exported_status, "Exported to " + (dir.path() / "exported.sav").string() +
                                 " (raw 8 KiB, works in mGBA, VBA-M and RetroArch).");
  ASSERT_EQ(on_disk_at_export.size(), 8192u);
  // The save on disk no longer equals `before`, because the running game's writes reached the file
  // before the export copied it.
  EXPECT_NE(on_disk_at_export, before);  // the running game's own writes were flushed first
  EXPECT_EQ(bytes_of(dir.path() / "exported.sav"), on_disk_at_export);

  EXPECT_TRUE(asked);
  EXPECT_EQ(imported_status, "Imported other.srm. The previous save was backed up. The game was restarted.");
  EXPECT_EQ(on_disk_after_import, imported);
  // The error_code form yields no entries when the backups folder is missing, instead of throwing;
  // the size check then fails.
  std::vector<fs::path> backups;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(saves / "backups", ec)) backups.push_back(e.path());
  ASSERT_EQ(backups.size(), 1u);
  // The single backup holds the save as it was at export time, the content that the import
  // replaced.
  EXPECT_EQ(bytes_of(backups[0]), on_disk_at_export);
  EXPECT_EQ(missing_status, "Could not read " + (dir.path() / "missing.sav").string());
}

// PageUp quick-saves into slot 1. Each later step names a slot in `dialog_slot` and sets an export
// or import path, and the following step reads the status. Importing from a missing file must
// refuse and leave slot 5 empty.
TEST_F(AppWindow, StateSlotExportsAndImportsThroughTheFileDialogs) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  const fs::path slots = o.pref_dir / "states" / testing::accept_any(kFlowRom).sha1;
  const fs::path file = dir.path() / "one.tvst";
  std::string exported, imported, refused;
  int done = 0;
  std::vector<Step> steps = {
      tap(SDL_SCANCODE_PAGEUP),  // quick save into the current slot, 1
      at([&](AppProbe& p) {
        p.dialog_slot = 1;
        p.state_export = file;
      }),
      at([&](AppProbe& p) {
        exported = p.states_status;
        p.dialog_slot = 4;
        p.state_import = file;
      }),
      at([&](AppProbe& p) {
        imported = p.states_status;
        p.dialog_slot = 5;
        p.state_import = dir.path() / "missing.tvst";
      }),
      at([&](AppProbe& p) { refused = p.states_status; }),
  };
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  EXPECT_EQ(exported, "Exported " + states::slot_name(1) + ".");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(imported, "Imported into " + states::slot_name(4) + ".");
  // Only the sizes are compared, so the check holds however the import rewrites the file's
  // contents.
  EXPECT_EQ(bytes_of(slots / "slot-4.tvst").size(), bytes_of(file).size());
  EXPECT_NE(refused, "");
  EXPECT_NE(refused, "Imported into " + states::slot_name(5) + ".");
  EXPECT_FALSE(fs::exists(slots / "slot-5.tvst"));
}

// XDG_DATA_HOME points at a folder inside the test folder, so the Trash the slot is moved to is
// found there. It is unset right after run_app, before the ASSERT can return early.
TEST_F(AppWindow, DeletingASlotFromItsCardMovesItToTheTrash) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  const fs::path data = dir.path() / "data";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const fs::path slots = o.pref_dir / "states" / testing::accept_any(kFlowRom).sha1;
  const fs::path shots = dir.path();
  bool saved = false;
  std::string status;
  int done = 0;
  std::vector<Step> steps = {at([](AppProbe& p) { p.menu->page = Page::States; }), tap(SDL_SCANCODE_F1)};
  auto add = [&](SDL_Scancode key, int n) {
    for (int i = 0; i < n; ++i) steps.push_back(tap(key));
  };
  add(SDL_SCANCODE_DOWN, 6);  // the column down to States
  add(SDL_SCANCODE_RIGHT, 1);
  add(SDL_SCANCODE_DOWN, 5);  // slot 3's Save
  add(SDL_SCANCODE_RETURN, 1);
  steps.push_back(at([&](AppProbe&) { saved = fs::exists(slots / "slot-3.tvst"); }));
  // From slot 3's Save, two Rights reach its "..." button. Return opens a list whose fourth entry,
  // three Downs down, is "Delete...". The next Return asks for confirmation, and the Return after
  // the screenshot confirms.
  add(SDL_SCANCODE_RIGHT, 2);   // its "..."
  add(SDL_SCANCODE_RETURN, 1);  // Rename..., Export..., Import into this slot..., Delete...
  add(SDL_SCANCODE_DOWN, 3);
  add(SDL_SCANCODE_RETURN, 1);
  steps.push_back(at([&](AppProbe& p) { p.screenshot = shots / "delete.bmp"; }));
  add(SDL_SCANCODE_RETURN, 1);  // "Delete"
  steps.push_back(at([&](AppProbe& p) { status = p.states_status; }));
  o.test.on_pass = session(steps, &done);
  const int result = run_app(o);
  unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(result, 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  testing::keep(shots / "delete.bmp", "states_delete_popup");
  EXPECT_TRUE(saved);
  EXPECT_EQ(status, states::slot_name(3) + " moved to the Trash.");
  EXPECT_FALSE(fs::exists(slots / "slot-3.tvst"));
  // The slot's file and its companions each leave a record.
  EXPECT_TRUE(fs::exists(data / "Trash" / "info" / "slot-3.tvst.trashinfo"));
  EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "slot-3.tvst"));
}

// A folder named settings.ini makes every write fail, whatever the permissions. The first failure
// sets a toast. The second failure in the same burst must leave that toast unchanged. Once the
// folder is gone, a third change writes all three switches, including the two whose writes failed.
TEST_F(AppWindow, ASettingThatCannotBeWrittenIsShownOnceAndRetried) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  const fs::path ini = o.pref_dir / "settings.ini";
  int done = 0;
  std::vector<std::string> toasts;
  std::vector<Step> steps = {at([&](AppProbe&) {
                               // Something in the way of the file: every save fails, even as root.
                               fs::remove(ini);
                               fs::create_directory(ini);
                             }),
                             tap(SDL_SCANCODE_F1)};
  // Column: Resume, Settings, Game, Display, Sound, Controls, States, Cheats.
  for (int i = 0; i < 7; ++i) steps.push_back(tap(SDL_SCANCODE_DOWN));
  steps.push_back(tap(SDL_SCANCODE_RIGHT));
  steps.push_back(tap(SDL_SCANCODE_SPACE));  // "Infinite HP" on: not written
  steps.push_back(at([&](AppProbe& p) { toasts.push_back(p.last_toast); }));
  steps.push_back(tap(SDL_SCANCODE_DOWN));
  steps.push_back(tap(SDL_SCANCODE_SPACE));  // the next failure of the burst is not shown again
  steps.push_back(at([&](AppProbe& p) {
    toasts.push_back(p.last_toast);
    // Clearing the toast and removing the folder let the next change's save succeed; any new
    // failure toast would then start from empty.
    p.last_toast.clear();
    fs::remove(ini);
  }));
  steps.push_back(tap(SDL_SCANCODE_DOWN));
  steps.push_back(tap(SDL_SCANCODE_SPACE));  // this change writes everything kept so far
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0], "Could not save settings: it is a folder");
  EXPECT_EQ(toasts[1], toasts[0]);
  const auto settings = testing::settings_in(o.pref_dir);
  // The count guard turns a missing key into an empty string, instead of an exception from at().
  EXPECT_EQ(settings.count("cheats.hp") ? settings.at("cheats.hp") : "", "true");
  EXPECT_EQ(settings.count("cheats.bp") ? settings.at("cheats.bp") : "", "true");
  EXPECT_EQ(settings.count("cheats.coins") ? settings.at("cheats.coins") : "", "true");
}

TEST_F(AppWindow, AnUnreadableBatteryFileIsReportedAndLeftAlone) {
  AppOptions o = options();
  o.select_rom = kFlowRom;
  o.play = true;
  const fs::path save = o.pref_dir / "saves" / (testing::accept_any(kFlowRom).sha1 + ".sav");
  fs::create_directories(save.parent_path());
  ::mkfifo(save.c_str(), 0600);
  std::string warning, toast;
  int done = 0;
  std::vector<Step> steps = {at([&](AppProbe& p) {
                               warning = p.save_warning;
                               toast = p.last_toast;
                               // The game writes its save; it must go nowhere.
                               if (p.game) {
                                 p.game->save_ram.fill(0);
                                 p.game->save_dirty = true;
                               }
                             })};
  // Eighty empty passes give the app time to act on the dirty save before the export and import
  // requests.
  for (int i = 0; i < 80; ++i) steps.push_back(at([](AppProbe&) {}));
  // Exporting says what is wrong; importing would replace a save that cannot be backed up.
  std::vector<std::uint8_t> imported(8192, 0x22);
  const std::uint8_t header[] = {0x00, 0x00, 0x47, 0x50, 0x52, 0x4C, 0x41, 0x4D};
  std::copy(std::begin(header), std::end(header), imported.begin());
  write_bytes(dir.path() / "other.srm", imported);
  std::string exported_status, imported_status;
  steps.push_back(at([&](AppProbe& p) { p.export_save = dir.path() / "exported"; }));
  steps.push_back(at([&](AppProbe& p) {
    exported_status = p.saves_status;
    p.import_save = dir.path() / "other.srm";
  }));
  // An empty pass comes before Return, so the replace question is on screen when Return is
  // pressed.
  steps.push_back(at([](AppProbe&) {}));
  steps.push_back(tap(SDL_SCANCODE_RETURN));  // "Replace save"
  steps.push_back(at([&](AppProbe& p) { imported_status = p.saves_status; }));
  o.test.on_pass = session(steps, &done);
  ASSERT_EQ(run_app(o), 0);
  EXPECT_EQ(done, static_cast<int>(steps.size()));
  EXPECT_EQ(warning, "Your save file can't be read (it is not a regular file), so the game's saves are not "
                     "written and the file is left as it is: " + save.string());
  EXPECT_EQ(toast, "Your save file can't be read");
  EXPECT_EQ(exported_status, "Could not read the save file " + save.string() + ": it is not a regular file.");
  EXPECT_EQ(imported_status, "Could not back up the current save to " + (save.parent_path() / "backups").string() +
                                 ", so nothing was imported.");
  EXPECT_FALSE(fs::exists(dir.path() / "exported.sav"));
  // symlink_status inspects the path itself without following links, so this confirms the pipe was
  // never replaced.
  EXPECT_EQ(fs::symlink_status(save).type(), fs::file_type::fifo) << "the pipe is still the save";
}

}  // namespace
}  // namespace talvenmor
