/*
 * Builds the interface's look: apply loads the four text fonts at the display scale, each with the
 * icon font merged in, then resets the ImGui style and maps its colours to the palette. The custom
 * widgets draw their own shapes over invisible navigable buttons from hit_area and share one focus
 * ring. Fonts, the open section and the animation flag are process-wide globals, so section and
 * end_section must pair within one window and the font getters return null until apply has run. In
 * builds with ImGui's test hooks, widget labels are recorded by id.
 */
#include "ui/theme.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include <imgui_internal.h>

#include "assets/embedded.h"

namespace talvenmor::theme {
namespace {

// Splits a 0xRRGGBB value into channels from 0 to 1.
ImVec4 rgba(std::uint32_t rgb, float alpha = 1.0f) {
  return ImVec4(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha);
}

ImVec4 with_alpha(ImVec4 c, float alpha) { return ImVec4(c.x, c.y, c.z, alpha); }

// Each channel moved `t` of the way toward `target`.
ImVec4 toward(ImVec4 c, ImVec4 target, float t) {
  // Example: t 0.08 moves a channel at 0.2 toward 1.0 to 0.264.
  return ImVec4(c.x + (target.x - c.x) * t, c.y + (target.y - c.y) * t, c.z + (target.z - c.z) * t,
                c.w + (target.w - c.w) * t);
}

// Palette colour as given, ignoring the style alpha.
ImU32 raw(ImVec4 c) { return ImGui::ColorConvertFloat4ToU32(c); }
// Palette colour times the style alpha.
ImU32 faded(ImVec4 c) { return ImGui::GetColorU32(c); }

// A slightly lighter shade, 8 % of the way toward the text colour, for pressed and hovered states.
ImVec4 hover_of(Color c) { return toward(color(c), color(Color::Text), 0.08f); }

// kFontCount, last, is the number of slots.
enum FontSlot { kBody, kSmall, kButton, kTitle, kFontCount };
// Process-wide like ImGui's current context, whose font atlas and frame these
// belong to: the fonts apply() made, the section the frame has open, and
// whether the frame drew something moving.
ImFont* g_fonts[kFontCount] = {};
bool g_section_open = false;
bool g_animating = false;

// Glyph range of the icon font, merged into every text font.
const ImWchar kIconRanges[] = {kIconFirst, kIconLast, 0};

// Adds one text font at `pixels` and merges the icon glyphs into it at 95 % of that size, lowered
// by 12 % of the size and given a minimum advance; returns the text font, which the merge extends.
ImFont* add_font(ImFontAtlas* atlas, const unsigned char* data, unsigned long size, float pixels, float scale,
                 const char* name) {
  ImFontConfig text;
  text.FontDataOwnedByAtlas = false;  // the data is the program's own embedded array
  text.OversampleH = scale >= 2.0f ? 1 : 2;
  std::snprintf(text.Name, sizeof text.Name, "%s, %.1fpx", name, pixels);
  // ImGui takes a non-const pointer; with FontDataOwnedByAtlas false the atlas does not free the
  // data.
  ImFont* font = atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), pixels, &text);

  ImFontConfig icons;
  icons.FontDataOwnedByAtlas = false;
  icons.MergeMode = true;
  icons.PixelSnapH = true;
  icons.GlyphMinAdvanceX = 0.95f * pixels;
  icons.GlyphOffset = ImVec2(0.0f, 0.12f * pixels);
  std::snprintf(icons.Name, sizeof icons.Name, "Lucide icons, %.1fpx", 0.95f * pixels);
  atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(talvenmor_font_lucide_icons),
                              static_cast<int>(talvenmor_font_lucide_icons_size), 0.95f * pixels, &icons,
                              kIconRanges);
  return font;
}

