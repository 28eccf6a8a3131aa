#include "ui/theme.h"

namespace talvenmor::theme {
namespace {

ImVec4 rgba(std::uint32_t rgb, float alpha = 1.0f) {
  return ImVec4(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha);
}

ImFont* g_fonts[4] = {};

}  // namespace

const std::array<ImVec4, kPaletteSize>& palette() {
  static const std::array<ImVec4, kPaletteSize> table = {
      rgba(0x1C0F0C), rgba(0x261511), rgba(0x331D17), rgba(0x42271F), rgba(0xF0B496, 0.15f), rgba(0xFFF6EE),
      rgba(0xD6B8A6), rgba(0x9E8070), rgba(0xF06E04), rgba(0xF7963C), rgba(0xD65006), rgba(0xF06E04, 0.16f),
      rgba(0x1E0C04), rgba(0xF7BE28), rgba(0x34D399), rgba(0xF87171), rgba(0x962814),
  };
  return table;
}

void apply(float scale) {
  if (scale <= 0.0f) scale = 1.0f;
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  ImFont* font = io.Fonts->AddFontDefault();
  for (ImFont*& f : g_fonts) f = font;
  ImGui::GetStyle() = ImGuiStyle();
}

ImFont* font_body() { return g_fonts[0]; }
ImFont* font_small() { return g_fonts[1]; }
ImFont* font_button() { return g_fonts[2]; }
ImFont* font_title() { return g_fonts[3]; }
void push_font(ImFont* font) { ImGui::PushFont(font, font ? font->LegacySize : 0.0f); }

void draw_backdrop(ImDrawList* list, ImVec2 min, ImVec2 max) {
  list->AddRectFilled(min, max, ImGui::GetColorU32(palette()[0]));
}
bool nav_button(const char* id, ImVec2 size) { return ImGui::InvisibleButton(id, size, ImGuiButtonFlags_EnableNav); }
bool button(const char* label, ImVec2 size, ButtonKind, const char*) { return ImGui::Button(label, size); }
bool toggle(const char* label, bool* value) { return ImGui::Checkbox(label, value); }
bool checkbox(const char* label, bool* value) { return ImGui::Checkbox(label, value); }
bool binding_cell(const char* id, const char* text, bool, float width) {
  ImGui::PushID(id);
  bool pressed = ImGui::Button(text, ImVec2(width, 0));
  ImGui::PopID();
  return pressed;
}
void centered_text(const char* text, ImFont*, ImVec4) { ImGui::TextUnformatted(text); }
void section(const char* title) { ImGui::SeparatorText(title); }
void end_section() {}
void logo_image(SDL_Texture*, ImVec2, float, float) {}
void trim_logo(std::vector<std::uint8_t>&, int&, int&) {}

}  // namespace talvenmor::theme
