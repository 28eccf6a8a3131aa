// Small text helpers shared by the settings reader and the parsers of settings values.
#pragma once

#include <cctype>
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

}  // namespace talvenmor
