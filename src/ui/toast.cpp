/*
 * Queues short notification cards and draws them stacked down the top-right corner of the display.
 * `show` copies the title, message and optional RGBA picture into a Toast and appends it, dropping
 * the oldest past kMaxQueued. Each `draw` first erases toasts whose fade-out has ended, then
 * starts the clocks of the first kMaxVisible waiting ones, then draws those in queue order, each
 * window's height pushing the next one down. Picture textures are made lazily while drawing, on
 * the current renderer, and destroyed on removal, on `clear` and when the renderer changes.
 */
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

void drop_texture(SDL_Texture*& texture) {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
}

struct Dot {
  theme::Color color;
  float radius;
};

// Unknown styles fall back to the Plain accent dot; only Highlight gets the larger radius.
Dot dot_of(Style style) {
  switch (style) {
    case Style::Success: return {theme::Color::Success, 5.0f};
    case Style::Error: return {theme::Color::Error, 5.0f};
    case Style::Highlight: return {theme::Color::Highlight, 6.0f};
    case Style::Plain:
    default: return {theme::Color::Accent, 5.0f};
  }
}

// Fades in over 250 ms, stays opaque until duration + 250 ms, then fades out over 250 ms. With a
// 500 ms duration, 100 ms gives 0.4 and 900 ms gives 1 - (900 - 750) / 250 = 0.4.
float opacity(std::uint64_t shown_at, std::uint64_t duration_ns, std::uint64_t now) {
  std::uint64_t elapsed = now - shown_at;
  float a = 1.0f;
  if (elapsed < kFadeNs) {
    a = float(elapsed) / float(kFadeNs);
  } else if (elapsed > duration_ns + kFadeNs) {
    a = 1.0f - float(elapsed - duration_ns - kFadeNs) / float(kFadeNs);
  }
  return std::clamp(a, 0.0f, 1.0f);
}

}  // namespace

Toasts::Toasts(SDL_Renderer* renderer) : renderer_(renderer) {}

Toasts::~Toasts() { clear(); }

// An installed clock replaces SDL's nanosecond tick counter.
std::uint64_t Toasts::now_ns() const { return clock_ ? clock_() : SDL_GetTicksNS(); }

void Toasts::make_texture(Toast& t) {
  // Runs every frame, so these checks keep it to one successful creation per toast.
  if (t.pixels.empty() || t.texture || !renderer_) return;
  // ABGR8888 is the byte order R, G, B, A on little-endian machines.
  SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
  if (!tex) return;  // drawn without a picture; tried again next time
  if (!SDL_UpdateTexture(tex, nullptr, t.pixels.data(), t.width * 4)) {
    SDL_DestroyTexture(tex);
    return;
  }
  // Pictures 64 pixels wide or less keep hard pixel edges when scaled up to 80 units tall.
  SDL_SetTextureScaleMode(tex, t.width > 64 ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  t.texture = tex;
}

void Toasts::draw_one(Toast& t, float a, float& y) {
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
  make_texture(t);

  char name[32];
  // The id gives each toast its own ImGui window, so sizes and positions do not mix between cards.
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
    // The picture is scaled to 80 units tall; if that is wider than 140 the width is capped
    // instead, e.g. 200x100 gives 160 wide, so it becomes 140x70.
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
    // Centres a text block shorter than the picture beside it: an 80-tall picture and 40-tall text
    // move the text down 20.
    if (block < h) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (h - block) * 0.5f);
  }

  ImGui::BeginGroup();
  ImVec2 p = ImGui::GetCursorScreenPos();
  Dot dot = dot_of(t.style);
  ImVec4 dot_color = theme::color(dot.color);
  dot_color.w *= a;
  // The dot sits in a 22-unit gutter left of the title.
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

  // Read before End, while the auto-resized window is current; this advances the next toast's top.
  y += ImGui::GetWindowHeight() + kGap;
  ImGui::End();
  // Popped after End because Begin and the window's contents used all three values.
  ImGui::PopStyleVar(3);
}

void Toasts::show(const std::string& title, const std::string& message, const std::uint8_t* pixels, int width, int height,
          int ms, Style style) {
  Toast t;
  t.title = title;
  t.message = message;
  if (pixels && width > 0 && height > 0) {
    // The caller's buffer must hold width * height * 4 bytes; size_t keeps the product from
    // overflowing int.
    t.pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    t.width = width;
    t.height = height;
  }
  t.id = ++counter_;
  // Durations below 500 ms, including 0 or negative, are raised to 500 ms.
  t.duration_ns = std::uint64_t(std::max(ms, kMinVisibleMs)) * kNsPerMs;
  t.style = style;
  toasts_.push_back(std::move(t));
  // Trimming drops from the front, so a toast still on screen can vanish.
  while (toasts_.size() > std::size_t(kMaxQueued)) {
    drop_texture(toasts_.front().texture);
    toasts_.pop_front();
  }
}

void Toasts::draw(float top) {
  if (toasts_.empty()) return;
  std::uint64_t now = now_ns();
  // A tick of 0 would leave a started toast looking unstarted.
  if (now == 0) now = 1;  // 0 marks a waiting toast

  for (auto it = toasts_.begin(); it != toasts_.end();) {
    // Waiting toasts, with shown_at 0, never expire here; expiry is one full fade-in plus fade-out
    // after the duration.
    if (it->shown_at != 0 && now >= it->shown_at + it->duration_ns + 2 * kFadeNs) {
      drop_texture(it->texture);
      it = toasts_.erase(it);
    } else {
      ++it;
    }
  }
  int started = 0;
  for (Toast& t : toasts_) {
    // Only the front kMaxVisible toasts start, so later ones wait their turn and keep their full
    // time.
    if (started++ == kMaxVisible) break;
    if (t.shown_at == 0) t.shown_at = now;
  }

  // `top` lets the caller keep the stack below something, but never nearer the edge than kEdge.
  float y = std::max(kEdge, top);
  int drawn = 0;
  for (Toast& t : toasts_) {
    if (drawn++ == kMaxVisible || t.shown_at == 0) break;
    draw_one(t, opacity(t.shown_at, t.duration_ns, now), y);
  }
}

void Toasts::set_renderer(SDL_Renderer* renderer) {
  // Textures belong to the renderer that made them.
  if (renderer != renderer_) {
    for (Toast& t : toasts_) drop_texture(t.texture);
  }
  // Dropped textures are rebuilt on the new renderer the next time their toast is drawn.
  renderer_ = renderer;
}

void Toasts::clear() {
  for (Toast& t : toasts_) drop_texture(t.texture);
  toasts_.clear();
}

}  // namespace talvenmor::toast