void set_style(float scale) {
  ImGuiStyle& style = ImGui::GetStyle();
  // Starts from a default style, so nothing set for an earlier scale carries over. Needs g_fonts
  // filled, so apply calls it last.
  style = ImGuiStyle();
  style.WindowPadding = ImVec2(24, 22);
  style.WindowRounding = 16;
  style.WindowBorderSize = 1;
  style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
  style.ChildRounding = 12;
  style.ChildBorderSize = 1;
  style.PopupRounding = 10;
  style.PopupBorderSize = 1;
  style.FramePadding = ImVec2(12, 7);
  style.FrameRounding = 8;
  style.FrameBorderSize = 1;
  style.ItemSpacing = ImVec2(10, 10);
  style.ItemInnerSpacing = ImVec2(10, 6);
  style.ScrollbarSize = 10;
  style.ScrollbarRounding = 8;
  style.GrabMinSize = 14;
  style.GrabRounding = 8;
  style.TabRounding = 8;
  style.SeparatorTextBorderSize = 1;
  style.SeparatorTextPadding = ImVec2(0, 4);
  // Fonts are added at full pixel size; this measures them in interface units.
  style.FontScaleMain = 1.0f / scale;
  // The body font is loaded at kBodySize times the scale; FontScaleMain of 1/scale brings it back,
  // so at scale 2 a font loaded at twice the size measures kBodySize units.
  style.FontSizeBase = g_fonts[kBody]->LegacySize;

  const auto& p = palette();
  const ImVec4 none(0, 0, 0, 0);
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = p[5];
  c[ImGuiCol_TextDisabled] = p[7];
  c[ImGuiCol_WindowBg] = p[0];
  c[ImGuiCol_ChildBg] = none;
  c[ImGuiCol_PopupBg] = p[1];
  c[ImGuiCol_Border] = p[4];
  c[ImGuiCol_BorderShadow] = none;
  c[ImGuiCol_FrameBg] = p[2];
  c[ImGuiCol_FrameBgHovered] = p[3];
  c[ImGuiCol_FrameBgActive] = p[3];
  c[ImGuiCol_TitleBg] = p[0];
  c[ImGuiCol_TitleBgActive] = p[1];
  c[ImGuiCol_ScrollbarBg] = none;
  c[ImGuiCol_ScrollbarGrab] = with_alpha(p[5], 0.14f);
  c[ImGuiCol_ScrollbarGrabHovered] = with_alpha(p[5], 0.24f);
  c[ImGuiCol_ScrollbarGrabActive] = with_alpha(p[5], 0.32f);
  c[ImGuiCol_CheckMark] = p[8];
  c[ImGuiCol_SliderGrab] = p[8];
  c[ImGuiCol_SliderGrabActive] = p[9];
  c[ImGuiCol_Button] = p[2];
  c[ImGuiCol_ButtonHovered] = p[3];
  c[ImGuiCol_ButtonActive] = hover_of(Color::ControlHover);
  c[ImGuiCol_Header] = p[11];
  c[ImGuiCol_HeaderHovered] = p[3];
  c[ImGuiCol_HeaderActive] = with_alpha(p[8], 0.25f);
  c[ImGuiCol_Separator] = p[4];
  c[ImGuiCol_SeparatorHovered] = p[4];
  c[ImGuiCol_SeparatorActive] = p[8];
  c[ImGuiCol_TabHovered] = p[3];
  c[ImGuiCol_Tab] = p[2];
  c[ImGuiCol_TabSelected] = p[3];
  c[ImGuiCol_TableHeaderBg] = p[2];
  c[ImGuiCol_TableBorderStrong] = p[4];
  c[ImGuiCol_TableBorderLight] = p[4];
  c[ImGuiCol_TableRowBg] = none;
  c[ImGuiCol_TableRowBgAlt] = with_alpha(p[5], 0.025f);
  c[ImGuiCol_TextLink] = p[8];
  c[ImGuiCol_TextSelectedBg] = with_alpha(p[8], 0.35f);
  c[ImGuiCol_NavCursor] = p[13];
  // Dims with the background colour at half brightness and 60 % alpha.
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(p[0].x * 0.5f, p[0].y * 0.5f, p[0].z * 0.5f, 0.6f);
}

