// The frame loop of runs without a window: as fast as possible, with scripted
// keys. Works with any ROM (the developer tool gbarun uses it too).
#pragma once

#include <cstdint>
#include <vector>

#include "app/scripts.h"

namespace talvenmor {

namespace gba {
class Gba;
}

// Runs `frames` frames, setting the scripted keys before each. The sound of
// every frame is taken from the console; with `audio` it is appended there.
// Returns the elapsed seconds.
double run_scripted_frames(gba::Gba& console, KeyScriptPlayer& keys, std::int64_t frames,
                           std::vector<std::int16_t>* audio);

}  // namespace talvenmor
