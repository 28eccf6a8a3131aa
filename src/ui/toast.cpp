#include "ui/toast.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/theme.h"

namespace talvenmor::toast {
namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
constexpr std::uint64_t kFadeNs = 250 * kNsPerMs;
constexpr int kMinVisibleMs = 500;
constexpr float kEdge = 16.0f;         // distance from the top and right edges
constexpr float kGap = 8.0f;           // between stacked toasts
constexpr float kPictureHeight = 80.0f;
constexpr float kPictureMaxWidth = 140.0f;
constexpr float kTitleWrap = 300.0f;
constexpr float kMessageWrap = 320.0f;

struct Toast {
  std::string title;
  std::string message;
  std::vector<std::uint8_t> pixels;  // RGBA, empty without a picture
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t duration_ns = 0;     // fully visible time
  Style style = Style::Plain;
  std::uint64_t shown_at = 0;        // clock time of the first draw; 0 while waiting
  SDL_Texture* texture = nullptr;
  std::uint32_t id = 0;
};

std::deque<Toast> g_toasts;
std::uint32_t g_counter = 0;
SDL_Renderer* g_renderer = nullptr;
Clock g_clock = nullptr;

std::uint64_t now_ns() { return g_clock ? g_clock() : SDL_GetTicksNS(); }

void drop_texture(Toast& t) {
  if (t.texture) SDL_DestroyTexture(t.texture);
  t.texture = nullptr;
}

struct Dot {
  theme::Color color;
  float radius;
};

Dot dot_of(Style style) {
  switch (style) {
    case Style::Success: return {theme::Color::Success, 5.0f};
    case Style::Error: return {theme::Color::Error, 5.0f};
    case Style::Highlight: return {theme::Color::Highlight, 6.0f};
    case Style::Plain:
    default: return {theme::Color::Accent, 5.0f};
  }
}

float opacity(const Toast& t, std::uint64_t now) {
  std::uint64_t elapsed = now - t.shown_at;
  float a = 1.0f;
  if (elapsed < kFadeNs) {
    a = float(elapsed) / float(kFadeNs);
  } else if (elapsed > t.duration_ns + kFadeNs) {
    a = 1.0f - float(elapsed - t.duration_ns - kFadeNs) / float(kFadeNs);
  }
  return std::clamp(a, 0.0f, 1.0f);
}

void make_texture(Toast& t) {
  if (t.pixels.empty() || t.texture || !g_renderer) return;
  // ABGR8888 is the byte order R, G, B, A on little-endian machines.
  SDL_Texture* tex = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
  if (!tex) return;  // drawn without a picture; tried again next time
  if (!SDL_UpdateTexture(tex, nullptr, t.pixels.data(), t.width * 4)) {
    SDL_DestroyTexture(tex);
    return;
  }
  SDL_SetTextureScaleMode(tex, t.width > 64 ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  t.texture = tex;
}

void draw_one(Toast& t, float a, float& y) {
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
  make_texture(t);

  char name[32];
  std::snprintf(name, sizeof name, "##toast%u", t.id);
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x - kEdge, y), ImGuiCond_Always, ImVec2(1, 0));
  ImGui::SetNextWindowBgAlpha(0.94f * a);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, a);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 12));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 16.0f);
  ImGui::Begin(name, nullptr, kFlags);
  // Above the settings menu and every other window.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());

  if (t.texture) {
    float h = kPictureHeight, w = kPictureHeight * float(t.width) / float(t.height);
    if (w > kPictureMaxWidth) {
      w = kPictureMaxWidth;
      h = kPictureMaxWidth * float(t.height) / float(t.width);
    }
    ImGui::Image(ImTextureRef(reinterpret_cast<ImTextureID>(t.texture)), ImVec2(w, h));
    ImGui::SameLine();
    float block = ImGui::CalcTextSize(t.title.c_str(), nullptr, false, kTitleWrap).y;
    if (!t.message.empty()) {
      theme::push_font(theme::font_small());
      block += ImGui::GetStyle().ItemSpacing.y + ImGui::CalcTextSize(t.message.c_str(), nullptr, false, kMessageWrap).y;
      ImGui::PopFont();
    }
    if (block < h) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (h - block) * 0.5f);
  }

  ImGui::BeginGroup();
  ImVec2 p = ImGui::GetCursorScreenPos();
  Dot dot = dot_of(t.style);
  ImVec4 dot_color = theme::color(dot.color);
  dot_color.w *= a;
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + 8, p.y + 11), dot.radius,
                                              ImGui::ColorConvertFloat4ToU32(dot_color));
  ImGui::SetCursorScreenPos(ImVec2(p.x + 22, p.y));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kTitleWrap);
  ImGui::TextUnformatted(t.title.c_str());
  ImGui::PopTextWrapPos();
  if (!t.message.empty()) {
    theme::push_font(theme::font_small());
    ImGui::PushStyleColor(ImGuiCol_Text, theme::color(theme::Color::TextSecondary));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kMessageWrap);
    ImGui::TextUnformatted(t.message.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
  }
  ImGui::EndGroup();

  y += ImGui::GetWindowHeight() + kGap;
  ImGui::End();
  ImGui::PopStyleVar(3);
}

}  // namespace

void show(const std::string& title, const std::string& message, const std::uint8_t* pixels, int width, int height,
          int ms, Style style) {
  Toast t;
  t.title = title;
  t.message = message;
  if (pixels && width > 0 && height > 0) {
    t.pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    t.width = width;
    t.height = height;
  }
  t.id = ++g_counter;
  t.duration_ns = std::uint64_t(std::max(ms, kMinVisibleMs)) * kNsPerMs;
  t.style = style;
  g_toasts.push_back(std::move(t));
  while (g_toasts.size() > std::size_t(kMaxQueued)) {
    drop_texture(g_toasts.front());
    g_toasts.pop_front();
  }
}

void draw(float top) {
  if (g_toasts.empty()) return;
  std::uint64_t now = now_ns();
  if (now == 0) now = 1;  // 0 marks a waiting toast

  for (auto it = g_toasts.begin(); it != g_toasts.end();) {
    if (it->shown_at != 0 && now >= it->shown_at + it->duration_ns + 2 * kFadeNs) {
      drop_texture(*it);
      it = g_toasts.erase(it);
    } else {
      ++it;
    }
  }
  int started = 0;
  for (Toast& t : g_toasts) {
    if (started++ == kMaxVisible) break;
    if (t.shown_at == 0) t.shown_at = now;
  }

  float y = std::max(kEdge, top);
  int drawn = 0;
  for (Toast& t : g_toasts) {
    if (drawn++ == kMaxVisible || t.shown_at == 0) break;
    draw_one(t, opacity(t, now), y);
  }
}

bool active() { return !g_toasts.empty(); }

void set_renderer(SDL_Renderer* renderer) {
  // Textures belong to the renderer that made them.
  if (renderer != g_renderer) {
    for (Toast& t : g_toasts) drop_texture(t);
  }
  g_renderer = renderer;
}

void clear() {
  for (Toast& t : g_toasts) drop_texture(t);
  g_toasts.clear();
}

void set_clock(Clock clock) { g_clock = clock; }

}  // namespace talvenmor::toast