// The invisible, navigable button under every custom widget.
bool hit_area(const char* id, ImVec2 size) {
  // ImGui's own navigation cursor is made transparent; the widgets draw focus_ring instead.
  ImGui::PushStyleColor(ImGuiCol_NavCursor, ImVec4(0, 0, 0, 0));
  // EnableNav lets the invisible button take keyboard and gamepad focus.
  bool pressed = ImGui::InvisibleButton(id, size, ImGuiButtonFlags_EnableNav);
  ImGui::PopStyleColor();
  return pressed;
}

// Outline 3 units outside the last item's shape while it has keyboard or gamepad focus.
void focus_ring(ImVec2 min, ImVec2 max, float rounding, float alpha = 1.0f) {
  if (!ImGui::IsItemFocused() || !GImGui->NavCursorVisible) return;
  ImVec4 c = color(Color::Highlight);
  c.w *= alpha;
  // raw ignores the style alpha, so the caller passes any fading it wants in `alpha`.
  ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 3, min.y - 3), ImVec2(max.x + 3, max.y + 3), raw(c),
                                      rounding + 3, 0, 2.0f);
}

// Layout shared by toggle and checkbox: a control of `control` size at the
// left, then the label; returns the control's rectangle.
struct LabeledControl {
  bool pressed;
  bool hovered;
  ImVec2 min, max;
};

LabeledControl labeled_control(const char* label, ImVec2 control) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const char* label_end = ImGui::FindRenderedTextEnd(label);
  ImVec2 label_size = ImGui::CalcTextSize(label, label_end);
  // A label that is only an ## id has no visible text, and the control stands alone.
  bool has_label = label_end != label;
  ImGui::AlignTextToFramePadding();
  ImVec2 pos = ImGui::GetCursorScreenPos();
  // Where text wraps (a page, a section), a long label wraps there too.
  float wrap = 0.0f;
  const float wrap_pos = ImGui::GetCurrentWindow()->DC.TextWrapPos;
  // A negative wrap position means wrapping is off.
  if (has_label && wrap_pos >= 0.0f) {
    // Room for the label: the wrap width left from the cursor, less the control and the gap.
    const float room = ImGui::CalcWrapWidthForPos(pos, wrap_pos) - control.x - style.ItemInnerSpacing.x;
    // Wrapped only when too long and some room remains; with no room the label stays on one line.
    if (label_size.x > room && room > 0.0f) {
      wrap = room;
      label_size = ImGui::CalcTextSize(label, label_end, false, wrap);
    }
  }
  // At least one frame tall, so single-line controls line up with framed widgets.
  float height = std::max(label_size.y, ImGui::GetFrameHeight());
  float width = control.x + (has_label ? style.ItemInnerSpacing.x + label_size.x : 0.0f);
  // The hit area covers the control and its label, so clicking the label presses too.
  bool pressed = hit_area(label, ImVec2(width, height));
  LabeledControl out{pressed, ImGui::IsItemHovered(), {}, {}};
  out.min = ImVec2(pos.x, pos.y + (height - control.y) * 0.5f);
  out.max = ImVec2(out.min.x + control.x, out.min.y + control.y);
  if (has_label) {
    ImVec2 at(out.max.x + style.ItemInnerSpacing.x, pos.y + (height - label_size.y) * 0.5f);
    ImGui::GetWindowDrawList()->AddText(nullptr, 0.0f, at, ImGui::GetColorU32(ImGuiCol_Text), label, label_end, wrap);
  }
  return out;
}

}  // namespace

