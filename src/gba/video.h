// The video unit's records and their snapshot bytes. The line timing is in
// scheduler.cpp, the drawing in video.cpp and the files beside it
// (video_draw.h).
#pragma once

#include <array>

#include "gba/types.h"

namespace talvenmor::gba {

// Where the current line is, and the affine backgrounds' internal reference
// points (BG2, BG3).
struct Video {
  u32 line_cycles = 0;
  u32 vcount = 0;
  bool in_hblank = false;
  std::array<i32, 2> ref_x{};
  std::array<i32, 2> ref_y{};
  // What DISPCNT switched on and does not show yet: BG0-BG3, objects, and
  // the picture after forced blank; 0 once it shows, else 1 + the line it
  // was switched on in. In snapshots these bytes ride in the sound unit's
  // wave record (sound.h).
  std::array<u8, 6> switch_on_line{};
};

// 21 bytes: line cycles, VCOUNT, in HBlank, the reference points.
template <typename S, RecordRef<Video> T>
void serialize(S& s, T& v) {
  s.field(v.line_cycles);
  s.field(v.vcount);
  s.flag(v.in_hblank);
  s.field(v.ref_x);
  s.field(v.ref_y);
}

}  // namespace talvenmor::gba
