/*
 * Draws the About tab: the program's name and version, a disclaimer, a link to the project's page,
 * and three collapsible licence texts. The link comes from the releases-page macro with a trailing
 * "/releases" removed, so it points at the project rather than its releases list.
 */
#include "pages/pages.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <span>
#include <string>
#include <string_view>

#include "pages/licenses.h"

namespace talvenmor::options_pages {
namespace {

// The releases page lives under the project's page.
std::string_view project_page() {
  // A page that does not end in "/releases" is returned whole, unchanged.
  std::string_view page = TALVENMOR_RELEASES_PAGE;
  constexpr std::string_view kReleases = "/releases";
  if (page.ends_with(kReleases)) page.remove_suffix(kReleases.size());
  return page;
}

// The span holds raw bytes with no promise of a terminating NUL, so the text is drawn from
// explicit begin and end pointers. A closed header draws nothing more.
void licence_section(const char* title, std::span<const std::byte> text) {
  if (!ImGui::CollapsingHeader(title)) return;
  const char* begin = reinterpret_cast<const char*>(text.data());
  // A wrap position of 0 wraps at the right edge of the window.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(begin, begin + text.size());
  ImGui::PopTextWrapPos();
}

}  // namespace

void about_tab() {
  ImGui::TextUnformatted("Talvenmor " TALVENMOR_VERSION);
  ImGui::TextDisabled("An unofficial project. Not affiliated with Nintendo.");
  // Copied into a std::string because the view need not be NUL-terminated, and c_str() is needed
  // for both the label and the address.
  const std::string page(project_page());
  ImGui::TextLinkOpenURL(page.c_str(), page.c_str());
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Open in your browser");
  ImGui::Dummy(ImVec2(0, 8));
  licence_section("Talvenmor license (MIT)", licenses::talvenmor());
  licence_section("Third-party notices", licenses::notices());
  licence_section("DM Sans font license (SIL OFL 1.1)", licenses::font_ofl());
}

}  // namespace talvenmor::options_pages
