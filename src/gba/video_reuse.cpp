// Reuse of drawn lines: a line is drawn again only when something it shows
// may have changed since the frame before.
#include <algorithm>

#include "gba/video_draw.h"

namespace talvenmor::gba::draw {

namespace {

// Brings a kept copy of video memory up to date at the start of a frame;
// `same` ends false when it differed. After a difference elsewhere the copy
// is only marked stale: the next frame then finds it differing, so every row
// drawn meanwhile is drawn again before any reuse.
template <std::size_t N>
void keep_video_memory(const std::array<u8, N>& live, Gba::DrawnLines::Kept<N>& kept, bool& same) {
  if (!same) {
    kept.valid = false;
  } else if (!kept.valid || live != kept.bytes) {
    kept.bytes = live;
    kept.valid = true;
    same = false;
  }
}

}  // namespace

void keep_frame_copies(Gba& g) {
  // Once the palette differs nothing can be reused this frame, so video
  // memory is not compared (its copy waits for a still frame). Objects
  // matter only to lines that show them.
  Gba::DrawnLines& drawn = g.drawn;
  drawn.picture_same = true;
  keep_video_memory(g.palette, drawn.palette, drawn.picture_same);
  keep_video_memory(g.vram, drawn.vram, drawn.picture_same);
  drawn.oam_same = true;
  keep_video_memory(g.oam, drawn.oam, drawn.oam_same);
  drawn.written = 0;
}

bool reuse_line(Gba& g, int line, u16 dispcnt) {
  Gba::DrawnLines& drawn = g.drawn;
  Gba::DrawnLines::Inputs now;
  std::copy(g.io.begin() + io::DISPCNT, g.io.begin() + io::DISPSTAT, now.regs.begin());
  put16(now.regs.data(), dispcnt);
  std::copy(g.io.begin() + io::BG0CNT, g.io.begin() + io::BLDY + 2, now.regs.begin() + (io::DISPSTAT - io::DISPCNT));
  now.refs = {g.video.ref_x[0], g.video.ref_y[0], g.video.ref_x[1], g.video.ref_y[1]};
  // Memory equal to the kept copies and the same inputs: the row already
  // holds this line. Lines without objects do not depend on OAM.
  const bool objects = dispcnt & kObjEnable;
  const u8 written = objects ? drawn.written : drawn.written & Gba::DrawnLines::kPictureMemory;
  const bool drawn_before = drawn.picture_same && (drawn.oam_same || !objects) && written == 0 && drawn.kept[line] &&
                            drawn.inputs[line] == now;
  drawn.inputs[line] = now;
  drawn.kept[line] = written == 0;
  return drawn_before;
}

}  // namespace talvenmor::gba::draw
