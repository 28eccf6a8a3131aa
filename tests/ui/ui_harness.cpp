/*
 * Drives Dear ImGui on SDL's offscreen video driver with a software renderer and reads every frame
 * back as RGBA bytes for tests to inspect. The constructor stops at the first failed step, leaving
 * renderer_ null so ok() reports the failure, and the destructor undoes only what was made.
 * frame() lays out in interface units, renders at full pixel size over black and copies the result
 * into pixels_. Mouse position is stored and fed in at the next frame, while button and key
 * presses go in as SDL events. Free helpers find the first image in a draw list and compare or
 * blend colours.
 */
#include "ui/ui_harness.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include "app/app_image.h"
#include "base/file_io.h"
#include "files/hash.h"
#include "ui/theme.h"

namespace talvenmor::testing {

UiHarness::UiHarness(int width, int height, float scale) : width_(width), height_(height), scale_(scale) {
  // The hint must be set before the video subsystem starts.
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return;
  window_ = SDL_CreateWindow("talvenmor test", width, height, 0);
  if (!window_) return;
  renderer_ = SDL_CreateRenderer(window_, SDL_SOFTWARE_RENDERER);
  if (!renderer_) return;
  ImGui::CreateContext();
  // No imgui.ini is read or written, so runs share no window state.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui_ImplSDL3_InitForSDLRenderer(window_, renderer_);
  ImGui_ImplSDLRenderer3_Init(renderer_);
  theme::apply(scale);
}

UiHarness::~UiHarness() {
  // The ImGui context and backends exist only when the renderer was made, so they are shut down
  // only then.
  if (renderer_) {
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer_);
  }
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void UiHarness::frame(const std::function<void()>& draw) {
  ImGui_ImplSDLRenderer3_NewFrame();
  ImGui_ImplSDL3_NewFrame();
  // Layout in interface units, rasterised at full pixel size.
  ImGuiIO& io = ImGui::GetIO();
  // The backends set these from the window in pixels; dividing the size and multiplying the
  // framebuffer scale by scale_ gives units. Example: 800 pixels at scale 2 are 400 units with a
  // framebuffer scale of 2.
  io.DisplaySize = ImVec2(io.DisplaySize.x / scale_, io.DisplaySize.y / scale_);
  io.DisplayFramebufferScale = ImVec2(io.DisplayFramebufferScale.x * scale_, io.DisplayFramebufferScale.y * scale_);
  // The stored mouse position, in window pixels, enters ImGui as units at every frame.
  io.AddMousePosEvent(mouse_x_ / scale_, mouse_y_ / scale_);
  ImGui::NewFrame();
  draw();
  ImGui::Render();
  // A black clear, which the colour expectations in the tests blend over.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // The backend scales only clip rectangles by the framebuffer scale; the
  // renderer's scale does the geometry.
  ImVec2 fb = io.DisplayFramebufferScale;
  // Reset to 1 after drawing so the read-back covers the whole window in pixels.
  SDL_SetRenderScale(renderer_, fb.x, fb.y);
  ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer_);
  SDL_SetRenderScale(renderer_, 1.0f, 1.0f);
  SDL_Surface* shot = SDL_RenderReadPixels(renderer_, nullptr);
  // Converted to RGBA32 so each pixel is stored as r, g, b, a bytes.
  SDL_Surface* rgba = shot ? SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGBA32) : nullptr;
  // Zeroed at the exact window size even when the read fails, so pixel() stays in range; rows are
  // copied one by one because the surface pitch may exceed width * 4.
  pixels_.assign(std::size_t(width_) * height_ * 4, 0);
  if (rgba) {
    for (int y = 0; y < std::min(height_, rgba->h); ++y) {
      const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + std::size_t(y) * rgba->pitch;
      std::copy(row, row + std::size_t(std::min(width_, rgba->w)) * 4, &pixels_[std::size_t(y) * width_ * 4]);
    }
  }
  SDL_DestroySurface(rgba);
  SDL_DestroySurface(shot);
  SDL_RenderPresent(renderer_);
}

void UiHarness::send(SDL_Event& event) {
  ImGui_ImplSDL3_ProcessEvent(&event);
}

void UiHarness::mouse_move(float x, float y) {
  // Only stored; ImGui sees it at the next frame().
  mouse_x_ = x;
  mouse_y_ = y;
}

void UiHarness::mouse_button(bool down) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
  // The event is tagged with the harness window's id and placed at the stored mouse position.
  e.button.windowID = SDL_GetWindowID(window_);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.down = down;
  e.button.x = mouse_x_;
  e.button.y = mouse_y_;
  send(e);
}

void UiHarness::click(float x, float y, const std::function<void()>& draw) {
  mouse_move(x, y);
  draw();
  mouse_button(true);
  draw();
  mouse_button(false);
  draw();
}

void UiHarness::key(SDL_Keycode key, SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.windowID = SDL_GetWindowID(window_);
  e.key.key = key;
  e.key.scancode = scancode;
  e.key.down = down;
  send(e);
}

Rgba UiHarness::pixel(int x, int y) const {
  // No bounds check: x must lie in [0, width) and y in [0, height).
  const std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::string UiHarness::sha1() const { return to_hex(talvenmor::sha1(pixels_.data(), pixels_.size())); }

void UiHarness::save(const std::string& name) const { save_png(name, width_, height_, pixels_); }

void save_png(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba) {
  const char* dir = std::getenv("TALVENMOR_SCREENSHOT_DIR");
  // Does nothing when the variable is unset or empty, or when no frame has been read back.
  if (!dir || !*dir || rgba.empty()) return;
  std::filesystem::create_directories(dir);
  std::string path = (std::filesystem::path(dir) / (name + ".png")).string();
  Image image;
  image.width = width;
  image.height = height;
  image.pixels = rgba;
  write_file_atomic(path, encode_png(image));
}

DrawnImage image_in(const ImDrawList* list) {
  DrawnImage out;
  ImTextureID font = ImGui::GetIO().Fonts->TexRef.GetTexID();
  for (const ImDrawCmd& cmd : list->CmdBuffer) {
    ImTextureID tex = cmd.GetTexID();
    // Skips the font atlas, invalid textures and empty commands; only the first remaining command
    // is measured.
    if (tex == font || tex == ImTextureID_Invalid || cmd.ElemCount == 0) continue;
    out.found = true;
    out.texture = tex;
    for (unsigned i = 0; i < cmd.ElemCount; ++i) {
      // Vertices are reached through the index buffer, so the box covers exactly the command's
      // triangles.
      ImVec2 p = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i]].pos;
      out.min = ImVec2(std::min(out.min.x, p.x), std::min(out.min.y, p.y));
      out.max = ImVec2(std::max(out.max.x, p.x), std::max(out.max.y, p.y));
    }
    break;
  }
  return out;
}

bool near(Rgba a, Rgba b, int tolerance) {
  // Alpha is not compared.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

Rgba rgb_of(const ImVec4& c) {
  // Each channel is scaled to 0..255 and rounded; alpha is always 255.
  return {int(std::lround(c.x * 255)), int(std::lround(c.y * 255)), int(std::lround(c.z * 255)), 255};
}

Rgba blend(const ImVec4& top, float alpha, Rgba bottom) {
  // Example: a channel of 1.0 at alpha 0.5 over 0 gives lround(127.5) = 128.
  auto mix = [&](float t, int b) { return int(std::lround(t * 255 * alpha + b * (1 - alpha))); };
  return {mix(top.x, bottom.r), mix(top.y, bottom.g), mix(top.z, bottom.b), 255};
}

}  // namespace talvenmor::testing
