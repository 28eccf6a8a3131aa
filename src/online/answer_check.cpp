#include "online/answer_check.h"

#include <cctype>

namespace talvenmor {

bool json_escapes_sound(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (i + 1 >= text.size()) return false;
    if (text[i + 1] == 'u') {
      if (text.size() - (i + 2) < 4) return false;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
      }
    }
    ++i;  // the escaped character is not an escape itself
  }
  return true;
}

}  // namespace talvenmor
