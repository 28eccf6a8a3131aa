/*
 * Tests desktop-entry shortcuts in the applications menu folder and on the Desktop, using the
 * temporary HOME that HomeTest provides. The tests cover creating and then updating a shortcut,
 * the marker line that makes a file count as ours, and the consent needed before a foreign file is
 * moved to the Trash and replaced. They also check Exec quoting, where the icon goes and its
 * fallback, how failures are reported, and the command-line mode both in process and through the
 * built program. ScopedEnv changes one environment variable for its scope, so later tests start
 * from the fixture's settings again.
 */
#include "platform/shortcut.h"

#include <cstring>

#include "app/shortcut_mode.h"
#include "assets/embedded.h"
#include "base/paths.h"
#include "platform/trash_fixture.h"
#include "support/capture_output.h"
#include "support/run_program.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::read_text;
using testing::write_text;

// Fixed expected locations. HomeTest unsets XDG_DATA_HOME, so by default both the menu entry and
// the icon sit under home/.local/share.
class ShortcutTest : public testing::HomeTest {
 protected:
  fs::path apps = home / ".local" / "share" / "applications" / "talvenmor-play.desktop";
  fs::path icon = home / ".local" / "share" / "icons" / "hicolor" / "512x512" / "apps" /
                  "talvenmor.png";
};

// Builds the exact text expected in the entry file. The exec argument is inserted verbatim, so
// callers pass it already quoted, and " --play" is always appended. The X-Talvenmor-Shortcut line
// is what separates our files from others: a file without it, as in the next test, reads as
// Foreign.
std::string expected_entry(const std::string& exec, const std::string& icon) {
  return "[Desktop Entry]\nType=Application\nName=Talvenmor\nExec=" + exec +
         " --play\nIcon=" + icon +
         "\nStartupWMClass=Talvenmor\nTerminal=false\nCategories=Game;\n"
         "X-Talvenmor-Shortcut=true\n";
}

TEST_F(ShortcutTest, CreateThenUpdateWritesTheSameEntryAndIcon) {
  EXPECT_EQ(shortcut_path(ShortcutPlace::Applications), apps);
  EXPECT_EQ(shortcut_path(ShortcutPlace::Desktop), home / "Desktop" / "talvenmor-play.desktop");
  EXPECT_EQ(shortcut_state(ShortcutPlace::Applications), ShortcutState::Missing);

  ShortcutResult first = create_shortcut(ShortcutPlace::Applications, false);
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.message, "Shortcut created:\n" + apps.string());
  EXPECT_EQ(first.path, apps);
  std::string entry = read_text(apps);
  EXPECT_EQ(entry, expected_entry("\"" + executable_path().string() + "\"", icon.string()));
  // Masking with perms::mask compares only the permission bits, so the entry must be exactly 0755.
  EXPECT_EQ(fs::status(apps).permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
  EXPECT_EQ(shortcut_state(ShortcutPlace::Applications), ShortcutState::Ours);

  // The icon is the embedded one, a 512x512 PNG.
  std::string icon_bytes = read_text(icon);
  // The size check is an ASSERT so the memcmp below never reads past either buffer.
  ASSERT_EQ(icon_bytes.size(), talvenmor_image_icon_size);
  EXPECT_EQ(0, std::memcmp(icon_bytes.data(), talvenmor_image_icon, icon_bytes.size()));
  // Guarantees the two substr calls read real bytes: the 8-byte PNG signature, the 4-byte IHDR
  // length and type, then width and height as big-endian 32-bit values.
  ASSERT_GT(icon_bytes.size(), 24u);
  EXPECT_EQ(icon_bytes.substr(0, 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  EXPECT_EQ(icon_bytes.substr(16, 8), std::string("\0\0\x02\0\0\0\x02\0", 8));  // 512 x 512

  // Without consent this still succeeds because the existing file is ours; only the message
  // changes, and the content is identical.
  ShortcutResult second = create_shortcut(ShortcutPlace::Applications, false);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.message, "Shortcut updated:\n" + apps.string());
  EXPECT_EQ(read_text(apps), entry);
}

TEST_F(ShortcutTest, ForeignFileNeedsConsentAndThenGoesToTheTrash) {
  write_text(apps, "[Desktop Entry]\nName=Mine\n");
  EXPECT_EQ(shortcut_state(ShortcutPlace::Applications), ShortcutState::Foreign);

  ShortcutResult asked = create_shortcut(ShortcutPlace::Applications, false);
  EXPECT_FALSE(asked.ok);
  EXPECT_TRUE(asked.needs_confirmation);
  EXPECT_EQ(asked.path, apps);
  EXPECT_EQ(asked.message, apps.string() +
                               " already exists and was not created by Talvenmor. Replace it? "
                               "(It will be moved to the Trash.)");
  EXPECT_EQ(read_text(apps), "[Desktop Entry]\nName=Mine\n");
  EXPECT_FALSE(fs::exists(icon));  // nothing written before consent

  // Removing is refused for a file without the marker: ok is false and the file stays in place.
  ShortcutResult refused = remove_shortcut(ShortcutPlace::Applications);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, apps.string() + " was not created by Talvenmor, so it was left alone.");
  EXPECT_TRUE(fs::exists(apps));

  // Consent makes the foreign file go to the Trash under its own name, with no number because the
  // Trash is empty, and gives it a .trashinfo record.
  ShortcutResult replaced = create_shortcut(ShortcutPlace::Applications, true);
  ASSERT_TRUE(replaced.ok) << replaced.message;
  EXPECT_EQ(replaced.message, "Shortcut created:\n" + apps.string());
  EXPECT_EQ(read_text(trash / "files" / "talvenmor-play.desktop"), "[Desktop Entry]\nName=Mine\n");
  EXPECT_TRUE(fs::exists(trash / "info" / "talvenmor-play.desktop.trashinfo"));
  EXPECT_EQ(shortcut_state(ShortcutPlace::Applications), ShortcutState::Ours);
}

