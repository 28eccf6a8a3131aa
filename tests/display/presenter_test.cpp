// The presenter over a real software renderer on SDL's offscreen video
// driver; pictures are read back and checked at chosen pixels. With
// TALVENMOR_PICTURE_DIR set, the golden pictures are also written there as
// BMP for a person to look at.
#include "display/presenter.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "display/memory_settings.h"
#include "files/temp_dir.h"

namespace talvenmor::display {
namespace {

constexpr int kHeight = 160;

constexpr uint32_t argb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }
constexpr uint16_t rgb15(int r, int g, int b) { return static_cast<uint16_t>(r | g << 5 | b << 10); }

constexpr uint32_t kBlack = argb(0, 0, 0);
constexpr uint32_t kWhite = argb(255, 255, 255);
constexpr uint32_t kTextColor = argb(226, 214, 150);

int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(channel(a, shift) - channel(b, shift)) > tolerance) return false;
  }
  return true;
}

std::string hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(c));
  return text;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // opaque ARGB8888
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x] | 0xFF000000u; }
  uint64_t hash() const {  // FNV-1a over the colours
    uint64_t h = 14695981039346656037ull;
    for (uint32_t p : px) {
      for (int shift : {0, 8, 16}) h = (h ^ ((p >> shift) & 0xFF)) * 1099511628211ull;
    }
    return h;
  }
};

// A frame of 4 x 4 blocks, each block its own colour.
std::vector<uint16_t> block_frame(int width) {
  std::vector<uint16_t> frame(static_cast<size_t>(width) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < width; ++x) {
      const int bx = x / 4, by = y / 4;
      frame[y * width + x] = rgb15((bx * 7) % 32, (by * 5 + bx) % 32, (bx + by * 3) % 32 | 1);
    }
  }
  return frame;
}

std::vector<uint16_t> plain_frame(int width, uint16_t color) {
  return std::vector<uint16_t>(static_cast<size_t>(width) * kHeight, color);
}

uint64_t g_now = 0;
uint64_t test_clock() { return g_now; }

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
      GTEST_SKIP() << "no video driver could be initialised: " << SDL_GetError();
    }
    video_ = true;
    g_now = 0;
  }

  void TearDown() override {
    presenter_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
  }

  // A window with a software renderer of w x h output pixels and a presenter over it.
  void open(int w, int h) {
    window_ = SDL_CreateWindow("presenter test", w, h, 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateRenderer(window_, "software");
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    presenter_ = std::make_unique<Presenter>(renderer_, settings_.io());
    presenter_->set_clock(test_clock);
  }

  void resize(int w, int h) {
    ASSERT_TRUE(SDL_SetWindowSize(window_, w, h)) << SDL_GetError();
    SDL_PumpEvents();
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(renderer_, &ow, &oh);
    ASSERT_EQ(ow, w);
    ASSERT_EQ(oh, h);
  }

  Picture read() {
    Picture picture;
    SDL_Surface* raw = SDL_RenderReadPixels(renderer_, nullptr);
    EXPECT_NE(raw, nullptr) << SDL_GetError();
    if (!raw) return picture;
    SDL_Surface* surface = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_ARGB8888);
    SDL_DestroySurface(raw);
    picture.w = surface->w;
    picture.h = surface->h;
    picture.px.resize(static_cast<size_t>(picture.w) * picture.h);
    for (int y = 0; y < picture.h; ++y) {
      std::memcpy(&picture.px[static_cast<size_t>(y) * picture.w],
                  static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                  static_cast<size_t>(picture.w) * 4);
    }
    SDL_DestroySurface(surface);
    return picture;
  }

  // Writes the current output for a person to look at, when asked to.
  void keep_for_viewing(const char* name) {
    const char* dir = std::getenv("TALVENMOR_PICTURE_DIR");
    if (!dir) return;
    SDL_Surface* surface = SDL_RenderReadPixels(renderer_, nullptr);
    ASSERT_NE(surface, nullptr);
    SDL_SaveBMP(surface, (std::string(dir) + "/" + name + ".bmp").c_str());
    SDL_DestroySurface(surface);
  }

  uint32_t raw(uint16_t color) const { return colors_.color(ColorMode::Raw, color); }

  testing::MemorySettings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  ColorPipeline colors_;
  bool video_ = false;
};

