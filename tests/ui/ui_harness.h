// A real window for interface tests: SDL's offscreen video driver, a software
// renderer, and Dear ImGui's SDL3 and SDL_Renderer3 backends. Frames are read
// back as RGBA pixels. With TALVENMOR_SCREENSHOT_DIR set, `save` writes PNGs
// there for a person to look at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <imgui.h>

namespace talvenmor::testing {

struct Rgba {
  int r, g, b, a;
};

class UiHarness {
 public:
  // `scale` is the interface scale: layout in units, pixels = units x scale.
  UiHarness(int width, int height, float scale = 1.0f);
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  bool ok() const { return renderer_ != nullptr; }
  SDL_Renderer* renderer() const { return renderer_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // One interface frame: `draw` runs between NewFrame and Render; the frame is
  // rendered over black and read back.
  void frame(const std::function<void()>& draw);

  // Injected SDL mouse events, in window pixels; they reach ImGui at the next frame.
  void mouse_move(float x, float y);
  void mouse_button(bool down);
  void key(SDL_Keycode key, SDL_Scancode scancode, bool down);
  // A left click at a window pixel, seen over three calls of `draw` (each one
  // whole frame): moved there, pressed, released.
  void click(float x, float y, const std::function<void()>& draw);

  Rgba pixel(int x, int y) const;
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  std::string sha1() const;
  void save(const std::string& name) const;

 private:
  void send(SDL_Event& event);

  int width_, height_;
  float scale_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::vector<std::uint8_t> pixels_;
  float mouse_x_ = 0, mouse_y_ = 0;
};

// Writes RGBA rows as `name`.png into TALVENMOR_SCREENSHOT_DIR when it is set.
void save_png(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba);

// Screen rectangle (in units) and texture of the first image in a draw list.
struct DrawnImage {
  bool found = false;
  ImTextureID texture = ImTextureID_Invalid;
  ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
};
DrawnImage image_in(const ImDrawList* list);

// Channel-wise closeness of two colours.
bool near(Rgba a, Rgba b, int tolerance);
// A palette colour (alpha ignored) as 8-bit channels.
Rgba rgb_of(const ImVec4& c);
// `top` with alpha `alpha` over `bottom`, as the renderer blends.
Rgba blend(const ImVec4& top, float alpha, Rgba bottom);

}  // namespace talvenmor::testing
