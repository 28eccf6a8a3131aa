// Line drawing of the video unit. (Placeholder until the renderer lands: it
// keeps the affine reference points moving and shows forced blank as white.)
#include "gba/gba.h"

namespace talvenmor::gba {

void Gba::ppu_render_line(int line) {
  u16* row = framebuffer.data() + line * kScreenWidth;
  const u16 fill = (io_get(0x000) & 0x80) ? 0x7FFF : get16(palette.data());
  for (int x = 0; x < kScreenWidth; ++x) row[x] = fill;
  ref_x[0] += static_cast<i16>(io_get(0x022));
  ref_y[0] += static_cast<i16>(io_get(0x026));
  ref_x[1] += static_cast<i16>(io_get(0x032));
  ref_y[1] += static_cast<i16>(io_get(0x036));
}

void Gba::ppu_render_text_bg(int, int, u16*, u8*) {}
void Gba::ppu_render_affine_bg(int, u16*, u8*) {}
void Gba::ppu_render_bitmap(int, u16*, u8*) {}
void Gba::ppu_render_objects(int) {}

void Gba::ppu_write_bg_ref(int n) {
  const u32 base = n == 0 ? 0x028 : 0x038;
  const u32 x = io_get(base) | (static_cast<u32>(io_get(base + 2)) << 16);
  const u32 y = io_get(base + 4) | (static_cast<u32>(io_get(base + 6)) << 16);
  ref_x[n] = static_cast<i32>(x << 4) >> 4;
  ref_y[n] = static_cast<i32>(y << 4) >> 4;
}

}  // namespace talvenmor::gba