SDL_PropertiesID identity(SDL_Texture* texture) { return texture ? SDL_GetTextureProperties(texture) : 0; }

struct TextureSize {
  float w = 0, h = 0;
};

TextureSize size_of(SDL_Texture* texture) {
  TextureSize size;
  if (texture) SDL_GetTextureSize(texture, &size.w, &size.h);
  return size;
}

TEST_F(PresenterTest, DrawsNothingBeforeTheFirstFrameAndTurnsLogicalPresentationOff) {
  window_ = SDL_CreateWindow("presenter test", 480, 320, 0);
  ASSERT_NE(window_, nullptr) << SDL_GetError();
  renderer_ = SDL_CreateRenderer(window_, "software");
  ASSERT_NE(renderer_, nullptr) << SDL_GetError();
  ASSERT_TRUE(SDL_SetRenderLogicalPresentation(renderer_, 240, 160, SDL_LOGICAL_PRESENTATION_LETTERBOX));
  presenter_ = std::make_unique<Presenter>(renderer_, settings_.io());

  int w = -1, h = -1;
  SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_LETTERBOX;
  SDL_GetRenderLogicalPresentation(renderer_, &w, &h, &mode);
  EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_DISABLED);

  SDL_SetRenderDrawColor(renderer_, 200, 0, 0, 255);
  SDL_RenderClear(renderer_);
  presenter_->show_message("hello", 10);
  presenter_->redraw("banner");
  const Picture picture = read();
  EXPECT_EQ(picture.at(0, 0), argb(200, 0, 0));
  EXPECT_EQ(picture.at(20, 20), argb(200, 0, 0));  // no banner either
  EXPECT_EQ(presenter_->frame_texture(), nullptr);
}

struct LayoutCase {
  const char* name;
  int out_w, out_h;
  ScaleMode mode;
  int frame_width;
  SDL_Rect picture;
  int prescaled_w, prescaled_h;  // 0 when no prescale step is used
  bool pixel_exact;
};

class PresenterLayoutTest : public PresenterTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PresenterLayoutTest, PlacesAndScalesThePicture) {
  const LayoutCase& c = GetParam();
  settings_.values["display.scale"] = name(c.mode);
  ASSERT_NO_FATAL_FAILURE(open(c.out_w, c.out_h));
  const std::vector<uint16_t> frame = block_frame(c.frame_width);
  presenter_->draw(frame.data(), c.frame_width, "");
  const Picture picture = read();
  ASSERT_EQ(picture.w, c.out_w);
  const SDL_Rect& r = c.picture;

  // Black around the picture.
  if (r.x > 0) {
    EXPECT_EQ(picture.at(r.x - 1, r.y + r.h / 2), kBlack);
    EXPECT_EQ(picture.at(r.x + r.w, r.y + r.h / 2), kBlack);
  }
  if (r.y > 0) {
    EXPECT_EQ(picture.at(r.x + r.w / 2, r.y - 1), kBlack);
    EXPECT_EQ(picture.at(r.x + r.w / 2, r.y + r.h), kBlack);
  }

  const TextureSize prescaled = size_of(presenter_->scaled_texture());
  EXPECT_EQ(prescaled.w, c.prescaled_w);
  EXPECT_EQ(prescaled.h, c.prescaled_h);