// A fixed table read by position: the options menu uses pal[2] as control and pal[13] as
// highlight, so reordering entries changes those colours.
const std::array<ImVec4, kPaletteSize>& palette() {
  static const std::array<ImVec4, kPaletteSize> table = {
      rgba(0x1C0F0C),        // bg
      rgba(0x261511),        // surface
      rgba(0x331D17),        // control
      rgba(0x42271F),        // control_hover
      rgba(0xF0B496, 0.15f), // border
      rgba(0xFFF6EE),        // text
      rgba(0xD6B8A6),        // text_secondary
      rgba(0x9E8070),        // text_muted
      rgba(0xF06E04),        // accent
      rgba(0xF7963C),        // accent_hover
      rgba(0xD65006),        // accent_pressed
      rgba(0xF06E04, 0.16f), // accent_soft
      rgba(0x1E0C04),        // on_accent
      rgba(0xF7BE28),        // highlight
      rgba(0x34D399),        // success
      rgba(0xF87171),        // error
      rgba(0x962814),        // ember
  };
  return table;
}

void apply(float scale) {
  // Zero, negative and NaN scales fall back to 1; the negated comparison is what catches NaN.
  if (!(scale > 0.0f)) scale = 1.0f;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // The renderer backend drops the old atlas textures and uploads the new ones.
  atlas->Clear();
  struct FontSpec {
    const unsigned char* data;
    unsigned long size;
    float base;
    const char* name;
  };
  const FontSpec specs[kFontCount] = {
      {talvenmor_font_dmsans_regular, talvenmor_font_dmsans_regular_size, kBodySize, "DM Sans Regular"},
      {talvenmor_font_dmsans_regular, talvenmor_font_dmsans_regular_size, kSmallSize, "DM Sans Regular"},
      {talvenmor_font_dmsans_semibold, talvenmor_font_dmsans_semibold_size, kButtonSize, "DM Sans SemiBold"},
      {talvenmor_font_dmsans_bold, talvenmor_font_dmsans_bold_size, kTitleSize, "DM Sans Bold"},
  };
  for (int i = 0; i < kFontCount; ++i) {
    // Each font is rasterised at its base size times the scale; a base of 16 at scale 1.5 gives 24
    // pixels, which set_style then measures as 16 units.
    g_fonts[i] = add_font(atlas, specs[i].data, specs[i].size, specs[i].base * scale, scale, specs[i].name);
  }
  ImGui::GetIO().FontDefault = g_fonts[kBody];
  set_style(scale);
}

ImFont* font_body() { return g_fonts[kBody]; }
ImFont* font_small() { return g_fonts[kSmall]; }
ImFont* font_button() { return g_fonts[kButton]; }
ImFont* font_title() { return g_fonts[kTitle]; }

// Pushes at the font's loaded size; a null font is passed with size 0.
void push_font(ImFont* font) { ImGui::PushFont(font, font ? font->LegacySize : 0.0f); }

void draw_backdrop(ImDrawList* list, ImVec2 min, ImVec2 max) {
  list->AddRectFilled(min, max, raw(color(Color::Bg)));
  float w = max.x - min.x, h = max.y - min.y, m = std::max(w, h);
  // Stacked translucent discs: their alpha adds up toward the centre.
  auto glow = [&](ImVec2 centre, ImVec4 c, float alpha, float radius) {
    ImU32 col = raw(with_alpha(c, alpha));
    // 32 discs from the full radius inward, each layered over all larger ones, so coverage grows
    // stepwise toward the centre.
    for (int k = 32; k >= 1; --k) list->AddCircleFilled(centre, k * radius / 32.0f, col, 64);
  };
  glow(ImVec2(min.x + 0.75f * w, min.y + 0.2f * h), color(Color::Ember), 0.028125f, 0.55f * m);
  glow(ImVec2(min.x + 0.15f * w, min.y + 0.95f * h), color(Color::Accent), 1.0f / 128.0f, 0.45f * m);
}

// Column rows draw their own look in nav_item; only the hit area comes from here.
bool nav_button(const char* id, ImVec2 size) { return hit_area(id, size); }