TEST_F(ShortcutTest, RemoveMovesOursToTheTrash) {
  // Nothing to remove counts as success, not failure.
  ShortcutResult none = remove_shortcut(ShortcutPlace::Desktop);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.message, "There is no shortcut to remove.");

  ASSERT_TRUE(create_shortcut(ShortcutPlace::Desktop, false).ok);
  fs::path desk = home / "Desktop" / "talvenmor-play.desktop";
  std::string entry = read_text(desk);
  ShortcutResult removed = remove_shortcut(ShortcutPlace::Desktop);
  ASSERT_TRUE(removed.ok);
  EXPECT_EQ(removed.message, "Shortcut moved to the Trash.");
  // The returned path is where the file now lies in the Trash, not where it was.
  EXPECT_EQ(removed.path, trash / "files" / "talvenmor-play.desktop");
  EXPECT_EQ(read_text(removed.path), entry);
  EXPECT_FALSE(fs::exists(desk));
  std::string record = read_text(trash / "info" / "talvenmor-play.desktop.trashinfo");
  // rfind with position 0 returns 0 only when the record begins with this text, so this is a
  // starts-with check. DeletionDate varies, so it is left out. Path uses the canonical folder
  // because the record stores the resolved location.
  EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + fs::canonical(desk.parent_path()).string() +
                            "/talvenmor-play.desktop\nDeletionDate=",
                        0),
            0u)
      << record;
}

// When APPIMAGE is set, it replaces executable_path() in Exec. Inside the quotes, $ and " get a
// backslash and % is doubled, then every backslash is doubled again for the file: a$b becomes
// a\\$b in the file text. Newline and tab are written as \n and \t, so they cannot start a new
// key.
TEST_F(ShortcutTest, ExecNamesTheAppImageQuoted) {
  struct Case {
    const char* appimage;
    const char* exec;
  } cases[] = {
      {"/opt/My Apps/Talvenmor.AppImage", "\"/opt/My Apps/Talvenmor.AppImage\""},
      // Reserved characters inside the quotes are escaped for the launcher.
      {"/opt/a$b%c\"d.AppImage", "\"/opt/a\\\\$b%%c\\\\\"d.AppImage\""},
      // A line break in the name stays inside the Exec line.
      {"/opt/odd\nX-Other=1\t.AppImage", "\"/opt/odd\\nX-Other=1\\t.AppImage\""},
  };
  // Each case overwrites the previous case's entry, which is ours, so no consent is needed.
  for (const Case& c : cases) {
    ScopedEnv appimage("APPIMAGE", c.appimage);
    ASSERT_TRUE(create_shortcut(ShortcutPlace::Applications, false).ok);
    EXPECT_EQ(read_text(apps), expected_entry(c.exec, icon.string())) << c.appimage;
  }
}

// XDG_DATA_HOME moves the icon, but the entry still lands at the fixture's apps path under home.
TEST_F(ShortcutTest, IconGoesBelowXdgDataHome) {
  fs::path data = tmp.path() / "data";
  ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
  ASSERT_TRUE(create_shortcut(ShortcutPlace::Applications, false).ok);
  fs::path xdg_icon = data / "icons" / "hicolor" / "512x512" / "apps" / "talvenmor.png";
  EXPECT_TRUE(fs::exists(xdg_icon));
  EXPECT_FALSE(fs::exists(icon));
  EXPECT_TRUE(fs::exists(apps));
  EXPECT_NE(read_text(apps).find("\nIcon=" + xdg_icon.string() + "\n"), std::string::npos);

  // A line break in the folder's name is escaped, not written out.
  fs::path odd = tmp.path() / "da\nta";
  // This replaces the first XDG_DATA_HOME setting until the end of the test.
  ScopedEnv odd_xdg("XDG_DATA_HOME", odd.c_str());
  ASSERT_TRUE(create_shortcut(ShortcutPlace::Applications, false).ok);
  EXPECT_TRUE(fs::exists(odd / "icons" / "hicolor" / "512x512" / "apps" / "talvenmor.png"));
  // The expected Icon value has the newline written as the two characters backslash and n.
  std::string odd_icon = tmp.path().string() + "/da\\nta/icons/hicolor/512x512/apps/talvenmor.png";
  EXPECT_EQ(read_text(apps), expected_entry("\"" + executable_path().string() + "\"", odd_icon));
}

