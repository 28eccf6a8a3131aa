/*
 * Checks parse_command_line word by word: every value option fills its field, flags set booleans,
 * and a ROM path comes either as a bare word or through --game. The helper parse prepends the
 * program name, so each test lists only real arguments. Cases cover the last occurrence winning,
 * value options at the end or swallowing option-like words, number parsing for --frames and
 * --window, the optional settings tab, shortcut requests, the skipped -psn_ word and the early
 * stop for help and licenses. to_app_options is checked to carry the fields over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace talvenmor {
namespace {

ParsedCommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "talvenmor");
  return parse_command_line(args);
}

TEST(CommandLine, EveryValueOptionFillsItsField) {
  const Options o = parse({"--bios", "b.bin", "--pref-dir", "p", "--select-rom", "s.gba", "--dump-frame", "f.bmp",
                           "--dump-audio", "a.wav", "--screenshot", "shot.bmp", "--import-save", "in.sav",
                           "--export-save", "out.sav", "--input", "300:8", "--state-script", "600:s1", "--frames",
                           "42", "--window", "1280x800", "--game", "g.gba"})
                        .options;
  EXPECT_EQ(o.bios, "b.bin");
  EXPECT_EQ(o.pref_dir, "p");
  EXPECT_EQ(o.select_rom, "s.gba");
  EXPECT_EQ(o.dump_frame, "f.bmp");
  EXPECT_EQ(o.dump_audio, "a.wav");
  EXPECT_EQ(o.screenshot, "shot.bmp");
  EXPECT_EQ(o.import_save, "in.sav");
  EXPECT_EQ(o.export_save, "out.sav");
  EXPECT_EQ(o.input_script, "300:8");
  EXPECT_EQ(o.state_script, "600:s1");
  EXPECT_EQ(o.frames, 42);
  EXPECT_EQ(o.window_width, 1280);
  EXPECT_EQ(o.window_height, 800);
  EXPECT_EQ(o.rom, "g.gba");
}

TEST(CommandLine, FlagsAndDefaults) {
  const Options none = parse({}).options;
  // Without arguments, frames is -1, which is distinct from an explicit 0, and every flag is off.
  EXPECT_EQ(none.frames, -1);
  EXPECT_EQ(none.window_width, 0);
  EXPECT_TRUE(none.rom.empty());
  EXPECT_TRUE(none.update_mode.empty());
  EXPECT_FALSE(none.headless || none.play || none.prepare || none.mute);

  const Options o = parse({"--test-pattern", "--console", "--headless", "--verbose", "--play", "--mute", "--prepare",
                           "--silent-audio"})
                        .options;
  EXPECT_TRUE(o.test_pattern && o.headless && o.verbose && o.play && o.mute && o.prepare && o.silent_audio);
  EXPECT_TRUE(o.rom.empty()) << "--console is accepted and ignored";
}

TEST(CommandLine, LastOccurrenceWins) {
  const Options o = parse({"a.gba", "--frames", "10", "--game", "b.gba", "--frames", "20", "--check-update",
                           "--update-now", "c.gba"})
                        .options;
  EXPECT_EQ(o.rom, "c.gba");
  EXPECT_EQ(o.frames, 20);
  // --check-update writes "check" and --update-now writes "install" into the same field, so the
  // later of the two decides.
  EXPECT_EQ(o.update_mode, "install");
  EXPECT_EQ(parse({"--update-now", "--check-update"}).options.update_mode, "check");
}

TEST(CommandLine, ValueOptionAtTheEndReadsAsEmpty) {
  // A value option with no word after it reads an empty value: --frames then parses as 0 and
  // --bios stays empty, while an earlier ROM word survives.
  EXPECT_EQ(parse({"--frames"}).options.frames, 0);
  EXPECT_TRUE(parse({"x.gba", "--bios"}).options.bios.empty());
  EXPECT_EQ(parse({"x.gba", "--bios"}).options.rom, "x.gba");
  // A value option swallows the next word whatever it looks like.
  const Options o = parse({"--bios", "--headless"}).options;
  EXPECT_EQ(o.bios, "--headless");
  EXPECT_FALSE(o.headless);
}

TEST(CommandLine, FramesValues) {
  struct Case {
    const char* text;
    std::int64_t frames;
  } cases[] = {{"0", 0}, {"600", 600}, {"-5", -5}, {"12abc", 12}, {"abc", 0}, {"99999999999", 99999999999}};
  for (const Case& c : cases) EXPECT_EQ(parse({"--frames", c.text}).options.frames, c.frames) << c.text;
}

TEST(CommandLine, WindowSizeReadsLikeScanf) {
  struct Case {
    const char* text;
    int width;
    int height;
  } cases[] = {
      {"1280x800", 1280, 800}, {"1280", 1280, 0},    {"x800", 0, 0},      {"1280X800", 1280, 0},
      {" 640x 480", 640, 480}, {"640 x480", 640, 0}, {"-3x-4", -3, -4},   {"", 0, 0},
      {"abc", 0, 0},           {"99999999999x5", 2147483647, 5},
  };
  for (const Case& c : cases) {
    const Options o = parse({"--window", c.text}).options;
    EXPECT_EQ(o.window_width, c.width) << c.text;
    EXPECT_EQ(o.window_height, c.height) << c.text;
  }
}

TEST(CommandLine, OpenSettingsTakesATabOnlyWhenOneFollows) {
  Options o = parse({"--open-settings", "Display"}).options;
  EXPECT_TRUE(o.open_settings);
  EXPECT_EQ(o.settings_tab, "Display");
  EXPECT_TRUE(o.rom.empty());

  // A following option is not taken as the tab; it is parsed normally, so --play still sets its
  // flag.
  o = parse({"--open-settings", "--play"}).options;
  EXPECT_TRUE(o.open_settings);
  EXPECT_TRUE(o.settings_tab.empty());
  EXPECT_TRUE(o.play);

  o = parse({"--open-settings"}).options;
  EXPECT_TRUE(o.open_settings);
  EXPECT_TRUE(o.settings_tab.empty());

  // An empty word does not begin with "-": it is the (blank) tab, not a ROM path.
  o = parse({"game.gba", "--open-settings", ""}).options;
  EXPECT_TRUE(o.open_settings);
  EXPECT_TRUE(o.settings_tab.empty());
  EXPECT_EQ(o.rom, "game.gba");
}

TEST(CommandLine, ShortcutRequests) {
  Options o = parse({"--create-shortcut", "desktop"}).options;
  EXPECT_EQ(o.shortcut_place, "desktop");
  EXPECT_FALSE(o.remove_shortcut);
  o = parse({"--remove-shortcut", "applications"}).options;
  EXPECT_EQ(o.shortcut_place, "applications");
  EXPECT_TRUE(o.remove_shortcut);
  // Create and remove requests share shortcut_place, and a create request clears remove_shortcut,
  // so the last request decides both fields.
  o = parse({"--remove-shortcut", "desktop", "--create-shortcut", "Desktop"}).options;
  EXPECT_EQ(o.shortcut_place, "Desktop");
  EXPECT_FALSE(o.remove_shortcut) << "the later creation request wins";
}

TEST(CommandLine, UnknownWordsBecomeTheRomAndPsnIsSkipped) {
  EXPECT_EQ(parse({"--foo"}).options.rom, "--foo");
  // A word starting with -psn_ is dropped, while -psn without the underscore is an ordinary
  // unknown word and becomes the ROM.
  EXPECT_EQ(parse({"game.gba", "-psn_0_12345"}).options.rom, "game.gba");
  EXPECT_TRUE(parse({"-psn_"}).options.rom.empty());
  EXPECT_EQ(parse({"-psn"}).options.rom, "-psn");
  EXPECT_EQ(parse({"--HEADLESS"}).options.rom, "--HEADLESS") << "option names are case-sensitive";
}

TEST(CommandLine, HelpAndLicensesStopParsingAtOnce) {
  // Parsing stops at the first --help, -h or --licenses, so a later one of these has no effect.
  EXPECT_EQ(parse({"-h"}).action, ImmediateAction::Usage);
  EXPECT_EQ(parse({"x.gba", "--help", "--licenses"}).action, ImmediateAction::Usage);
  EXPECT_EQ(parse({"--licenses", "--help"}).action, ImmediateAction::Licenses);
  EXPECT_EQ(parse({"--bios", "--help"}).action, ImmediateAction::None) << "consumed as the BIOS path";
  EXPECT_EQ(parse({"x.gba"}).action, ImmediateAction::None);
}

TEST(CommandLine, ArgcArgvFormMatches) {
  const char* argv[] = {"talvenmor", "--headless", "--frames", "3", "rom.gba"};
  // parse_command_line takes a mutable char** as main receives it, hence the const_cast on the
  // string literals; the count of 5 includes the program name.
  const ParsedCommandLine p = parse_command_line(5, const_cast<char**>(argv));
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.frames, 3);
  EXPECT_EQ(p.options.rom, "rom.gba");
}

TEST(CommandLine, AppOptionsCarryTheWindowFields) {
  const Options o = parse({"r.gba", "--bios", "b", "--pref-dir", "p", "--select-rom", "s", "--dump-frame", "d",
                           "--screenshot", "sc", "--play", "--test-pattern", "--verbose", "--mute", "--silent-audio",
                           "--open-settings", "Sound", "--state-script", "1:s1", "--frames", "7", "--window", "3x4",
                           "--input", "1:1", "--dump-audio", "a.wav"})
                        .options;
  // Each text field is given a distinct value, so a swapped field in to_app_options would show up.
  const AppOptions a = to_app_options(o);
  EXPECT_EQ(a.rom, "r.gba");
  EXPECT_EQ(a.bios, "b");
  EXPECT_EQ(a.pref_dir, "p");
  EXPECT_EQ(a.select_rom, "s");
  EXPECT_EQ(a.dump_frame, "d");
  EXPECT_EQ(a.screenshot, "sc");
  EXPECT_TRUE(a.play && a.test_pattern && a.verbose && a.mute && a.silent_audio && a.open_settings);
  EXPECT_EQ(a.settings_tab, "Sound");
  EXPECT_EQ(a.state_script, "1:s1");
  EXPECT_EQ(a.frames, 7);
  EXPECT_EQ(a.window_width, 3);
  EXPECT_EQ(a.window_height, 4);
  EXPECT_EQ(a.input_script, "1:1");
}

}  // namespace
}  // namespace talvenmor
