#include "display/overlay.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "display/color.h"

namespace talvenmor::display {
namespace {

// Position of a destination line (column or row) against the source pixels.
struct Line {
  bool edge;      // last destination line of its source pixel
  int64_t rem;    // fraction of its centre inside the source pixel, in units of 1 / (2 * dest)
};

Line line_at(int64_t i, int64_t dest, int64_t src) {
  const bool edge = i == dest - 1 || (i * src) / dest != ((i + 1) * src) / dest;
  return {edge, ((2 * i + 1) * src) % (2 * dest)};
}

}  // namespace

bool build_overlay(Overlay kind, int strength, int W, int H, std::vector<uint32_t>& out, int w, int h) {
  out.clear();
  if (strength < 0 || (kind != Overlay::Grid && kind != Overlay::Lcd && kind != Overlay::Scanlines)) return false;
  const double a = strength > 100 ? 1.0 : strength / 100.0;
  if (a == 0.0 || W < 1 || H < 1 || w < 1 || h < 1) return false;

  const double sx = static_cast<double>(W) / w;
  const double sy = static_cast<double>(H) / h;
  if (kind == Overlay::Lcd && sx < 3.0) {
    if (sx < 2.0 && sy < 2.0) return false;
    kind = Overlay::Grid;
  }
  if (kind == Overlay::Grid && sx < 2.0 && sy < 2.0) return false;
  if (kind == Overlay::Scanlines && sy < 2.0) return false;

  const double d = 1.0 - a;          // factor of a grid line
  const double s = 1.0 - 0.75 * a;   // factor of the two dimmed sub-pixels
  const bool column_lines = kind == Overlay::Lcd || (kind == Overlay::Grid && sx >= 2.0);

  std::vector<std::array<double, 3>> columns(static_cast<size_t>(W), {1.0, 1.0, 1.0});
  if (kind != Overlay::Scanlines) {
    for (int i = 0; i < W; ++i) {
      const Line c = line_at(i, W, w);
      if (c.edge && column_lines) {
        columns[i] = {d, d, d};
      } else if (kind == Overlay::Lcd) {
        // Red, green and blue stripes in thirds of each source pixel.
        if (3 * c.rem < 2 * int64_t{W}) {
          columns[i] = {1.0, s, s};
        } else if (3 * c.rem < 4 * int64_t{W}) {
          columns[i] = {s, 1.0, s};
        } else {
          columns[i] = {s, s, 1.0};
        }
      }
    }
  }

  // Only two row factors occur, 1 and d: build each row pattern once and copy it.
  std::vector<uint32_t> plain(static_cast<size_t>(W)), dark(static_cast<size_t>(W));
  for (int i = 0; i < W; ++i) {
    plain[i] = pack(columns[i][0], columns[i][1], columns[i][2]);
    dark[i] = pack(columns[i][0] * d, columns[i][1] * d, columns[i][2] * d);
  }

  out.resize(static_cast<size_t>(W) * static_cast<size_t>(H));
  const bool row_lines = kind == Overlay::Scanlines || sy >= 2.0;
  for (int y = 0; y < H; ++y) {
    bool darken = false;
    if (row_lines) {
      const Line r = line_at(y, H, h);
      // Scanlines darken the bottom 30 % of each source line.
      darken = r.edge || (kind == Overlay::Scanlines && 10 * r.rem >= 14 * int64_t{H});
    }
    const std::vector<uint32_t>& row = darken ? dark : plain;
    std::copy(row.begin(), row.end(), out.begin() + static_cast<ptrdiff_t>(y) * W);
  }
  return true;
}

}  // namespace talvenmor::display