// Measures label and icon in the button font and lets CalcItemSize fill zero or negative size
// parts (zero width gives content plus padding), then draws by kind: Primary filled with the
// accent, Secondary with the control fill and a border, Ghost filled only while hovered or held.
bool button(const char* label, ImVec2 size, ButtonKind kind, const char* icon) {
  const char* label_end = ImGui::FindRenderedTextEnd(label);
  push_font(font_button());
  ImVec2 label_size = ImGui::CalcTextSize(label, label_end);
  ImVec2 icon_size = icon ? ImGui::CalcTextSize(icon) : ImVec2(0, 0);
  const ImGuiStyle& style = ImGui::GetStyle();
  float content = label_size.x + (icon ? icon_size.x + 8.0f : 0.0f);
  size = ImGui::CalcItemSize(size, content + style.FramePadding.x * 2, ImGui::GetFrameHeight());

  ImVec2 min = ImGui::GetCursorScreenPos();
  ImVec2 max(min.x + size.x, min.y + size.y);
  bool pressed = hit_area(label, size);
  bool hovered = ImGui::IsItemHovered();
  bool held = ImGui::IsItemActive();

  ImDrawList* list = ImGui::GetWindowDrawList();
  ImVec4 text;
  switch (kind) {
    case ButtonKind::Primary:
      // faded multiplies by the style alpha, so a button drawn under reduced alpha dims with it.
      list->AddRectFilled(min, max, faded(color(held ? Color::AccentPressed : hovered ? Color::AccentHover : Color::Accent)), 12);
      text = color(Color::OnAccent);
      break;
    case ButtonKind::Secondary:
      list->AddRectFilled(min, max, faded(held ? hover_of(Color::ControlHover) : color(hovered ? Color::ControlHover : Color::Control)), 12);
      list->AddRect(min, max, faded(color(Color::Border)), 12, 0, 1.0f);
      text = color(Color::Text);
      break;
    case ButtonKind::Ghost:
    default:
      if (hovered || held) list->AddRectFilled(min, max, faded(color(Color::Control)), 12);
      text = color(hovered ? Color::Text : Color::TextSecondary);
      break;
  }
  ImU32 text_col = faded(text);
  // Icon, an 8-unit gap and the label are centred as one block.
  float x = min.x + (size.x - content) * 0.5f;
  if (icon) {
    list->AddText(ImVec2(x, min.y + (size.y - icon_size.y) * 0.5f), text_col, icon);
    x += icon_size.x + 8.0f;
  }
  list->AddText(ImVec2(x, min.y + (size.y - label_size.y) * 0.5f), text_col, label, label_end);
  ImGui::PopFont();
  // The ring gets the style alpha because focus_ring draws with raw colours.
  focus_ring(min, max, 12, style.Alpha);
  return pressed;
}

bool toggle(const char* label, bool* value) {
  LabeledControl c = labeled_control(label, ImVec2(40, 22));
  // The value flips before drawing, so this frame already shows the new state.
  if (c.pressed) *value = !*value;
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImVec4 track = *value ? color(c.hovered ? Color::AccentHover : Color::Accent)
                        : (c.hovered ? hover_of(Color::ControlHover) : color(Color::ControlHover));
  // A 40x22 track with rounding 11 has fully round ends; the knob of radius 8 sits 11 units in
  // from the end matching the value.
  list->AddRectFilled(c.min, c.max, faded(track), 11);
  float knob_x = *value ? c.max.x - 11 : c.min.x + 11;
  list->AddCircleFilled(ImVec2(knob_x, c.min.y + 11), 8, faded(color(*value ? Color::OnAccent : Color::Text)), 24);
  focus_ring(c.min, c.max, 11);
  return c.pressed;
}

