// The presenter over a real software renderer on SDL's offscreen video
// driver; pictures are read back and checked at chosen pixels. With
// TALVENMOR_PICTURE_DIR set, the golden pictures are also written there as
// BMP for a person to look at.
#include "display/presenter.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_settings.h"
#include "support/temp_dir.h"

namespace talvenmor::display {
namespace {

// Every frame in these tests has 160 rows; only the width varies.
constexpr int kHeight = 160;

// argb packs an opaque colour. rgb15 packs 5-bit channels with red in the low bits and blue at bit
// 10, so rgb15(31, 0, 0) is 0x001F and 0x7FFF is white.
constexpr uint32_t argb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }
constexpr uint16_t rgb15(int r, int g, int b) { return static_cast<uint16_t>(r | g << 5 | b << 10); }

constexpr uint32_t kBlack = argb(0, 0, 0);
constexpr uint32_t kWhite = argb(255, 255, 255);
constexpr uint32_t kTextColor = argb(226, 214, 150);
// The text box colour (10, 20, 48) at alpha 220 over black.
constexpr uint32_t kBoxOverBlack = argb(9, 17, 41);

// Returns the byte at the given bit shift, from 0 for blue to 16 for red.
int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Compares only the red, green and blue bytes; alpha is ignored. Returns false as soon as any
// channel differs by more than tolerance.
bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(channel(a, shift) - channel(b, shift)) > tolerance) return false;
  }
  return true;
}

// Colours are compared as these eight-digit hex strings so that gtest prints a mismatch in a
// readable form.
std::string hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(c));
  return text;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // opaque ARGB8888
  // Forces alpha to 0xFF so that comparisons do not depend on the alpha the read-back left.
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x] | 0xFF000000u; }
  // 64-bit FNV-1a with its standard offset basis and prime. It covers only the blue, green and red
  // bytes of each pixel, in that order, so alpha never changes a golden hash.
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
      // Red changes with the block column, and green and blue with both. The | 1 keeps blue odd,
      // so no block is ever 0, the black drawn around the picture.
      frame[y * width + x] = rgb15((bx * 7) % 32, (by * 5 + bx) % 32, (bx + by * 3) % 32 | 1);
    }
  }
  return frame;
}

std::vector<uint16_t> plain_frame(int width, uint16_t color) {
  return std::vector<uint16_t>(static_cast<size_t>(width) * kHeight, color);
}

// A fake clock in nanoseconds, handed to the presenter through set_clock, so message expiry can be
// driven exactly.
uint64_t g_now = 0;
uint64_t test_clock() { return g_now; }

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hint has to be set before video init so the offscreen driver is chosen. When init fails,
    // the test is skipped rather than failed.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
      GTEST_SKIP() << "no video driver could be initialised: " << SDL_GetError();
    }
    // video_ records that init succeeded, so TearDown quits only a subsystem it started.
    video_ = true;
    g_now = 0;
  }

  void TearDown() override {
    // The presenter goes first, before the renderer it was given, and the renderer is destroyed
    // before its window.
    presenter_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Resets the driver hint so later tests see the default.
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
  }

  // A window with a software renderer of w x h output pixels and a presenter over it.
  void open(int w, int h) {
    window_ = SDL_CreateWindow("presenter test", w, h, 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    // The renderer is requested by name as the software one, so read-back pixels come from the
    // same rasteriser on every machine.
    renderer_ = SDL_CreateRenderer(window_, "software");
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    // The presenter reads its settings through settings_.io(), so tests set values before open or
    // before calling reload.
    presenter_ = std::make_unique<Presenter>(renderer_, settings_.io());
    presenter_->set_clock(test_clock);
  }

  void resize(int w, int h) {
    ASSERT_TRUE(SDL_SetWindowSize(window_, w, h)) << SDL_GetError();
    // Pumping events lets the renderer see the new size. The asserts confirm that the output
    // really has the requested size before any later checks rely on it.
    SDL_PumpEvents();
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(renderer_, &ow, &oh);
    ASSERT_EQ(ow, w);
    ASSERT_EQ(oh, h);
  }

  // Reads the whole target, converts it to ARGB8888, and copies it row by row, because the surface
  // pitch can be larger than w*4.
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
    // Does nothing unless the variable is set; the test name becomes the BMP file name.
    if (!dir) return;
    SDL_Surface* surface = SDL_RenderReadPixels(renderer_, nullptr);
    ASSERT_NE(surface, nullptr);
    SDL_SaveBMP(surface, (std::string(dir) + "/" + name + ".bmp").c_str());
    SDL_DestroySurface(surface);
  }

  // The expected on-screen colour of a 15-bit value with no colour correction. It comes from a
  // separate pipeline so that expectations use the same conversion as the presenter.
  uint32_t raw(uint16_t color) const { return colors_.color(ColorMode::Raw, color); }

  testing::MemorySettings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  ColorPipeline colors_;
  bool video_ = false;
};

