// Interface figures: theme::apply at several font scales (rebuild plus the
// first frame that bakes the glyphs), and the CPU time of a frame drawing the
// theme's widgets with four toasts. Offscreen window, software renderer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include "ui/theme.h"
#include "ui/toast.h"

using namespace talvenmor;
using Clock = std::chrono::steady_clock;

namespace {

double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// Draws one full ImGui frame: either the theme's widgets or a single line of text, then the
// toasts, then everything is rendered. Layout is done in unscaled units and scaled back up when
// drawn.
void frame(SDL_Renderer* renderer, float scale, bool widgets, toast::Toasts& toasts) {
  ImGui_ImplSDLRenderer3_NewFrame();
  ImGui_ImplSDL3_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // ImGui_ImplSDL3_NewFrame sets DisplaySize from the window on every frame, so this division
  // never builds up across frames; at scale 2, a 1280x800 window lays out as 640x400.
  io.DisplaySize = ImVec2(io.DisplaySize.x / scale, io.DisplaySize.y / scale);
  io.DisplayFramebufferScale = ImVec2(scale, scale);
  ImGui::NewFrame();
  if (widgets) {
    // Static, so the toggle and checkbox keep their state from one frame to the next.
    static bool a = true, b = false;
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    theme::section("Section");
    theme::button("Continue", ImVec2(200, 40), theme::ButtonKind::Primary, theme::kIconPlay);
    theme::toggle("Toggle", &a);
    theme::checkbox("Checkbox", &b);
    theme::binding_cell("cell", "Keyboard X", false, 160);
    theme::end_section();
    ImGui::End();
  } else {
    ImGui::TextUnformatted("Talvenmor");
  }
  toasts.draw();
  ImGui::Render();
  // The scale is set only for this draw and reset to 1 afterwards, so later rendering is not
  // scaled.
  SDL_SetRenderScale(renderer, scale, scale);
  ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
  SDL_SetRenderScale(renderer, 1, 1);
}

}  // namespace

int main() {
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  if (!SDL_Init(SDL_INIT_VIDEO)) return 1;
  SDL_Window* window = SDL_CreateWindow("bench", 1280, 800, 0);
  // The software renderer does all of its rendering on the processor, so that cost falls inside
  // the timed frame.
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, SDL_SOFTWARE_RENDERER) : nullptr;
  if (!renderer) return 1;
  ImGui::CreateContext();
  // With no ini file name, ImGui neither reads nor writes saved window settings.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
  ImGui_ImplSDLRenderer3_Init(renderer);
  toast::Toasts toasts;

  std::printf("theme::apply, then the first frame (glyphs baked on demand):\n");
  // The final 1.0 measures a return to a scale that was already applied earlier in the loop.
  for (float scale : {1.0f, 1.5f, 2.0f, 3.0f, 1.0f}) {
    auto t = Clock::now();
    theme::apply(scale);
    double apply_us = us_since(t);
    t = Clock::now();
    frame(renderer, scale, true, toasts);
    std::printf("  scale %.1f: apply %.0f us, first frame %.0f us\n", scale, apply_us, us_since(t));
  }

  theme::apply(1.0f);
  // The toasts are given the renderer before show is handed thumbnail pixels.
  toasts.set_renderer(renderer);
  // A flat grey 240x160 image with 4 bytes per pixel, 153600 bytes in all.
  std::vector<std::uint8_t> thumb(240 * 160 * 4, 128);
  for (int i = 0; i < 4; ++i) toasts.show("Saved to slot 3", "Mar 14, 18:02 | 12:41 played", thumb.data(), 240, 160, 60000);
  std::vector<double> us;
  for (int i = 0; i < 300; ++i) {
    auto t = Clock::now();
    frame(renderer, 1.0f, true, toasts);
    us.push_back(us_since(t));
  }
  // Sorted so that, of the 300 frames, index 150 is the median and index 297 is p99.
  std::sort(us.begin(), us.end());
  std::printf("widgets + 4 toasts, 300 frames (ImGui + software rendering): median %.0f us, p99 %.0f us\n",
              us[us.size() / 2], us[us.size() * 99 / 100]);

  // Teardown runs in reverse: the toasts are emptied and let go of the renderer before the ImGui
  // backends, the renderer and the window are destroyed.
  toasts.clear();
  toasts.set_renderer(nullptr);
  ImGui_ImplSDLRenderer3_Shutdown();
  ImGui_ImplSDL3_Shutdown();
  ImGui::DestroyContext();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