bool checkbox(const char* label, bool* value) {
  LabeledControl c = labeled_control(label, ImVec2(18, 18));
  if (c.pressed) *value = !*value;
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (*value) {
    list->AddRectFilled(c.min, c.max, faded(color(c.hovered ? Color::AccentHover : Color::Accent)), 4);
    // The check icon is drawn in the small font, centred in the 18-unit box.
    push_font(font_small());
    ImVec2 mark = ImGui::CalcTextSize(kIconCheck);
    list->AddText(ImVec2(c.min.x + (18 - mark.x) * 0.5f, c.min.y + (18 - mark.y) * 0.5f),
                  faded(color(Color::OnAccent)), kIconCheck);
    ImGui::PopFont();
  } else {
    list->AddRectFilled(c.min, c.max, faded(color(c.hovered ? Color::ControlHover : Color::Control)), 4);
    list->AddRect(c.min, c.max, faded(color(c.hovered ? Color::TextMuted : Color::Border)), 4, 0, 1.0f);
  }
  focus_ring(c.min, c.max, 4);
  return c.pressed;
}

// Draws ImGui's slider, then redraws the value text in the on-accent colour clipped to the grab,
// so the part of the number under the grab stays readable.
bool slider_int(const char* label, int* value, int min, int max, const char* format, ImGuiSliderFlags flags) {
  const ImVec2 frame_min = ImGui::GetCursorScreenPos();
  const ImVec2 frame_max(frame_min.x + ImGui::CalcItemWidth(), frame_min.y + ImGui::GetFrameHeight());
  const bool changed = ImGui::SliderInt(label, value, min, max, format, flags);
  // Skipped when the slider is hidden or the range holds a single value, where t would divide by
  // zero.
  if (!ImGui::IsItemVisible() || max <= min) return changed;
  // The grab as ImGui places it: 2 units inside the frame, one value wide
  // but at least GrabMinSize.
  constexpr float kGrabPadding = 2.0f;
  const float track = frame_max.x - frame_min.x - 2 * kGrabPadding;
  // A 204-wide frame for 0..100 has a 200 track; 200 / 101 is below GrabMinSize 14, so the grab is
  // 14.
  const float grab = std::min(std::max(track / static_cast<float>(max - min + 1), ImGui::GetStyle().GrabMinSize), track);
  const float t = static_cast<float>(std::clamp(*value, min, max) - min) / static_cast<float>(max - min);
  // Value 50 of 0..100 gives t 0.5 and a centre at 2 + 7 + 0.5 * 186 = 102 from the frame's left.
  const float centre = frame_min.x + kGrabPadding + grab * 0.5f + t * (track - grab);
  const ImVec4 clip(centre - grab * 0.5f, frame_min.y + kGrabPadding, centre + grab * 0.5f, frame_max.y - kGrabPadding);
  char text[64];
  // format must take one int, as for SliderInt.
  std::snprintf(text, sizeof text, format, *value);
  const ImVec2 size = ImGui::CalcTextSize(text);
  const ImVec2 at(frame_min.x + (frame_max.x - frame_min.x - size.x) * 0.5f,
                  frame_min.y + (frame_max.y - frame_min.y - size.y) * 0.5f);
  // The clip limits this copy to the grab; outside it the slider's own text shows.
  ImGui::GetWindowDrawList()->AddText(nullptr, 0.0f, at, faded(color(Color::OnAccent)), text, nullptr, 0.0f, &clip);
  return changed;
}

namespace {

// A long list ("D-pad Up, Left Stick Up") in a narrow cell stays whole: in
// the small font, on as many lines as it needs. Pushes the small font when
// it is used; returns the text's size.
struct CellText {
  ImVec2 size;
  float wrap = 0.0f;  // 0: one line in the current font
};

// Keeps the current font when the text fits in `room`; otherwise pushes the small font and wraps
// at `room`. The caller pops the font when wrap is not 0.
CellText cell_text(const char* text, float room) {
  CellText t{ImGui::CalcTextSize(text), 0.0f};
  if (t.size.x > room) {
    push_font(font_small());
    t.wrap = room;
    t.size = ImGui::CalcTextSize(text, nullptr, false, room);
  }
  return t;
}

}  // namespace