// A texture's properties ID serves as its identity: a changed ID means the texture was recreated,
// and 0 means there is none.
SDL_PropertiesID identity(SDL_Texture* texture) { return texture ? SDL_GetTextureProperties(texture) : 0; }

struct TextureSize {
  float w = 0, h = 0;
};

// Returns 0x0 for a null texture, which the tables use to mean that no texture exists.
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
  // Letterbox presentation is switched on before the presenter exists, to check that its
  // constructor turns it off.
  ASSERT_TRUE(SDL_SetRenderLogicalPresentation(renderer_, 240, 160, SDL_LOGICAL_PRESENTATION_LETTERBOX));
  presenter_ = std::make_unique<Presenter>(renderer_, settings_.io());

  int w = -1, h = -1;
  SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_LETTERBOX;
  SDL_GetRenderLogicalPresentation(renderer_, &w, &h, &mode);
  EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_DISABLED);

  // A red clear with no frame yet drawn must survive show_message and redraw with a banner
  // untouched.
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
  // The expected picture rectangle in output pixels.
  SDL_Rect picture;
  int prescaled_w, prescaled_h;  // 0 when no prescale step is used
  // True where every output pixel must equal the nearest-sampled source pixel, that is, in integer
  // scales with no smoothing.
  bool pixel_exact;
};

// Gives gtest the case name to print for a failing parameter.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class PresenterLayoutTest : public PresenterTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PresenterLayoutTest, PlacesAndScalesThePicture) {
  const LayoutCase& c = GetParam();
  // Set before open, so the presenter created there reads this mode.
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
  // Starts as LINEAR, so a failed query would leave a value that fails the NEAREST check.
  SDL_ScaleMode scale_mode = SDL_SCALEMODE_LINEAR;
  SDL_GetTextureScaleMode(presenter_->frame_texture(), &scale_mode);
  EXPECT_EQ(scale_mode, SDL_SCALEMODE_NEAREST);
  if (presenter_->scaled_texture()) {  // enlarged sharply, then scaled smoothly to the destination
    SDL_GetTextureScaleMode(presenter_->scaled_texture(), &scale_mode);
    EXPECT_EQ(scale_mode, SDL_SCALEMODE_LINEAR);
  }

  // Source pixel shown at an output pixel, by nearest sampling.
  auto source_at = [&](int x, int y) {
    // Maps an output pixel back to a source pixel by integer division. At 3x, x = r.x + 5 gives
    // 5*240/720 = 1.
    const int sx = static_cast<int>(static_cast<int64_t>(x - r.x) * c.frame_width / r.w);
    const int sy = static_cast<int>(static_cast<int64_t>(y - r.y) * kHeight / r.h);
    return raw(frame[sy * c.frame_width + sx]);
  };
  // Exact comparison only for cases without a smoothing step; the block check below holds for all
  // cases.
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
      // Samples the output at the centre of each 4x4 block, offset 2, and compares it with the
      // block's pixel (1, 1). All 16 pixels of a block share one colour, so a tolerance of 2
      // covers linear filtering.
      const int x = r.x + static_cast<int>((bx * 4 + 2) * static_cast<int64_t>(r.w) / c.frame_width);
      const int y = r.y + static_cast<int>((by * 4 + 2) * static_cast<int64_t>(r.h) / kHeight);
      wrong += !near(picture.at(x, y), raw(frame[(by * 4 + 1) * c.frame_width + bx * 4 + 1]), 2);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// IntegerWidescreen: 500/160 = 3.125 floors to 3, giving 852x480 at ((900-852)/2, 10) = (24, 10).
// FitWidescreenFullHd: 1080/160 = 6.75 gives 284*6.75 = 1917 wide at x = 1, prescaled 7x to
// 1988x1120.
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
  // The frame holds 400 columns, so every width tried here, clamped or not, reads inside the
  // buffer.
  const std::vector<uint16_t> frame = plain_frame(400, rgb15(31, 0, 0));
  // A width of zero or below becomes 1, and anything over 284 becomes 284.
  for (auto [given, used] : {std::pair{0, 1}, std::pair{400, 284}, std::pair{-5, 1}, std::pair{256, 256}}) {
    SCOPED_TRACE(given);
    presenter_->draw(frame.data(), given, "");
    EXPECT_EQ(presenter_->frame_width(), used);
    EXPECT_EQ(size_of(presenter_->frame_texture()).w, used);
  }
}

