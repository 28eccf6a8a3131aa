/*
 * Draws a greyed "(?)" after the previous control, showing `text` as a wrapped tooltip on hover.
 */
#include "pages/pages.h"

namespace talvenmor::options_pages {

void help_mark(const char* text) {
  ImGui::SameLine();
  ImGui::TextDisabled("(?)");
  if (ImGui::BeginItemTooltip()) {
    // Wraps at 28 font sizes, e.g. 448 pixels for a 16-pixel font.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

}  // namespace talvenmor::options_pages
