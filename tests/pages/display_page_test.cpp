// The help of "Menu size" says when the window cannot show the chosen size.
#include <gtest/gtest.h>

#include <string>

#include "pages/pages.h"

namespace talvenmor::options_pages {
namespace {

using display::UiSize;

TEST(MenuSizeNote, SaysWhenTheWindowIsTooSmallForTheChosenSize) {
  // Each case pairs a chosen size, a window width and height, and a content scale with the
  // expected note. A non-empty note begins with a space.
  struct Case {
    const char* name;
    UiSize size;
    int width, height;
    float content;
    const char* note;  // empty: nothing to say
  };
  // Worked outcomes: 200% on 1280 × 800 falls back to 163%, while on 1920 × 1080 it fits. With
  // content scale 2, 150% on 1920 × 1080 falls back to 113%. Auto and 100% never produce a note.
  const Case cases[] = {
      {"200 % in the smallest window", UiSize::Percent200, 720, 480, 1.0f,
       " This window is too small for 200%: the menus are shown at 100% until it grows."},
      {"200 % on 1280 x 800", UiSize::Percent200, 1280, 800, 1.0f,
       " This window is too small for 200%: the menus are shown at 163% until it grows."},
      {"200 % on 1920 x 1080", UiSize::Percent200, 1920, 1080, 1.0f, ""},
      {"125 % in the smallest window", UiSize::Percent125, 720, 480, 1.0f,
       " This window is too small for 125%: the menus are shown at 100% until it grows."},
      {"Auto always fits", UiSize::Auto, 720, 480, 1.0f, ""},
      {"100 % always fits", UiSize::Percent100, 720, 480, 1.0f, ""},
      {"150 % over display scaling 2 on 1920 x 1080", UiSize::Percent150, 1920, 1080, 2.0f,
       " This window is too small for 150%: the menus are shown at 113% until it grows."},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the case name to any failure inside this iteration.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui_size_limit_note(c.size, c.width, c.height, c.content), c.note);
  }
}

}  // namespace
}  // namespace talvenmor::options_pages