TEST_F(PresenterTest, NullFrameRedrawsTheLastUploadedOne) {
  ASSERT_NO_FATAL_FAILURE(open(480, 320));
  const std::vector<uint16_t> frame = plain_frame(240, rgb15(31, 0, 0));
  presenter_->draw(frame.data(), 240, "");
  // The null frame keeps the uploaded 240-wide texture and ignores the new width. (240, 160) is
  // the centre of the 2x picture.
  presenter_->draw(nullptr, 284, "");
  EXPECT_EQ(presenter_->frame_width(), 240);
  EXPECT_EQ(read().at(240, 160), argb(255, 0, 0));
}

TEST_F(PresenterTest, SwitchingWidescreenRecreatesTheFrameTextureAndRebuildsTheOverlay) {
  settings_.values["display.overlay"] = "Grid";
  settings_.values["display.overlay_strength"] = "100";
  // At 900x500, 240 is drawn 3x as 720x480 at (90, 10), and 284 is drawn as 852x480 at (24, 10).
  // Strength 100 makes the grid lines black.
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
  // One build for each width, because the picture size changed.
  EXPECT_EQ(presenter_->overlay_builds(), 2);
  picture = read();
  EXPECT_EQ(picture.at(23, 100), kBlack);
  EXPECT_EQ(picture.at(24, 100), kWhite);
  EXPECT_EQ(picture.at(26, 100), kBlack);
  // The last source column starts at 24 + 283*3 = 873, its grid line falls at 875, and 876 is the
  // black border.
  EXPECT_EQ(picture.at(873, 100), kWhite);  // last source column
  EXPECT_EQ(picture.at(875, 100), kBlack);
  EXPECT_EQ(picture.at(876, 100), kBlack);
}

// The overlay build counter shows that repeated draws, redraws and a reload with unchanged
// settings reuse both the overlay and the frame texture.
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
  // At 960x640, Integer gives 4x = 960. At 1000x700 it is still 4x, since 1000/240 is about 4.17,
  // so nothing is rebuilt. Fit at 1000x700 is width-limited to 1000.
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
    // Two redraws per step check that the second one does not build again.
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

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class PresenterOverlayTest : public PresenterTest, public ::testing::WithParamInterface<OverlayCase> {};

// A white frame shows the mask itself, multiplied into the picture.
TEST_P(PresenterOverlayTest, MultipliesThePictureByTheMask) {
  const OverlayCase& c = GetParam();
  settings_.values["display.overlay"] = c.kind;
  settings_.values["display.overlay_strength"] = std::to_string(c.strength);
  ASSERT_NO_FATAL_FAILURE(open(c.out_w, c.out_h));
  // A white 0x7FFF frame makes each output pixel equal to the mask value at that point.
  const std::vector<uint16_t> frame = plain_frame(240, 0x7FFF);
  presenter_->draw(frame.data(), 240, "");
  const Picture picture = read();
  for (const auto& probe : c.probes) {
    EXPECT_EQ(hex(picture.at(probe.x, probe.y)), hex(probe.color)) << "at " << probe.x << ", " << probe.y;
  }
  // An overlay texture exists exactly when the kind is not Off.
  EXPECT_EQ(presenter_->overlay_texture() != nullptr, std::string(c.kind) != "Off");
}

// At strength 40: 255*0.6 = 153 on one line, and 255*0.36, about 92, where two lines cross.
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

void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class PresenterColorTest : public PresenterTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(PresenterColorTest, ConvertsAndBlendsWithTheCurrentSettings) {
  const ColorCase& c = GetParam();
  settings_.values["display.color"] = c.color;
  settings_.values["display.blend"] = c.blend;
  ASSERT_NO_FATAL_FAILURE(open(480, 320));
  for (size_t i = 0; i < c.frames.size(); ++i) {
    // When asked, blending is reset just before the last frame, so that frame must not mix with
    // the one before it.
    if (c.reset_before_last && i + 1 == c.frames.size()) presenter_->reset_blending();
    const std::vector<uint16_t> frame = plain_frame(240, c.frames[i]);
    presenter_->draw(frame.data(), 240, "");
  }
  // (240, 160) is the middle of the 2x picture in a 480x320 window.
  EXPECT_EQ(hex(read().at(240, 160)), hex(c.shown));
}