// Measures like binding_cell, so a table row can take the height of its tallest cell before any
// cell is drawn; pops the small font itself.
float binding_cell_height(const char* text, float width) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float frame = ImGui::GetFrameHeight();
  // At least 1, so the wrap width is never zero or negative.
  const CellText t = cell_text(text, std::max(width - 2 * style.FramePadding.x, 1.0f));
  if (t.wrap > 0.0f) ImGui::PopFont();
  return std::max(frame, t.size.y + 2 * style.FramePadding.y);
}

bool binding_cell(const char* id, const char* text, bool selected, float width, float min_height) {
  // A width of 0 or less fills the rest of the row.
  if (width <= 0.0f) width = ImGui::GetContentRegionAvail().x;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float frame = ImGui::GetFrameHeight();
  const float room = std::max(width - 2 * style.FramePadding.x, 1.0f);
  const CellText t = cell_text(text, room);
  const bool small = t.wrap > 0.0f;
  const ImVec2 text_size = t.size;
  // Tall enough for a frame, for the caller's minimum and for the wrapped text with padding.
  ImVec2 size(std::max(width, 1.0f), std::max({frame, min_height, text_size.y + 2 * style.FramePadding.y}));
  ImVec2 min = ImGui::GetCursorScreenPos();
  ImVec2 max(min.x + size.x, min.y + size.y);
  bool pressed = hit_area(id, size);
  bool hovered = ImGui::IsItemHovered();
  note_item_label(ImGui::GetItemID(), text);  // cells share one id label; their text tells them apart

  ImDrawList* list = ImGui::GetWindowDrawList();
  Color fill = selected ? Color::AccentSoft : hovered ? Color::ControlHover : Color::Control;
  list->AddRectFilled(min, max, faded(color(fill)), 8);
  list->AddRect(min, max, faded(color(selected ? Color::Accent : Color::Border)), 8, 0, 1.0f);

  // Compared as text, so only a cell reading exactly "None" is muted.
  Color ink = selected ? Color::Accent : std::strcmp(text, "None") == 0 ? Color::TextMuted : Color::Text;
  ImVec2 text_min(min.x + style.FramePadding.x, min.y + (size.y - text_size.y) * 0.5f);
  list->AddText(nullptr, 0.0f, text_min, faded(color(ink)), text, nullptr, small ? room : 0.0f);
  if (small) ImGui::PopFont();
  focus_ring(min, max, 8);
  return pressed;
}

// A colour with alpha 0 keeps the current text colour, and a null font keeps the current font.
void centered_text(const char* text, ImFont* font, ImVec4 color) {
  if (font) push_font(font);
  float width = ImGui::CalcTextSize(text).x;
  // Clamped at 0, so text wider than the window starts at its left edge.
  ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetWindowWidth() - width) * 0.5f));
  if (color.w > 0.0f) ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(text);
  if (color.w > 0.0f) ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
}

void section(const char* title) {
  // Starting a section closes any open one, so a page can chain section calls and leave the last
  // one to end_section, which draw_options_panel calls after each page.
  if (g_section_open) end_section();
  float width = ImGui::GetContentRegionAvail().x - 6.0f;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, color(Color::Surface));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 16));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 12.0f);
  // An auto-height bordered child; NavFlattened lets navigation cross section borders as if they
  // were one window.
  ImGui::BeginChild(title, ImVec2(width, 0),
                    ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding |
                        ImGuiChildFlags_NavFlattened);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  g_section_open = true;
  push_font(font_button());
  ImGui::TextUnformatted(title);
  ImGui::PopFont();
  // Item width and wrapping are pushed again inside the child because it has its own stacks, with
  // the same rule as the page body.
  ImGui::PushItemWidth(std::min(14.0f * ImGui::GetFontSize(), ImGui::GetContentRegionAvail().x * 0.5f));
  ImGui::PushTextWrapPos(0.0f);
}

void end_section() {
  // A no-op when no section is open; otherwise pops in reverse order of section's pushes and
  // leaves a 4-unit gap.
  if (!g_section_open) return;
  g_section_open = false;
  ImGui::PopTextWrapPos();
  ImGui::PopItemWidth();
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 4));
}

