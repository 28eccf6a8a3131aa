// Widescreen margins. (Placeholder: margin bookkeeping only, nothing detected.)
#include "gba/gba.h"

namespace talvenmor::gba {

void Gba::set_wide_margin(int margin) {
  if (margin < 0) margin = 0;
  if (margin > kMaxWideMargin) margin = kMaxWideMargin;
  if (margin == wide_margin) return;
  wide_margin = margin;
  if (margin == 0) {
    wide_framebuffer.clear();
  } else {
    wide_framebuffer.assign(static_cast<std::size_t>(kScreenWidth + 2 * margin) * kScreenHeight, 0);
  }
}

void Gba::wide_level_detect() {
  wide_bg = {};
  wide_active = false;
  wide_ref_bg = -1;
}

void Gba::wide_battle_detect(u16) {}
u16 Gba::wide_level_entry(int, u32, u32) const { return 0; }
u16 Gba::wide_ram16(u32) const { return 0; }
u32 Gba::wide_ram32(u32) const { return 0; }

}  // namespace talvenmor::gba
