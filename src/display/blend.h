#pragma once

#include <cstdint>
#include <vector>

#include "display/settings.h"

namespace talvenmor::display {

// Mixes each frame with the previous one: Mix brings back the flicker-based
// transparency games rely on, Ghost the slow response of the handheld's screen.
struct FrameBlender {
  std::vector<uint32_t> previous;
  bool valid = false;  // previous holds a frame of the current size
  Blend mode = Blend::Off;

  // Blends ARGB8888 pixels in place. The first frame after a change of mode
  // or frame size is shown unblended.
  void process(uint32_t* pixels, int count, Blend blend);
};

}  // namespace talvenmor::display
