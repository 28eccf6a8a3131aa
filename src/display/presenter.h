#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/blend.h"
#include "display/color.h"
#include "display/settings.h"
#include "platform/settings.h"

namespace talvenmor::display {

// Turns the console's 15-bit frame into the picture in the window: colour
// conversion, frame blending, integer or sharp-fit scaling, the screen
// overlay, a banner at the top and a timed message at the bottom. Textures
// are made lazily and kept while their sizes hold, so a steady frame costs
// one table lookup per pixel, the blend pass and one texture upload.
// Main thread only.
class Presenter {
 public:
  // Source of the current time in nanoseconds (SDL_GetTicksNS unless a test sets another).
  using Clock = uint64_t (*)();

  // Keeps the renderer (not owned), reads the display settings through
  // io.get and turns logical presentation off, so all drawing is in output pixels.
  Presenter(SDL_Renderer* renderer, SettingsIO io);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Reads the display settings again (after the Display page changed them).
  void reload();

  // Uploads a new frame (`width` x 160 pixels of 15-bit colour, red in bits
  // 0-4; width clamped to 1..284) and redraws with the banner. A null frame
  // uploads nothing.
  void draw(const uint16_t* frame, int width, std::string_view banner);
  // draw, then SDL_RenderPresent.
  void present(const uint16_t* frame, int width, std::string_view banner);
  // Draws the last uploaded frame again; nothing before the first upload.
  void redraw(std::string_view banner);

  // Replaces the timed message; lines are split at line feeds.
  void show_message(std::string_view text, double seconds);
  // One text box with SDL's debug font, at the top or the bottom of the output.
  void draw_text_lines(const std::vector<std::string>& lines, bool at_top);

  // The next frame is shown unblended (after a state load or an undo).
  void reset_blending() { blender_ = FrameBlender{}; }

  // When non-empty, the next redraw saves the window picture there as BMP and clears it.
  std::string screenshot_path;

  // For tests and benchmarks.
  void set_clock(Clock clock) { clock_ = clock; }
  const Settings& settings() const { return settings_; }
  int frame_width() const { return frame_width_; }
  SDL_Texture* frame_texture() const { return frame_texture_; }
  SDL_Texture* scaled_texture() const { return scaled_texture_; }
  SDL_Texture* overlay_texture() const { return overlay_texture_; }
  int overlay_builds() const { return overlay_builds_; }
  const std::vector<std::string>& message_lines() const { return message_lines_; }

 private:
  struct OverlayKey {
    int width = 0, height = 0, frame_width = 0, kind = 0, strength = -1;  // -1: never built
    bool operator==(const OverlayKey&) const = default;
  };

  SDL_Texture* prescaled_source(int factor);
  void update_overlay(const OverlayKey& key);
  void save_screenshot();

  SDL_Renderer* renderer_;
  SettingsIO io_;
  Settings settings_;
  ColorPipeline colors_;
  FrameBlender blender_;
  SDL_Texture* frame_texture_ = nullptr;
  int frame_width_ = 0;
  SDL_Texture* scaled_texture_ = nullptr;
  int scaled_width_ = 0, scaled_height_ = 0;
  SDL_Texture* overlay_texture_ = nullptr;
  OverlayKey overlay_key_;
  int overlay_builds_ = 0;
  std::vector<uint32_t> pixels_;
  std::vector<uint32_t> overlay_pixels_;
  std::vector<std::string> banner_line_ = {std::string()};
  std::vector<std::string> message_lines_;
  uint64_t message_until_ = 0;
  Clock clock_ = SDL_GetTicksNS;
};

}  // namespace talvenmor::display
