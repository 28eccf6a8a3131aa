// Battery-save import: arbitrary bytes under a file name picked by the first byte.
#include <cstddef>
#include <cstdint>
#include <span>

#include "files/battery_save.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr const char* kNames[] = {"game.sav", "game.srm", "game.dsv", "game.ss1",
                                           "game",     "x.SAV",    ".sav",     "a.b.state"};
  // kNames holds eight names, so data[0] % 8 reaches each one; they vary the extension and its
  // case, and include names with no dot or several dots.
  const char* name = kNames[data[0] % 8];
  auto save = talvenmor::normalize_save(std::span(data + 1, size - 1), name);
  // Whatever size the input had, an accepted save must come out exactly kBatterySaveSize bytes
  // long.
  if (save.ok && save.data.size() != talvenmor::kBatterySaveSize) __builtin_trap();
  (void)talvenmor::has_game_header(std::span(data + 1, size - 1));
  return 0;
}
