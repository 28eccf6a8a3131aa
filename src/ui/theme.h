// The shared look of every screen: palette, fonts, style values and the
// custom-drawn widgets that replace ImGui's stock ones.
//
// Fonts follow Dear ImGui 1.92: `apply` adds each font at its base size times
// the font scale and sets style.FontScaleMain to 1 / scale, so sizes are
// measured in interface units. Glyphs are rasterised at font size times the
// framebuffer scale the application sets, i.e. at full pixel size. 1.92's
// PushFont keeps the current size unless given one: use `push_font`, which
// pushes a font at its own size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

struct SDL_Texture;

namespace talvenmor::theme {

enum class Color : int {
  Bg = 0,
  Surface = 1,
  Control = 2,
  ControlHover = 3,
  Border = 4,
  Text = 5,
  TextSecondary = 6,
  TextMuted = 7,
  Accent = 8,
  AccentHover = 9,
  AccentPressed = 10,
  AccentSoft = 11,
  OnAccent = 12,
  Highlight = 13,
  Success = 14,
  Error = 15,
  Ember = 16,
};
inline constexpr int kPaletteSize = 17;

// The 17 colours, indexed by number (or `Color`).
const std::array<ImVec4, kPaletteSize>& palette();
inline const ImVec4& color(Color c) { return palette()[static_cast<int>(c)]; }

// Base sizes in interface units.
inline constexpr float kBodySize = 17.0f;
inline constexpr float kSmallSize = 15.0f;
inline constexpr float kButtonSize = 17.0f;
inline constexpr float kTitleSize = 30.0f;
// Icon font code points live in U+E000 to U+E5FF.
inline constexpr ImWchar kIconFirst = 0xE000;
inline constexpr ImWchar kIconLast = 0xE5FF;

// Icon glyphs of the embedded icon font, as UTF-8 strings.
inline constexpr const char* kIconPlay = "\xEE\x85\x80";         // U+E140
inline constexpr const char* kIconRestart = "\xEE\x85\x8C";      // U+E14C
inline constexpr const char* kIconSettings = "\xEE\x85\x98";     // U+E158
inline constexpr const char* kIconQuit = "\xEE\x84\x92";         // U+E112
inline constexpr const char* kIconFolderOpen = "\xEE\x89\x87";   // U+E247
inline constexpr const char* kIconCheck = "\xEE\x81\xB0";        // U+E070
inline constexpr const char* kIconClose = "\xEE\x86\xB2";        // U+E1B2

// Rebuilds the four fonts and the style for a font scale (pixels per
// interface unit); 0 or less counts as 1. Call between frames, and only when
// the scale changes.
void apply(float scale);

ImFont* font_body();
ImFont* font_small();
ImFont* font_button();
ImFont* font_title();

// PushFont at the font's own size (null keeps the current font).
void push_font(ImFont* font);

// Paints the dark backdrop with two soft glows into a rectangle.
void draw_backdrop(ImDrawList* list, ImVec2 min, ImVec2 max);

enum class ButtonKind : int { Primary = 0, Secondary = 1, Ghost = 2 };

// An invisible, navigable button without ImGui's own navigation highlight.
bool nav_button(const char* id, ImVec2 size);
// `icon` may be null; the part of `label` after "##" is not drawn.
bool button(const char* label, ImVec2 size, ButtonKind kind = ButtonKind::Primary, const char* icon = nullptr);
// A switch bound to *value: flips it and returns true when clicked.
bool toggle(const char* label, bool* value);
// Same contract as `toggle`, drawn as a box.
bool checkbox(const char* label, bool* value);
// A cell showing an input binding; width 0 or less takes the available width.
// It is at least `min_height` tall, and taller when its text needs more lines.
bool binding_cell(const char* id, const char* text, bool selected, float width = 0.0f, float min_height = 0.0f);
// The height a binding cell of that width needs for `text`.
float binding_cell_height(const char* text, float width);
// One line centred in the current window; null font keeps the current one,
// a colour with alpha 0 uses the text colour.
void centered_text(const char* text, ImFont* font = nullptr, ImVec4 color = ImVec4(0, 0, 0, 0));
// ImGui's integer slider whose value text stays readable where the grab
// lies under it: that part of the text is drawn again in the colour for text on accent.
bool slider_int(const char* label, int* value, int min, int max, const char* format,
                ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp);
// A titled panel; `section` closes an open one first.
void section(const char* title);
void end_section();
// Something drawn this frame moves by itself (a progress bar without a known
// end): the window keeps drawing at the full rate instead of waiting for input.
void mark_animating();
// Whether anything was marked since the last call; clears the mark.
bool take_animating();
// The logo centred, at most max_height tall and available_width wide.
void logo_image(SDL_Texture* texture, ImVec2 size, float max_height, float available_width);

// Crops RGBA pixels in place to the box of pixels with alpha above 8,
// updating width and height; a fully transparent image is left unchanged.
void trim_logo(std::vector<std::uint8_t>& rgba, int& width, int& height);

// Widget labels by id, for tests and diagnostics: while recording is on,
// ImGui's item hooks and the custom widgets keep each item's label, so the
// control holding the focus can be named. Off by default; costs nothing then.
void record_item_labels(bool on);
void note_item_label(ImGuiID id, const char* label);
std::string item_label(ImGuiID id);

}  // namespace talvenmor::theme
