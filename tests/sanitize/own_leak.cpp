// Sanitizer builds: a leak in our own code must still fail the run while the
// outside libraries' leaks are suppressed. Opens a real window with a renderer
// (which loads the GL driver), and with "--leak" loses blocks it allocated.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

namespace {

char* volatile g_last_block;

[[gnu::noinline]] void lose_blocks() {
  for (int i = 0; i < 4; ++i) g_last_block = new char[4242];
  g_last_block = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const bool leak = argc > 1 && std::strcmp(argv[1], "--leak") == 0;
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    std::fprintf(stderr, "no offscreen video: %s\n", SDL_GetError());
    return 77;
  }
  SDL_Window* window = SDL_CreateWindow("talvenmor leak check", 240, 160, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, SDL_SOFTWARE_RENDERER) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "no window: %s\n", SDL_GetError());
    return 77;
  }
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (leak) lose_blocks();
  return 0;
}
