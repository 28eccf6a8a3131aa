// The wide frame: the margin beside the 240-pixel screen, the scene the
// renderer draws in it, and the level map reads for the margins.
#include "gba/gba.h"

#include <algorithm>

namespace talvenmor::gba {

void Gba::set_wide_margin(int margin) {
  margin = std::clamp(margin, 0, kMaxWideMargin);
  if (margin == wide_margin) return;
  wide_margin = margin;
  if (margin == 0) {
    wide_framebuffer.clear();
  } else {
    wide_framebuffer.assign(static_cast<std::size_t>(kScreenWidth + 2 * margin) * kScreenHeight, 0);
  }
}

void Gba::wide_detect_scene() {
  scene = {};
  if (wide_margin > 0 && scene_hook) scene_hook(*this, scene);
}

u16 Gba::wide_level_entry(int bg, u32 tx, u32 ty) const {
  const SceneBg& w = scene.bg[bg];
  const u32 metatile = peek16(w.map_addr + 2 * (w.map_width * (ty / 2) + tx / 2));
  return peek16(w.meta_addr + 8 * metatile + 4 * (ty & 1) + 2 * (tx & 1));
}

}  // namespace talvenmor::gba
