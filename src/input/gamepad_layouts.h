// Extra gamepad layouts from "gamecontrollerdb.txt" in the settings folder.
// The file is read once into a table by device; a layout is handed to SDL
// only when a matching device is attached, so start-up stays linear in the
// file's size (SDL searches its whole list on every layout added).
#pragma once

#include <SDL3/SDL_joystick.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talvenmor::input {

// Far above the community file (under 1 MiB); a larger file is not read.
inline constexpr std::uintmax_t kMaxLayoutFileBytes = 4u << 20;

class GamepadLayouts {
 public:
  // Reads the file; false with the reason in `why` when it cannot be read.
  bool load(const std::filesystem::path& file, std::string* why = nullptr);
  // Takes the layouts from text in the file's format (one per line; lines for
  // another platform, comments and malformed lines are skipped).
  void parse(std::string_view text);
  // Layouts kept (the last one per device entry).
  std::size_t size() const { return count_; }
  // Hands SDL the layouts that may fit the device; how many were added.
  int add_for(SDL_JoystickID id) const;
  // The same for every device attached now.
  int add_for_attached() const;
  // The layout lines that may fit a device of this GUID.
  std::vector<std::string> matching(SDL_GUID guid) const;

 private:
  // Device GUID without its version and CRC, as 32 hex digits -> layout
  // lines, each the last one met for its exact GUID.
  std::unordered_map<std::string, std::vector<std::string>> by_device_;
  std::size_t count_ = 0;
};

}  // namespace talvenmor::input
