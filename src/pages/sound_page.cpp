#include <algorithm>

#include "pages/pages.h"
#include "ui/settings.h"
#include "ui/theme.h"

namespace talvenmor::options_pages {

void sound_tab(Config& config) {
  theme::section("Volume");
  SoundSettings stored = load_sound(settings_io(config).get);
  int volume = std::clamp(stored.volume, 0, 100);
  if (theme::slider_int("Game volume", &volume, 0, 100, volume == 0 ? "Muted" : "%d%%",
                        ImGuiSliderFlags_AlwaysClamp)) {
    stored.volume = std::clamp(volume, 0, 100);
    store_changes(stored, settings_io(config), load_sound, store_sound);
  }
  help_mark(
      "How loud the game is, from muted to full volume. Your system volume still applies on top. Select the "
      "slider and press Enter or A, then Left and Right, to change it with the keyboard or a controller.");
  theme::end_section();
}

}  // namespace talvenmor::options_pages