void mark_animating() { g_animating = true; }

// Returns whether anything was marked since the last call and clears the flag.
bool take_animating() { return std::exchange(g_animating, false); }

// Fits the logo to max_height, narrowing to available_width when that is positive and too small,
// centres it in the window's width and in a band of max_height, and reserves the band. A 300x100
// logo at height 40 in width 90 would be 120 wide, so it becomes 90x30, 5 below the band's top.
void logo_image(SDL_Texture* texture, ImVec2 size, float max_height, float available_width) {
  if (!texture || size.x <= 0 || size.y <= 0 || max_height <= 0) return;
  float h = max_height, w = h * size.x / size.y;
  if (w > available_width && available_width > 0) {
    w = available_width;
    h = w * size.y / size.x;
  }
  ImVec2 cursor = ImGui::GetCursorScreenPos();
  ImVec2 min(ImGui::GetWindowPos().x + (ImGui::GetWindowWidth() - w) * 0.5f, cursor.y + (max_height - h) * 0.5f);
  ImGui::GetWindowDrawList()->AddImage(ImTextureRef(reinterpret_cast<ImTextureID>(texture)), min,
                                       ImVec2(min.x + w, min.y + h));
  ImGui::Dummy(ImVec2(0, max_height));
}

// Crops an RGBA image in place to the box of pixels with alpha above 8 and updates width and
// height. Bad sizes, a short buffer or a fully transparent image leave it unchanged. A 10x10 image
// with opaque pixels in x 2..5 and y 3..4 becomes 4x2.
void trim_logo(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * std::size_t(height) * 4) return;
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (rgba[(std::size_t(y) * width + x) * 4 + 3] <= 8) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return;
  int w = right - left + 1, h = bottom - top + 1;
  // Each destination starts at or before its source, and no row's destination reaches the source
  // of a later row, so rows are read before being overwritten; memmove covers overlap within a
  // row.
  for (int y = 0; y < h; ++y) {
    std::memmove(&rgba[std::size_t(y) * w * 4], &rgba[(std::size_t(top + y) * width + left) * 4], std::size_t(w) * 4);
  }
  rgba.resize(std::size_t(w) * h * 4);
  width = w;
  height = h;
}

namespace {
std::unordered_map<ImGuiID, std::string>& item_labels() {
  // Process-wide like ImGui's item hooks that fill it; filled only while tests record labels.
  static std::unordered_map<ImGuiID, std::string> labels;
  return labels;
}
}  // namespace

// Turns ImGui's item hooks on or off for the current context; without a context nothing happens.
void record_item_labels(bool on) {
  if (ImGui::GetCurrentContext()) GImGui->TestEngineHookItems = on;
}

// Stores only while the hooks are on, so normal runs keep the map empty.
void note_item_label(ImGuiID id, const char* label) {
  if (id != 0 && label && ImGui::GetCurrentContext() && GImGui->TestEngineHookItems) item_labels()[id] = label;
}

// An empty string for an unknown id.
std::string item_label(ImGuiID id) {
  const auto it = item_labels().find(id);
  return it == item_labels().end() ? std::string() : it->second;
}

}  // namespace talvenmor::theme

// ImGui's item hooks (built with IMGUI_ENABLE_TEST_ENGINE), called only while
// record_item_labels is on: they keep each widget's label by its id.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, ImGuiID, const ImRect&, const ImGuiLastItemData*) {}
// Feeds each item's id and label into the same map binding_cell fills.
void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID id, const char* label, ImGuiItemStatusFlags) {
  talvenmor::theme::note_item_label(id, label);
}
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}
// Returns the recorded label for ImGui's debug tools, or null for an unknown id.
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID id) {
  const auto& labels = talvenmor::theme::item_labels();
  const auto it = labels.find(id);
  return it == labels.end() ? nullptr : it->second.c_str();
}
