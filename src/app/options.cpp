/*
 * Turns the program's arguments into an Options record. The argc/argv overload copies the
 * arguments into strings, and the vector overload walks them left to right. Each recognised flag
 * sets a field, and a value-taking flag consumes the next argument. Help and licenses stop the
 * walk at once through ImmediateAction. to_app_options copies the part the window application
 * keeps, and parse_window_size reads the --window value with scan_int.
 */
#include "app/options.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "base/paths.h"

namespace talvenmor {
namespace {

constexpr const char* kUsage =
    "usage: talvenmor [rom.gba] [options]\n"
    "  (no ROM)           open the launcher; a ROM path starts that ROM directly\n"
    "  --play             start the ROM chosen in the launcher, skipping the menu\n"
    "  --pref-dir <dir>   use another settings/saves folder\n"
    "  --select-rom <f>   act as if <f> was picked in the ROM dialog (testing)\n"
    "  --create-shortcut applications|desktop  create or update the --play shortcut and exit\n"
    "  --remove-shortcut applications|desktop  move Talvenmor's shortcut to the Trash and exit\n"
    "  --import-save <f>  import a .sav/.srm from another emulator (backs up the current save)\n"
    "  --export-save <f>  write the current save as a raw .sav\n"
    "  --test-pattern     show the SDL test pattern instead of running the game\n"
    "  --bios <file>      use your own GBA BIOS dump instead of the built-in BIOS HLE\n"
    "  --frames <n>       quit after n frames\n"
    "  --headless         run without a window (with --frames / --dump-frame)\n"
    "  --dump-frame <bmp> write the last frame to a BMP file on exit\n"
    "  --dump-audio <wav> write headless audio to a WAV file\n"
    "  --input <script>   scripted input, e.g. 300:8,310:0 (game frame:hex key mask); also in --play\n"
    "  --check-update     ask GitHub for the latest release, print the result and exit\n"
    "  --update-now       download, verify and install the latest release, then exit\n"
    "  --verbose          log unimplemented BIOS calls\n"
    "  --console          (Windows) open a console window for log output\n"
    "  --window WxH       initial window size, e.g. 1280x800\n"
    "  --licenses         print the license texts (Talvenmor, third-party notices, fonts)\n"
    "  --mute             no sound (opens no audio device; settings are not changed)\n"
    "  --prepare --game <rom>  check the ROM and remember it as the launcher's ROM, without a\n"
    "                     window; prints \"progress <0..1> <text>\" lines (for Hearthdeck)\n"
    "  --screenshot <bmp> save the window as shown (with display options) on the last --frames frame\n"
    "default keys: arrows = D-pad, X = A, Z = B, A = L, S = R, Enter = Start,\n"
    "      Backspace/Right Shift = Select (remap them in the settings menu)\n"
    "F1: settings menu (game, display, controls)   Esc: settings menu in game\n"
    "F11: fullscreen\n";

// Reads an int the way scanf's "%d" does: blanks, an optional sign, at least
// one digit. Out-of-range values saturate instead of being undefined.
bool scan_int(const char*& p, std::int32_t& out) {
  // The scan runs on a copy, and p moves only after a number has been read, so a failed read
  // leaves the caller's position untouched.
  const char* s = p;
  while (*s != '\0' && std::isspace(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  // A sign with no digit after it fails, as does a string with no digit: "-x" and "" both return
  // false.
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    // Digits stop being added once the value passes INT_MAX + 1, so a long run of digits can't
    // overflow long long, though they are still consumed. Example: "99999999999" stops growing
    // just past 2147483648 and ends clamped to INT_MAX, while "-2147483648" negates to exactly
    // INT_MIN.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*s - '0');
    ++s;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  out = static_cast<std::int32_t>(value);
  p = s;
  return true;
}

std::filesystem::path to_path(const std::string& text) { return utf8_path(text); }

}  // namespace

const char* usage_text() { return kUsage; }

void parse_window_size(const std::string& text, std::int32_t& width, std::int32_t& height) {
  // Both outputs are reset first, and scan_int writes only on success, so an unreadable field
  // stays 0. Example: "1280x800" gives 1280 and 800, "1280" gives 1280 and 0, and "x800" gives 0
  // and 0.
  width = 0;
  height = 0;
  const char* p = text.c_str();
  if (!scan_int(p, width)) return;
  // The 'x' must follow the width directly, so "1280 x800" stops here with height 0. Blanks after
  // the 'x' are skipped by scan_int.
  if (*p != 'x') return;
  ++p;
  scan_int(p, height);
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  const std::size_t count = args.size();
  for (std::size_t i = 1; i < count; ++i) {
    const std::string& arg = args[i];
    // The value of a value-taking option: the next argument if there is one.
    auto value = [&]() -> std::string {
      // Pre-incrementing i makes the loop skip the consumed value. Whatever follows is taken, even
      // another flag: "--bios --verbose" makes "--verbose" the BIOS path. At the end of the list
      // the value is empty.
      if (i + 1 < count) return args[++i];
      return {};
    };
    if (arg == "--test-pattern") {
      o.test_pattern = true;
    } else if (arg == "--console") {
    } else if (arg == "--bios") {
      o.bios = to_path(value());
    } else if (arg == "--frames") {
      // strtoll returns 0 for an empty or non-numeric value, so a --frames without a number gives
      // 0 instead of the default -1.
      o.frames = std::strtoll(value().c_str(), nullptr, 10);
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--dump-frame") {
      o.dump_frame = to_path(value());
    } else if (arg == "--input") {
      o.input_script = value();
    } else if (arg == "--dump-audio") {
      o.dump_audio = to_path(value());
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--screenshot") {
      o.screenshot = to_path(value());
    } else if (arg == "--play") {
      o.play = true;
    } else if (arg == "--pref-dir") {
      o.pref_dir = to_path(value());
    } else if (arg == "--select-rom") {
      o.select_rom = to_path(value());
    } else if (arg == "--create-shortcut") {
      o.shortcut_place = value();
      o.remove_shortcut = false;
    } else if (arg == "--remove-shortcut") {
      o.shortcut_place = value();
      o.remove_shortcut = true;
    } else if (arg == "--open-settings") {
      // The tab name is optional, so "--open-settings --mute" leaves settings_tab empty and --mute
      // is still parsed.
      o.open_settings = true;
      // An empty word is a (blank) tab name too, so it never clears the ROM path.
      if (i + 1 < count && (args[i + 1].empty() || args[i + 1][0] != '-')) o.settings_tab = args[++i];
    } else if (arg == "--state-script") {
      o.state_script = value();
    } else if (arg == "--mute") {
      o.mute = true;
    } else if (arg == "--prepare") {
      o.prepare = true;
    } else if (arg == "--game") {
      o.rom = to_path(value());
    } else if (arg == "--window") {
      parse_window_size(value(), o.window_width, o.window_height);
    } else if (arg == "--check-update") {
      o.update_mode = "check";
    } else if (arg == "--update-now") {
      o.update_mode = "install";
    } else if (arg == "--silent-audio") {
      o.silent_audio = true;
    } else if (arg == "--import-save") {
      o.import_save = to_path(value());
    } else if (arg == "--export-save") {
      o.export_save = to_path(value());
    } else if (arg.size() >= 5 && arg.compare(0, 5, "-psn_") == 0) {
      // Process serial number added by some desktop launchers.
    } else if (arg == "-h" || arg == "--help") {
      // Returning here ignores every later argument, while options already seen stay in
      // parsed.options.
      parsed.action = ImmediateAction::Usage;
      return parsed;
    } else if (arg == "--licenses") {
      parsed.action = ImmediateAction::Licenses;
      return parsed;
    } else {
      // Every unrecognised argument lands here, including an unknown word starting with '-'. The
      // last one wins as the ROM path, and --game writes the same field.
      o.rom = to_path(arg);
    }
  }
  return parsed;
}

ParsedCommandLine parse_command_line(int argc, char** argv) {
  std::vector<std::string> args;
  // A negative argc reserves nothing. A null argv entry becomes an empty string, so positions
  // still match.
  args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return parse_command_line(args);
}

AppOptions to_app_options(const Options& o) {
  // Only the fields the window application keeps are copied. headless, dump_audio, import_save,
  // export_save, prepare, the shortcut fields and update_mode are not carried over, and the test
  // hooks keep their defaults.
  AppOptions a;
  a.rom = o.rom;
  a.bios = o.bios;
  a.pref_dir = o.pref_dir;
  a.select_rom = o.select_rom;
  a.dump_frame = o.dump_frame;
  a.screenshot = o.screenshot;
  a.play = o.play;
  a.test_pattern = o.test_pattern;
  a.verbose = o.verbose;
  a.mute = o.mute;
  a.silent_audio = o.silent_audio;
  a.open_settings = o.open_settings;
  a.settings_tab = o.settings_tab;
  a.state_script = o.state_script;
  a.frames = o.frames;
  a.window_width = o.window_width;
  a.window_height = o.window_height;
  a.input_script = o.input_script;
  return a;
}

}  // namespace talvenmor
