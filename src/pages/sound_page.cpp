/*
 * Draws the Sound page's one control, a 0 to 100 % volume slider bound to the "audio.volume"
 * setting.
 */
#include <algorithm>

#include "pages/pages.h"
#include "ui/theme.h"

namespace talvenmor::options_pages {

void sound_tab(Config& config) {
  theme::section("Volume");
  // A stored value out of range is pulled back before the slider sees it, e.g. 150 shows as 100.
  int volume = std::clamp(config.get_int("audio.volume", 100), 0, 100);
  if (theme::slider_int("Game volume", &volume, 0, 100, volume == 0 ? "Muted" : "%d%%",
                        ImGuiSliderFlags_AlwaysClamp)) {
    // Written only on a change, and clamped again, so the setting stays within 0..100.
    config.set_int("audio.volume", std::clamp(volume, 0, 100));
  }
  help_mark(
      "How loud the game is, from muted to full volume. Your system volume still applies on top. Select the "
      "slider and press Enter or A, then Left and Right, to change it with the keyboard or a controller.");
  theme::end_section();
}

}  // namespace talvenmor::options_pages
