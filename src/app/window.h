// The application's one window: the SDL window, its renderer, and the Dear
// ImGui context with its SDL3 and SDL_Renderer backends drawing into it.
#pragma once

#include <SDL3/SDL.h>

#include <memory>
#include <optional>
#include <string>

namespace talvenmor {

// Where and how large the window opens; it stays hidden until shown.
struct WindowRequest {
  const char* title = "";
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::optional<SDL_Point> position;
};

class Window {
 public:
  // Nothing is left open when opening fails; `error` says why.
  struct Opened {
    std::unique_ptr<Window> window;
    std::string error;
  };
  static Opened open(const WindowRequest& request);

  // The backends go before the context, and both before the renderer and
  // window they draw into.
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }

 private:
  Window() = default;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool imgui_ready_ = false;
};

}  // namespace talvenmor
