// The window application's in-game path: 600 frames of a busy test ROM in a
// real window (SDL's offscreen driver unless SDL_VIDEO_DRIVER says otherwise),
// with vsync and the pacing sleep off so it runs as fast as it can. Reports
// frames per second, the share of each step, and the heap allocations made
// by loop passes once running (passes 60 onward). Runs with rewind recording
// (the default setting) and without it, then with run-ahead of 1 and 2 frames.
//
//   bench_app [FRAMES] [ROM]   (default 600 frames of cpu_bench_game.gba)
//
// With --idle it measures still screens instead: the processor time the
// whole program spends per second of wall time while nothing happens, on the
// first-run card, the menu over a paused game and the launcher with the game
// parked behind it (paced as for a player, not as fast as possible).
//
//   bench_app --idle [SECONDS] [ROM]   (default 4 seconds per screen)
#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <new>

#include "app/app.h"
#include "platform/settings.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

int run(const std::filesystem::path& rom, const std::filesystem::path& prefs, long frames, const char* label) {
  using namespace talvenmor;
  AppOptions options;
  options.rom = rom;
  options.pref_dir = prefs;
  options.frames = frames;
  options.window_width = 960;
  options.window_height = 640;
  options.test.identify_rom = identify_any_rom;
  options.test.unpaced = true;

  constexpr std::int64_t kWarmUpPasses = 60;
  std::uint64_t after_hook = 0;
  std::uint64_t pass_allocations = 0;
  std::int64_t counted_passes = 0;
  std::int64_t max_in_pass = 0;
  AppProbe last;
  options.test.on_pass = [&](AppProbe& p) {
    const std::uint64_t now = g_allocations.load();
    if (p.pass > kWarmUpPasses && !p.finished) {
      const auto in_pass = static_cast<std::int64_t>(now - after_hook);
      pass_allocations += static_cast<std::uint64_t>(in_pass);
      max_in_pass = std::max(max_in_pass, in_pass);
      ++counted_passes;
    }
    last = p;
    after_hook = g_allocations.load();
  };
  const int code = run_app(options);
  if (code != 0 || last.game_frames != frames) {
    std::fprintf(stderr, "bench_app: run failed (exit %d, %lld frames)\n", code,
                 static_cast<long long>(last.game_frames));
    return 1;
  }
  const AppTimings& t = last.timings;
  const double seconds = static_cast<double>(t.total) / 1e9;
  auto share = [&](std::uint64_t part) { return 100.0 * static_cast<double>(part) / static_cast<double>(t.total); };
  const std::uint64_t other = t.total - t.emulation - t.presenter - t.audio - t.input;
  std::printf("%s %8.1f fps  (%ld frames in %.2f s, %.2fx real time)\n", label, frames / seconds, frames, seconds,
              frames / seconds / 59.7275);
  std::printf("  emulation    %5.1f %%\n  presenter    %5.1f %%\n  audio queue  %5.1f %%\n  input        %5.1f %%\n"
              "  other        %5.1f %%\n",
              share(t.emulation), share(t.presenter), share(t.audio), share(t.input), share(other));
  std::printf("  allocations  %llu in %lld passes after the first %lld (at most %lld in one pass)\n",
              static_cast<unsigned long long>(pass_allocations), static_cast<long long>(counted_passes),
              static_cast<long long>(kWarmUpPasses), static_cast<long long>(max_in_pass));
  return 0;
}

std::uint64_t process_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(t.tv_nsec);
}

// A key pressed and released, addressed to the application's window (ImGui
// ignores keys addressed to none); ImGui takes the two events a frame apart.
void tap(SDL_Scancode code) {
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  const SDL_WindowID window = windows && count > 0 ? SDL_GetWindowID(windows[0]) : 0;
  SDL_free(windows);
  for (const bool down : {true, false}) {
    SDL_Event e{};
    e.key.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.windowID = window;
    e.key.scancode = code;
    e.key.key = SDL_GetKeyFromScancode(code, SDL_KMOD_NONE, false);
    e.key.down = down;
    SDL_PushEvent(&e);
  }
}

