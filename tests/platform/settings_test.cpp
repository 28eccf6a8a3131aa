/*
 * Tests Config, which loads settings.ini from its folder on construction and keeps the values in a
 * map. Each real change is written back as a header plus keys in byte order, and a failed write
 * keeps the value in memory and reports it once per run of failures. Typed getters fall back on
 * anything they cannot parse exactly. In portable mode, set_file stores paths under portable_base
 * as relative paths. The folder is chosen as, in turn, an explicit path, a userdata folder beside
 * the APPIMAGE file marked by portable.txt, or a Talvenmor folder under XDG_DATA_HOME. Tests that
 * lower resource limits or that might block run inside run_in_child.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"
#include "base/paths.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

TEST(SettingsFile, ReadsLeniently) {
  TempDir tmp;
  // The input mixes CRLF and LF line ends and uses both "#" and ";" comments. It also has a
  // commented-out key, a line without "=", a value containing "=", padded keys and values, an
  // empty value, a repeated key and no final line feed.
  write_text(tmp / "settings.ini",
             "# Talvenmor settings\r\n"
             "\r\n"
             "audio.volume = 80\r\n"
             "; a comment = ignored\n"
             "#display.scale = Smooth\n"
             "a line without an equals sign\n"
             "key=a=b\n"
             "  spaced.key   =   value with blanks  \t\n"
             "empty.value =\n"
             "dup = first\n"
             "dup = last");  // no final line feed
  Config cfg(tmp.path());
  // Only the first "=" splits a line, and keys and values are trimmed of blanks and tabs. The last
  // of two equal keys wins, and comments and lines without "=" are dropped.
  std::map<std::string, std::string> expected{
      {"audio.volume", "80"},  {"key", "a=b"}, {"spaced.key", "value with blanks"},
      {"empty.value", ""},     {"dup", "last"},
  };
  EXPECT_EQ(cfg.values, expected);
}

TEST(SettingsFile, WritesHeaderAndKeysInByteOrder) {
  TempDir tmp;
  Config cfg(tmp.path());
  cfg.set_string("display.aspect", "16:9");
  cfg.set_int("audio.volume", 70);
  cfg.set_bool("cheats.bp", true);
  cfg.set_string("input.a", "x");
  cfg.set_string("input.A", "Key:X");
  cfg.set_string("\xc3\xa9t\xc3\xa9", "high bytes sort last");
  // Keys are compared byte by byte: "input.A" (0x41) comes before "input.a" (0x61), and a key
  // whose first byte is 0x80 or above comes after every ASCII key. Booleans are written as true.
  EXPECT_EQ(read_text(cfg.file),
            "# Talvenmor settings\n"
            "audio.volume = 70\n"
            "cheats.bp = true\n"
            "display.aspect = 16:9\n"
            "input.A = Key:X\n"
            "input.a = x\n"
            "\xc3\xa9t\xc3\xa9 = high bytes sort last\n");
  // The write leaves no settings.ini.tmp beside the file.
  EXPECT_FALSE(std::filesystem::exists(tmp / "settings.ini.tmp"));

  Config reread(tmp.path());
  EXPECT_EQ(reread.values, cfg.values);
}

TEST(SettingsFile, LineBreaksInValuesBecomeSpaces) {
  TempDir tmp;
  Config cfg(tmp.path());
  cfg.set_string("ra.user", "evil\nfake.key = 1\r\nmore");
  // "\n" becomes one space and "\r\n" becomes two. The injected text therefore stays inside the
  // one value, and a reread finds a single key.
  EXPECT_EQ(cfg.get_string("ra.user"), "evil fake.key = 1  more");
  Config reread(tmp.path());
  EXPECT_EQ(reread.values.size(), 1u);
  EXPECT_EQ(reread.get_string("ra.user"), "evil fake.key = 1  more");
}

TEST(SettingsFile, UnchangedValueDoesNotWrite) {
  TempDir tmp;
  Config cfg(tmp.path());
  cfg.set_string("display.scale", "Smooth");
  cfg.set_string("empty", "");
  // The file is removed so that each following step shows whether it wrote. Setting an equal value
  // writes nothing, while a value that differs after sanitising does write.
  ASSERT_TRUE(std::filesystem::remove(cfg.file));

  cfg.set_string("display.scale", "Smooth");
  cfg.set_string("empty", "");
  cfg.set_string("empty", "\n");  // sanitised to " ", which differs
  EXPECT_TRUE(std::filesystem::exists(cfg.file));
  ASSERT_TRUE(std::filesystem::remove(cfg.file));

  cfg.set_string("empty", "\r");  // sanitised to the " " already held
  // Erasing a key that is absent writes nothing. Erasing a held key rewrites the file without it.
  cfg.erase("never.set");
  EXPECT_FALSE(std::filesystem::exists(cfg.file));

  cfg.erase("empty");
  EXPECT_EQ(read_text(cfg.file), "# Talvenmor settings\ndisplay.scale = Smooth\n");
}

// Copies of the settings taken earlier are out of date exactly when a value changed.
TEST(SettingsFile, ChangesCountsOnlyRealChanges) {
  TempDir tmp;
  Config cfg(tmp.path());
  const std::uint64_t start = cfg.changes();
  // changes() goes up by one per real change. set_int(80) matches the stored "80", and erasing a
  // missing key changes nothing, so neither call counts.
  cfg.set_string("audio.volume", "80");
  EXPECT_EQ(cfg.changes(), start + 1);
  cfg.set_int("audio.volume", 80);
  cfg.erase("never.set");
  EXPECT_EQ(cfg.changes(), start + 1);
  cfg.erase("audio.volume");
  EXPECT_EQ(cfg.changes(), start + 2);
}

TEST(SettingsFile, MissingFileGivesFallbacks) {
  TempDir tmp;
  // Missing folders in the path are created. load() then returns false because there is no file,
  // and every getter returns its fallback.
  Config cfg(tmp / "a" / "b");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "a" / "b"));
  EXPECT_FALSE(cfg.load());
  EXPECT_TRUE(cfg.values.empty());
  EXPECT_EQ(cfg.get_string("rom.sha1", "none"), "none");
  EXPECT_EQ(cfg.get_int("audio.volume", 100), 100);
  EXPECT_EQ(cfg.get_file("rom.path"), "");
}

TEST(SettingsFile, FailedSaveKeepsValueAndOldFile) {
  TempDir tmp;
  Config cfg(tmp.path());
  cfg.set_string("audio.volume", "50");
  std::string before = read_text(cfg.file);
  // A file-size limit below the file's size makes every save fail, even for
  // a user who may write anywhere; in a child, so the limit stays there.
  const int code = testing::run_in_child([&] {
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // An 8-byte limit is shorter than the header line alone, so no complete file can be written.
    limit.rlim_cur = 8;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    cfg.set_string("audio.volume", "60");
    if (cfg.get_int("audio.volume", 0) != 60) return 11;
    return cfg.save() ? 12 : 0;
  });
  EXPECT_EQ(code, 0);
  // The parent's file keeps its earlier contents, and the folder holds only settings.ini.
  EXPECT_EQ(read_text(cfg.file), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1) << "no temporary file is left";
}

TEST(SettingsValues, Bool) {
  TempDir tmp;
  Config cfg(tmp.path());
  struct Case {
    const char* text;
    bool fallback;
    bool expected;
  };
  // Only the exact lowercase words and "1" or "0" are recognised. "TRUE", " true", "" and "2" all
  // return the given fallback, so "True" with fallback true yields true.
  const Case cases[] = {
      {"1", false, true},    {"true", false, true},  {"yes", false, true},  {"on", false, true},
      {"0", true, false},    {"false", true, false}, {"no", true, false},   {"off", true, false},
      {"TRUE", false, false}, {"True", true, true},  {"", true, true},      {"", false, false},
      {" true", false, false}, {"2", true, true},
  };
  for (const Case& c : cases) {
    cfg.values["k"] = c.text;
    EXPECT_EQ(cfg.get_bool("k", c.fallback), c.expected) << '"' << c.text << '"';
  }
  EXPECT_TRUE(cfg.get_bool("missing", true));
  cfg.set_bool("k", false);
  EXPECT_EQ(cfg.get_string("k"), "false");
}

TEST(SettingsValues, Int) {
  TempDir tmp;
  Config cfg(tmp.path());
  struct Case {
    const char* text;
    int expected;
  };
  // Parsing reads the whole string as decimal with an optional sign. Leading blanks are allowed
  // and trailing ones are not, and hex gives the fallback. 2147483647 is the largest int and
  // parses; 2147483648 is one past it and falls back.
  const Case cases[] = {
      {"-7", -7},   {"42", 42},     {"+5", 5},         {"  12", 12},          {"12abc", 99},
      {"", 99},     {"12 ", 99},    {"abc", 99},       {"0x10", 99},          {"2147483647", 2147483647},
      {"2147483648", 99},           {"-99999999999999999999", 99},
  };
  for (const Case& c : cases) {
    cfg.values["k"] = c.text;
    EXPECT_EQ(cfg.get_int("k", 99), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(cfg.get_int("missing", 99), 99);
  cfg.set_int("k", -12);
  EXPECT_EQ(cfg.get_string("k"), "-12");
}

TEST(SettingsValues, Float) {
  TempDir tmp;
  Config cfg(tmp.path());
  struct Case {
    float value;
    const char* text;
  };
  // Floats are written with six significant digits: 1/3 gives "0.333333", 1234567 gives
  // "1.23457e+06" and 1.0 gives "1".
  const Case cases[] = {{0.5f, "0.5"}, {1.0f, "1"}, {1.0f / 3.0f, "0.333333"}, {-2.25f, "-2.25"},
                        {1234567.0f, "1.23457e+06"}};
  for (const Case& c : cases) {
    cfg.set_float("f", c.value);
    EXPECT_EQ(cfg.get_string("f"), c.text);
  }
  // Reading accepts a leading blank and a "+". Any trailing character, including a blank, gives
  // the fallback of 9.
  cfg.values["f"] = " -1.5";
  EXPECT_FLOAT_EQ(cfg.get_float("f", 9), -1.5f);
  cfg.values["f"] = "+2";
  EXPECT_FLOAT_EQ(cfg.get_float("f", 9), 2.0f);
  for (const char* bad : {"", "1.5x", "x", "+-1", "1.5 "}) {
    cfg.values["f"] = bad;
    EXPECT_FLOAT_EQ(cfg.get_float("f", 9), 9.0f) << '"' << bad << '"';
  }
}

TEST(SettingsValues, FilesRelativeToPortableFolder) {
  TempDir tmp;
  Config cfg(tmp.path());
  cfg.portable = true;
  cfg.portable_base = "/apps/tv";
  struct Case {
    const char* given;
    const char* stored;
    const char* read_back;
  };
  // Paths under portable_base are normalised and stored relative to it, so "x/.." collapses.
  // "/apps/tv2" shares only a text prefix with "/apps/tv", so it stays absolute. A stored relative
  // path is read back joined to the base, and empty stays empty.
  const Case cases[] = {
      {"/apps/tv/roms/game.gba", "roms/game.gba", "/apps/tv/roms/game.gba"},
      {"/apps/tv/x/../roms/g.gba", "roms/g.gba", "/apps/tv/roms/g.gba"},
      {"/home/u/game.gba", "/home/u/game.gba", "/home/u/game.gba"},
      {"/apps/tv2/game.gba", "/apps/tv2/game.gba", "/apps/tv2/game.gba"},
      {"relative/game.gba", "relative/game.gba", "/apps/tv/relative/game.gba"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    cfg.set_file("rom.path", c.given);
    EXPECT_EQ(cfg.get_string("rom.path"), c.stored) << c.given;
    EXPECT_EQ(cfg.get_file("rom.path"), c.read_back) << c.given;
  }

  // Outside portable mode, paths are stored as given and a relative path is read back unchanged.
  cfg.portable = false;
  cfg.set_file("rom.path", "/apps/tv/roms/game.gba");
  EXPECT_EQ(cfg.get_string("rom.path"), "/apps/tv/roms/game.gba");
  cfg.values["rom.path"] = "roms/game.gba";
  EXPECT_EQ(cfg.get_file("rom.path"), "roms/game.gba");
}

TEST(SettingsValues, SettingsIoIsBoundToConfig) {
  TempDir tmp;
  Config cfg(tmp.path());
  SettingsIO io = settings_io(cfg);
  // Copies of the SettingsIO write to the same Config. flush() writes the file again, recreating
  // the one just removed.
  SettingsIO copy = io;
  copy.set("display.blend", "Mix");
  EXPECT_EQ(cfg.get_string("display.blend"), "Mix");
  EXPECT_EQ(io.get("display.blend", "Off"), "Mix");
  EXPECT_EQ(io.get("display.color", "Raw"), "Raw");
  std::filesystem::remove(cfg.file);
  io.flush();
  EXPECT_EQ(read_text(cfg.file), "# Talvenmor settings\ndisplay.blend = Mix\n");
}

// The program folder comes from APPIMAGE, so these tests never look next to
// the test binary or at the real per-user folder.
TEST(SettingsLocation, PortableFolderNextToProgram) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "apps" / "tv");
  std::string appimage = (tmp / "apps" / "tv" / "Talvenmor.AppImage").string();
  // APPIMAGE points into the temporary folder, and portable_dir looks for portable.txt beside that
  // path.
  ScopedEnv env("APPIMAGE", appimage.c_str());

  EXPECT_TRUE(portable_dir().empty());  // no portable.txt

  write_text(tmp / "apps" / "tv" / "portable.txt", "");
  EXPECT_EQ(portable_dir(), tmp / "apps" / "tv" / "userdata");
  // An empty portable.txt is enough. portable_dir returns the userdata folder beside the program
  // and creates it.
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "apps" / "tv" / "userdata"));

  // A default Config takes the portable folder, with portable_base set to the program's folder, so
  // set_file stores "rom/mlss.gba".
  Config cfg;
  EXPECT_TRUE(cfg.portable);
  EXPECT_EQ(cfg.dir, tmp / "apps" / "tv" / "userdata");
  EXPECT_EQ(cfg.portable_base, tmp / "apps" / "tv");
  EXPECT_EQ(cfg.file, tmp / "apps" / "tv" / "userdata" / "settings.ini");
  cfg.set_file("rom.path", (tmp / "apps" / "tv" / "rom" / "mlss.gba").string());
  EXPECT_EQ(cfg.get_string("rom.path"), "rom/mlss.gba");

  // An explicit folder wins over portable mode.
  Config explicit_dir(tmp / "pref");
  EXPECT_FALSE(explicit_dir.portable);
  EXPECT_EQ(explicit_dir.dir, tmp / "pref");
}

TEST(SettingsLocation, PortableMarkerMustBeAFile) {
  TempDir tmp;
  std::string appimage = (tmp / "Talvenmor.AppImage").string();
  ScopedEnv env("APPIMAGE", appimage.c_str());
  std::filesystem::create_directory(tmp / "portable.txt");
  // A folder named portable.txt does not enable portable mode.
  EXPECT_TRUE(portable_dir().empty());
}

TEST(SettingsLocation, UncreatablePortableFolderWarnsAndFallsBack) {
  TempDir tmp;
  std::string appimage = (tmp / "Talvenmor.AppImage").string();
  ScopedEnv env("APPIMAGE", appimage.c_str());
  write_text(tmp / "portable.txt", "");
  // A file named userdata blocks the folder. portable_dir prints the warning on stderr and returns
  // an empty path.
  write_text(tmp / "userdata", "a file where the folder should be");

  ::testing::internal::CaptureStderr();
  std::filesystem::path result = portable_dir();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(err, "talvenmor: portable.txt found, but " + (tmp / "userdata").string() +
                     " can't be created; using the user folder\n");
}


TEST(SettingsLocation, PerUserFolderWhenNotPortable) {
  testing::TempDir tmp;
  // HOME and XDG_DATA_HOME point into the temporary folder, so the fallback folder is created
  // there.
  testing::ScopedEnv home("HOME", tmp.path().c_str());
  std::string data = (tmp / "data").string();
  testing::ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
  std::string appimage = (tmp / "Talvenmor.AppImage").string();
  testing::ScopedEnv env("APPIMAGE", appimage.c_str());
  ASSERT_TRUE(write_file_atomic(tmp / "portable.txt", std::string_view{}));
  ASSERT_TRUE(write_file_atomic(tmp / "userdata", std::string_view("blocks the portable folder")));

  ::testing::internal::CaptureStderr();
  Config cfg;
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("portable.txt found"), std::string::npos);
  EXPECT_FALSE(cfg.portable);
  EXPECT_TRUE(cfg.portable_base.empty());
  // rfind with position 0 tests whether cfg.dir starts with the data folder followed by "/".
  EXPECT_EQ(path_utf8(cfg.dir).rfind(data + "/", 0), 0u) << cfg.dir;
  EXPECT_EQ(cfg.dir.filename(), "Talvenmor");
  EXPECT_TRUE(std::filesystem::is_directory(cfg.dir));
  cfg.set_int("audio.volume", 30);
  EXPECT_TRUE(std::filesystem::is_regular_file(cfg.dir / "settings.ini"));
}


TEST(SettingsFile, UnreadableFileIsNeitherWaitedOnNorReplaced) {
  struct Case {
    const char* name;
    void (*plant)(const std::filesystem::path& file);
    // root_reads_it marks cases skipped when running as root, which can read a file regardless of
    // its permissions.
    bool root_reads_it = false;
  };
  // A pipe would block a plain read, /dev/zero never ends, and the third file is over 1 MiB. The
  // last file has no permissions at all.
  const Case cases[] = {
      {"pipe", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"link to an endless device",
       [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); }},
      {"larger than any settings file",
       [](const std::filesystem::path& f) { ASSERT_TRUE(write_file_atomic(f, "a = b\n" + std::string(1 << 20, '#'))); }},
      {"not readable by us",
       [](const std::filesystem::path& f) {
         ASSERT_TRUE(write_file_atomic(f, std::string_view("audio.volume = 5\n")));
         std::filesystem::permissions(f, std::filesystem::perms::none);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    const std::filesystem::path file = tmp / "settings.ini";
    if (c.root_reads_it && ::geteuid() == 0) continue;
    c.plant(file);
    // The file's type and size are recorded so that any replacement of it can be detected
    // afterwards.
    const auto before = std::filesystem::symlink_status(file).type();
    const std::uintmax_t size = std::filesystem::is_regular_file(file) ? std::filesystem::file_size(file) : 0;
    // In a child: a read that waits on the pipe would never return.
    const int code = testing::run_in_child([&] {
      ::testing::internal::CaptureStderr();
      Config config(tmp.path());
      const std::string err = ::testing::internal::GetCapturedStderr();
      // Codes 1 to 4 name the failed step. The file must not be loaded, the error must name the
      // path, the value must stay in memory, and save() must refuse.
      if (!config.values.empty()) return 1;
      if (err.find("could not read " + path_utf8(file) + ": ") == std::string::npos) return 2;
      config.set_string("audio.volume", "80");
      if (config.get_string("audio.volume") != "80") return 3;  // still in effect for this run
      return config.save() ? 4 : 0;
    }, std::chrono::seconds(5));
    EXPECT_EQ(code, 0) << "-1 means it blocked or crashed";
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), before) << "the file was replaced";
    // Only a regular file with a recorded size is compared. Pipes and links record 0.
    if (size != 0) {
      EXPECT_EQ(std::filesystem::file_size(file), size);
    }
  }
}

}  // namespace
}  // namespace talvenmor

namespace talvenmor {
namespace {

TEST(SettingsFile, AFailedChangeIsReportedOncePerRunOfFailuresAndRetried) {
  TempDir tmp;
  const std::filesystem::path dir = tmp / "settings";
  Config cfg(dir);
  std::vector<std::string> reports;
  // on_save_failed receives a reason each time a run of failures begins.
  cfg.on_save_failed = [&](const std::string& why) { reports.push_back(why); };
  cfg.set_string("audio.volume", "50");
  ASSERT_TRUE(reports.empty());

  std::filesystem::remove_all(dir);  // the folder is deleted while the program runs
  cfg.set_string("audio.volume", "60");
  cfg.set_string("display.scale", "Smooth");
  // Two failing changes in a row produce one report, and the values stay in effect.
  EXPECT_EQ(reports, std::vector<std::string>{"its folder does not exist"}) << "one report for the burst";
  EXPECT_EQ(cfg.get_int("audio.volume", 0), 60) << "the value stays in effect";

  std::filesystem::create_directories(dir);
  // Once the folder exists again, the next change writes every value held, and save_error() is
  // cleared.
  cfg.set_string("cheats.hp", "true");  // the next change writes everything kept so far
  EXPECT_EQ(read_text(cfg.file),
            "# Talvenmor settings\naudio.volume = 60\ncheats.hp = true\ndisplay.scale = Smooth\n");
  EXPECT_TRUE(cfg.save_error().empty());

  std::filesystem::remove_all(dir);
  cfg.erase("cheats.hp");
  // After a successful write, a new failure starts a new run and is reported again.
  EXPECT_EQ(reports.size(), 2u) << "a new burst is reported again";
}

TEST(SettingsFile, ByteOrderMarkAndOldMacLineEndsAreRead) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The byte-order mark must not become part of the first key, and a lone "\r" ends a line. The
  // reread after a rewrite checks that the first key keeps its name.
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" "audio.volume = 80\ndisplay.scale = Smooth\n"},
      {"byte-order mark before the key", "\xEF\xBB\xBF" "audio.volume = 80\r\ndisplay.scale = Smooth"},
      {"carriage returns only", "# Talvenmor settings\raudio.volume = 80\rdisplay.scale = Smooth\r"},
      {"mark and carriage returns", "\xEF\xBB\xBF" "audio.volume = 80\rdisplay.scale = Smooth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    write_text(tmp / "settings.ini", c.text);
    Config cfg(tmp.path());
    EXPECT_EQ(cfg.values, (std::map<std::string, std::string>{{"audio.volume", "80"}, {"display.scale", "Smooth"}}));
    cfg.set_string("cheats.bp", "true");
    Config again(tmp.path());
    EXPECT_EQ(again.get_int("audio.volume", 0), 80) << "the first key survives a rewrite";
  }
}

TEST(SettingsFile, ALinkedFileIsWrittenThroughToItsTarget) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "dotfiles" / "talvenmor");
  std::filesystem::create_directories(tmp / "settings");
  const std::filesystem::path target = tmp / "dotfiles" / "talvenmor" / "settings.ini";
  write_text(target, "audio.volume = 80\n");
  // The link is relative to its own folder. Saving rewrites the target with the header and sorted
  // keys, keeps the link, and leaves no other file in the settings folder.
  std::filesystem::create_symlink("../dotfiles/talvenmor/settings.ini", tmp / "settings" / "settings.ini");
  {
    Config cfg(tmp / "settings");
    EXPECT_EQ(cfg.get_int("audio.volume", 0), 80);
    cfg.set_string("display.scale", "Smooth");
  }
  EXPECT_TRUE(std::filesystem::is_symlink(tmp / "settings" / "settings.ini")) << "the link is kept";
  EXPECT_EQ(read_text(target), "# Talvenmor settings\naudio.volume = 80\ndisplay.scale = Smooth\n");
  for (const auto& entry : std::filesystem::directory_iterator(tmp / "settings"))
    EXPECT_EQ(entry.path().filename(), "settings.ini") << "nothing else is left beside the link";
}

}  // namespace
}  // namespace talvenmor
