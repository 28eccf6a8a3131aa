// The cards and every menu page at the window sizes and menu sizes players
// use: drawn where they belong (read back from the window), clicked where
// they are drawn, and nothing wider than what holds it.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/app_window_support.h"
#include "platform/settings.h"
#include "ui/menu.h"

namespace talvenmor {
namespace {

using namespace talvenmor::testing;
namespace fs = std::filesystem;

struct Size {
  const char* name;
  int width;
  int height;
  const char* ui_size;
  float scale;  // the interface scale that size gives (display scale 1)
};

// Auto grows with the window in steps of 1/8; 200 % is only whole where the
// window holds 720 x 480 units of it.
constexpr Size kSizes[] = {
    {"1920x1080_auto", 1920, 1080, "Auto", 1.25f}, {"1920x1080_200", 1920, 1080, "200%", 2.0f},
    {"1280x800_125", 1280, 800, "125%", 1.25f},    {"1280x800_200", 1280, 800, "200%", 1.625f},
    {"720x480_100", 720, 480, "100%", 1.0f},
};

const SDL_Color kBackdrop{0x1C, 0x0F, 0x0C, 255};
const SDL_Color kSurface{0x26, 0x15, 0x11, 255};
const SDL_Color kAccent{0xF0, 0x6E, 0x04, 255};
const SDL_Color kText{0xFF, 0xF6, 0xEE, 255};

bool near(SDL_Color a, SDL_Color b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
  int width() const { return x1 - x0 + 1; }
  float centre_x() const { return (x0 + x1) / 2.0f; }
  float centre_y() const { return (y0 + y1) / 2.0f; }
};

// Bounding box of the pixels close to `c` inside `within` (the whole picture when empty).
Box box_of(const Picture& pic, SDL_Color c, int tolerance, Box within = {}) {
  if (within.empty()) within = {0, 0, pic.width - 1, pic.height - 1};
  Box b;
  for (int y = std::max(within.y0, 0); y <= std::min(within.y1, pic.height - 1); ++y) {
    for (int x = std::max(within.x0, 0); x <= std::min(within.x1, pic.width - 1); ++x) {
      if (!near(pic.at(x, y), c, tolerance)) continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

// The structural fit check, over every window ImGui drew in the last frame:
// nothing reaches past the right edge of the region that shows it, no window
// lies outside the display and no table cell holds more than its column.
// Vertical overflow is fine: pages scroll.
std::vector<std::string> misfits() {
  std::vector<std::string> out;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImVec2 display = g.IO.DisplaySize;
  char line[256];
  for (ImGuiWindow* w : g.Windows) {
    if (!w->Active || w->Hidden) continue;
    const float right = std::max(w->DC.CursorMaxPos.x, w->DC.IdealMaxPos.x);
    if (right > w->ContentRegionRect.Max.x + 1.0f) {
      std::snprintf(line, sizeof line, "%s: content reaches x=%.1f, its region ends at %.1f", w->Name, right,
                    w->ContentRegionRect.Max.x);
      out.push_back(line);
    }
    if (!(w->Flags & ImGuiWindowFlags_ChildWindow) &&
        (w->Pos.x < -1 || w->Pos.y < -1 || w->Pos.x + w->Size.x > display.x + 1 || w->Pos.y + w->Size.y > display.y + 1)) {
      std::snprintf(line, sizeof line, "%s: (%.0f, %.0f) %.0f x %.0f is outside the %.0f x %.0f display", w->Name,
                    w->Pos.x, w->Pos.y, w->Size.x, w->Size.y, display.x, display.y);
      out.push_back(line);
    }
  }
  for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
    ImGuiTable* t = g.Tables.TryGetMapData(i);
    if (!t || t->LastFrameActive < g.FrameCount - 1) continue;
    for (int c = 0; c < t->ColumnsCount; ++c) {
      const ImGuiTableColumn& col = t->Columns[c];
      if (col.ContentMaxXUnfrozen > col.WorkMaxX + 1.0f) {
        std::snprintf(line, sizeof line, "%s: table column %d holds %.1f units in %.1f", t->OuterWindow->Name, c,
                      col.ContentMaxXUnfrozen - col.WorkMinX, col.WorkMaxX - col.WorkMinX);
        out.push_back(line);
      }
    }
  }
  return out;
}

// The first window drawn last frame whose name holds `part` (child windows
// are named "Parent/child_1234ABCD").
ImGuiWindow* window_named(const std::string& part) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (w->Active && std::string(w->Name).find(part) != std::string::npos) return w;
  }
  return nullptr;
}

SDL_WindowID app_window() {
  SDL_WindowID id = 0;
  int count = 0;
  if (SDL_Window** windows = SDL_GetWindows(&count)) {
    if (count > 0) id = SDL_GetWindowID(windows[0]);
    SDL_free(windows);
  }
  return id;
}

void push_mouse(Uint32 type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_EVENT_MOUSE_MOTION) {
    e.motion.windowID = app_window();
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.windowID = app_window();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

// Clicks a widget found by its label: moves the mouse down a column of the
// window that holds it (in window points), one position per pass, until ImGui
// reports that widget under the mouse; then presses and releases there.
struct Clicker {
  Clicker(std::string window, std::string label, float column = 0.5f)
      : window(std::move(window)), label(std::move(label)), column(column) {}

  std::string window;  // name, or the start of a child window's name
  std::string label;
  float column;  // share of the window's width from its left edge
  bool from_bottom = false;
  bool scrolled = false;
  int tried = 0;
  int pressed_at = -1;
  ImVec2 point;

  // True once the click is complete.
  bool pass(const AppProbe& p) {
    if (pressed_at >= 0) {
      if (pressed_at++ == 0) push_mouse(SDL_EVENT_MOUSE_BUTTON_UP, point.x, point.y);
      return pressed_at > 2;
    }
    ImGuiWindow* w = window_named(window);
    if (!w) return false;
    // A panel below the fold is scrolled to the top of its page first.
    ImGuiWindow* parent = w->ParentWindow;
    if (tried == 0 && parent && (w->Pos.y < parent->Pos.y || w->Pos.y + w->Size.y > parent->Pos.y + parent->Size.y) &&
        !scrolled) {
      ImGui::SetScrollY(parent, parent->Scroll.y + (w->Pos.y - parent->Pos.y));
      scrolled = true;
      return false;
    }
    if (tried > 0 && ImGui::GetCurrentContext()->HoveredId == w->GetID(label.c_str())) {
      push_mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, point.x, point.y);
      pressed_at = 0;
      return false;
    }
    const float step = 5.0f * static_cast<float>(tried++);
    if (step > w->Size.y) return false;
    const float y = from_bottom ? w->Pos.y + w->Size.y - step : w->Pos.y + step;
    point = ImVec2((w->Pos.x + column * w->Size.x) * p.ui_scale, y * p.ui_scale);
    push_mouse(SDL_EVENT_MOUSE_MOTION, point.x, point.y);
    return false;
  }
  bool found() const { return pressed_at >= 0; }
};

class AtEverySize : public AppWindow {
 protected:
  AppOptions at_size(const Size& size) {
    AppOptions o = options();
    o.window_width = size.width;
    o.window_height = size.height;
    Config(o.pref_dir).set_string("display.ui_size", size.ui_size);
    return o;
  }

