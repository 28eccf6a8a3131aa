/*
 * Converts between UTF-8 text and paths byte for byte, escapes paths for display, and finds the
 * home folder, the running executable and the local time.
 */
#include "base/paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace talvenmor {

std::filesystem::path utf8_path(std::string_view text) {
  // On Linux the native encoding is bytes; no conversion may touch them.
  return std::filesystem::path(std::string(text));
}

std::string path_utf8(const std::filesystem::path& path) { return path.native(); }

namespace {

// Length of the valid UTF-8 sequence starting `s`, or 0 (also for control characters).
std::size_t utf8_sequence(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // This reads s[0], so s must not be empty; display_path only calls it on non-empty text.
  const unsigned char lead = byte(0);
  std::size_t n;
  std::uint32_t min;
  if (lead < 0x80) return 1;
  // The leads 0xC0 and 0xC1 could only start overlong forms, so they are rejected here.
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, min = 0x10000;
  else return 0;
  if (s.size() < n) return 0;
  // 0x7F >> n keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  std::uint32_t code = lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Rejects overlong encodings, values past U+10FFFF and surrogates.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;  // C1 control characters steer terminals too
  return n;
}

}  // namespace

std::string display_path(const std::filesystem::path& path) {
  std::string_view text = path.native();
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = utf8_sequence(text);
    const unsigned char c = static_cast<unsigned char>(text[0]);
    // Each rejected byte becomes four characters, so a lone 0xFF byte shows as \xFF.
    if (n == 0 || c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
      text.remove_prefix(1);
    } else {
      // A real backslash is doubled so it cannot be read as the start of an escape.
      if (c == '\\') out += '\\';
      out.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return out;
}

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return {};
  return utf8_path(home);
}

std::filesystem::path executable_path() {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return target;
}

std::tm local_time(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

}  // namespace talvenmor
