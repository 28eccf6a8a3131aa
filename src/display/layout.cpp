/*
 * Geometry helpers: where the scaled game picture sits in the output, the widescreen frame width
 * for an aspect, the menu scale and the first window size. compute_layout and ui_scale raise zero
 * or negative sizes to 1 before dividing.
 */
#include "display/layout.h"

#include <algorithm>
#include <cmath>

namespace talvenmor::display {

Layout compute_layout(int W, int H, ScaleMode mode, int w, int h) {
  W = std::max(W, 1);
  H = std::max(H, 1);
  w = std::max(w, 1);
  h = std::max(h, 1);
  Layout l;
  // k is the largest whole multiple that fits both ways. On an output smaller than the frame k is
  // 0, and integer mode falls through to fitting.
  const int k = std::min(W / w, H / h);
  if (mode == ScaleMode::Integer && k >= 1) {
    l.w = w * k;
    l.h = h * k;
    l.multiple_x = k;
    l.multiple_y = k;
    l.integer = true;
  } else {
    // Example: a 1000x700 output and a 240x160 source give t = min(4.375, 4.1667) = 4.1667, a
    // 1000x667 picture and a prescale of 5.
    const double t = std::min(static_cast<double>(H) / h, static_cast<double>(W) / w);
    l.w = std::max(1, static_cast<int>(std::lround(w * t)));
    l.h = std::max(1, static_cast<int>(std::lround(h * t)));
    // Fractional sizes are enlarged sharply first, then scaled smoothly down.
    if (t > 1.0 && std::fabs(t - std::round(t)) > 0.000001) l.prescale = static_cast<int>(std::ceil(t));
  }
  // Centred; integer division leaves any odd pixel on the right or at the bottom.
  l.x = (W - l.w) / 2;
  l.y = (H - l.h) / 2;
  return l;
}

double aspect_ratio(Aspect aspect) {
  switch (aspect) {
    case Aspect::Ratio16x10: return 1.6;
    case Aspect::Ratio16x9: return 16.0 / 9.0;
    default: return 1.5;
  }
}

int wide_width(Aspect aspect) {
  // Doubling the rounded half keeps the width even: 3:2 gives 240, 16:10 gives 256, and 16:9 gives
  // 2*142 = 284.
  const int w = 2 * static_cast<int>(std::lround(80.0 * aspect_ratio(aspect)));
  return std::min(w, 284);
}

float ui_scale(UiSize size, int W, int H, float s) {
  if (!(s > 0.0f)) s = 1.0f;
  s = std::clamp(s, 0.5f, 4.0f);
  const float fw = static_cast<float>(std::max(W, 1));
  const float fh = static_cast<float>(std::max(H, 1));
  switch (size) {
    case UiSize::Auto: {
      // Auto enlarges only when the output, in content units, is at least 1280x800, and by at most
      // four times.
      const float m = std::min(fh / s / 800.0f, fw / s / 1280.0f);
      if (m >= 1.0f) s *= std::min(m, 4.0f);
      break;
    }
    case UiSize::Percent125: s *= 1.25f; break;
    case UiSize::Percent150: s *= 1.5f; break;
    case UiSize::Percent175: s *= 1.75f; break;
    case UiSize::Percent200: s *= 2.0f; break;
    default: break;
  }
  // The scale is capped so the menus fit a 720x480 area of the output, then rounded down to
  // eighths. The +0.001 stops a value a hair below an eighth, from float division, losing a step.
  const float l = std::min({fh / 480.0f, fw / 720.0f, s});
  if (l < 1.0f) return 1.0f;
  if (l > 4.0f) return 4.0f;
  return std::floor(l * 8.0f + 0.001f) / 8.0f;
}

WindowSize default_window_size(int display_width, int display_height) {
  // Example: a 1920x1080 display gives min(6, 3240/640 = 5) = 5, so 1200x800. The result is never
  // below 3, that is 720x480.
  int k = std::min(display_width / 320, 12);
  k = std::min(k, 3 * display_height / 640);
  k = std::max(k, 3);
  return {240 * k, 160 * k};
}

}  // namespace talvenmor::display