  // The card as ImGui placed it: centred, `units` wide.
  static Box card_box(const char* name, float scale) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (!w) return {};
    return {static_cast<int>(w->Pos.x * scale), static_cast<int>(w->Pos.y * scale),
            static_cast<int>((w->Pos.x + w->Size.x) * scale) - 1, static_cast<int>((w->Pos.y + w->Size.y) * scale) - 1};
  }

  // The backdrop covers the window, the card is drawn where ImGui placed it
  // (its inner corners in the card colour) and its orange primary button
  // lies inside it.
  void expect_card(const Picture& pic, const Size& size, const Box& card, float units) {
    ASSERT_EQ(pic.width, size.width);
    ASSERT_EQ(pic.height, size.height);
    const int w = pic.width - 1;
    const int h = pic.height - 1;
    for (auto [x, y] : {std::pair{1, 1}, {w - 1, 1}, {1, h - 1}, {w - 1, h - 1}}) {
      const SDL_Color c = pic.at(x, y);
      EXPECT_GT(c.r + c.g + c.b, 20) << "corner " << x << "," << y << " is not covered";
    }
    ASSERT_FALSE(card.empty());
    EXPECT_NEAR(card.centre_x(), pic.width / 2.0f, 2 * size.scale);
    EXPECT_NEAR(card.width(), units * size.scale, 2);
    const int inset = static_cast<int>(12 * size.scale);
    for (auto [x, y] : {std::pair{card.x0 + inset, card.y0 + inset}, {card.x1 - inset, card.y0 + inset},
                        {card.x0 + inset, card.y1 - inset}, {card.x1 - inset, card.y1 - inset}}) {
      EXPECT_TRUE(near(pic.at(x, y), kSurface, 2)) << "card corner " << x << "," << y << " is not drawn there";
    }
    const Box button = box_of(pic, kAccent, 8, card);
    ASSERT_FALSE(button.empty()) << "no primary button inside the card";
    EXPECT_NEAR(button.centre_x(), pic.width / 2.0f, 2 * size.scale);
    EXPECT_GT(button.width(), (units - 2 * 28 - 8) * size.scale);
  }
};

TEST_F(AtEverySize, FirstRunCardIsWholeAndClickableAtEverySize) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    AppOptions o = at_size(size);
    const fs::path shot = dir.path() / (std::string("first_run_") + size.name + ".bmp");
    std::vector<std::string> bad;
    float scale = 0;
    Clicker quit{"##firstrun", "Quit"};
    quit.from_bottom = true;
    bool clicked = false;
    Box card;
    o.test.on_pass = [&](AppProbe& p) {
      if (p.finished) return;
      if (p.pass == 6) {
        p.screenshot = shot;
        scale = p.ui_scale;
        bad = misfits();
        card = card_box("##firstrun", p.ui_scale);
      }
      if (p.pass > 8 && !clicked) clicked = quit.pass(p);
      if (clicked || p.pass > 300) p.quit = true;
    };
    ASSERT_EQ(run_app(o), 0);
    EXPECT_FLOAT_EQ(scale, size.scale);
    EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
    const Picture pic = load_picture(shot);
    keep(shot, std::string("first_run_") + size.name);
    expect_card(pic, size, card, std::min(size.width / size.scale - 40, 560.0f));
    // "Quit" ends the run: the hook never saw the click finish.
    EXPECT_TRUE(quit.found()) << "the mouse never reached Quit";
    EXPECT_FALSE(clicked) << "Quit was clicked but the run went on";
  }
}

