// Conversions between UTF-8 text and filesystem paths, and the few places
// the program asks the system about (home folder, own executable, clock).
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvenmor {

// The path whose native text is exactly these bytes.
std::filesystem::path utf8_path(std::string_view text);

// The native text of the path, byte for byte.
std::string path_utf8(const std::filesystem::path& path);

// The path as text fit to show the user: valid UTF-8 as it is, any other
// byte and control characters escaped as \xNN (and a backslash as \\).
std::string display_path(const std::filesystem::path& path);

// $HOME as a path; empty when HOME is unset.
std::filesystem::path home_dir();

// Target of /proc/self/exe; empty when it cannot be read.
std::filesystem::path executable_path();

// Broken-down local time of t.
std::tm local_time(std::time_t t);

}  // namespace talvenmor
