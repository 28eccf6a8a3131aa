/*
 * Tests the toast overlay by drawing it in a real offscreen interface and inspecting ImGui's
 * window list, draw lists and read-back pixels. The fixture points the toasts at the harness
 * renderer and at a fake clock, g_now, which each test moves through draw_at, so every timing is
 * an exact millisecond. visible_toasts finds toast windows by their "##toast<id>" names and orders
 * them top to bottom; image_in and find_color then locate the picture and the coloured dot inside
 * them. The cases cover lifetimes, stacking and queueing, picture sizing, dot colour and fading,
 * renderer swaps and clicks passing through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include <imgui_internal.h>

#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/ui_harness.h"

namespace talvenmor {
namespace {

using testing::near;
using testing::rgb_of;
using testing::Rgba;
using testing::UiHarness;
using theme::Color;

// One millisecond in the units test_clock returns; draw_at(999) therefore sets g_now to 1999 *
// kMs.
constexpr std::uint64_t kMs = 1'000'000;
// Fake time shared by test_clock, SetUp, draw_at and a few tests that set it directly.
std::uint64_t g_now = 0;
std::uint64_t test_clock() { return g_now; }

// A toast as drawn: the id parsed from its window name, its position and size in interface units,
// and the ImGui window for reaching its draw list.
struct ToastWindow {
  std::uint32_t id;
  ImVec2 pos, size;
  ImGuiWindow* window;
};

// Toast windows drawn in the last frame, top to bottom.
std::vector<ToastWindow> visible_toasts() {
  std::vector<ToastWindow> out;
  // Only windows that were Active in the last frame and whose name parses as "##toast" plus a
  // number are counted.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    unsigned id = 0;
    if (w->Active && std::sscanf(w->Name, "##toast%u", &id) == 1) out.push_back({id, w->Pos, w->Size, w});
  }
  // Sorting by the top edge gives the stacking order, so index 0 is the topmost toast.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pos.y < b.pos.y; });
  return out;
}

class Toasts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test at once when the harness could not create its renderer.
    ASSERT_TRUE(ui.ok()) << SDL_GetError();
    toasts.clear();
    toasts.set_renderer(ui.renderer());
    toasts.set_clock(test_clock);
    // A base of 1000 ms, the same instant draw_at(0) sets, so offsets in the tests count from
    // here.
    g_now = 1000 * kMs;
  }
  void TearDown() override {
    toasts.clear();
    // Detaches the renderer and the clock so the toasts keep no pointer into the fixture.
    toasts.set_renderer(nullptr);
    toasts.set_clock(nullptr);
  }
  // A frame with only the toasts, at clock time `at` (ms after the start).
  void draw_at(std::uint64_t at_ms) {
    // Offsets are added to the 1000 ms base; draw_at(0) is the first frame at the shown time.
    g_now = (1000 + at_ms) * kMs;
    ui.frame([this] { toasts.draw(); });
  }
  // Shows one toast with a plain picture and draws it fully faded in.
  struct Shown {
    ToastWindow toast;
    testing::DrawnImage image;
  };
  Shown show_picture(int width, int height, const char* title, const char* message) {
    // Every byte is 160, alpha included, so no picture pixel matches the theme colours searched
    // for later.
    std::vector<std::uint8_t> px(std::size_t(width) * height * 4, 160);
    toasts.show(title, message, px.data(), width, height, 3000);
    draw_at(0);
    // 300 ms is past the 250 ms fade-in, so the toast is fully opaque.
    draw_at(300);
    auto shown = visible_toasts();
    EXPECT_EQ(shown.size(), 1u);
    // With no toast, an empty Shown comes back and its image.found is false, so callers' ASSERTs
    // fail.
    if (shown.empty()) return {};
    return {shown[0], testing::image_in(shown[0].window->DrawList)};
  }
  // The id the next toast will take.
  std::uint32_t next_id() {
    // Probes the counter by showing one toast and reading its id; the result assumes ids rise by
    // one per show.
    toasts.show("probe");
    draw_at(0);
    std::uint32_t id = visible_toasts().empty() ? 0 : visible_toasts()[0].id;
    toasts.clear();
    // With no toast drawn, id stays 0 and the next id reported is 1.
    return id + 1;
  }

  // At scale 1 units equal pixels, so window positions index ui.pixel directly.
  UiHarness ui{800, 600};
  toast::Toasts toasts;
};

TEST_F(Toasts, ShortDurationsStayVisibleHalfASecond) {
  // Asks for 100 ms; the frames below show the toast held for a 500 ms minimum.
  toasts.show("Saved", "", nullptr, 0, 0, 100, toast::Style::Success);
  EXPECT_TRUE(toasts.active());
  draw_at(0);
  draw_at(999);  // 250 fade-in + 500 visible + 250 fade-out
  EXPECT_EQ(visible_toasts().size(), 1u);
  draw_at(1000);
  // At exactly 1000 ms after the first draw the toast is gone and the overlay reports nothing
  // active.
  EXPECT_FALSE(toasts.active());
  EXPECT_TRUE(visible_toasts().empty());
}

// Posted at 1000 ms but first drawn at draw_at(60,000); the lifetime counts from that draw, so it
// ends at 61,500, not 1500 ms after posting.
TEST_F(Toasts, WaitingToastsDoNotAgeUntilDrawn) {
  g_now = 1000 * kMs;
  toasts.show("Posted headless", "", nullptr, 0, 0, 1000);
  draw_at(60'000);  // first draw a minute later starts the clock
  draw_at(61'499);  // 1000 visible + 500 of fades
  EXPECT_TRUE(toasts.active());
  draw_at(61'500);
  EXPECT_FALSE(toasts.active());
}

TEST_F(Toasts, FourStackDownFromTheTopRightAndTheFifthWaits) {
  std::uint32_t first = next_id();
  // Durations are 1000, 1100, ... 1500 ms; odd ones carry a message, so heights differ, which the
  // y walk below follows.
  for (int i = 0; i < 6; ++i) toasts.show("Toast " + std::to_string(i), i % 2 ? "with a message" : "", nullptr, 0, 0, 1000 + 100 * i);
  draw_at(0);
  draw_at(10);
  auto shown = visible_toasts();
  ASSERT_EQ(shown.size(), 4u);
  // The first toast sits 16 from the top and right edges; each next one sits 8 below the one
  // above.
  float y = 16;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].id, first + i);
    EXPECT_FLOAT_EQ(shown[i].pos.x + shown[i].size.x, 800 - 16) << i;
    EXPECT_FLOAT_EQ(shown[i].pos.y, y) << i;
    y += shown[i].size.y + 8;
  }
  // The first leaves at 1000 + 500; the fifth takes its place then and starts its own time.
  draw_at(1499);
  EXPECT_EQ(visible_toasts().front().id, first);
  draw_at(1500);
  // The frame at 1500 drops the first toast; the one at 1510 shows the fifth in the freed slot.
  draw_at(1510);
  shown = visible_toasts();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown.front().id, first + 1);
  EXPECT_EQ(shown.back().id, first + 4);
  // Fifth: 1400 ms visible from 1500, gone at 1500 + 1400 + 500.
  draw_at(3399);
  bool fifth_seen = false;
  for (auto& t : visible_toasts()) fifth_seen |= t.id == first + 4;
  EXPECT_TRUE(fifth_seen);
  draw_at(3400);
  for (auto& t : visible_toasts()) EXPECT_NE(t.id, first + 4);
}

TEST_F(Toasts, FortyPostedAtOnceDropTheOldestEight) {
  std::uint32_t first = next_id();
  // All forty are posted before any frame, each lasting 500 ms.
  for (int i = 0; i < 40; ++i) toasts.show("Toast " + std::to_string(i), "", nullptr, 0, 0, 500);
  std::set<std::uint32_t> seen;
  // Steps 50 ms at a time until nothing is active; the 100 s cap ends the loop if the queue never
  // empties.
  for (std::uint64_t t = 0; toasts.active() && t < 100'000; t += 50) {
    draw_at(t);
    for (auto& w : visible_toasts()) seen.insert(w.id);
  }
  // 32 distinct ids seen, running from first + 8 to first + 39: the eight oldest were dropped
  // unseen.
  ASSERT_EQ(seen.size(), 32u);
  EXPECT_EQ(*seen.begin(), first + 8);
  EXPECT_EQ(*seen.rbegin(), first + 39);
}

// A source picture size, the size it must be drawn at, and the texture scale mode expected.
struct PictureCase {
  const char* name;
  int width, height;
  float shown_w, shown_h;
  SDL_ScaleMode mode;
};

class ToastPictures : public Toasts, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(ToastPictures, AreEightyHighAtMostHundredFortyWide) {
  const PictureCase& c = GetParam();
  testing::DrawnImage image = show_picture(c.width, c.height, "Picture", "caption").image;
  ASSERT_TRUE(image.found);
  EXPECT_FLOAT_EQ(image.max.x - image.min.x, c.shown_w);
  EXPECT_FLOAT_EQ(image.max.y - image.min.y, c.shown_h);
  // With the SDL renderer backend the texture id is the SDL_Texture pointer.
  auto* tex = reinterpret_cast<SDL_Texture*>(image.texture);
  SDL_ScaleMode mode;
  ASSERT_TRUE(SDL_GetTextureScaleMode(tex, &mode));
  EXPECT_EQ(mode, c.mode);
  float w, h;
  ASSERT_TRUE(SDL_GetTextureSize(tex, &w, &h));
  // The texture keeps the source size; scaling happens only when it is drawn.
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
}

// Thumbnail 240x160 drawn 80 high gives 120 wide; the 64x64 badge grows to 80x80 with nearest
// sampling; 400x100 at 80 high would be 320 wide, so the width cap of 140 gives 140x35.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ToastPictures,
    ::testing::Values(PictureCase{"thumbnail", 240, 160, 120, 80, SDL_SCALEMODE_LINEAR},
                      PictureCase{"badge", 64, 64, 80, 80, SDL_SCALEMODE_NEAREST},
                      PictureCase{"wide", 400, 100, 140, 35, SDL_SCALEMODE_LINEAR}),
    [](const auto& info) { return std::string(info.param.name); });

// Bounding box of pixels near `color` inside a rectangle.
struct Box {
  // Mins start huge and maxes at -1, so the box stays empty until a pixel matches.
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
  // The +1 measures to the far edge of the last pixel: columns 10..19 give a centre of 15.
  float cx() const { return (x0 + x1 + 1) / 2.0f; }
  float cy() const { return (y0 + y1 + 1) / 2.0f; }
  int w() const { return x1 - x0 + 1; }
};

// Scans the half-open rectangle [x0, x1) x [y0, y1); pixel does no bounds check, so the rectangle
// must lie inside the frame.
Box find_color(const UiHarness& ui, Rgba color, int tolerance, int x0, int y0, int x1, int y1) {
  Box b;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (near(ui.pixel(x, y), color, tolerance)) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

TEST_F(Toasts, TitleAloneIsCentredOnThePicture) {
  auto [shown, image] = show_picture(64, 64, "Badge unlocked", "");
  ASSERT_TRUE(image.found);
  // The search starts at the picture's right edge, so only the text column is scanned.
  Box dot = find_color(ui, rgb_of(theme::color(Color::Accent)), 3, int(image.max.x), int(shown.pos.y),
                       int(shown.pos.x + shown.size.x), int(shown.pos.y + shown.size.y));
  ASSERT_FALSE(dot.empty());
  float line = theme::kBodySize;  // one title line at scale 1
  // One title line centred in the 80-unit picture row; the dot centre then sits 11 below the text
  // top, as in ToastDots.
  float text_top = image.min.y + (80 - line) / 2;
  EXPECT_NEAR(dot.cy(), text_top + 11, 1.0);
}

struct DotCase {
  const char* name;
  // An int, so that an out-of-range value such as 7 can be cast to a style.
  int style;
  Color color;
  int diameter;
};

class ToastDots : public Toasts, public ::testing::WithParamInterface<DotCase> {};

TEST_P(ToastDots, ColourAndSizeFollowTheStyle) {
  const DotCase& c = GetParam();
  toasts.show("News", "", nullptr, 0, 0, 3000, static_cast<toast::Style>(c.style));
  draw_at(0);
  draw_at(300);
  auto shown = visible_toasts();
  ASSERT_EQ(shown.size(), 1u);
  ToastWindow& t = shown[0];
  // Only the left 40 units of the toast, where the dot sits, are searched.
  Box dot = find_color(ui, rgb_of(theme::color(c.color)), 3, int(t.pos.x), int(t.pos.y), int(t.pos.x + 40),
                       int(t.pos.y + t.size.y));
  ASSERT_FALSE(dot.empty());
  EXPECT_NEAR(dot.w(), c.diameter, 1);
  // Centred 8 right of the text start (window padding 14) and 11 below it (padding 12).
  EXPECT_NEAR(dot.cx(), t.pos.x + 14 + 8, 1.0);
  EXPECT_NEAR(dot.cy(), t.pos.y + 12 + 11, 1.0);
}

// Highlight draws a 12-unit dot and the others 10; style 7 falls back to the plain accent dot.
INSTANTIATE_TEST_SUITE_P(Styles, ToastDots,
                         ::testing::Values(DotCase{"plain", 0, Color::Accent, 10},
                                           DotCase{"success", 1, Color::Success, 10},
                                           DotCase{"error", 2, Color::Error, 10},
                                           DotCase{"highlight", 3, Color::Highlight, 12},
                                           DotCase{"unknown_draws_plain", 7, Color::Accent, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Toasts, FadeInAndOutScaleTheDot) {
  toasts.show("Fading", "", nullptr, 0, 0, 1000, toast::Style::Plain);
  struct Step {
    std::uint64_t at;
    float alpha;
  };
  // Two frames at the start so the auto-sized window exists; then sample.
  draw_at(0);
  draw_at(1);
  // 125 is half the 250 ms fade-in, so alpha 0.5; fade-out starts at 250 + 1000 = 1250, so 1375 is
  // half way (0.5) and 1450 is 200 of 250 ms in (0.2).
  const Step steps[] = {{125, 0.5f}, {250, 1.0f}, {1250, 1.0f}, {1375, 0.5f}, {1450, 0.2f}};
  const ImVec4& accent = theme::color(Color::Accent);
  const ImVec4& surface = theme::color(Color::Bg);
  for (const Step& s : steps) {
    draw_at(s.at);
    auto shown = visible_toasts();
    ASSERT_EQ(shown.size(), 1u) << s.at;
    // The dot centre, as placed in ToastDots.
    int x = int(shown[0].pos.x + 14 + 8), y = int(shown[0].pos.y + 12 + 11);
    // Dot at alpha a over the window background at 0.94 a, over black.
    Rgba under = testing::blend(surface, 0.94f * s.alpha, Rgba{0, 0, 0, 255});
    Rgba expect = testing::blend(accent, s.alpha, under);
    EXPECT_TRUE(near(ui.pixel(x, y), expect, 3)) << "at " << s.at << " got " << ui.pixel(x, y).r << " want " << expect.r;
  }
}

TEST_F(Toasts, PicturesComeBackWithANewRenderer) {
  std::vector<std::uint8_t> px(32 * 32 * 4, 128);
  toasts.show("Badge", "", px.data(), 32, 32, 5000);
  draw_at(0);
  draw_at(10);
  ASSERT_TRUE(testing::image_in(visible_toasts().at(0).window->DrawList).found);
  // Without a renderer the toast stays but draws no picture.
  toasts.set_renderer(nullptr);
  draw_at(20);
  EXPECT_FALSE(testing::image_in(visible_toasts().at(0).window->DrawList).found);
  // Once a renderer is set again, the picture is drawn again.
  toasts.set_renderer(ui.renderer());
  draw_at(30);
  EXPECT_TRUE(testing::image_in(visible_toasts().at(0).window->DrawList).found);
}

TEST_F(Toasts, ClicksPassThroughToWhatLiesBeneath) {
  toasts.show("Click me", "I will not take it", nullptr, 0, 0, 5000);
  int clicks = 0;
  bool hovered_toast = false;
  // A full-screen menu with one large button lies beneath the toast, drawn before it each frame.
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    if (ImGui::Button("Under", ImVec2(780, 580))) ++clicks;
    ImGui::End();
    toasts.draw();
    // Checks whether ImGui's hovered window this frame is a toast; rfind at 0 is a prefix test on
    // its name.
    hovered_toast = ImGui::GetCurrentContext()->HoveredWindow &&
                    std::string(ImGui::GetCurrentContext()->HoveredWindow->Name).rfind("##toast", 0) == 0;
  };
  g_now = 1000 * kMs;
  ui.frame(draw);
  // Two frames at the shown time let the auto-sized window settle before the clock moves 400 ms
  // on, past the fade-in.
  ui.frame(draw);
  g_now += 400 * kMs;
  ui.frame(draw);
  auto shown = visible_toasts();
  ASSERT_EQ(shown.size(), 1u);
  // The toast's centre, which lies over the button.
  ImVec2 inside(shown[0].pos.x + shown[0].size.x / 2, shown[0].pos.y + shown[0].size.y / 2);
  ui.mouse_move(inside.x, inside.y);
  // Press and release each land in their own frame, so the button sees a whole click.
  ui.frame(draw);
  ui.mouse_button(true);
  ui.frame(draw);
  ui.mouse_button(false);
  ui.frame(draw);
  // The click reached the button, and the toast was never the hovered window.
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(hovered_toast);
  // The click focused the menu, which rose in the display order; the toast still covers it.
  ui.frame(draw);
  Rgba hovered_button = rgb_of(theme::color(Color::ControlHover));
  // Away from the toast the button shows its hovered colour, as the mouse still lies over it.
  ASSERT_TRUE(near(ui.pixel(100, 500), hovered_button, 2));  // the button, away from the toast
  // A point just inside the toast's right edge must not show that colour, so the toast still draws
  // on top.
  EXPECT_FALSE(near(ui.pixel(int(shown[0].pos.x + shown[0].size.x) - 6, int(inside.y)), hovered_button, 2));
  // The toast did not take keyboard focus.
  EXPECT_NE(ImGui::GetCurrentContext()->NavWindow, shown[0].window);
}

}  // namespace
}  // namespace talvenmor
