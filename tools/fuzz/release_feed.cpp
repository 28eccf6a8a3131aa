// What the release server sends: the latest-release answer, version numbers
// and checksum lists. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "online/release_feed.h"

using namespace talvenmor::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::string error;
      auto release = parse_release_json(text, &error);
      if (release) {
        for (Platform p : {Platform::MacOS, Platform::Windows, Platform::Linux})
          (void)pick_asset(*release, p);
        (void)parse_version(release->tag);
      } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
      }
      break;
    }
    case 1: {
      auto a = parse_version(text);
      if (a) {
        // The numbers survive printing (the pre-release text is kept as sent).
        auto again = parse_version(to_string(*a));
        if (!again || again->major != a->major || again->minor != a->minor || again->patch != a->patch)
          __builtin_trap();
        (void)asset_name(Platform::Linux, to_string(*a));
      }
      break;
    }
    default: {
      // "name\nlist": look the first line up in the rest.
      std::size_t nl = text.find('\n');
      std::string_view name = nl == std::string_view::npos ? text : text.substr(0, nl);
      std::string_view list = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
      std::string digest = checksum_for(list, name);
      if (!digest.empty() && digest.size() != 64) __builtin_trap();
      break;
    }
  }
  return 0;
}
