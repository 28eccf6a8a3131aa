// The window application's in-game path: 600 frames of a busy test ROM in a
// real window (SDL's offscreen driver unless SDL_VIDEO_DRIVER says otherwise),
// with vsync and the pacing sleep off so it runs as fast as it can. Reports
// frames per second, the share of each step, and the heap allocations made
// by loop passes once running (passes 60 onward). Runs with rewind recording
// (the default setting) and without it, then with run-ahead of 1 and 2 frames.
//
//   bench_app [FRAMES] [ROM]   (default 600 frames of cpu_bench_game.gba)
#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

int main(int argc, char** argv) {
  using namespace talvenmor;
  const long frames = argc > 1 ? std::atol(argv[1]) : 600;
  const std::filesystem::path rom =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / "cpu_bench_game.gba";
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  setenv("SDL_AUDIO_DRIVER", "dummy", 0);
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
