/*
 * Reads a gamepad layout text file into a table keyed by device GUID with its CRC and version
 * bytes cleared, and later hands SDL only the lines for devices that are attached. `load` clears
 * the table, reads the file with a size cap and passes the text to `parse`. `parse` keeps one line
 * per exact GUID, and a later line for the same GUID replaces the earlier one in place. `add_for`
 * and `add_for_attached` look devices up through `device_key` and call `SDL_AddGamepadMapping` for
 * each line found.
 */
#include "input/gamepad_layouts.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_platform.h>

#include "base/file_io.h"
#include "base/text.h"

namespace talvenmor::input {

namespace {

constexpr std::string_view kPlatformField = "platform:";

// The 16 GUID bytes as SDL writes them (32 hex digits); false otherwise.
bool parse_guid(std::string_view text, SDL_GUID& guid) {
  // Exactly 32 characters are required, so a GUID with surrounding spaces or a shorter field is
  // rejected before SDL parses it.
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  guid = SDL_StringToGUID(std::string(text).c_str());
  return true;
}

// Bytes 2-3 hold the CRC of the device name and 12-13 its version; layouts
// written for one version serve the others, and never carry the CRC.
std::string device_key(SDL_GUID guid) {
  guid.data[2] = guid.data[3] = 0;
  guid.data[12] = guid.data[13] = 0;
  char text[33];
  SDL_GUIDToString(guid, text, sizeof text);
  return text;
}

// A line with no platform field applies on every platform.
bool for_this_platform(std::string_view line) {
  const std::size_t at = line.find(kPlatformField);
  if (at == std::string_view::npos) return true;
  std::string_view platform = line.substr(at + kPlatformField.size());
  // The platform name runs up to the next comma, or to the end of the line, and must equal
  // `SDL_GetPlatform()` exactly, including case.
  platform = platform.substr(0, platform.find(','));
  return platform == SDL_GetPlatform();
}

}  // namespace

bool GamepadLayouts::load(const std::filesystem::path& file, std::string* why) {
  // Both are cleared before reading, so a failed read leaves an empty table and `size()` of zero.
  by_device_.clear();
  count_ = 0;
  std::vector<std::uint8_t> bytes;
  if (!read_file(file, bytes, kMaxLayoutFileBytes, why)) return false;
  parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

void GamepadLayouts::parse(std::string_view text) {
  // Exact GUID -> where its line sits in by_device_, so a later line replaces it.
  std::unordered_map<std::string, std::pair<std::string, std::size_t>> seen;
  while (!text.empty()) {
    // Splitting on either character means a CRLF ending yields an empty line, which is then
    // skipped.
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || !for_this_platform(line)) continue;
    SDL_GUID guid;
    // When the line has no comma, the whole line is checked as a GUID, and the check below skips
    // it anyway.
    if (!parse_guid(line.substr(0, line.find(',')), guid)) continue;
    if (line.find(',') == std::string_view::npos) continue;
    // The key is lower-cased, so the same GUID written with upper- and lower-case hex digits
    // counts as one device entry.
    auto [it, inserted] = seen.try_emplace(lower(line.substr(0, 32)));
    if (!inserted) {
      // The replacement keeps the first line's slot in its device vector, and `count_` is not
      // increased.
      by_device_[it->second.first][it->second.second] = std::string(line);
      continue;
    }
    std::vector<std::string>& lines = by_device_[device_key(guid)];
    it->second = {device_key(guid), lines.size()};
    lines.emplace_back(line);
    ++count_;
  }
}

std::vector<std::string> GamepadLayouts::matching(SDL_GUID guid) const {
  auto found = by_device_.find(device_key(guid));
  return found == by_device_.end() ? std::vector<std::string>{} : found->second;
}

int GamepadLayouts::add_for(SDL_JoystickID id) const {
  // An empty table skips the GUID lookup entirely.
  if (by_device_.empty()) return 0;
  int added = 0;
  for (const std::string& line : matching(SDL_GetJoystickGUIDForID(id))) {
    // Every line SDL does not reject is counted, whether it added a new mapping or replaced an
    // existing one.
    if (SDL_AddGamepadMapping(line.c_str()) >= 0) ++added;
  }
  return added;
}

int GamepadLayouts::add_for_attached() const {
  int added = 0;
  int count = 0;
  if (SDL_JoystickID* ids = SDL_GetJoysticks(&count)) {
    for (int i = 0; i < count; ++i) added += add_for(ids[i]);
    SDL_free(ids);
  }
  return added;
}

}  // namespace talvenmor::input
