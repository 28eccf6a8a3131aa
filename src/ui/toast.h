// Short-lived notification cards stacked in the top-right corner. One queue
// for the whole program; main thread only.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Renderer;

namespace talvenmor::toast {

// The kind of news; selects the dot. Other values draw like Plain.
enum class Style : int { Plain = 0, Success = 1, Error = 2, Highlight = 3 };

inline constexpr int kMaxQueued = 32;
inline constexpr int kMaxVisible = 4;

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
bool active();

// Renderer for picture textures; null destroys the textures (they are made
// again from the kept pixels once a renderer is set).
void set_renderer(SDL_Renderer* renderer);

// Drops every toast and its texture.
void clear();

// Clock for the timing, in nanoseconds; null restores SDL_GetTicksNS. For tests.
using Clock = std::uint64_t (*)();
void set_clock(Clock clock);

}  // namespace talvenmor::toast