constexpr uint16_t kWhite15 = 0x7FFF;
// Mix from black to white gives 255/2 = 127.5, shown as 128. Ghost gives 255*5/8, about 159.4,
// shown as 159.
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


struct BoxCase {
  const char* name;
  int out_w, out_h;
  std::string banner;
  SDL_Rect box;  // in output pixels
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class PresenterBannerTest : public PresenterTest, public ::testing::WithParamInterface<BoxCase> {};

// The box is scaled by the smaller whole ratio to 480 x 320 and never wider than the output allows.
TEST_P(PresenterBannerTest, DrawsTheBannerBoxAtTheTop) {
  const BoxCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(open(c.out_w, c.out_h));
  const std::vector<uint16_t> frame = plain_frame(240, 0);
  presenter_->draw(frame.data(), 240, c.banner);
  const Picture picture = read();
  const SDL_Rect& b = c.box;
  const int right = b.x + b.w, bottom = b.y + b.h;
  EXPECT_TRUE(near(picture.at(b.x, b.y), kBoxOverBlack, 1)) << hex(picture.at(b.x, b.y));
  EXPECT_TRUE(near(picture.at(right - 1, b.y), kBoxOverBlack, 1));
  EXPECT_TRUE(near(picture.at(b.x, bottom - 1), kBoxOverBlack, 1));
  // The pixels just left of and above the box must stay the black background.
  EXPECT_EQ(picture.at(b.x - 1, b.y), kBlack);
  EXPECT_EQ(picture.at(b.x, b.y - 1), kBlack);
  // The right-hand check is skipped when the box reaches the window's edge.
  if (right < c.out_w) {
    EXPECT_EQ(picture.at(right, b.y), kBlack);
  }
  EXPECT_EQ(picture.at(b.x, bottom), kBlack);
  int text = 0;
  for (int y = b.y; y < bottom; ++y) {
    // min keeps the scan inside the picture even if the box runs past the edge.
    for (int x = b.x; x < std::min(right, c.out_w); ++x) text += picture.at(x, y) == kTextColor;
  }
  EXPECT_GT(text, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PresenterBannerTest,
    ::testing::Values(BoxCase{"OneToOne", 720, 480, "REMAP", {6, 6, 52, 20}},
                      BoxCase{"Doubled", 960, 640, "REMAP", {12, 12, 104, 40}},
                      BoxCase{"LimitedByHeight", 1920, 700, "REMAP", {12, 12, 104, 40}},
                      BoxCase{"TooSmallStillOne", 300, 200, "REMAP", {6, 6, 52, 20}},
                      BoxCase{"LongTextCappedToTheOutput", 300, 200, std::string(60, 'x'), {6, 6, 288, 20}}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// Counts pixels of exactly the text colour in rows y0 up to y1, over the full width.
int text_pixels(const Picture& picture, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < picture.w; ++x) n += picture.at(x, y) == kTextColor;
  }
  return n;
}

TEST_F(PresenterTest, BannerAndMessageShowTogetherAndTheMessageExpires) {
  ASSERT_NO_FATAL_FAILURE(open(960, 640));  // text scale 2
  const std::vector<uint16_t> frame = plain_frame(240, 0);
  presenter_->draw(frame.data(), 240, "");
  // The message is shown at 1 s on the fake clock and lasts 2.5 s.
  g_now = 1'000'000'000;
  presenter_->show_message("two\nlines", 2.5);
  // One nanosecond before expiry the message must still be drawn.
  g_now += 2'499'999'999;
  presenter_->redraw("Press a key for A");
  Picture picture = read();
  // Banner box 12..51 at the top; message box of two lines, 62 high, ending 12 above the bottom.
  EXPECT_GT(text_pixels(picture, 12, 52), 0);
  EXPECT_EQ(text_pixels(picture, 52, 566), 0);
  // The message box ends at 628 = 640 - 12, and no text may appear between it and the banner box.
  EXPECT_GT(text_pixels(picture, 566, 628), 0);
  EXPECT_TRUE(near(picture.at(14, 567), kBoxOverBlack, 1));
  EXPECT_EQ(picture.at(14, 565), kBlack);
  EXPECT_EQ(picture.at(14, 628), kBlack);

  // At exactly 2.5 s it is gone, so the message expires once the elapsed time reaches its
  // duration.
  g_now += 1;  // 2.5 s after it was shown
  presenter_->redraw("");
  picture = read();
  EXPECT_EQ(text_pixels(picture, 0, 640), 0);
  EXPECT_EQ(picture.at(14, 567), kBlack);
  EXPECT_TRUE(presenter_->message_lines().empty());
}

TEST_F(PresenterTest, NewMessageReplacesTheOldOneAtOnce) {
  ASSERT_NO_FATAL_FAILURE(open(480, 320));
  const std::vector<uint16_t> frame = plain_frame(240, 0);
  // The message is set before the first frame exists, and it still appears once that frame is
  // drawn.
  presenter_->show_message("first message\nwith two lines", 10);
  presenter_->draw(frame.data(), 240, "");
  const int two_lines = text_pixels(read(), 0, 320);
  presenter_->show_message("b", 0.5);
  EXPECT_EQ(presenter_->message_lines(), std::vector<std::string>{"b"});
  presenter_->redraw("");
  const Picture picture = read();
  EXPECT_GT(text_pixels(picture, 0, 320), 0);
  // A one-letter message must draw far fewer text pixels than the two long lines it replaced.
  EXPECT_LT(text_pixels(picture, 0, 320), two_lines / 4);
  g_now += 500'000'000;  // the new message's own time, not the old one's
  presenter_->redraw("");
  EXPECT_EQ(text_pixels(read(), 0, 320), 0);
}

TEST_F(PresenterTest, MessageTextIsSplitAtLineFeeds) {
  ASSERT_NO_FATAL_FAILURE(open(480, 320));
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A trailing line feed is dropped, but "\n" alone still yields one empty line, and "" yields
  // none.
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"a\nb", {"a", "b"}},
      {"trailing\n", {"trailing"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
  };
  for (const Case& c : cases) {
    presenter_->show_message(c.text, 1);
    EXPECT_EQ(presenter_->message_lines(), c.lines) << '"' << c.text << '"';
  }
}

TEST_F(PresenterTest, MessageTimesOutOfRangeNeitherWrapNorLinger) {
  ASSERT_NO_FATAL_FAILURE(open(480, 320));
  const std::vector<uint16_t> frame = plain_frame(240, 0);
  presenter_->draw(frame.data(), 240, "");
  g_now = 5'000'000'000;
  // A negative, zero or NaN duration must hide the message at the next redraw.
  for (double seconds : {-3.0, 0.0, std::nan("")}) {
    presenter_->show_message("gone", seconds);
    presenter_->redraw("");
    EXPECT_TRUE(presenter_->message_lines().empty()) << seconds;
  }
  presenter_->show_message("long", 1e30);
  // 10^15 ns is about 11.6 days. A 1e30 s message must still be showing then, so a huge duration
  // is not turned into an early expiry.
  g_now += 1'000'000'000'000'000;  // about 11 days later
  presenter_->redraw("");
  EXPECT_FALSE(presenter_->message_lines().empty());
}

TEST_F(PresenterTest, ScreenshotIsSavedOnceWithTheTextBoxes) {
  ASSERT_NO_FATAL_FAILURE(open(480, 320));
  testing::TempDir dir;
  const std::string path = (dir / "shot.bmp").string();
  const std::vector<uint16_t> frame = block_frame(240);
  presenter_->show_message("saved", 5);
  presenter_->screenshot_path = path;
  presenter_->draw(frame.data(), 240, "banner");
  // The path is consumed by the draw that saves it.
  EXPECT_TRUE(presenter_->screenshot_path.empty());
  const Picture shown = read();

  SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
  ASSERT_NE(loaded, nullptr) << SDL_GetError();
  SDL_Surface* saved = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_ARGB8888);
  SDL_DestroySurface(loaded);
  ASSERT_EQ(saved->w, 480);
  ASSERT_EQ(saved->h, 320);
  int different = 0;
  for (int y = 0; y < saved->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(saved->pixels) + y * saved->pitch);
    // The saved file must match what is on screen, text boxes included, pixel for pixel apart from
    // alpha.
    for (int x = 0; x < saved->w; ++x) different += (row[x] | 0xFF000000u) != shown.at(x, y);
  }
  SDL_DestroySurface(saved);
  EXPECT_EQ(different, 0);
  EXPECT_GT(text_pixels(shown, 0, 320), 0);

