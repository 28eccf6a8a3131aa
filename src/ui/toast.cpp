#include "ui/toast.h"

#include <SDL3/SDL.h>

namespace talvenmor::toast {
namespace {
Clock g_clock = nullptr;
}  // namespace

void show(const std::string&, const std::string&, const std::uint8_t*, int, int, int, Style) {}
void draw() {}
bool active() { return false; }
void set_renderer(SDL_Renderer*) {}
void clear() {}
void set_clock(Clock clock) { g_clock = clock; }

}  // namespace talvenmor::toast