TEST_F(AtEverySize, LauncherAndEveryMenuPageAreWholeAtEverySize) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    AppOptions o = at_size(size);
    o.select_rom = kFlowRom;
    const std::string prefix = dir.path() / "";
    std::vector<std::string> bad;
    std::vector<std::string> pages;
    struct Shot {
      std::string name, page;
      Box menu;
    };
    std::vector<Shot> shots;
    Clicker settings{"##launcher", "Settings", 0.25f};
    settings.from_bottom = true;
    Box card;
    Clicker close{"Settings/nav_", "Close"};
    Clicker menu_size{"/Interface_", "Menu size", 0.3f};
    bool combo_open = false;
    int stage = 0;
    std::int64_t since = 0;
    std::size_t page = 0;
    bool closed_by_click = false;
    o.test.on_pass = [&](AppProbe& p) {
      if (p.finished) return;
      if (p.pass > 600) p.quit = true;
      auto check = [&](const std::string& what) {
        for (const std::string& m : misfits()) bad.push_back(what + ": " + m);
      };
      switch (stage) {
        case 0:  // the launcher settles
          if (p.screen == 1 && p.pass >= 8) {
            const std::string name = std::string("launcher_") + size.name;
            p.screenshot = dir.path() / (name + ".bmp");
            shots.push_back({name, "", {}});
            check("launcher");
            card = card_box("##launcher", p.ui_scale);
            stage = 1;
          }
          break;
        case 1:  // "Settings" on the launcher opens the menu
          if (settings.pass(p)) stage = 2;
          break;
        case 2:
          if (!p.menu_open) {
            bad.push_back("clicking Settings did not open the menu");
            p.quit = true;
            break;
          }
          for (const PageInfo& info : kPages) pages.emplace_back(info.name);
          stage = 3;
          since = p.pass;
          p.menu->page = kPages[0].page;
          break;
        case 3:  // every page in turn; the picture is the window at the end of this pass
          if (p.pass - since == 4) {
            const std::string name = "menu_" + pages[page] + "_" + size.name;
            p.screenshot = dir.path() / (name + ".bmp");
            shots.push_back({name, pages[page], card_box("Settings", p.ui_scale)});
            check(pages[page]);
          } else if (p.pass - since > 4) {
            if (++page < pages.size()) {
              p.menu->page = kPages[page].page;
              since = p.pass;
            } else {
              p.menu->page = Page::Display;
              stage = 4;
            }
          }
          break;
        case 4:  // a combo's list opens inside the window
          if (menu_size.pass(p)) {
            since = p.pass;
            stage = 5;
          }
          break;
        case 5:
          if (p.pass - since < 3) break;
          if (p.pass - since == 3) {
            const std::string name = std::string("menu_size_combo_") + size.name;
            p.screenshot = dir.path() / (name + ".bmp");
            shots.push_back({name, "Display", card_box("Settings", p.ui_scale)});
            check("Menu size list");
            combo_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
            break;
          }
          push_key(SDL_SCANCODE_ESCAPE, true);
          push_key(SDL_SCANCODE_ESCAPE, false);
          stage = 6;
          break;
        case 6:  // "Close" in the menu's column closes it
          // Esc may have closed more than the list.
          if (!p.menu_open && !close.found()) set_menu_open(*p.menu, true);
          if (close.pass(p)) stage = 7;
          break;
        case 7:
          closed_by_click = !p.menu_open;
          p.quit = true;
          break;
      }
    };
    ASSERT_EQ(run_app(o), 0);
    EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
    EXPECT_TRUE(closed_by_click);
    EXPECT_TRUE(combo_open) << "clicking Menu size did not open its list";
    ASSERT_EQ(shots.size(), 2 + pages.size());
    for (const Shot& shot : shots) {
      SCOPED_TRACE(shot.name);
      const fs::path bmp = dir.path() / (shot.name + ".bmp");
      const Picture pic = load_picture(bmp);
      keep(bmp, shot.name);
      if (shot.page.empty()) {
        expect_card(pic, size, card, std::min(size.width / size.scale - 40, 460.0f));
        continue;
      }
      ASSERT_EQ(pic.width, size.width);
      // The menu is centred and drawn where ImGui placed it (its inner
      // corners in its own colour), with text in the column on the left and
      // the page title on the right.
      const Box& menu = shot.menu;
      ASSERT_FALSE(menu.empty());
      EXPECT_NEAR(menu.centre_x(), pic.width / 2.0f, 2 * size.scale);
      EXPECT_NEAR(menu.centre_y(), pic.height / 2.0f, 2 * size.scale);
      const int inset = static_cast<int>(10 * size.scale);
      for (auto [x, y] : {std::pair{menu.x0 + inset, menu.y1 - inset}, {menu.x1 - inset, menu.y0 + inset},
                          {menu.x1 - inset, menu.y1 - inset}}) {
        EXPECT_TRUE(near(pic.at(x, y), kBackdrop, 2)) << "menu corner " << x << "," << y << " is not drawn there";
      }
      const Box left{menu.x0, menu.y0, static_cast<int>(menu.x0 + menu.width() * 0.2f), menu.y1};
      const Box title{static_cast<int>(menu.x0 + menu.width() * 0.3f), menu.y0, menu.x1,
                      static_cast<int>(menu.y0 + 70 * size.scale)};
      EXPECT_FALSE(box_of(pic, kText, 10, left).empty()) << "no text in the menu's column";
      EXPECT_FALSE(box_of(pic, kText, 10, title).empty()) << "no page title";
    }
  }
}

}  // namespace
}  // namespace talvenmor
