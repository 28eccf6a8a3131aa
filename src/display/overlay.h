#pragma once

#include <cstdint>
#include <vector>

#include "display/settings.h"

namespace talvenmor::display {

// Builds a W x H multiplicative mask (ARGB8888, row by row) for a picture of
// w x h source pixels scaled to W x H. Returns false, with `out` empty, when
// nothing is to be drawn: overlay off, zero strength, or too small a scale
// for the pattern.
bool build_overlay(Overlay kind, int strength, int W, int H, std::vector<uint32_t>& out, int w, int h);

}  // namespace talvenmor::display
