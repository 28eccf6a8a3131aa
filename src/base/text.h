// Small text helpers shared by the settings reader and the parsers of settings values.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvenmor {

// Without spaces, tabs, carriage returns and line feeds at either end.
inline std::string_view trim(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The decimal integer at the start of `s`, as strtol reads it: leading blanks,
// an optional sign, then digits; anything after them is ignored ("55%" is 55).
// False, with `out` untouched, when no digit follows. Magnitudes far beyond
// 32 bits saturate instead of overflowing.
inline bool leading_integer(std::string_view s, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  constexpr int64_t kCap = int64_t{1} << 40;
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min(v * 10 + (s[i] - '0'), kCap);
  out = negative ? -v : v;
  return true;
}

}  // namespace talvenmor
