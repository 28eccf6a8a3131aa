/*
 * Checks the theme's fonts, logo handling and widgets by drawing into an offscreen UiHarness and
 * reading the pixels back. Most tests draw inside canvas, a window covering the whole display, and
 * run several frames so hover and layout can settle. They then compare sampled pixels with
 * theme::color values, either with near or with ink_in, which sorts text into the nearest palette
 * colour. Parameterised suites cover font scales, logo sizes, binding cell states, button kinds
 * and states, and both switch widgets, and one test compares a hash of a picture with no text in
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <imgui_internal.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "assets/embedded.h"
#include "ui/theme.h"
#include "ui/ui_harness.h"

namespace talvenmor {
namespace {

using testing::near;
using testing::rgb_of;
using testing::Rgba;
using testing::UiHarness;
using theme::Color;

// No title bar, no stored state, and no dragging or wheel scrolling, so the synthetic mouse input
// in these tests can never move or scroll the canvas.
constexpr ImGuiWindowFlags kCanvas = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse;

// A window covering the display with the theme's background; `body` draws inside it.
void canvas(const std::function<void()>& body) {
  // Same name and rectangle every frame, so ImGui keeps reusing one window that exactly covers the
  // display.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("canvas", nullptr, kCanvas);
  body();
  ImGui::End();
}

// The colour among `candidates` nearest to the pixel in `box` that differs most from `fill`.
Color ink_in(const UiHarness& ui, ImVec2 min, ImVec2 max, Rgba fill, std::initializer_list<Color> candidates) {
  // First pass: find the pixel farthest from fill by the sum of channel differences, which is the
  // strongest ink in the box. For example, fill (40,40,40) and pixel (200,200,200) give 480. A
  // strict > keeps the first of equal pixels, and an empty box leaves far equal to fill.
  Rgba far = fill;
  int far_d = -1;
  for (int y = int(min.y); y < int(max.y); ++y) {
    for (int x = int(min.x); x < int(max.x); ++x) {
      Rgba p = ui.pixel(x, y);
      int d = std::abs(p.r - fill.r) + std::abs(p.g - fill.g) + std::abs(p.b - fill.b);
      if (d > far_d) far_d = d, far = p;
    }
  }
  // Second pass: pick the candidate colour closest to that pixel by the same distance, with ties
  // going to the earlier candidate.
  Color best = *candidates.begin();
  int best_d = 1 << 30;
  for (Color c : candidates) {
    Rgba q = rgb_of(theme::color(c));
    int d = std::abs(far.r - q.r) + std::abs(far.g - q.g) + std::abs(far.b - q.b);
    if (d < best_d) best_d = d, best = c;
  }
  return best;
}

// Reads only a three-byte UTF-8 sequence, which covers the icon range E000 to E5FF. For example,
// bytes EE 80 80 give (0xE << 12) | 0 | 0 = U+E000.
std::uint32_t decode_utf8(const char* s) {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  return ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
}

// One font scale to check: body_px is the expected pixel size of the body font, and oversample_h
// is the expected horizontal oversampling.
struct ScaleCase {
  const char* name;
  float scale;
  float body_px;
  int oversample_h;
};

class ThemeFonts : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ThemeFonts, AreAddedAtFullPixelSizeWithIconsMerged) {
  const ScaleCase& c = GetParam();
  UiHarness ui(64, 64);
  ASSERT_TRUE(ui.ok()) << SDL_GetError();
  theme::apply(c.scale);
  // s is the pixel scale the fonts were built for, with kBodySize at 17 as a later test expects.
  // For the 1.5 case it is 25.5 / 17 = 1.5, and for the zero case 17 / 17 = 1, so a scale of 0 is
  // treated as 1.
  float s = c.body_px / theme::kBodySize;

  const ImVector<ImFontConfig>& sources = ImGui::GetIO().Fonts->Sources;
  ASSERT_EQ(sources.Size, 8);  // four text fonts, each followed by the merged icon font
  const float base[] = {theme::kBodySize, theme::kSmallSize, theme::kButtonSize, theme::kTitleSize};
  ImFont* fonts[] = {theme::font_body(), theme::font_small(), theme::font_button(), theme::font_title()};
  for (int i = 0; i < 4; ++i) {
    // Sources come in pairs, text then icon, in the order body, small, button, title.
    const ImFontConfig& text = sources[2 * i];
    const ImFontConfig& icons = sources[2 * i + 1];
    EXPECT_FLOAT_EQ(text.SizePixels, base[i] * s) << i;
    // The cases expect oversampling 2 at scales up to 1.5 and 1 at scale 2.
    EXPECT_EQ(text.OversampleH, c.oversample_h) << i;
    EXPECT_EQ(text.DstFont, fonts[i]);
    EXPECT_TRUE(icons.MergeMode);
    EXPECT_EQ(icons.DstFont, fonts[i]);
    // Icons are 95% of the text size and pushed down by 12% of it. For the body font at scale 2,
    // the text is 34 px, the icons 32.3 px and the offset 4.08 px.
    EXPECT_FLOAT_EQ(icons.SizePixels, 0.95f * base[i] * s);
    EXPECT_FLOAT_EQ(icons.GlyphMinAdvanceX, 0.95f * base[i] * s);
    EXPECT_FLOAT_EQ(icons.GlyphOffset.y, 0.12f * base[i] * s);
    EXPECT_TRUE(icons.PixelSnapH);
    ASSERT_NE(icons.GlyphRanges, nullptr);
    // The first range pair limits the merged font to the private-use block E000 to E5FF.
    EXPECT_EQ(icons.GlyphRanges[0], 0xE000);
    EXPECT_EQ(icons.GlyphRanges[1], 0xE5FF);
  }
  EXPECT_FLOAT_EQ(theme::font_body()->LegacySize, c.body_px);
  EXPECT_EQ(ImGui::GetIO().FontDefault, theme::font_body());
  // The fonts are built at full pixel size, and FontScaleMain of 1/s scales them back, so layout
  // stays in units. At s = 2, a 34 px body font lays out as 17 units.
  EXPECT_FLOAT_EQ(ImGui::GetStyle().FontScaleMain, 1.0f / s);
}

// The name lambda makes each case's name part of the test name.
INSTANTIATE_TEST_SUITE_P(Scales, ThemeFonts,
                         ::testing::Values(ScaleCase{"zero_counts_as_one", 0.0f, 17.0f, 2},
                                           ScaleCase{"one", 1.0f, 17.0f, 2},
                                           ScaleCase{"one_and_a_half", 1.5f, 25.5f, 2},
                                           ScaleCase{"two", 2.0f, 34.0f, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same text at scales 1 and 2 must have the same size in units and nearly the same width,
// while being rasterised at twice the density.
TEST(Theme, TextIsMeasuredInUnitsAndRasterisedAtThePixelScale) {
  float width[2] = {}, density[2] = {}, size[2] = {};
  const float scales[2] = {1.0f, 2.0f};
  for (int i = 0; i < 2; ++i) {
    UiHarness ui(400, 200, scales[i]);
    ASSERT_TRUE(ui.ok());
    ui.frame([&] {
      canvas([&] {
        ImGui::TextUnformatted("Talvenmor");
        width[i] = ImGui::CalcTextSize("Talvenmor").x;
        size[i] = ImGui::GetFontSize();
        density[i] = ImGui::GetFontBaked()->RasterizerDensity;
      });
    });
  }
  EXPECT_FLOAT_EQ(size[0], 17.0f);
  EXPECT_FLOAT_EQ(size[1], 17.0f);
  EXPECT_NEAR(width[0], width[1], 1.0f);
  EXPECT_FLOAT_EQ(density[0], 1.0f);
  EXPECT_FLOAT_EQ(density[1], 2.0f);
}

TEST(Theme, EveryIconIsAVisibleGlyphInEveryFont) {
  UiHarness ui(200, 100);
  ASSERT_TRUE(ui.ok());
  const char* icons[] = {theme::kIconPlay,      theme::kIconRestart, theme::kIconSettings, theme::kIconQuit,
                         theme::kIconFolderOpen, theme::kIconCheck,   theme::kIconClose};
  ui.frame([&] {
    canvas([&] {
      for (ImFont* font : {theme::font_body(), theme::font_small(), theme::font_button(), theme::font_title()}) {
        std::vector<const ImFontGlyph*> seen;
        for (const char* icon : icons) {
          std::uint32_t cp = decode_utf8(icon);
          // Each icon is looked up without fallback in the font baked at its own size. SourceIdx 1
          // is the font's second source, which is the merged icon font.
          ImFontGlyph* glyph = font->GetFontBaked(font->LegacySize)->FindGlyphNoFallback(ImWchar(cp));
          ASSERT_NE(glyph, nullptr) << std::hex << cp;
          EXPECT_TRUE(glyph->Visible) << std::hex << cp;
          EXPECT_EQ(glyph->SourceIdx, 1u) << "U+" << std::hex << cp << " comes from the icon font";
          seen.push_back(glyph);
        }
      }
    });
  });
}

// trim_logo crops to the bounding box of pixels with alpha above 8 and rewrites w and h. Here that
// box is x 1 to 3 and y 1 to 2, so 3 by 2. Pixel (2,1) has alpha 0 but lies inside the box, so it
// is kept, while (4,3) at alpha 8 falls outside.
TEST(Theme, TrimLogoCropsToPixelsAboveAlphaEight) {
  // 5 x 4 image; visible pixels at (1,1) and (3,2); alpha 8 at (4,3) does not count.
  int w = 5, h = 4;
  std::vector<std::uint8_t> px(w * h * 4, 0);
  auto set = [&](int x, int y, std::uint8_t tag, std::uint8_t alpha) {
    std::uint8_t* p = &px[(y * w + x) * 4];
    p[0] = tag, p[3] = alpha;
  };
  set(1, 1, 11, 9);
  set(3, 2, 32, 255);
  set(2, 1, 21, 0);
  set(4, 3, 43, 8);
  theme::trim_logo(px, w, h);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  ASSERT_EQ(px.size(), 3u * 2 * 4);
  // Expected first-channel tags of the cropped image, row by row: source row 1 at x 1 to 3, then
  // source row 2.
  const std::uint8_t tags[2][3] = {{11, 21, 0}, {0, 0, 32}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(px[(y * 3 + x) * 4], tags[y][x]) << x << "," << y;
}

// Every pixel has alpha 8, so none counts as visible, and the image and size must stay as they
// were rather than shrink to nothing.
TEST(Theme, TrimLogoLeavesATransparentImageAlone) {
  int w = 4, h = 3;
  std::vector<std::uint8_t> px(w * h * 4, 0);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 3] = 8;
  auto before = px;
  theme::trim_logo(px, w, h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(px, before);
}

TEST(Theme, EmbeddedLogoAndIconDecode) {
  int w = 0, h = 0, n = 0;
  // The last argument forces four channels whatever the file holds, and n receives the file's own
  // channel count.
  stbi_uc* icon = stbi_load_from_memory(talvenmor_image_icon, int(talvenmor_image_icon_size), &w, &h, &n, 4);
  ASSERT_NE(icon, nullptr);
  stbi_image_free(icon);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);

  stbi_uc* logo = stbi_load_from_memory(talvenmor_image_logo, int(talvenmor_image_logo_size), &w, &h, &n, 4);
  ASSERT_NE(logo, nullptr);
  // The w * h * 4 bytes are copied out before stbi_image_free releases the buffer.
  std::vector<std::uint8_t> px(logo, logo + std::size_t(w) * h * 4);
  stbi_image_free(logo);
  int tw = w, th = h;
  theme::trim_logo(px, tw, th);
  // The canvas has a transparent margin around the artwork.
  EXPECT_LT(tw, w);
  EXPECT_LT(th, h);
  EXPECT_GT(tw, 3 * th);  // emblem and word side by side
}

// size is the texture's image size, max_height is the band height, available is the width allowed,
// and shown is the expected drawn size.
struct LogoCase {
  const char* name;
  ImVec2 size;
  float max_height, available;
  bool drawn;
  ImVec2 shown;
};

class ThemeLogo : public ::testing::TestWithParam<LogoCase> {};

TEST_P(ThemeLogo, IsCentredInABandOfTheMaximumHeight) {
  const LogoCase& c = GetParam();
  UiHarness ui(400, 200);
  ASSERT_TRUE(ui.ok());
  SDL_Texture* tex = SDL_CreateTexture(ui.renderer(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 8, 8);
  ASSERT_NE(tex, nullptr);
  float start = 0, after = 0, spacing = 0;
  ImDrawList* list = nullptr;
  ui.frame([&] {
    canvas([&] {
      spacing = ImGui::GetStyle().ItemSpacing.y;
      ImGui::SetCursorScreenPos(ImVec2(30, 40));
      start = ImGui::GetCursorScreenPos().y;
      // Passes no texture when the case expects nothing drawn and has zero width. The empty_size
      // case still passes a texture, but with zero height.
      theme::logo_image(c.drawn || c.size.x != 0 ? tex : nullptr, c.size, c.max_height, c.available);
      after = ImGui::GetCursorScreenPos().y;
      list = ImGui::GetWindowDrawList();
    });
  });
  testing::DrawnImage image = testing::image_in(list);
  ASSERT_EQ(image.found, c.drawn);
  if (c.drawn) {
    EXPECT_FLOAT_EQ(image.max.x - image.min.x, c.shown.x);
    EXPECT_FLOAT_EQ(image.max.y - image.min.y, c.shown.y);
    EXPECT_FLOAT_EQ((image.min.x + image.max.x) / 2, 200);  // window centre
    // The image is centred horizontally on the 400-wide window and vertically in a band of
    // max_height. The cursor then moves down by the band plus item spacing, or not at all when
    // nothing is drawn.
    EXPECT_FLOAT_EQ((image.min.y + image.max.y) / 2, start + c.max_height / 2);
    EXPECT_FLOAT_EQ(after, start + c.max_height + spacing);
  } else {
    EXPECT_FLOAT_EQ(after, start);
  }
  SDL_DestroyTexture(tex);
}

// In fits, 300 by 100 scaled to height 60 gives 180 by 60. In narrowed, height 60 would make it
// 240 wide, which is more than the 120 available, so it is scaled to 120 by 30.
INSTANTIATE_TEST_SUITE_P(Cases, ThemeLogo,
                         ::testing::Values(LogoCase{"fits", ImVec2(300, 100), 60, 300, true, ImVec2(180, 60)},
                                           LogoCase{"narrowed_to_the_width", ImVec2(400, 100), 60, 120, true,
                                                    ImVec2(120, 30)},
                                           LogoCase{"no_texture", ImVec2(0, 0), 60, 300, false, {}},
                                           LogoCase{"empty_size", ImVec2(300, 0), 60, 300, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// fill and ink are the palette colours expected for the cell background and its text.
struct CellCase {
  const char* name;
  const char* text;
  bool selected;
  bool hovered;
  Color fill;
  Color ink;
};

class ThemeBindingCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(ThemeBindingCell, FillAndTextColours) {
  const CellCase& c = GetParam();
  UiHarness ui(300, 80);
  ASSERT_TRUE(ui.ok());
  ImVec2 min, max;
  auto draw = [&] {
    canvas([&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      min = ImGui::GetCursorScreenPos();
      theme::binding_cell("cell", c.text, c.selected, 200);
      max = ImGui::GetItemRectMax();
    });
  };
  // (150,30) lies inside the cell, which starts at (20,20) and is 200 wide. The other point is the
  // display's bottom-right corner, away from it.
  ui.mouse_move(c.hovered ? 150 : 290, c.hovered ? 30 : 75);
  ui.frame(draw);
  // The second frame is needed because hover is known only once ImGui has seen the item in an
  // earlier frame.
  ui.frame(draw);
  Rgba bg = rgb_of(theme::color(Color::Bg));
  const ImVec4& fill = theme::color(c.fill);
  // The fill may be translucent, so it is blended over Bg to get the colour that actually reaches
  // the screen.
  Rgba expect_fill = testing::blend(fill, fill.w, bg);
  int mid = int((min.y + max.y) / 2);
  // Sampled 6 units inside the right edge at mid height, clear of the text.
  EXPECT_TRUE(near(ui.pixel(int(max.x) - 6, mid), expect_fill, 2));
  Color ink = ink_in(ui, ImVec2(min.x + 12, min.y + 3), ImVec2(min.x + 80, max.y - 3), expect_fill,
                     {Color::Text, Color::TextMuted, Color::Accent});
  EXPECT_EQ(int(ink), int(c.ink));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeBindingCell,
    ::testing::Values(CellCase{"none_is_muted_even_hovered", "None", false, true, Color::ControlHover, Color::TextMuted},
                      CellCase{"none_selected_is_accent", "None", true, false, Color::AccentSoft, Color::Accent},
                      CellCase{"key_idle", "Space", false, false, Color::Control, Color::Text},
                      CellCase{"key_selected_hovered", "Space", true, true, Color::AccentSoft, Color::Accent}),
    [](const auto& info) { return std::string(info.param.name); });

struct ButtonCase {
  const char* name;
  theme::ButtonKind kind;
  int state;  // 0 idle, 1 hovered, 2 pressed
  Color fill;
  // Set only for the pressed secondary button, whose fill is ControlHover moved 8% toward Text.
  bool fill_is_hover_of_control_hover;
  Color ink;
};

class ThemeButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ThemeButton, FillAndLabelFollowKindAndState) {
  const ButtonCase& c = GetParam();
  UiHarness ui(300, 100);
  ASSERT_TRUE(ui.ok());
  bool pressed = false;
  auto draw = [&] {
    canvas([&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      pressed |= theme::button("Play##b", ImVec2(160, 44), c.kind, theme::kIconPlay);
    });
  };
  // (100,40) is over the 160 by 44 button at (20,20). The other point is the display's corner,
  // away from it.
  ui.mouse_move(c.state ? 100 : 290, c.state ? 40 : 95);
  ui.frame(draw);
  ui.frame(draw);
  // The press is held for two frames, and a button only reports a click on release, so pressed
  // must still be false at the checks below.
  if (c.state == 2) ui.mouse_button(true);
  ui.frame(draw);
  ui.frame(draw);
  ImVec4 expect = theme::color(c.fill);
  if (c.fill_is_hover_of_control_hover) {
    const ImVec4 &a = theme::color(Color::ControlHover), &t = theme::color(Color::Text);
    // A linear mix with weight 0.08: a channel at 0.2 blending toward 1.0 becomes 0.2 + 0.8 * 0.08
    // = 0.264.
    expect = ImVec4(a.x + (t.x - a.x) * 0.08f, a.y + (t.y - a.y) * 0.08f, a.z + (t.z - a.z) * 0.08f, 1);
  }
  Rgba fill = rgb_of(expect);
  // (40,26) is near the button's top-left, above the label area that runs from y 28 to 56.
  EXPECT_TRUE(near(ui.pixel(40, 26), fill, 2));
  Color ink = ink_in(ui, ImVec2(40, 28), ImVec2(170, 56), fill,
                     {Color::OnAccent, Color::Text, Color::TextSecondary});
  EXPECT_EQ(int(ink), int(c.ink));
  EXPECT_FALSE(pressed);
  if (c.state == 2) {
    // Releasing over the button reports the click in the next frame.
    ui.mouse_button(false);
    ui.frame(draw);
    EXPECT_TRUE(pressed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeButton,
    ::testing::Values(
        ButtonCase{"primary_idle", theme::ButtonKind::Primary, 0, Color::Accent, false, Color::OnAccent},
        ButtonCase{"primary_hovered", theme::ButtonKind::Primary, 1, Color::AccentHover, false, Color::OnAccent},
        ButtonCase{"primary_pressed", theme::ButtonKind::Primary, 2, Color::AccentPressed, false, Color::OnAccent},
        ButtonCase{"secondary_idle", theme::ButtonKind::Secondary, 0, Color::Control, false, Color::Text},
        ButtonCase{"secondary_hovered", theme::ButtonKind::Secondary, 1, Color::ControlHover, false, Color::Text},
        ButtonCase{"secondary_pressed", theme::ButtonKind::Secondary, 2, Color::ControlHover, true, Color::Text},
        ButtonCase{"ghost_idle", theme::ButtonKind::Ghost, 0, Color::Bg, false, Color::TextSecondary},
        ButtonCase{"ghost_hovered", theme::ButtonKind::Ghost, 1, Color::Control, false, Color::Text}),
    [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase {
  const char* name;
  // A function pointer, so one test body covers both toggle and checkbox.
  bool (*widget)(const char*, bool*);
  ImVec2 size;
};

class ThemeSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ThemeSwitch, AClickFlipsTheBoolOnce) {
  const SwitchCase& c = GetParam();
  UiHarness ui(300, 80);
  ASSERT_TRUE(ui.ok());
  bool value = false;
  int clicks = 0;
  ImVec2 min, max;
  auto draw = [&] {
    canvas([&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      if (c.widget("Label", &value)) ++clicks;
      min = ImGui::GetItemRectMin();
      max = ImGui::GetItemRectMax();
    });
  };
  // The first frame only records the item's rectangle, so the mouse can be aimed at it.
  ui.frame(draw);
  // Clicking the label counts too.
  ui.mouse_move(max.x - 5, (min.y + max.y) / 2);
  ui.frame(draw);
  // Each round is a press frame and then a release frame, flipping false to true and back to
  // false.
  for (bool expected : {true, false}) {
    ui.mouse_button(true);
    ui.frame(draw);
    ui.mouse_button(false);
    ui.frame(draw);
    EXPECT_EQ(value, expected);
  }
  EXPECT_EQ(clicks, 2);
  // Exactly one flip per click, and the item is at least one frame height tall.
  EXPECT_GE(max.y - min.y, ImGui::GetFrameHeight());
}

INSTANTIATE_TEST_SUITE_P(Widgets, ThemeSwitch,
                         ::testing::Values(SwitchCase{"toggle", theme::toggle, ImVec2(40, 22)},
                                           SwitchCase{"checkbox", theme::checkbox, ImVec2(18, 18)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Theme, ToggleKnobSitsAtTheEndOfItsState) {
  UiHarness ui(200, 60);
  ASSERT_TRUE(ui.ok());
  bool on = true, off = false;
  ImVec2 on_min, off_min;
  auto draw = [&] {
    canvas([&] {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      on_min = ImGui::GetCursorScreenPos();
      theme::toggle("##on", &on);
      ImGui::SetCursorScreenPos(ImVec2(100, 10));
      off_min = ImGui::GetCursorScreenPos();
      theme::toggle("##off", &off);
    });
  };
  // The mouse is parked in the corner so neither toggle is hovered.
  ui.mouse_move(199, 59);
  ui.frame(draw);
  ui.frame(draw);
  float h = ImGui::GetFrameHeight();
  // The 22-unit track is centred in the frame height, so its middle row is 11 below the track's
  // top. Both toggles share that row because they sit at the same y.
  int on_y = int(on_min.y + (h - 22) / 2 + 11), off_y = on_y;
  // On: accent track, dark knob at the right. Off: control track, light knob at the left.
  EXPECT_TRUE(near(ui.pixel(int(on_min.x) + 8, on_y), rgb_of(theme::color(Color::Accent)), 2));
  // Knob and track are sampled at mirrored offsets: the on knob at +29 with the track at +8, and
  // the off knob at +11 with the track at +32.
  EXPECT_TRUE(near(ui.pixel(int(on_min.x) + 29, on_y), rgb_of(theme::color(Color::OnAccent)), 2));
  EXPECT_TRUE(near(ui.pixel(int(off_min.x) + 11, off_y), rgb_of(theme::color(Color::Text)), 2));
  EXPECT_TRUE(near(ui.pixel(int(off_min.x) + 32, off_y), rgb_of(theme::color(Color::ControlHover)), 2));
}

// Opening a second section closes the first, so the second panel's parent is the canvas itself.
// end_section returns to the canvas, a second call changes nothing, and the window stack is empty
// after the frame.
TEST(Theme, SectionTwiceClosesTheFirstPanel) {
  UiHarness ui(400, 300);
  ASSERT_TRUE(ui.ok());
  ImGuiWindow *outer = nullptr, *second_parent = nullptr, *after_end = nullptr;
  ImVec2 first_max, second_min;
  ui.frame([&] {
    canvas([&] {
      outer = ImGui::GetCurrentWindow();
      theme::section("First");
      ImGui::TextUnformatted("one");
      theme::section("Second");
      second_parent = ImGui::GetCurrentWindow()->ParentWindow;
      second_min = ImGui::GetCurrentWindow()->Pos;
      ImGui::TextUnformatted("two");
      theme::end_section();
      after_end = ImGui::GetCurrentWindow();
      theme::end_section();  // a second close does nothing
      EXPECT_EQ(ImGui::GetCurrentWindow(), outer);
    });
  });
  EXPECT_EQ(second_parent, outer);
  EXPECT_EQ(after_end, outer);
  EXPECT_EQ(ImGui::GetCurrentContext()->CurrentWindowStack.Size, 0);
}

// A frame of widgets without text, compared exactly: text is checked by
// colour class above, since glyph edges depend on the rasteriser.
TEST(Theme, ShapesMatchTheGoldenPicture) {
  UiHarness ui(360, 200);
  ASSERT_TRUE(ui.ok());
  bool on = true, off = false, unchecked = false;
  auto draw = [&] {
    canvas([&] {
      theme::draw_backdrop(ImGui::GetWindowDrawList(), ImVec2(0, 0), ImVec2(360, 200));
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      theme::toggle("##on", &on);
      ImGui::SameLine();
      theme::toggle("##off", &off);
      ImGui::SameLine();
      theme::checkbox("##box", &unchecked);
      ImGui::SetCursorScreenPos(ImVec2(20, 70));
      theme::binding_cell("plain", "", false, 150);
      ImGui::SameLine();
      theme::binding_cell("selected", "", true, 150);
      ImGui::SetCursorScreenPos(ImVec2(20, 120));
      theme::button("##primary", ImVec2(100, 40), theme::ButtonKind::Primary);
      ImGui::SameLine();
      theme::button("##secondary", ImVec2(100, 40), theme::ButtonKind::Secondary);
    });
  };
  // The mouse sits in the corner so no widget is hovered and the picture is the same on every run.
  ui.mouse_move(359, 199);
  ui.frame(draw);
  ui.frame(draw);
  ui.save("theme_shapes");
  // Any change to a shape, a colour or the backdrop changes this hash. The saved theme_shapes
  // picture shows what was drawn.
  EXPECT_EQ(ui.sha1(), "816542c6a03b5a58adb745054ec7d9ad9453d205");
}

TEST(Theme, KeyboardFocusDrawsAHighlightRing) {
  UiHarness ui(300, 120);
  ASSERT_TRUE(ui.ok());
  auto draw = [&] {
    canvas([&] {
      ImGui::SetCursorScreenPos(ImVec2(40, 40));
      theme::button("Focused", ImVec2(120, 40), theme::ButtonKind::Secondary);
    });
  };
  Rgba ring = rgb_of(theme::color(Color::Highlight));
  ui.frame(draw);
  ui.frame(draw);
  // Before Tab nothing has focus. (100,37) is 3 units above the button's top edge at y 40, and the
  // wide tolerance allows for antialiasing.
  EXPECT_FALSE(near(ui.pixel(100, 37), ring, 40));
  // Tab is held for one frame and released in the next, which moves focus once, to the only
  // button.
  ui.key(SDLK_TAB, SDL_SCANCODE_TAB, true);
  ui.frame(draw);
  ui.key(SDLK_TAB, SDL_SCANCODE_TAB, false);
  ui.frame(draw);
  ui.save("theme_focus");
  // The ring runs 2 to 4 units outside the shape; sample the middle of the top edge.
  EXPECT_TRUE(near(ui.pixel(100, 37), ring, 40));
  // 8 units above the edge lies outside the ring's 2 to 4 unit band.
  EXPECT_FALSE(near(ui.pixel(100, 32), ring, 40));
}

}  // namespace
}  // namespace talvenmor
