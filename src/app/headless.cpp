/*
 * Runs a number of frames back to back with scripted keys, drains each frame's sound and keeps it
 * only on request, timing the loop.
 */
#include "app/headless.h"

#include <SDL3/SDL.h>

#include "gba/gba.h"

namespace talvenmor {

double run_scripted_frames(gba::Gba& console, KeyScriptPlayer& keys, std::int64_t frames,
                           std::vector<std::int16_t>* audio) {
  std::vector<std::int16_t> frame_audio;
  frame_audio.reserve(4096);
  const Uint64 start = SDL_GetTicksNS();
  // A frame count of 0 or less runs nothing and returns about zero seconds.
  for (std::int64_t f = 0; f < frames; ++f) {
    console.set_keys(keys.keys_for_frame(f));
    console.run_frame();
    frame_audio.clear();
    console.take_audio(frame_audio);
    if (audio != nullptr) audio->insert(audio->end(), frame_audio.begin(), frame_audio.end());
  }
  return static_cast<double>(SDL_GetTicksNS() - start) / 1e9;
}

}  // namespace talvenmor
