// The built program, run end to end with a private HOME and settings folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pages/licenses.h"
#include "app/options.h"
#include "support/run_program.h"
#include "files/hash.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::TempDir;
using testing::write_text;

// The smoke test ROM, which the program must always treat as another game rather than the
// supported dump.
const std::string kSmokeRom = std::string(TALVENMOR_TEST_ROM_DIR) + "/smoke.gba";

// Runs the built binary with the temporary folder as its working directory, so relative paths such
// as prefs land inside that folder.
ProgramResult run(const TempDir& dir, const std::vector<std::string>& args) {
  return testing::run_program(TALVENMOR_BINARY, args, dir.path());
}

// Hashes the file's bytes with the program's own sha1 and to_hex, giving the digest in the same
// form the program prints.
std::string file_sha1(const fs::path& path) {
  const std::string bytes = testing::read_text(path);
  return to_hex(sha1(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The licence texts are byte spans; this copies their bytes into a string for comparison.
std::string text_of(std::span<const std::byte> span) {
  return {reinterpret_cast<const char*>(span.data()), span.size()};
}

TEST(Program, HelpPrintsTheUsageAndStopsAtOnce) {
  TempDir dir;
  for (const char* flag : {"--help", "-h"}) {
    // Help is honoured even after other options and stops parsing, so --prepare after it never
    // runs and nothing goes to stderr.
    const ProgramResult r = run(dir, {"--headless", flag, "--prepare"});
    EXPECT_EQ(r.exit_code, 0) << flag;
    EXPECT_EQ(r.out, usage_text()) << flag;
    EXPECT_EQ(r.err, "") << flag;
  }
  const std::string usage = usage_text();
  EXPECT_EQ(usage.rfind("usage: talvenmor [rom.gba] [options]\n", 0), 0u);
  EXPECT_NE(usage.find("\nF11: fullscreen\n"), std::string::npos);
  EXPECT_EQ(usage.back(), '\n');
}

TEST(Program, LicensesPrintsTheThreeTexts) {
  TempDir dir;
  const ProgramResult r = run(dir, {"--licenses"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string own = text_of(licenses::talvenmor());
  const std::string notices = text_of(licenses::notices());
  const std::string font = text_of(licenses::font_ofl());
  // Each of the three texts is followed by a blank line, in the order: own licence, notices, font
  // licence.
  EXPECT_EQ(r.out, own + "\n\n" + notices + "\n\n" + font + "\n\n");
  EXPECT_NE(own.find("MIT License"), std::string::npos);
  for (const char* name : {"SDL 3", "Dear ImGui", "rcheevos", "stb_image", "DM Sans", "Lucide", "zlib"}) {
    EXPECT_NE(notices.find("## " + std::string(name)), std::string::npos) << name;
  }
  EXPECT_NE(font.find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
  EXPECT_NE(font.find("DM Sans Project Authors"), std::string::npos);
}

TEST(Program, PrepareWithoutARomFailsWithCode2) {
  TempDir dir;
  ProgramResult r = run(dir, {"--prepare", "--pref-dir", "prefs"});
  // Exit code 2 means there is no usable ROM file, and the progress line is already printed when
  // the check fails.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "progress 0.1 Checking your ROM\n");
  EXPECT_EQ(r.err, "talvenmor: No ROM file was given; name it with --game.\n");

  r = run(dir, {"--prepare", "--game", "missing.gba", "--pref-dir", "prefs"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "talvenmor: The ROM file could not be found: missing.gba\n");
  // A failed prepare creates no settings file.
  EXPECT_FALSE(fs::exists(dir / "prefs" / "settings.ini"));
}

TEST(Program, PrepareWithAnotherRomFailsWithCode3AndRemembersNothing) {
  TempDir dir;
  const ProgramResult r = run(dir, {"--prepare", "--game", kSmokeRom, "--pref-dir", "prefs"});
  // Exit code 3 means a readable ROM of another game: its title, code, revision and SHA-1 are
  // printed, and no rom. key is saved.
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "progress 0.1 Checking your ROM\n");
  EXPECT_EQ(r.err.rfind("talvenmor: That ROM is not the supported dump.\nFound: TALVENMORTST [TTST] rev 0\n", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("SHA-1 " + file_sha1(kSmokeRom)), std::string::npos);
  EXPECT_EQ(testing::read_text(dir / "prefs" / "settings.ini").find("rom."), std::string::npos);
}

TEST(Program, PrepareRunsBeforeEveryOtherMode) {
  TempDir dir;
  // --prepare wins over a save export and an update check given before it, so no out.sav appears.
  const ProgramResult r = run(dir, {"--export-save", "out.sav", "--check-update", "--prepare", "--pref-dir", "p"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "progress 0.1 Checking your ROM\n");
  EXPECT_FALSE(fs::exists(dir / "out.sav"));
}

void remember_rom(const TempDir& dir, const std::string& rom) {
  // Writes a minimal settings file whose rom.path key names the given ROM.
  write_text(dir / "prefs" / "settings.ini", "# Talvenmor settings\nrom.path = " + rom + "\n");
}

TEST(Program, HeadlessRefusesAnotherGame) {
  TempDir dir;
  // No ROM on the command line and none nearby: the remembered one runs.
  remember_rom(dir, kSmokeRom);
  const ProgramResult r = run(dir, {"--headless", "--pref-dir", "prefs", "--dump-frame", "f.bmp"});
  const std::string sha = file_sha1(kSmokeRom);
  EXPECT_EQ(r.exit_code, 1);
  // Headless mode prints the ROM identity and verdict on stdout, then refuses with exit 1 and
  // gives the expected and actual digests on stderr.
  EXPECT_EQ(r.out, "ROM: TALVENMORTST [TTST] rev 0\nSHA-1: " + sha + " (UNKNOWN DUMP)\n");
  EXPECT_EQ(r.err,
            "talvenmor: This ROM is not the expected dump of Mario & Luigi: Superstar Saga (USA).\n"
            "Expected SHA-1 7c303cdde5061ee329296948060b875cb50ba410\nGot " +
                sha + "\n");
  // The refusal comes before any emulation: there is no frame dump and no save named after the ROM
  // digest.
  EXPECT_FALSE(fs::exists(dir / "f.bmp"));
  EXPECT_FALSE(fs::exists(dir / "prefs" / "saves" / (sha + ".sav")));
}

TEST(Program, HeadlessReportsFilesItCannotLoad) {
  TempDir dir;
  write_text(dir / "tiny.gba", std::string(100, 'x'));
  // A remembered ROM comes last: each case names or finds another file first.
  remember_rom(dir, kSmokeRom);
  // The folder scan reports the found file by its canonical absolute path, so the temporary folder
  // is canonicalised to match.
  const std::string found = (fs::canonical(dir.path()) / "tiny.gba").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--headless", "missing.gba"}, "talvenmor: Could not load missing.gba: it does not exist\n"},
      {{"--headless", "."}, "talvenmor: Could not load .: it is a folder\n"},
      {{"--headless", "/dev/null"}, "talvenmor: Could not load /dev/null: it is not a regular file\n"},
      {{"--headless", "bad\xff\x1b[2Jname.gba"}, "talvenmor: Could not load bad\\xFF\\x1B[2Jname.gba: it does not exist\n"},
      {{"--headless", "tiny.gba"}, "talvenmor: Could not load tiny.gba: file size 100 is not a plausible GBA ROM\n"},
      // Without a ROM path, a .gba file in the working folder.
      {{"--headless"}, "talvenmor: Could not load " + found + ": file size 100 is not a plausible GBA ROM\n"},
  };
  for (Case& c : cases) {
    // Appends the prefs folder that holds the remembered ROM to each case.
    c.args.insert(c.args.end(), {"--pref-dir", "prefs"});
    const ProgramResult r = run(dir, c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[1];
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Program, HeadlessWithoutAnyRom) {
  TempDir dir;
  // With no argument, no .gba file in the working folder and no remembered ROM, there is nothing
  // to run.
  const ProgramResult r = run(dir, {"--headless", "--pref-dir", "prefs"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "talvenmor: No ROM found. Pass the path to your own Mario & Luigi: Superstar Saga dump, or put the .gba "
            "file in a 'rom' folder next to the game.\n");
}

TEST(Program, SaveModesNeedAConfiguredRom) {
  TempDir dir;
  ProgramResult r = run(dir, {"--export-save", "out.sav", "--pref-dir", "prefs"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // A save export without a remembered ROM fails before writing anything.
  EXPECT_EQ(r.err, "talvenmor: No ROM is configured; choose it in the launcher first.\n");
  EXPECT_FALSE(fs::exists(dir / "out.sav"));

  // The remembered ROM is identified; another game is refused with its verdict.
  write_text(dir / "in.sav", std::string(8192, '\xFF'));
  remember_rom(dir, kSmokeRom);
  // The ROM verdict still refuses the import even with --check-update present, and no saves folder
  // is created.
  r = run(dir, {"--import-save", "in.sav", "--pref-dir", "prefs", "--check-update"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("talvenmor: That ROM is not the supported dump.\n", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir / "prefs" / "saves"));
}

TEST(Program, AnUpdateRequestOutranksAShortcutRequest) {
  TempDir dir;
  // Any update check goes nowhere: the feed is a closed local port.
  const std::vector<std::pair<std::string, std::string>> env = {{"TALVENMOR_UPDATE_URL", "http://127.0.0.1:9/r"}};
  testing::run_program(TALVENMOR_BINARY, {"--create-shortcut", "desktop", "--check-update"}, dir.path(), env);
  testing::run_program(TALVENMOR_BINARY, {"--remove-shortcut", "applications", "--update-now"}, dir.path(), env);
  // The desktop shortcut is not created, and the applications one is not removed (no Trash folder
  // appears), so the update request took precedence in both runs.
  EXPECT_FALSE(fs::exists(dir / "home" / "Desktop" / "talvenmor-play.desktop"));
  EXPECT_FALSE(fs::exists(dir / "home" / ".local" / "share" / "applications" / "talvenmor-play.desktop"));
  EXPECT_FALSE(fs::exists(dir / "home" / ".local" / "share" / "Trash"));
}

}  // namespace
}  // namespace talvenmor
