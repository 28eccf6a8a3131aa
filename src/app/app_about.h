// The About page of the settings menu.
#pragma once

namespace talvenmor {

void draw_about_tab();

}  // namespace talvenmor
