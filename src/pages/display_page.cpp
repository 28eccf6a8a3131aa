/*
 * Draws the Display tab of the options menu and turns its controls into display::Settings changes.
 * Each frame the settings are loaded through the config's get callback into a local copy. The
 * widgets edit that copy and raise a changed flag, and the copy is stored back only when that flag
 * is set. choice_combo draws the enum dropdowns from the label tables below. Fullscreen is kept as
 * its own config string and applied to the window at once, and the menu size help gains a note
 * when the current window caps the chosen size.
 */
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_video.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "display/layout.h"
#include "display/settings.h"
#include "pages/pages.h"
#include "ui/theme.h"

namespace talvenmor::options_pages {
namespace {

// One dropdown entry: the text it shows and the enum value it selects.
template <typename Enum>
struct Choice {
  const char* label;
  Enum value;
};

// A combo over labelled values; `preview` is shown when the current value has no label.
template <typename Enum, size_t N>
bool choice_combo(const char* label, Enum& value, const Choice<Enum> (&choices)[N], const char* preview) {
  // A matching label replaces the caller's preview, so the fallback text is only seen for values
  // missing from the table.
  for (const auto& c : choices) {
    if (c.value == value) preview = c.label;
  }
  bool changed = false;
  theme::note_item_label(ImGui::GetID(label), label);  // ImGui's combos name no item
  if (ImGui::BeginCombo(label, preview)) {
    for (const auto& c : choices) {
      const bool selected = c.value == value;
      // Picking the entry that is already current is not reported, so the caller does not store
      // unchanged settings.
      if (ImGui::Selectable(c.label, selected) && !selected) {
        value = c.value;
        changed = true;
      }
      // Puts keyboard and gamepad focus on the current entry when the list opens.
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  return changed;
}

using display::Aspect;
using display::Blend;
using display::Overlay;
using display::UiSize;

// The order in each table is the order the dropdown shows.
constexpr Choice<Aspect> kAspects[] = {
    {"Off (original 3:2)", Aspect::Ratio3x2}, {"16:10", Aspect::Ratio16x10}, {"16:9", Aspect::Ratio16x9}};
constexpr Choice<Blend> kBlends[] = {
    {"Off", Blend::Off}, {"Blend two frames", Blend::Mix}, {"LCD ghosting", Blend::Ghost}};
constexpr Choice<Overlay> kOverlays[] = {{"None", Overlay::Off},
                                         {"Pixel grid", Overlay::Grid},
                                         {"Scanlines", Overlay::Scanlines},
                                         {"LCD subpixels", Overlay::Lcd}};
// Built at startup because the percentage labels come from display::name, while Auto keeps its own
// wording.
const Choice<UiSize> kUiSizes[] = {{"Auto", UiSize::Auto},
                                       {display::name(UiSize::Percent100), UiSize::Percent100},
                                       {display::name(UiSize::Percent125), UiSize::Percent125},
                                       {display::name(UiSize::Percent150), UiSize::Percent150},
                                       {display::name(UiSize::Percent175), UiSize::Percent175},
                                       {display::name(UiSize::Percent200), UiSize::Percent200}};

// The note for the window the menu is drawn in.
std::string size_limit_note(UiSize size) {
  // The main viewport's platform handle is read as an SDL window ID to find the window the menu is
  // drawn in.
  SDL_Window* window = SDL_GetWindowFromID(static_cast<SDL_WindowID>(
      reinterpret_cast<std::intptr_t>(ImGui::GetMainViewport()->PlatformHandle)));
  int w = 0;
  int h = 0;
  // Without a window or its size, no note is added.
  if (!window || !SDL_GetWindowSize(window, &w, &h)) return {};
  float density = SDL_GetWindowPixelDensity(window);
  // A zero, negative or NaN density would spoil the division below, so it falls back to 1.
  if (!(density > 0)) density = 1;
  // The content scale is display scale per unit of pixel density; for example, a display scale of
  // 2 at pixel density 2 gives 1.
  return ui_size_limit_note(size, w, h, SDL_GetWindowDisplayScale(window) / density);
}

}  // namespace

// Returns a sentence to append to the Menu size help, or an empty string when the chosen size is
// shown in full.
std::string ui_size_limit_note(UiSize size, int width, int height, float content_scale) {
  if (size == UiSize::Auto || width <= 0 || height <= 0) return {};
  // Same fallback as above for a zero, negative or NaN scale.
  if (!(content_scale > 0)) content_scale = 1;
  // A window 1<<20 pixels on each side gives the scale the chosen size reaches when the window is
  // large enough. A note appears only when the real window's scale comes out smaller.
  constexpr int kRoomy = 1 << 20;
  const float wanted = display::ui_scale(size, kRoomy, kRoomy, content_scale);
  const float shown = display::ui_scale(size, width, height, content_scale);
  if (shown >= wanted) return {};
  char note[160];
  std::snprintf(note, sizeof note, " This window is too small for %s: the menus are shown at %d%% until it grows.",
                display::name(size), static_cast<int>(std::lround(shown / content_scale * 100.0f)));
  return note;
}

void display_tab(Config& config) {
  // The settings are read again every frame, so edits made elsewhere show up here.
  const SettingsIO io = settings_io(config);
  display::Settings s = display::load(io.get);
  bool changed = false;

  theme::section("Size and shape");
  // Only a switch to the other mode counts as a change; clicking the selected button again does
  // nothing.
  if (ImGui::RadioButton("Pixel perfect (integer scaling)", s.scale == display::ScaleMode::Integer)) {
    changed |= s.scale != display::ScaleMode::Integer;
    s.scale = display::ScaleMode::Integer;
  }
  help_mark(
      "Every GBA pixel becomes an exact block of screen pixels, so nothing shimmers or blurs. Leaves a small "
      "border when the window is not an exact multiple.");
  if (ImGui::RadioButton("Fit to window", s.scale == display::ScaleMode::Fit)) {
    changed |= s.scale != display::ScaleMode::Fit;
    s.scale = display::ScaleMode::Fit;
  }
  help_mark(
      "Fills as much of the window as possible. Pixel edges are softened very slightly so every pixel stays the "
      "same size.");
  changed |= choice_combo("Widescreen view", s.aspect, kAspects, display::name(s.aspect));
  help_mark(
      "Shows more of the room at the left and right instead of stretching the picture. Pixels always stay "
      "square, and text boxes stay where they were. Screens without a scrolling room behind them, like menus and "
      "the title screen, stay 3:2, and past the edge of a room the sides are black.");
  // Only "1" counts as on, and a missing key reads as "0".
  bool fullscreen = config.get_string("display.fullscreen", "0") == "1";
  if (theme::toggle("Fullscreen", &fullscreen)) {
    config.set_string("display.fullscreen", fullscreen ? "1" : "0");
    // Besides being stored, the new state is applied at once to the window that has keyboard
    // focus.
    if (SDL_Window* window = SDL_GetKeyboardFocus()) SDL_SetWindowFullscreen(window, fullscreen);
  }
  help_mark("F11 also switches fullscreen.");

  theme::section("Interface");
  changed |= choice_combo("Menu size", s.ui_size, kUiSizes, display::name(s.ui_size));
  // The appended note starts with a space, and it is empty when the window does not limit the
  // size.
  const std::string size_help =
      std::string(
          "Size of the launcher and these menus. Auto follows your system's display scaling and grows with the "
          "window, so the menus look the same in a small window and fullscreen on a large screen. The percentages "
          "are fixed sizes on top of your system's display scaling.") +
      size_limit_note(s.ui_size);
  help_mark(size_help.c_str());

  theme::section("Look");
  bool original = s.color == display::ColorMode::GbaLcd;
  if (theme::toggle("Original GBA screen colors", &original)) {
    s.color = original ? display::ColorMode::GbaLcd : display::ColorMode::Raw;
    changed = true;
  }
  help_mark(
      "Softer, less saturated colors like the original unlit GBA screen. The game's colors were chosen for that "
      "screen, so this is how they were meant to look.");
  changed |= choice_combo("Frame blending", s.blend, kBlends, display::name(s.blend));
  help_mark(
      "GBA games flicker some sprites every other frame on purpose, counting on the slow GBA screen to smooth it "
      "out. Blending averages frames to match. LCD ghosting also leaves short trails like the real screen.");
  changed |= choice_combo("Screen overlay", s.overlay, kOverlays, display::name(s.overlay));
  help_mark(
      "Pixel grid draws thin lines between pixels like the GBA's visible pixel gaps. LCD subpixels adds red, "
      "green and blue stripes. Overlays need at least 2x scaling (3x for subpixels).");
  // The strength slider is greyed out while no overlay is chosen, but its value is kept.
  ImGui::BeginDisabled(s.overlay == Overlay::Off);
  int strength = s.overlay_strength;
  // The slider is clamped to 0–100 even for typed values, and only a different value counts as a
  // change.
  if (theme::slider_int("Overlay strength", &strength, 0, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp) &&
      strength != s.overlay_strength) {
    s.overlay_strength = strength;
    changed = true;
  }
  ImGui::EndDisabled();
  theme::end_section();

  // Writes through the config's set callback at most once per frame, and only after an edit.
  if (changed) display::store(s, io.set);
}

}  // namespace talvenmor::options_pages