  // Source pixel shown at an output pixel, by nearest sampling.
  auto source_at = [&](int x, int y) {
    const int sx = static_cast<int>(static_cast<int64_t>(x - r.x) * c.frame_width / r.w);
    const int sy = static_cast<int>(static_cast<int64_t>(y - r.y) * kHeight / r.h);
    return raw(frame[sy * c.frame_width + sx]);
  };
  if (c.pixel_exact) {
    int wrong = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) wrong += picture.at(x, y) != source_at(x, y);
    }
    EXPECT_EQ(wrong, 0);
  }
  // The middle of every block keeps the block's colour, however it was scaled.
  int wrong = 0;
  for (int by = 0; by < kHeight / 4; ++by) {
    for (int bx = 0; bx < c.frame_width / 4; ++bx) {
      const int x = r.x + static_cast<int>((bx * 4 + 2) * static_cast<int64_t>(r.w) / c.frame_width);
      const int y = r.y + static_cast<int>((by * 4 + 2) * static_cast<int64_t>(r.h) / kHeight);
      wrong += !near(picture.at(x, y), raw(frame[(by * 4 + 1) * c.frame_width + bx * 4 + 1]), 2);
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresenterLayoutTest,
    ::testing::Values(
        LayoutCase{"IntegerFillsTheWindow", 720, 480, ScaleMode::Integer, 240, {0, 0, 720, 480}, 0, 0, true},
        LayoutCase{"IntegerIsCentred", 800, 600, ScaleMode::Integer, 240, {40, 60, 720, 480}, 0, 0, true},
        LayoutCase{"IntegerWidescreen", 900, 500, ScaleMode::Integer, 284, {24, 10, 852, 480}, 0, 0, true},
        LayoutCase{"IntegerBelowOneFallsBackToFit", 200, 100, ScaleMode::Integer, 240, {25, 0, 150, 100}, 0, 0,
                   false},
        LayoutCase{"FitAtExactlyTwiceNeedsNoPrescale", 480, 320, ScaleMode::Fit, 240, {0, 0, 480, 320}, 0, 0,
                   true},
        LayoutCase{"FitAtTwoAndAHalfPrescalesThreeTimes", 600, 400, ScaleMode::Fit, 240, {0, 0, 600, 400}, 720,
                   480, false},
        LayoutCase{"FitWidescreenFullHd", 1920, 1080, ScaleMode::Fit, 284, {1, 0, 1917, 1080}, 1988, 1120,
                   false}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });


TEST_F(PresenterTest, WidthIsClampedToOneThrough284) {
  ASSERT_NO_FATAL_FAILURE(open(480, 320));
  const std::vector<uint16_t> frame = plain_frame(400, rgb15(31, 0, 0));
  for (auto [given, used] : {std::pair{0, 1}, std::pair{400, 284}, std::pair{-5, 1}, std::pair{256, 256}}) {
    SCOPED_TRACE(given);
    presenter_->draw(frame.data(), given, "");
    EXPECT_EQ(presenter_->frame_width(), used);
    EXPECT_EQ(size_of(presenter_->frame_texture()).w, used);
  }
}

TEST_F(PresenterTest, SwitchingWidescreenRecreatesTheFrameTextureAndRebuildsTheOverlay) {
  settings_.values["display.overlay"] = "Grid";
  settings_.values["display.overlay_strength"] = "100";
  ASSERT_NO_FATAL_FAILURE(open(900, 500));
  const std::vector<uint16_t> narrow = plain_frame(240, 0x7FFF), wide = plain_frame(284, 0x7FFF);

  presenter_->draw(narrow.data(), 240, "");
  const SDL_PropertiesID narrow_texture = identity(presenter_->frame_texture());
  EXPECT_EQ(size_of(presenter_->overlay_texture()).w, 720);  // 3x, at (90, 10)
  Picture picture = read();
  EXPECT_EQ(picture.at(89, 100), kBlack);
  EXPECT_EQ(picture.at(90, 100), kWhite);
  EXPECT_EQ(picture.at(92, 100), kBlack);  // grid line after the first source column

  presenter_->draw(wide.data(), 284, "");
  EXPECT_NE(identity(presenter_->frame_texture()), narrow_texture);
  EXPECT_EQ(size_of(presenter_->frame_texture()).w, 284);
  EXPECT_EQ(size_of(presenter_->overlay_texture()).w, 852);  // 3x, at (24, 10)
  EXPECT_EQ(presenter_->overlay_builds(), 2);
  picture = read();
  EXPECT_EQ(picture.at(23, 100), kBlack);
  EXPECT_EQ(picture.at(24, 100), kWhite);
  EXPECT_EQ(picture.at(26, 100), kBlack);
  EXPECT_EQ(picture.at(873, 100), kWhite);  // last source column
  EXPECT_EQ(picture.at(875, 100), kBlack);
  EXPECT_EQ(picture.at(876, 100), kBlack);
}

TEST_F(PresenterTest, OverlayIsBuiltOnlyWhenItsKeyChanges) {
  settings_.values["display.overlay"] = "Grid";
  ASSERT_NO_FATAL_FAILURE(open(720, 480));
  const std::vector<uint16_t> frame = block_frame(240);

  presenter_->draw(frame.data(), 240, "");
  const SDL_PropertiesID first = identity(presenter_->overlay_texture());
  const SDL_PropertiesID frame_texture = identity(presenter_->frame_texture());
  ASSERT_NE(first, 0u);
  for (int i = 0; i < 3; ++i) presenter_->draw(frame.data(), 240, "");
  presenter_->redraw("");
  presenter_->reload();  // same settings
  presenter_->redraw("");
  EXPECT_EQ(presenter_->overlay_builds(), 1);
  EXPECT_EQ(identity(presenter_->overlay_texture()), first);
  EXPECT_EQ(identity(presenter_->frame_texture()), frame_texture);

  struct Step {
    const char* name;
    std::function<void()> change;
    bool rebuilds;
    float overlay_w;  // 0: no overlay texture
  };
  const Step steps[] = {
      {"strength", [&] { settings_.values["display.overlay_strength"] = "70"; presenter_->reload(); }, true, 720},
      {"kind", [&] { settings_.values["display.overlay"] = "Scanlines"; presenter_->reload(); }, true, 720},
      {"window size", [&] { resize(960, 640); }, true, 960},
      {"window size, same picture size", [&] { resize(1000, 700); }, false, 960},
      {"scale mode", [&] { settings_.values["display.scale"] = "Fit"; presenter_->reload(); }, true, 1000},
      {"off", [&] { settings_.values["display.overlay"] = "Off"; presenter_->reload(); }, true, 0},
  };
  int builds = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_NO_FATAL_FAILURE(step.change());
    presenter_->redraw("");
    presenter_->redraw("");
    if (step.rebuilds) ++builds;
    EXPECT_EQ(presenter_->overlay_builds(), builds);
    EXPECT_EQ(size_of(presenter_->overlay_texture()).w, step.overlay_w);
  }
}

