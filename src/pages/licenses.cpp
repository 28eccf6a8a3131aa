/*
 * Hands out the three licence texts compiled into the program as byte spans, and prints all three
 * to standard output.
 */
#include "pages/licenses.h"

#include <cstdio>

#include "assets/embedded.h"

namespace talvenmor::licenses {
namespace {

// Views the embedded bytes in place, converting the size to std::size_t for the span.
std::span<const std::byte> as_span(const unsigned char* data, unsigned long size) {
  return {reinterpret_cast<const std::byte*>(data), static_cast<std::size_t>(size)};
}

}  // namespace

std::span<const std::byte> talvenmor() { return as_span(talvenmor_text_license, talvenmor_text_license_size); }
std::span<const std::byte> notices() { return as_span(talvenmor_text_notices, talvenmor_text_notices_size); }
std::span<const std::byte> font_ofl() { return as_span(talvenmor_text_dmsans_ofl, talvenmor_text_dmsans_ofl_size); }

void print_all() {
  // The order is the program's licence, then the notices, then the font's OFL.
  for (auto text : {talvenmor(), notices(), font_ofl()}) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputs("\n\n", stdout);
  }
  // Flushes so all three texts have been written out before the function returns.
  std::fflush(stdout);
}

}  // namespace talvenmor::licenses
