// Line drawing of the video unit: the driver of one line (backgrounds and
// objects into line buffers, then composition), and when what DISPCNT
// switches on starts to show. Lines are drawn at the start of HBlank from the
// registers and memory of that moment. The steps live beside it (see
// video_draw.h).
#include <algorithm>

#include "gba/video_draw.h"

namespace talvenmor::gba {

using namespace draw;

void Gba::video_render_line(int line) {
  if (line == 0) {
    wide_detect_scene();
    if (line_reuse) keep_frame_copies(*this);
  }
  // The row this line ends in: the wide row when there is a margin.
  const int full_margin =
      wide_margin > 0 && wide_framebuffer.size() >= static_cast<std::size_t>(kScreenWidth + 2 * wide_margin) * kScreenHeight
          ? wide_margin
          : 0;
  const int full_width = kScreenWidth + 2 * full_margin;
  u16* const full_row = full_margin > 0 ? wide_framebuffer.data() + static_cast<std::size_t>(line) * full_width
                                        : framebuffer.data() + line * kScreenWidth;
  // With nothing detected the margins end black whatever would be drawn
  // there, so only the screen itself is drawn.
  const int margin = scene.active ? full_margin : 0;
  const int width = kScreenWidth + 2 * margin;
  u16* const row = full_row + (full_margin - margin);
  const u16 dispcnt = video_line_dispcnt(line);

  bool drawn_before = false;
  if (line_reuse && full_margin == 0) {
    drawn_before = reuse_line(*this, line, dispcnt);
  } else {
    drawn.kept[line] = false;
  }

  if (drawn_before) {
    // nothing to draw
  } else if (dispcnt & kForcedBlank) {
    std::fill(full_row, full_row + full_width, kWhite);
  } else {
    const int mode = dispcnt & 7;
    u8 bgs_drawn = 0;  // backgrounds drawn on this line
    const u8 enabled = static_cast<u8>((dispcnt >> 8) & 15);
    // In the margins of a detected scene each text background follows the
    // extension's choice; affine and bitmap backgrounds have nothing to show.
    const bool wide = margin > 0;
    auto clear_margins = [&](int bg) {
      std::fill(bg_opaque[bg], bg_opaque[bg] + margin, u8{0});
      std::fill(bg_opaque[bg] + margin + kScreenWidth, bg_opaque[bg] + width, u8{0});
    };
    auto text = [&](int bg) {
      text_bg(*this, bg, line, margin, bg_line[bg], bg_opaque[bg]);
      if (wide) text_bg_margins(*this, bg, line, margin, bg_line[bg], bg_opaque[bg]);
      bgs_drawn |= static_cast<u8>(1 << bg);
    };
    auto affine = [&](int bg) {
      affine_bg(*this, bg, line, margin, bg_line[bg], bg_opaque[bg]);
      if (wide) clear_margins(bg);
      bgs_drawn |= static_cast<u8>(1 << bg);
    };
    switch (mode) {
      case 0:
        for (int bg = 0; bg < 4; ++bg)
          if (enabled & (1 << bg)) text(bg);
        break;
      case 1:
        for (int bg = 0; bg < 2; ++bg)
          if (enabled & (1 << bg)) text(bg);
        if (enabled & 4) affine(2);
        break;
      case 2:
        if (enabled & 4) affine(2);
        if (enabled & 8) affine(3);
        break;
      case 3:
      case 4:
      case 5:
        if (enabled & 4) {
          bitmap_bg(*this, mode, line, margin, bg_line[2], bg_opaque[2]);
          if (wide) clear_margins(2);
          bgs_drawn |= 4;
        }
        break;
      default:
        break;
    }

    ObjSummary objects;
    if (dispcnt & kObjEnable) objects = draw_objects(*this, line, margin);
    else reset_object_lines(*this, width);

    compose_line(*this, line, margin, dispcnt, bgs_drawn, objects, row);

    if (margin > 0) {
      finish_margins(*this, line, margin, row);
    } else if (full_margin > 0) {
      std::fill(full_row, full_row + full_margin, u16{0});
      std::fill(full_row + full_margin + kScreenWidth, full_row + full_width, u16{0});
    }
  }

  video.ref_x[0] += static_cast<i16>(io_get(io::BG2PB));
  video.ref_y[0] += static_cast<i16>(io_get(io::BG2PD));
  video.ref_x[1] += static_cast<i16>(io_get(io::BG3PB));
  video.ref_y[1] += static_cast<i16>(io_get(io::BG3PD));
  if (full_margin > 0) {
    std::copy(full_row + full_margin, full_row + full_margin + kScreenWidth, framebuffer.data() + line * kScreenWidth);
  }
}

namespace {
constexpr int kFirstLayerBit = 8;  // DISPCNT bits 8-12: BG0-BG3, objects
constexpr int kLayers = 5;
constexpr u32 kSwitchOnLines = 3;
}  // namespace

// What switches something on waits: a layer's enable bit going to 1, and
// forced blank going to 0 (the picture coming back). What switches off is at once.
void Gba::video_dispcnt_written(u16 value) {
  const u16 old = io_get(io::DISPCNT);
  const u8 now = static_cast<u8>(video.vcount + 1);
  for (int k = 0; k < kLayers; ++k) {
    const u16 bit = static_cast<u16>(1u << (kFirstLayerBit + k));
    if (!(value & bit)) video.switch_on_line[k] = 0;
    else if (!(old & bit)) video.switch_on_line[k] = now;
  }
  if (value & kForcedBlank) video.switch_on_line[kLayers] = 0;
  else if (old & kForcedBlank) video.switch_on_line[kLayers] = now;
}

u16 Gba::video_line_dispcnt(int line) {
  u16 dispcnt = io_get(io::DISPCNT);
  for (int k = 0; k <= kLayers; ++k) {
    u8& on = video.switch_on_line[k];
    if (on == 0) continue;
    const u32 since = (static_cast<u32>(line) + kLinesPerFrame - (on - 1u)) % kLinesPerFrame;
    if (since >= kSwitchOnLines) on = 0;
    else if (k < kLayers) dispcnt = static_cast<u16>(dispcnt & ~(1u << (kFirstLayerBit + k)));
    else dispcnt |= kForcedBlank;
  }
  return dispcnt;
}

}  // namespace talvenmor::gba
