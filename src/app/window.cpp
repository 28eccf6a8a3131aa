/*
 * Creates the window hidden, then its renderer, the ImGui context and both backends. A failure
 * returns the SDL error and drops whatever was already made.
 */
#include "app/window.h"

#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <utility>

namespace talvenmor {

Window::Opened Window::open(const WindowRequest& request) {
  // Holding the window in a unique_ptr lets each early return destroy the SDL objects made so far
  // through ~Window.
  std::unique_ptr<Window> w(new Window);
  w->window_ = SDL_CreateWindow(request.title, request.width, request.height,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
  if (!w->window_) return {nullptr, SDL_GetError()};
  SDL_SetWindowMinimumSize(w->window_, request.min_width, request.min_height);
  if (request.position) SDL_SetWindowPosition(w->window_, request.position->x, request.position->y);
  w->renderer_ = SDL_CreateRenderer(w->window_, nullptr);
  if (!w->renderer_) return {nullptr, SDL_GetError()};

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  // With no file name, ImGui keeps no layout file on disk.
  io.IniFilename = nullptr;
  // The flag is set before the backends start, so ~Window also tears down the context.
  w->imgui_ready_ = true;
  ImGui_ImplSDL3_InitForSDLRenderer(w->window_, w->renderer_);
  ImGui_ImplSDLRenderer3_Init(w->renderer_);
  return {std::move(w), {}};
}

Window::~Window() {
  if (imgui_ready_) {
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
  }
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

}  // namespace talvenmor