// One still screen: `reach` is called every pass with the number of passes
// since the start and presses keys until `there` holds; then the screen is
// left alone for three seconds and measured for `seconds`.
int idle(const char* label, const std::filesystem::path& rom, double seconds,
         const std::function<void(talvenmor::AppProbe&)>& reach,
         const std::function<bool(const talvenmor::AppProbe&)>& there) {
  using namespace talvenmor;
  const std::filesystem::path prefs = std::filesystem::temp_directory_path() / "talvenmor_bench_app_idle";
  std::filesystem::remove_all(prefs);
  AppOptions options;
  options.rom = rom;
  options.pref_dir = prefs;
  options.window_width = 960;
  options.window_height = 640;
  options.test.identify_rom = identify_any_rom;

  std::uint64_t arrived = 0, start_wall = 0, start_cpu = 0, end_wall = 0, end_cpu = 0;
  std::int64_t start_pass = 0, end_pass = 0;
  options.test.on_pass = [&](AppProbe& p) {
    if (p.finished) return;
    if (p.pass > 20000) p.quit = true;  // never got there
    if (!arrived) {
      if (!there(p)) {
        reach(p);
        return;
      }
      arrived = p.wall_ns;
    }
    if (!start_wall) {
      if (p.wall_ns - arrived < 3000000000ull) return;  // start-up work in other threads is over
      start_wall = p.wall_ns;
      start_cpu = process_cpu_ns();
      start_pass = p.pass;
      return;
    }
    if (p.wall_ns - start_wall >= static_cast<std::uint64_t>(seconds * 1e9)) {
      end_wall = p.wall_ns;
      end_cpu = process_cpu_ns();
      end_pass = p.pass;
      p.quit = true;
    }
  };
  const int code = run_app(options);
  std::filesystem::remove_all(prefs);
  if (code != 0 || !end_wall) {
    std::fprintf(stderr, "bench_app: %s was not reached (exit %d)\n", label, code);
    return 1;
  }
  const double wall = static_cast<double>(end_wall - start_wall) / 1e9;
  const double cpu_ms = static_cast<double>(end_cpu - start_cpu) / 1e6;
  const auto passes = static_cast<double>(std::max<std::int64_t>(end_pass - start_pass, 1));
  std::printf("%-30s %7.1f ms processor time per second  (%5.1f passes per second, %5.1f ms per pass)\n", label,
              cpu_ms / wall, passes / wall, cpu_ms / passes);
  return 0;
}

int run_idle(double seconds, const std::filesystem::path& rom) {
  using namespace talvenmor;
  int status = 0;
  status |= idle("idle first-run card", {}, seconds, [](AppProbe&) {}, [](const AppProbe& p) { return p.screen == 0; });
  // The game starts from the command line; Esc opens the menu over it.
  auto open_menu = [](AppProbe& p) {
    if (p.screen == 2 && p.game_frames >= 30 && p.pass % 8 == 0) tap(SDL_SCANCODE_ESCAPE);
  };
  status |= idle("idle menu over a paused game", rom, seconds, open_menu, [](const AppProbe& p) { return p.menu_open; });
  // The menu's last row, "Quit to launcher", parks the game behind the launcher.
  auto quit_to_launcher = [step = 0](AppProbe& p) mutable {
    if (p.screen != 2 || p.game_frames < 30 || p.pass % 4 != 0) return;
    const int n = step++;
    if (n == 0) tap(SDL_SCANCODE_F1);
    if (n >= 3 && n < 3 + 11) tap(SDL_SCANCODE_DOWN);
    if (n == 3 + 11 + 2) tap(SDL_SCANCODE_RETURN);
  };
  status |= idle("idle launcher, game parked", rom, seconds, quit_to_launcher,
                 [](const AppProbe& p) { return p.screen == 1 && p.parked && !p.menu_open; });
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvenmor;
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  setenv("SDL_AUDIO_DRIVER", "dummy", 0);
  if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
    const double seconds = argc > 2 ? std::atof(argv[2]) : 4.0;
    const std::filesystem::path rom = argc > 3 ? std::filesystem::path(argv[3])
                                               : std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / "cpu_bench_game.gba";
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD)) {
      std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
      return 1;
    }
    const int status = run_idle(seconds, rom);
    SDL_Quit();
    return status;
  }
  const long frames = argc > 1 ? std::atol(argv[1]) : 600;
  const std::filesystem::path rom =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / "cpu_bench_game.gba";
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD)) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  struct Setup {
    const char* label;
    bool rewind;
    int run_ahead;
  } setups[] = {
      {"app in-game, rewind on     ", true, 0},
      {"app in-game, rewind off    ", false, 0},
      {"app in-game, run-ahead 1   ", true, 1},
      {"app in-game, run-ahead 2   ", true, 2},
  };
  int status = 0;
  for (const Setup& setup : setups) {
    const std::filesystem::path prefs = std::filesystem::temp_directory_path() / "talvenmor_bench_app";
    std::filesystem::remove_all(prefs);
    {
      Config config(prefs);
      config.set_bool("rewind.enabled", setup.rewind);
      config.set_int("speed.run_ahead", setup.run_ahead);
    }
    status |= run(rom, prefs, frames, setup.label);
    std::filesystem::remove_all(prefs);
  }
  SDL_Quit();
  return status;
}
