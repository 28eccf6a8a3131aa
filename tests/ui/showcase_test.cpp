// The look of the theme's widgets and a stack of toasts in one picture, at
// interface scale 1.5. Set TALVENMOR_SCREENSHOT_DIR to keep it as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <imgui_internal.h>

#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/ui_harness.h"

namespace talvenmor {
namespace {

// The toast stack reads time only through showcase_clock, so g_now alone decides how far each
// toast has progressed between frames.
std::uint64_t g_now = 0;
std::uint64_t showcase_clock() { return g_now; }

// A 240 x 160 stand-in for a save-state thumbnail: sky, hills and a sun.
std::vector<std::uint8_t> thumbnail() {
  // 240 by 160 pixels at 4 bytes each, in row order. For example, pixel (10,2) starts at (2 * 240
  // + 10) * 4 = 1960.
  std::vector<std::uint8_t> px(240 * 160 * 4);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 240; ++x) {
      std::uint8_t* p = &px[(y * 240 + x) * 4];
      // The hill line waves 12 rows either side of row 110. Hills are tested first below, so they
      // cover the sun where the two overlap.
      bool hill = y > 110 + 12 * std::sin(x / 20.0);
      // A disc of radius 20 around (170,50): (180,50) gives 100, which is below 400, so it is
      // inside.
      bool sun = (x - 170) * (x - 170) + (y - 50) * (y - 50) < 20 * 20;
      // The sky brightens row by row. At y 100, red is 90 + 50 = 140 and green 140 + 33 = 173, and
      // the bottom row stays within a byte.
      p[0] = hill ? 60 : sun ? 250 : std::uint8_t(90 + y / 2);
      p[1] = hill ? 150 : sun ? 210 : std::uint8_t(140 + y / 3);
      p[2] = hill ? 70 : sun ? 60 : 230;
      p[3] = 255;
    }
  }
  return px;
}

TEST(Showcase, WidgetsAndThreeToasts) {
  // Window positions and the right-edge check below are in these units, which is why the check
  // uses 1000.
  testing::UiHarness ui(1500, 1110, 1.5f);  // 1000 x 740 units
  ASSERT_TRUE(ui.ok()) << SDL_GetError();
  toast::Toasts toasts(ui.renderer());
  toasts.set_clock(showcase_clock);
  g_now = 5'000'000'000;
  auto thumb = thumbnail();
  // The thumbnail goes in with its width and height. The other two toasts pass nullptr and 0 by 0
  // to have no picture.
  toasts.show("Saved to slot 3", "Mar 14, 18:02  |  12:41 played", thumb.data(), 240, 160, 4000, toast::Style::Success);
  toasts.show("Could not load slot 5", "The state was made by a different version of the game.", nullptr, 0, 0, 4500,
              toast::Style::Error);
  toasts.show("Update available", "Talvenmor 1.8.0 is ready to install from the Updates page.", nullptr, 0, 0, 6000,
              toast::Style::Highlight);

  // The widget values live outside the lambda so every frame draws the same state.
  bool widescreen = true, rumble = false, pause = true, borders = false;
  auto draw = [&] {
    ImGuiIO& io = ImGui::GetIO();
    theme::draw_backdrop(ImGui::GetBackgroundDrawList(), ImVec2(0, 0), io.DisplaySize);
    ImGui::SetNextWindowPos(ImVec2(40, 40));
    // Width fixed and height 0, so the window fits its height to its contents. That fit is not
    // final in the first frame, hence the repeated frames below.
    ImGui::SetNextWindowSize(ImVec2(420, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::color(theme::Color::Surface));
    ImGui::Begin("Widgets", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleColor();
    theme::centered_text("Talvenmor", theme::font_title(), theme::color(theme::Color::Accent));
    theme::centered_text("Mario & Luigi: Superstar Saga (USA)", theme::font_small(),
                         theme::color(theme::Color::TextSecondary));
    ImVec2 full(ImGui::GetContentRegionAvail().x, 44);
    theme::button("Continue", full, theme::ButtonKind::Primary, theme::kIconPlay);
    theme::button("Restart", full, theme::ButtonKind::Secondary, theme::kIconRestart);
    theme::button("Settings", full, theme::ButtonKind::Secondary, theme::kIconSettings);
    theme::button("Choose ROM...", full, theme::ButtonKind::Ghost, theme::kIconFolderOpen);
    theme::button("Quit", full, theme::ButtonKind::Ghost, theme::kIconQuit);
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(500, 290));
    ImGui::SetNextWindowSize(ImVec2(460, 0));
    ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    theme::section("Display");
    theme::toggle("Widescreen", &widescreen);
    theme::toggle("Rumble", &rumble);
    theme::checkbox("Pause in the background", &pause);
    theme::checkbox("Show borders", &borders);
    theme::section("Controls");
    theme::binding_cell("a", "Keyboard X", false, 170);
    ImGui::SameLine();
    theme::binding_cell("b", "None", false, 170);
    theme::binding_cell("c", "Pad South (a very long binding text)", true, 170);
    ImGui::SameLine();
    theme::button("Close", ImVec2(170, 34), theme::ButtonKind::Secondary, theme::kIconClose);
    theme::end_section();
    ImGui::End();
    toasts.draw();
  };
  // The first two frames let auto-sized windows and toasts settle before input and the screenshot.
  ui.frame(draw);
  ui.frame(draw);
  // Tab puts the keyboard focus, and its ring, on the first button.
  ui.key(SDLK_TAB, SDL_SCANCODE_TAB, true);
  ui.frame(draw);
  ui.key(SDLK_TAB, SDL_SCANCODE_TAB, false);
  // Time moves on between frames so the toasts' picture reflects progress rather than the moment
  // they were shown.
  g_now += 400'000'000;
  ui.frame(draw);
  ui.save("showcase");

  // Three toasts stacked in the top-right corner, the first with its picture.
  int shown = 0;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    // Toasts are windows whose names begin with "##toast". rfind with position 0 tests only the
    // start, and windows not drawn this frame are skipped.
    if (!w->Active || std::string(w->Name).rfind("##toast", 0) != 0) continue;
    ++shown;
    // Each toast's right edge sits 16 units in from the display's right edge.
    EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x, 1000 - 16);
  }
  EXPECT_EQ(shown, 3);
}

}  // namespace
}  // namespace talvenmor
