// Reuse of drawn lines: a line is drawn again only when something it shows
// may have changed since the frame before.
#include <cstring>
#include <type_traits>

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

// Equality of two small records of the same type, eight bytes at a time
// without a branch per word: the lines' inputs are compared on every line.
template <typename T>
bool same_bytes(const T& a, const T& b) {
  static_assert(std::has_unique_object_representations_v<T>);
  constexpr std::size_t kSize = sizeof(T);
  const auto* x = reinterpret_cast<const u8*>(&a);
  const auto* y = reinterpret_cast<const u8*>(&b);
  u64 diff = 0;
  std::size_t i = 0;
  for (; i + 8 <= kSize; i += 8) {
    u64 p, q;
    std::memcpy(&p, x + i, 8);
    std::memcpy(&q, y + i, 8);
    diff |= p ^ q;
  }
  for (; i < kSize; ++i) diff |= static_cast<u64>(x[i] ^ y[i]);
  return diff == 0;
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
  Gba::DrawnLines::Inputs& seen = drawn.inputs[line];
  std::array<u8, io::kLineRegisters> regs;
  put16(regs.data(), dispcnt);
  std::memcpy(regs.data() + 2, g.io.data() + io::DISPCNT + 2, io::DISPSTAT - io::DISPCNT - 2);
  std::memcpy(regs.data() + (io::DISPSTAT - io::DISPCNT), g.io.data() + io::BG0CNT, io::BLDY + 2 - io::BG0CNT);
  const std::array<i32, 4> refs = {g.video.ref_x[0], g.video.ref_y[0], g.video.ref_x[1], g.video.ref_y[1]};
  // Memory equal to the kept copies and the same inputs: the row already
  // holds this line. Lines without objects do not depend on OAM.
  const bool objects = dispcnt & kObjEnable;
  const u8 written = objects ? drawn.written : drawn.written & Gba::DrawnLines::kPictureMemory;
  const bool drawn_before = drawn.picture_same && (drawn.oam_same || !objects) && written == 0 && drawn.kept[line] &&
                            same_bytes(regs, seen.regs) && same_bytes(refs, seen.refs);
  seen.regs = regs;
  seen.refs = refs;
  drawn.kept[line] = written == 0;
  return drawn_before;
}

}  // namespace talvenmor::gba::draw
