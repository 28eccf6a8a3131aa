// Short-lived notification cards stacked in the top-right corner. The
// application owns one queue; main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace talvenmor::toast {

// The kind of news; selects the dot. Other values draw like Plain.
enum class Style : int { Plain = 0, Success = 1, Error = 2, Highlight = 3 };

inline constexpr int kMaxQueued = 32;
inline constexpr int kMaxVisible = 4;

// Clock for the timing, in nanoseconds; null means SDL_GetTicksNS. For tests.
using Clock = std::uint64_t (*)();

class Toasts {
 public:
  // `renderer` makes the picture textures; null draws toasts without pictures
  // until one is set.
  explicit Toasts(SDL_Renderer* renderer = nullptr);
  ~Toasts();
  Toasts(const Toasts&) = delete;
  Toasts& operator=(const Toasts&) = delete;

  // Queues a toast, fully visible for `ms` milliseconds (at least 500). The
  // picture (RGBA, rows top to bottom, no padding) is copied at once; null
  // pixels or a non-positive size mean no picture.
  void show(const std::string& title, const std::string& message = {}, const std::uint8_t* pixels = nullptr,
            int width = 0, int height = 0, int ms = 2500, Style style = Style::Plain);

  // Updates timing and draws the visible toasts. Call inside an ImGui frame,
  // after every other window of that frame. The stack starts no higher than
  // `top` (interface units), so it can leave a title above it uncovered.
  void draw(float top = 0.0f);

  // True while any toast is queued, visible or waiting.
  bool active() const { return !toasts_.empty(); }

  // Renderer for picture textures; null destroys the textures (they are made
  // again from the kept pixels once a renderer is set).
  void set_renderer(SDL_Renderer* renderer);

  // Drops every toast and its texture.
  void clear();

  void set_clock(Clock clock) { clock_ = clock; }

 private:
  struct Toast {
    std::string title;
    std::string message;
    std::vector<std::uint8_t> pixels;  // RGBA, empty without a picture
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t duration_ns = 0;  // fully visible time
    Style style = Style::Plain;
    std::uint64_t shown_at = 0;  // clock time of the first draw; 0 while waiting
    SDL_Texture* texture = nullptr;
    std::uint32_t id = 0;
  };

  std::uint64_t now_ns() const;
  void make_texture(Toast& t);
  void draw_one(Toast& t, float alpha, float& y);

  std::deque<Toast> toasts_;
  std::uint32_t counter_ = 0;
  SDL_Renderer* renderer_ = nullptr;
  Clock clock_ = nullptr;
};

}  // namespace talvenmor::toast