struct OverlayCase {
  const char* name;
  const char* kind;
  int strength;
  int out_w, out_h;
  struct Probe {
    int x, y;
    uint32_t color;
  } probes[5];
};

class PresenterOverlayTest : public PresenterTest, public ::testing::WithParamInterface<OverlayCase> {};

// A white frame shows the mask itself, multiplied into the picture.
TEST_P(PresenterOverlayTest, MultipliesThePictureByTheMask) {
  const OverlayCase& c = GetParam();
  settings_.values["display.overlay"] = c.kind;
  settings_.values["display.overlay_strength"] = std::to_string(c.strength);
  ASSERT_NO_FATAL_FAILURE(open(c.out_w, c.out_h));
  const std::vector<uint16_t> frame = plain_frame(240, 0x7FFF);
  presenter_->draw(frame.data(), 240, "");
  const Picture picture = read();
  for (const auto& probe : c.probes) {
    EXPECT_EQ(hex(picture.at(probe.x, probe.y)), hex(probe.color)) << "at " << probe.x << ", " << probe.y;
  }
  EXPECT_EQ(presenter_->overlay_texture() != nullptr, std::string(c.kind) != "Off");
}

constexpr uint32_t kGrey153 = argb(153, 153, 153), kGrey92 = argb(92, 92, 92);
INSTANTIATE_TEST_SUITE_P(
    Kinds, PresenterOverlayTest,
    ::testing::Values(
        // 3x centred at (40, 60): lines on the last column and row of each source pixel.
        OverlayCase{"GridBlackLinesAtFullStrength", "Grid", 100, 800, 600,
                    {{40, 60, kWhite}, {42, 60, kBlack}, {40, 62, kBlack}, {43, 63, kWhite}, {39, 60, kBlack}}},
        OverlayCase{"GridAtTwiceSize", "Grid", 40, 480, 320,
                    {{0, 0, kWhite}, {1, 0, kGrey153}, {0, 1, kGrey153}, {1, 1, kGrey92}, {2, 2, kWhite}}},
        OverlayCase{"LcdStripes", "LCD", 100, 720, 480,
                    {{0, 0, argb(255, 64, 64)}, {1, 0, argb(64, 255, 64)}, {2, 0, kBlack}, {0, 2, kBlack},
                     {3, 1, argb(255, 64, 64)}}},
        OverlayCase{"ScanlinesDarkenTheLastRow", "Scanlines", 100, 720, 480,
                    {{0, 0, kWhite}, {2, 1, kWhite}, {0, 2, kBlack}, {5, 5, kBlack}, {0, 3, kWhite}}},
        OverlayCase{"Off", "Off", 100, 720, 480,
                    {{0, 0, kWhite}, {2, 2, kWhite}, {5, 5, kWhite}, {719, 479, kWhite}, {1, 2, kWhite}}}),
    [](const ::testing::TestParamInfo<OverlayCase>& info) { return std::string(info.param.name); });

