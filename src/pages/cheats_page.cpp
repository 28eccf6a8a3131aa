// The Cheats page of the settings menu: three switches, applied every frame.
#include <imgui.h>

#include "pages/pages.h"
#include "ui/theme.h"

namespace talvenmor::options_pages {
namespace {

// Pairs each switch's label with its Config key and the help line drawn under it.
struct Toggle {
  const char* label;
  const char* key;
  const char* help;
};

constexpr Toggle kToggles[] = {
    {"Infinite HP", "cheats.hp", "Both brothers' HP stays full, so damage never drains it."},
    {"Infinite BP", "cheats.bp", "Bros. Points refill after every Bros. Attack."},
    {"Max coins", "cheats.coins", "Your coins stay at 9999."},
};

}  // namespace

// In hardcore mode every switch is disabled and drawn as off, whatever Config holds.
void cheats_tab(Config& config, bool hardcore) {
  theme::section("Mario and Luigi");
  ImGui::BeginDisabled(hardcore);
  for (const Toggle& t : kToggles) {
    // A disabled toggle does not report a change, so Config is never written in hardcore mode and
    // the saved choices stay as they were.
    bool on = !hardcore && config.get_bool(t.key, false);
    if (theme::toggle(t.label, &on)) config.set_bool(t.key, on);
    theme::push_font(theme::font_small());
    ImGui::TextDisabled("%s", t.help);
    ImGui::PopFont();
  }
  ImGui::EndDisabled();
  // Leaves a 4 px gap in total, counting the item spacing that ImGui adds by itself.
  ImGui::Dummy(ImVec2(0, 4.0f - ImGui::GetStyle().ItemSpacing.y));
  theme::push_font(theme::font_small());
  ImGui::TextDisabled("%s", hardcore ? "Cheats are off while RetroAchievements hardcore mode is on."
                                     : "HP and BP refill up to each brother's current maximum. "
                                       "Cheats stay on until you turn them off.");
  ImGui::PopFont();
}

}  // namespace talvenmor::options_pages
