#pragma once

#include "display/settings.h"

namespace talvenmor::display {

// Where the game picture goes in the window.
struct Layout {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int multiple_x = 0;  // set only when integer scaling applied
  int multiple_y = 0;
  bool integer = false;
  int prescale = 0;  // nearest-neighbour enlargement before smooth scaling; 0 when none
};

struct WindowSize {
  int width = 0;
  int height = 0;
};

// Picture rectangle for an output of W x H and a source of w x h.
Layout compute_layout(int W, int H, ScaleMode mode, int w, int h);

double aspect_ratio(Aspect aspect);

// Frame width for an aspect: 160 x ratio rounded to an even number, at most 284.
int wide_width(Aspect aspect);

// Scale of the menus: a multiple of 1/8 in 1..4.
float ui_scale(UiSize size, int W, int H, float content_scale);

// Initial window: an integer multiple of 240 x 160 within three quarters of the display.
WindowSize default_window_size(int display_width, int display_height);

}  // namespace talvenmor::display
