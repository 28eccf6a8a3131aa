// Headless input and state scripts, played through to the end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/scripts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  talvenmor::KeyScriptPlayer player;
  player.entries = talvenmor::parse_input_script(text);
  // Asks for the keys of frames 0 to 63, in rising order.
  for (std::int64_t frame = 0; frame < 64; ++frame) (void)player.keys_for_frame(frame);

  auto states = talvenmor::parse_state_script(text);
  std::size_t next = 0;
  // Stops after 64 frames or once next has moved past every entry.
  for (std::int64_t frames = 0; frames < 64 && next < states.size(); ++frames) {
    auto due = talvenmor::due_state_entries(states, next, frames);
    // next indexes states, so it may reach states.size() but must never go beyond it.
    if (next > states.size()) __builtin_trap();
    (void)due;
  }
  (void)talvenmor::due_state_entries(states, next, INT64_MAX);
  return 0;
}