  std::filesystem::remove(path);
  // After the file is removed, a redraw must not write it again.
  presenter_->redraw("");
  EXPECT_FALSE(std::filesystem::exists(path));
}

std::vector<std::string> g_log;
void capture_log(void*, int, SDL_LogPriority, const char* message) { g_log.emplace_back(message); }

TEST_F(PresenterTest, ScreenshotThatCannotBeSavedIsLoggedAndNotRetried) {
  ASSERT_NO_FATAL_FAILURE(open(480, 320));
  testing::TempDir dir;
  // The missing directory makes the save fail.
  const std::string path = (dir / "missing" / "shot.bmp").string();
  SDL_LogOutputFunction old_function = nullptr;
  void* old_data = nullptr;
  SDL_GetLogOutputFunction(&old_function, &old_data);
  g_log.clear();
  SDL_SetLogOutputFunction(capture_log, nullptr);
  const std::vector<uint16_t> frame = plain_frame(240, 0);
  presenter_->screenshot_path = path;
  presenter_->draw(frame.data(), 240, "");
  presenter_->redraw("");
  // The old log function is restored before any assertion, so a failed ASSERT cannot leave the
  // capture installed.
  SDL_SetLogOutputFunction(old_function, old_data);

  // Exactly one log line across a draw and a redraw shows the failed save was not retried.
  ASSERT_EQ(g_log.size(), 1u);
  // rfind with position 0 checks that the message starts with this prefix.
  EXPECT_EQ(g_log[0].rfind("talvenmor: could not save " + path + ": ", 0), 0u) << g_log[0];
  EXPECT_TRUE(presenter_->screenshot_path.empty());
}


