// Reading "gamecontrollerdb.txt": time to take in files of 10k, 20k and 40k
// distinct layouts. Linear reading doubles the time with the line count.
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "input/gamepad_layouts.h"

using namespace talvenmor;
using Clock = std::chrono::steady_clock;

namespace {

std::string layout_file(int lines) {
  std::string text;
  char line[160];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line,
                  "03000000%08x%08x00000000,Pad %d,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux,\n",
                  static_cast<unsigned>(i) * 2654435761u, static_cast<unsigned>(i), i);
    text += line;
  }
  return text;
}

}  // namespace

int main() {
  if (!SDL_Init(SDL_INIT_GAMEPAD)) return 1;
  double per_line_first = 0;
  for (int lines : {10000, 20000, 40000}) {
    const std::string text = layout_file(lines);
    const auto start = Clock::now();
    input::GamepadLayouts layouts;
    layouts.parse(text);
    const int added = layouts.add_for_attached();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (per_line_first == 0) per_line_first = ms / lines;
    std::printf("%6d layouts (%zu kept, %d added): %.1f ms, %.2f x the 10k time per line\n", lines, layouts.size(),
                added, ms, ms / lines / per_line_first);
  }
  // For comparison: handing SDL the whole file, which searches its list on every line.
  for (int lines : {5000, 10000}) {
    const std::string text = layout_file(lines);
    const auto start = Clock::now();
    SDL_AddGamepadMappingsFromIO(SDL_IOFromConstMem(text.data(), text.size()), true);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%6d layouts given to SDL at once: %.1f ms\n", lines, ms);
  }
  SDL_Quit();
  return 0;
}
