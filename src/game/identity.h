// The one game Talvenmor runs, and how it names it in messages.
#pragma once

#include <cstddef>
#include <string_view>

namespace talvenmor::game {

inline constexpr std::string_view kTitle = "Mario & Luigi: Superstar Saga";
inline constexpr std::string_view kFullTitle = "Mario & Luigi: Superstar Saga (USA)";
inline constexpr std::string_view kRegion = "USA";
inline constexpr std::string_view kGameCode = "A88E";
inline constexpr std::string_view kRevision = "0";
// Names of the files it offers to write (no colon: some file systems refuse one).
inline constexpr std::string_view kFileStem = "Mario & Luigi - Superstar Saga";

// The supported dump: USA, revision 0, 16 MiB.
inline constexpr std::string_view kSha1 = "7c303cdde5061ee329296948060b875cb50ba410";
inline constexpr std::size_t kRomSize = 16 * 1024 * 1024;

struct OtherRelease {
  std::string_view game_code;
  std::string_view description;
};

// Releases users commonly bring instead, named in the refusal message.
inline constexpr OtherRelease kOtherReleases[] = {
    {"A88P", "a European release"},
    {"A88J", "a Japanese release"},
};

}  // namespace talvenmor::game