struct ColorCase {
  const char* name;
  const char* color;
  const char* blend;
  std::vector<uint16_t> frames;  // drawn in order, the last one is checked
  bool reset_before_last;
  uint32_t shown;
};

class PresenterColorTest : public PresenterTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(PresenterColorTest, ConvertsAndBlendsWithTheCurrentSettings) {
  const ColorCase& c = GetParam();
  settings_.values["display.color"] = c.color;
  settings_.values["display.blend"] = c.blend;
  ASSERT_NO_FATAL_FAILURE(open(480, 320));
  for (size_t i = 0; i < c.frames.size(); ++i) {
    if (c.reset_before_last && i + 1 == c.frames.size()) presenter_->reset_blending();
    const std::vector<uint16_t> frame = plain_frame(240, c.frames[i]);
    presenter_->draw(frame.data(), 240, "");
  }
  EXPECT_EQ(hex(read().at(240, 160)), hex(c.shown));
}

constexpr uint16_t kWhite15 = 0x7FFF;
INSTANTIATE_TEST_SUITE_P(
    Settings, PresenterColorTest,
    ::testing::Values(
        ColorCase{"RawWhite", "Raw", "Off", {kWhite15}, false, kWhite},
        ColorCase{"LcdWhite", "GBA LCD", "Off", {kWhite15}, false, argb(252, 238, 242)},
        ColorCase{"FirstBlendedFrameIsShownAsIs", "Raw", "Mix", {kWhite15}, false, kWhite},
        ColorCase{"MixAveragesWithThePreviousFrame", "Raw", "Mix", {0, kWhite15}, false, argb(128, 128, 128)},
        ColorCase{"GhostWeighsTheNewFrameFiveEighths", "Raw", "Ghost", {0, kWhite15}, false, argb(159, 159, 159)},
        ColorCase{"ResetShowsTheNextFrameUnblended", "Raw", "Mix", {0, kWhite15, 0}, true, kBlack}),
    [](const ::testing::TestParamInfo<ColorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvenmor::display
