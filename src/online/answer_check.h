// A check of the service's answers before the achievements library reads
// them: its JSON string reader trusts "\u" to be followed by four hex digits
// and reads (and copies) past the string, even past the answer, when it is not.
#pragma once

#include <string_view>

namespace talvenmor {

// False when a backslash ends the text or a "\u" escape lacks its four hex digits.
bool json_escapes_sound(std::string_view text);

}  // namespace talvenmor
