// The command line: what the user asked for, and the part of it the window
// application keeps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/rom.h"

namespace talvenmor {

struct AppProbe;

// Everything the command line can say; the last occurrence of an option wins.
struct Options {
  std::filesystem::path rom;
  std::filesystem::path bios;
  std::filesystem::path pref_dir;
  std::filesystem::path select_rom;
  std::filesystem::path dump_frame;
  std::filesystem::path dump_audio;
  std::filesystem::path screenshot;
  std::filesystem::path import_save;
  std::filesystem::path export_save;
  bool play = false;
  bool test_pattern = false;
  bool headless = false;
  bool verbose = false;
  bool mute = false;
  bool silent_audio = false;
  bool prepare = false;
  bool open_settings = false;
  bool remove_shortcut = false;
  std::string shortcut_place;
  std::string update_mode;  // "check", "install" or empty
  std::string settings_tab;
  std::string state_script;
  std::string input_script;
  std::int64_t frames = -1;
  std::int32_t window_width = 0;
  std::int32_t window_height = 0;
};

// What the window application keeps for the whole run.
struct AppOptions {
  std::filesystem::path rom;
  std::filesystem::path bios;
  std::filesystem::path pref_dir;
  std::filesystem::path select_rom;
  std::filesystem::path dump_frame;
  std::filesystem::path screenshot;
  bool play = false;
  bool test_pattern = false;
  bool verbose = false;
  bool mute = false;
  bool silent_audio = false;
  bool open_settings = false;
  std::string settings_tab;
  std::string state_script;
  std::int64_t frames = -1;
  std::int32_t window_width = 0;
  std::int32_t window_height = 0;
  std::string input_script;

  // Seams for tests and benchmarks; the command line never sets them.
  struct TestHooks {
    // Replaces the check for the supported dump, so a test's own ROM can
    // stand in for the game.
    std::function<VerifiedRom(const std::filesystem::path&)> identify_rom;
    // No vsync and no timer sleep: the loop runs as fast as it can.
    bool unpaced = false;
    // Stands for the display's refresh rate when positive (drivers such as
    // the offscreen one report none).
    double display_rate = 0;
    // Called at the start of every loop pass.
    std::function<void(AppProbe&)> on_pass;
    // Called with the sound of every emulated frame, before it is queued.
    std::function<void(const std::vector<std::int16_t>&)> on_sound;
  } test;
};

// "-h"/"--help" and "--licenses" end parsing at once.
enum class ImmediateAction { None, Usage, Licenses };

struct ParsedCommandLine {
  Options options;
  ImmediateAction action = ImmediateAction::None;
};

// Reads args[1..]; args[0] is the program name.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);
ParsedCommandLine parse_command_line(int argc, char** argv);

AppOptions to_app_options(const Options& options);

// The help text, ending in a newline.
const char* usage_text();

// Reads "WxH" the way scanf's "%dx%d" does; fields that cannot be read stay 0.
void parse_window_size(const std::string& text, std::int32_t& width, std::int32_t& height);

}  // namespace talvenmor