TEST_F(ShortcutTest, UnwritableIconFallsBackToTheIconName) {
  // A plain file where the icons folder belongs makes the icon write fail, yet the shortcut is
  // still created and names the icon by its theme name.
  write_text(home / ".local" / "share" / "icons", "a file blocking the icon folder");
  ASSERT_TRUE(create_shortcut(ShortcutPlace::Applications, false).ok);
  EXPECT_NE(read_text(apps).find("\nIcon=talvenmor\n"), std::string::npos);
}

TEST_F(ShortcutTest, FailuresAreReported) {
  // A file in place of the Desktop folder stops the entry from being written, and the message
  // names the entry's path.
  write_text(home / "Desktop", "a file where the folder should be");
  ShortcutResult blocked = create_shortcut(ShortcutPlace::Desktop, false);
  EXPECT_FALSE(blocked.ok);
  EXPECT_EQ(blocked.message,
            "Could not write " + (home / "Desktop" / "talvenmor-play.desktop").string());

  // A foreign file the Trash cannot take stays where it is.
  write_text(apps, "mine");
  // A file at the parent of XDG_DATA_HOME means no Trash can be made there, so even with consent
  // the foreign entry cannot be moved and stays untouched.
  write_text(tmp / "blocker", "a file where the data folder's parent should be");
  {
    ScopedEnv data("XDG_DATA_HOME", (tmp.path() / "blocker" / "data").c_str());
    ShortcutResult kept = create_shortcut(ShortcutPlace::Applications, true);
    EXPECT_FALSE(kept.ok);
    EXPECT_EQ(kept.message, "Could not move the existing " + apps.string() + " to the Trash.");
    EXPECT_EQ(read_text(apps), "mine");
  }

  // With HOME unset, and XDG_DATA_HOME already unset by the fixture, there is no path, the state
  // is Missing and creating reports that it is unavailable.
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_TRUE(shortcut_path(ShortcutPlace::Applications).empty());
  EXPECT_EQ(shortcut_state(ShortcutPlace::Applications), ShortcutState::Missing);
  ShortcutResult none = create_shortcut(ShortcutPlace::Applications, false);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.message, "Creating shortcuts is not available on this system yet.");
}

TEST_F(ShortcutTest, ShortcutModePrintsTheResultAndExitCode) {
  // The steps run in order on shared files: create, update, remove, then remove again with nothing
  // left. Each prints its message plus a newline to stdout, nothing to stderr, and exits with 0.
  struct Step {
    const char* place;
    bool remove;
    int code;
    std::string out;
  } steps[] = {
      {"Desktop", false, 0, "Shortcut created:\n" + apps.string() + "\n"},  // capital D: menu
      {"applications", false, 0, "Shortcut updated:\n" + apps.string() + "\n"},
      {"applications", true, 0, "Shortcut moved to the Trash.\n"},
      {"applications", true, 0, "There is no shortcut to remove.\n"},
  };
  for (const Step& s : steps) {
    testing::Output o =
        testing::capture_output([&] { return run_shortcut_mode(s.place, s.remove); });
    EXPECT_EQ(o.out, s.out) << s.place;
    EXPECT_EQ(o.err, "") << s.place;
    EXPECT_EQ(o.code, s.code) << s.place;
  }
  write_text(home / "Desktop" / "talvenmor-play.desktop", "not ours");
  // A foreign entry makes the mode exit with 1 and print the question rather than replace the
  // file.
  testing::Output refused =
      testing::capture_output([] { return run_shortcut_mode("desktop", false); });
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("Replace it?"), std::string::npos);
}

// The program itself, as a script or launcher front-end runs it.
TEST_F(ShortcutTest, ProgramCreatesUpdatesAndRemoves) {
  // Runs the built binary with the given option and the place "applications", with tmp as its
  // working folder.
  auto run = [&](const char* option) {
    return testing::run_program(TALVENMOR_BINARY, {option, "applications"}, tmp.path());
  };
  testing::ProgramResult r = run("--create-shortcut");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Shortcut created:\n" + apps.string() + "\n");
  EXPECT_EQ(r.err, "");
  std::string entry = read_text(apps);
  // With APPIMAGE unset, Exec names the binary's canonical path in quotes.
  EXPECT_NE(entry.find("Exec=\"" + fs::canonical(TALVENMOR_BINARY).string() + "\" --play\n"),
            std::string::npos)
      << entry;
  r = run("--create-shortcut");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Shortcut updated:\n" + apps.string() + "\n");
  EXPECT_EQ(read_text(apps), entry);
  r = run("--remove-shortcut");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Shortcut moved to the Trash.\n");
  EXPECT_TRUE(fs::exists(trash / "info" / "talvenmor-play.desktop.trashinfo"));
  // After removal, a foreign file at the same place is refused with exit code 1 and left as it
  // was.
  write_text(apps, "foreign");
  r = run("--create-shortcut");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Replace it?"), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_text(apps), "foreign");
}

}  // namespace
}  // namespace talvenmor
