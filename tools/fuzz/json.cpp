// The release feed's JSON reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Arbitrary bytes as JSON; when a tree comes back, the lookups the release check makes also run
  // on it.
  auto json = talvenmor::update::parse_json(text);
  if (json) {
    (void)json->find("assets");
    (void)json->string_member("tag_name");
    (void)json->true_member("draft");
  }
  return 0;
}
