// Scripted key input and scripted state saves/loads for automated runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace talvenmor {

// From frame `frame` on, hold the keys of `mask` (console key bits, set = held).
struct KeyScriptEntry {
  std::int64_t frame = 0;
  std::uint16_t mask = 0;
};

// After `frame` frames have run, do `action` ('s' save, 'l' load) with slot `number`.
struct StateScriptEntry {
  std::int64_t frame = 0;
  char action = 0;
  std::int32_t number = 0;
};

// "300:8,310:0": frame (decimal) ":" mask (hex, optional 0x). Pieces without
// ':' are skipped; entries keep the order written.
std::vector<KeyScriptEntry> parse_input_script(std::string_view text);

// "600:s1,900:l1": frame ":" action letter, number (decimal). Pieces without
// a character after ':' are skipped.
std::vector<StateScriptEntry> parse_state_script(std::string_view text);

// Walks an input script frame by frame. The list is never sorted: an entry
// for a later frame holds back every entry after it.
struct KeyScriptPlayer {
  std::vector<KeyScriptEntry> entries;
  std::size_t next = 0;
  std::uint16_t mask = 0;

  // The scripted mask for emulated frame `frame` (counting from 0); call once
  // before each frame, with increasing frame numbers.
  std::uint16_t keys_for_frame(std::int64_t frame);
};

// The state-script entries due once `frames_run` frames have been emulated,
// starting at `next`, which moves past them.
std::span<const StateScriptEntry> due_state_entries(std::span<const StateScriptEntry> entries,
                                                    std::size_t& next, std::int64_t frames_run);

}  // namespace talvenmor