// A frame with one-pixel detail: a checkerboard on the left, blocks in the
// middle and diagonal lines on the right, in a white border.
std::vector<uint16_t> detail_frame(int width) {
  std::vector<uint16_t> frame = block_frame(width);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < width; ++x) {
      uint16_t& p = frame[y * width + x];
      // The left third alternates colour at every pixel, and the right third draws a diagonal
      // wherever (x + y) % 8 is 0. The middle keeps the blocks.
      if (x < width / 3) p = (x + y) % 2 ? rgb15(31, 31, 0) : rgb15(0, 0, 12);
      if (x >= 2 * width / 3) p = (x + y) % 8 == 0 ? rgb15(31, 8, 8) : rgb15(2, 10, 4);
      // The white border is applied last, so it overrides both patterns.
      if (x == 0 || y == 0 || x == width - 1 || y == kHeight - 1) p = 0x7FFF;
    }
  }
  return frame;
}

struct GoldenCase {
  const char* name;
  int out_w, out_h;
  int frame_width;
  std::map<std::string, std::string> settings;
  const char* banner;
  const char* message;
  uint64_t hash;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class PresenterGoldenTest : public PresenterTest, public ::testing::WithParamInterface<GoldenCase> {};

// Whole pictures compared with ones a person looked at; set TALVENMOR_PICTURE_DIR to see a changed one.
TEST_P(PresenterGoldenTest, MatchesTheKeptPicture) {
  const GoldenCase& c = GetParam();
  // insert leaves any key that is already present unchanged.
  settings_.values.insert(c.settings.begin(), c.settings.end());
  ASSERT_NO_FATAL_FAILURE(open(c.out_w, c.out_h));
  const std::vector<uint16_t> frame = detail_frame(c.frame_width);
  // An empty message string means no message is shown.
  if (*c.message) presenter_->show_message(c.message, 3);
  presenter_->draw(frame.data(), c.frame_width, c.banner);
  keep_for_viewing(c.name);
  char hash[32];
  // Both hashes are formatted the same way, so a mismatch prints a value that can be pasted into
  // the table.
  std::snprintf(hash, sizeof hash, "0x%016llX", static_cast<unsigned long long>(read().hash()));
  char expected[32];
  std::snprintf(expected, sizeof expected, "0x%016llX", static_cast<unsigned long long>(c.hash));
  EXPECT_STREQ(hash, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PresenterGoldenTest,
    ::testing::Values(
        GoldenCase{"FitPrescaledWidescreen", 710, 400, 284, {{"display.scale", "Fit"}}, "", "", 0xC70B2E1F64A46FC2},
        GoldenCase{"IntegerLcdOverlay", 960, 640, 240,
                   {{"display.overlay", "LCD"}, {"display.overlay_strength", "60"}}, "", "", 0xB7BD4DAA7DB553C9},
        GoldenCase{"BannerMessageScanlines", 960, 640, 240,
                   {{"display.overlay", "Scanlines"}, {"display.color", "GBA LCD"}},
                   "Press a key or button for A", "State saved to slot 3\nSecond line", 0xF8EE5B7754448BB5}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvenmor::display
