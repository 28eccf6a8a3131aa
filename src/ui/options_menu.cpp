#include "ui/options_menu.h"

#include <imgui.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/settings.h"

namespace {

struct Tab {
  std::string name;
  std::function<void(talvenmor::Config&)> draw;
  bool first_group = false;
};

struct Page {
  std::string name;
  std::string_view description;
  std::function<void()> draw;
};

struct PanelState {
  std::string pending_tab;
  std::string current;
  bool open = false;
  bool focus_page = false;
  bool focus_first = false;  // the first row takes the focus once the menu opens
  std::function<void()> quit_handler;
  ImFont* button_font = nullptr;
  ImFont* small_font = nullptr;
  SDL_Texture* logo = nullptr;
  float logo_width = 0;
  float logo_height = 0;
  std::vector<Tab> tabs;
};

PanelState& state() {
  static PanelState* s = new PanelState;  // lives for the whole process
  return *s;
}

// The built-in pages of the settings menu are added by the work that draws
// them; until then the registered pages are the whole list.
std::vector<Page> collect_pages(talvenmor::Config& config) {
  PanelState& s = state();
  std::vector<Page> pages;
  auto add = [&](const Tab& tab) {
    pages.push_back({tab.name, default_description(tab.name), [&config, draw = tab.draw] { draw(config); }});
  };
  for (const Tab& tab : s.tabs)
    if (tab.first_group) add(tab);
  for (const Tab& tab : s.tabs)
    if (!tab.first_group) add(tab);
  return pages;
}

void take_pending_tab(const std::vector<std::string>& names) {
  PanelState& s = state();
  if (!s.pending_tab.empty()) s.current = std::exchange(s.pending_tab, {});
  bool known = false;
  for (const std::string& n : names) known = known || n == s.current;
  if (!known) s.current = names.empty() ? std::string() : names.front();
}

}  // namespace

void register_options_tab(const std::string& name, std::function<void(talvenmor::Config&)> draw,
                          bool first_group) {
  for (Tab& tab : state().tabs) {
    if (tab.name == name) {
      tab.draw = std::move(draw);
      return;
    }
  }
  state().tabs.push_back({name, std::move(draw), first_group});
}

bool options_menu_open() { return state().open; }

void options_menu_set_open(bool open) {
  PanelState& s = state();
  if (open && !s.open) s.focus_first = true;
  s.open = open;
}

void options_menu_toggle() { options_menu_set_open(!state().open); }

void options_select_tab(const std::string& name) { state().pending_tab = name; }

void set_options_menu_quit_handler(std::function<void()> handler) { state().quit_handler = std::move(handler); }

void set_options_menu_fonts(ImFont* button_font, ImFont* small_font) {
  state().button_font = button_font;
  state().small_font = small_font;
}

void set_options_menu_logo(SDL_Texture* texture, float width, float height) {
  state().logo = texture;
  state().logo_width = width;
  state().logo_height = height;
}

bool options_panel_handle_event(const SDL_Event&) { return false; }

std::string_view default_description(std::string_view page) {
  static constexpr std::pair<std::string_view, std::string_view> kDescriptions[] = {
      {"Game", "Your game file, how it starts, and shortcuts."},
      {"Display", "How the game is drawn on your screen."},
      {"Sound", "How loud the game is."},
      {"Controls", "Keyboard and controller buttons, rumble, turbo, fast forward and shortcuts."},
      {"States", "Save states: save and load anywhere."},
      {"Cheats", "Optional changes to the game."},
      {"Achievements", "RetroAchievements sign-in and progress."},
      {"Updates", "Your version and new releases."},
      {"About", "Version, credits and licenses."},
  };
  for (const auto& [name, text] : kDescriptions)
    if (name == page) return text;
  return {};
}

std::vector<std::string> options_page_names() {
  std::vector<std::string> names;
  for (const Tab& tab : state().tabs)
    if (tab.first_group) names.push_back(tab.name);
  for (const Tab& tab : state().tabs)
    if (!tab.first_group) names.push_back(tab.name);
  return names;
}

std::string options_current_page() {
  take_pending_tab(options_page_names());
  return state().current;
}

void draw_options_panel(talvenmor::Config& config) {
  PanelState& s = state();
  const std::vector<Page> pages = collect_pages(config);
  std::vector<std::string> names;
  for (const Page& p : pages) names.push_back(p.name);
  take_pending_tab(names);
  for (const Page& page : pages) {
    if (page.name != s.current) continue;
    ImGui::BeginChild("page", ImVec2(0, 0));
    if (s.button_font) ImGui::PushFont(s.button_font, 0.0f);
    ImGui::TextUnformatted((page.name + " Settings").c_str());
    if (s.button_font) ImGui::PopFont();
    if (!page.description.empty()) ImGui::TextWrapped("%.*s", static_cast<int>(page.description.size()), page.description.data());
    ImGui::Separator();
    if (s.focus_page) {
      ImGui::SetKeyboardFocusHere();
      s.focus_page = false;
    }
    page.draw();
    ImGui::EndChild();
  }
}

void draw_options_menu(talvenmor::Config& config) {
  PanelState& s = state();
  if (!s.open) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::GetBackgroundDrawList()->AddRectFilled(viewport->Pos,
                                                ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
                                                ImGui::GetColorU32(ImGuiCol_ModalWindowDimBg));
  float w = viewport->Size.x - 48;
  float h = w / 1.5f;
  if (w > 960) {
    w = 960;
    h = 640;
  }
  if (h > viewport->Size.y - 48) {
    h = viewport->Size.y - 48;
    w = 1.5f * h;
  }
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  bool close = false;
  if (ImGui::Begin("Settings", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
    const std::vector<std::string> names = options_page_names();
    take_pending_tab(names);
    ImGui::BeginChild("nav", ImVec2(std::max(0.24f * w, 11 * ImGui::GetFontSize()), 0));
    const float row = ImGui::GetFrameHeight() + 6;
    if (s.focus_first) ImGui::SetKeyboardFocusHere();
    if (ImGui::Button(s.quit_handler ? "Resume game" : "Close", ImVec2(-1, row))) close = true;
    if (s.focus_first && ImGui::IsItemFocused()) {
      s.focus_first = false;
      ImGui::SetNavCursorVisible(true);
    }
    ImGui::Dummy(ImVec2(0, 8));
    for (const std::string& name : names) {
      if (ImGui::Selectable(name.c_str(), name == s.current, 0, ImVec2(0, row))) {
        s.current = name;
      }
    }
    if (s.quit_handler) {
      ImGui::Dummy(ImVec2(0, 8));
      if (ImGui::Button("Quit to launcher", ImVec2(-1, row))) {
        const std::function<void()> quit = s.quit_handler;  // the handler may remove itself
        quit();
        close = true;
      }
    }
    ImGui::EndChild();
    ImGui::SameLine();
    draw_options_panel(config);
  }
  ImGui::End();
  if (close) options_menu_set_open(false);
}
