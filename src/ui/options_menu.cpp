/*
 * Draws the settings menu as one centred window: a column of rows (Close or Resume game, Settings,
 * one row per page, and Quit to launcher in game) beside the current page's body. All state lives
 * in one function-local PanelState. Each frame draw_options_menu rebuilds the page list, takes any
 * pending page name, runs handle_navigation against the row ids recorded in the previous frame,
 * then draws the column (filling nav_current, which is copied into nav_previous) and the page.
 * Keyboard and gamepad moves only set focus_nav or focus_page, which nav_item and
 * draw_options_panel act on while drawing; closing goes through options_menu_set_open, which
 * cancels a running remap.
 */
#include "ui/options_menu.h"

#include <algorithm>
#include <memory>

#include <imgui.h>
#include <imgui_internal.h>

#include "input/manager.h"
#include "platform/settings.h"
#include "ui/options_pages.h"
#include "ui/theme.h"

using talvenmor::Config;

namespace {

namespace theme = talvenmor::theme;
namespace pages = talvenmor::options_pages;

// One listed page for this frame: the name shown in the column and the title, the text under the
// title, and a draw callback bound to the Config (and, for Controls, the input manager) of this
// frame.
struct Page {
  std::string name;
  std::string_view description;
  std::function<void()> draw;
};

// A page registered by another module; first_group pages are listed before the built-in Display,
// Sound and Controls, the others after them.
struct Tab {
  std::string name;
  std::function<void(Config&)> draw;
  bool first_group = false;
};

// One navigable row of the column with the item id ImGui gave it; handle_navigation compares
// ImGui's NavId with these ids to tell whether the focus is in the column or in the page.
struct NavEntry {
  ImGuiID id = 0;
  std::string page;  // empty for rows that are not pages
};

// The built-in names in the order collect_pages adds them; options_page_names must list them in
// the same place for both to agree on the menu order.
constexpr const char* kBuiltInPages[] = {"Display", "Sound", "Controls"};

struct PanelState {
  // The Config the input manager was built for; passing a different Config makes ensure_input
  // build a new manager.
  Config* input_config = nullptr;
  std::unique_ptr<talvenmor::input::Manager> input;
  // pending_tab is a request from options_select_tab, taken at the next draw or query; current is
  // the page being shown.
  std::string pending_tab, current;
  bool open = false;
  // Set by Right on a column row; the next draw_options_panel moves the focus to the page's first
  // item and clears it.
  bool focus_page = false;
  float body_top = 0;  // screen y of the page body, last drawn
  std::function<void()> quit;
  ImFont* button_font = nullptr;
  ImFont* small_font = nullptr;
  SDL_Texture* logo = nullptr;
  ImVec2 logo_size{0, 0};
  std::vector<Tab> tabs;
  // nav_current is filled while the column draws and then copied to nav_previous, which navigation
  // reads at the start of the next frame because the rows of this frame are not drawn yet.
  std::vector<NavEntry> nav_previous, nav_current;
  // Id of the row nav_item should focus the next time it draws that row; 0 for none.
  ImGuiID focus_nav = 0;
  // Frames left before checking whether Left inside the page moved the focus; if NavId still
  // equals left_item when it reaches 0, Left found nothing further left and the focus returns to
  // the column.
  int left_countdown = 0;
  ImGuiID left_item = 0;
  // Set when the menu opens: popups left from an earlier opening are closed
  // and the focus goes to the first row, whatever held it before.
  bool just_opened = false;
  // A popup was open at the end of the last frame: a back press now was the
  // popup's (ImGui may already have closed it on that press).
  bool popup_was_open = false;
};

// The one menu state, constructed on first use.
PanelState& state() {
  static PanelState s;
  return s;
}

// Moves a pending page name into the current one; unknown names and an
// empty current page become the first page.
void take_pending_tab(const std::vector<std::string>& names) {
  PanelState& s = state();
  if (!s.pending_tab.empty()) {
    s.current = s.pending_tab;
    s.pending_tab.clear();
  }
  if (names.empty()) return;
  if (std::find(names.begin(), names.end(), s.current) == names.end()) s.current = names.front();
}

void cancel_remap() {
  PanelState& s = state();
  // Checks for a manager first, so this may be called before any draw has created one.
  if (s.input && s.input->remapping()) s.input->cancel_remap();
}

// The panel's own input manager, made for the settings file in use, without hotkeys.
talvenmor::input::Manager& ensure_input(Config& config) {
  PanelState& s = state();
  // Built on first use and again whenever a different Config object is passed; the old manager is
  // destroyed before the new one is constructed.
  if (!s.input || s.input_config != &config) {
    s.input.reset();
    s.input = std::make_unique<talvenmor::input::Manager>(talvenmor::settings_io(config));
    s.input_config = &config;
  }
  // Set on every call, not only after construction, so the flag stays off whatever else touched
  // it.
  s.input->hotkeys_enabled = false;
  return *s.input;
}

// Builds the page list in menu order: first-group tabs, Display, Sound, Controls, then the other
// tabs. Calling it also creates the panel's input manager, which the Controls page is bound to.
std::vector<Page> collect_pages(Config& config) {
  PanelState& s = state();
  talvenmor::input::Manager& input = ensure_input(config);
  std::vector<Page> out;
  auto add_tab = [&](const Tab& t) {
    // The tab's draw function is copied into the lambda, so the page keeps working if
    // register_options_tab replaces the tab's function later.
    out.push_back({t.name, default_description(t.name), [draw = t.draw, &config] { draw(config); }});
  };
  for (const Tab& t : s.tabs) {
    if (t.first_group) add_tab(t);
  }
  out.push_back({"Display", default_description("Display"), [&config] { pages::display_tab(config); }});
  out.push_back({"Sound", default_description("Sound"), [&config] { pages::sound_tab(config); }});
  out.push_back(
      {"Controls", default_description("Controls"), [&config, &input] { pages::controls_tab(input, config); }});
  for (const Tab& t : s.tabs) {
    if (!t.first_group) add_tab(t);
  }
  return out;
}

// Counts key repeat, so a held direction keeps moving through rows.
bool pressed_any(std::initializer_list<ImGuiKey> keys) {
  for (ImGuiKey k : keys) {
    if (ImGui::IsKeyPressed(k, true)) return true;
  }
  return false;
}

// The row of a page in last frame's rows; falls back to the first row (Close or Resume game), or
// null before any frame has drawn rows.
const NavEntry* nav_entry_for_page(const std::string& page) {
  const auto& list = state().nav_previous;
  for (const NavEntry& e : list) {
    if (e.page == page) return &e;
  }
  return list.empty() ? nullptr : &list.front();
}

// Esc, Backspace and the gamepad's right face button close the topmost popup
// (combo, menu or dialog), and only that. ImGui closes plain popups on Esc
// and on the face button by itself; dialogs and Backspace are ours.
// Backspace in a text field edits the text.
void close_popup_on_back() {
  ImGuiContext& g = *GImGui;
  if (g.OpenPopupStack.empty()) return;
  const ImGuiPopupData& top = g.OpenPopupStack.back();
  const bool modal = top.Window && (top.Window->Flags & ImGuiWindowFlags_Modal);
  const bool typing = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
  const bool cancel = ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false);
  const bool backspace = !typing && ImGui::IsKeyPressed(ImGuiKey_Backspace, false);
  // Level Size - 1 closes only the topmost popup: with a combo opened over a dialog (Size 2) the
  // dialog at level 0 stays open. A plain Esc on a non-modal popup is left to ImGui.
  if (backspace || (cancel && modal)) ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
}

// Keyboard and gamepad moves between the column and the page. Returns true
// when the menu should close.
bool handle_navigation() {
  PanelState& s = state();
  ImGuiContext& g = *GImGui;
  // While any popup is open, back only closes popups and the column ignores direction keys; a
  // pending Left check is dropped.
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
    close_popup_on_back();
    s.left_countdown = 0;
    return false;
  }
  // The gamepad's back button is ours outside popups: ImGui's own use of it
  // would drop the focus instead of returning to the column.
  ImGui::SetKeyOwner(ImGuiKey_GamepadFaceRight, ImGui::GetID("##menu_back"));
  // No column moves while a binding is being remapped, while an item is active (a slider being
  // dragged, text being edited) or while nothing has navigation focus.
  if ((s.input && s.input->remapping()) || g.ActiveId != 0 || g.NavId == 0) {
    s.left_countdown = 0;
    return false;
  }
  const bool up = pressed_any({ImGuiKey_UpArrow, ImGuiKey_GamepadDpadUp, ImGuiKey_GamepadLStickUp});
  const bool down = pressed_any({ImGuiKey_DownArrow, ImGuiKey_GamepadDpadDown, ImGuiKey_GamepadLStickDown});
  const bool left = pressed_any({ImGuiKey_LeftArrow, ImGuiKey_GamepadDpadLeft, ImGuiKey_GamepadLStickLeft});
  const bool right = pressed_any({ImGuiKey_RightArrow, ImGuiKey_GamepadDpadRight, ImGuiKey_GamepadLStickRight});
  // On a binding cell Backspace clears the binding, so only the face button goes back.
  const bool on_cell = g.NavId == pages::last_focused_binding_cell();
  // Ignored on the frame after a popup was open, so the press that closed the popup does not also
  // leave the page.
  const bool back = !s.popup_was_open && (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, true) ||
                                          (!on_cell && ImGui::IsKeyPressed(ImGuiKey_Backspace, true)));

  // index stays -1 when the focus is inside the page rather than on a column row.
  int index = -1;
  for (size_t i = 0; i < s.nav_previous.size(); ++i) {
    if (s.nav_previous[i].id == g.NavId) index = static_cast<int>(i);
  }
  if (index < 0) {
    // The row of the page being shown, where back and Left at the page's edge return.
    const NavEntry* home = nav_entry_for_page(s.current);
    if (back && home) {
      s.focus_nav = home->id;
      s.left_countdown = 0;
      return false;
    }
    // Left is left to ImGui's own navigation; three frames later, if the focus has not moved, it
    // goes to the page's row. Pressing Left at frame 10 sets 3; frames 11 and 12 count down to 2
    // and 1, frame 13 reaches 0 and checks. Another Left meanwhile restarts the count.
    if (left) {
      s.left_countdown = 3;
      s.left_item = g.NavId;
    } else if (s.left_countdown > 0 && --s.left_countdown == 0) {
      if (g.NavId == s.left_item && home) s.focus_nav = home->id;
    }
    return false;
  }
  s.left_countdown = 0;
  // In the column ImGui's move is cancelled and replaced: Up and Down walk the rows in list order,
  // and Left does nothing.
  if (up || down || left || right) ImGui::NavMoveRequestCancel();
  const int count = static_cast<int>(s.nav_previous.size());
  // Up on the first row or Down on the last one stays put; there is no wrapping.
  if (up && index > 0) s.focus_nav = s.nav_previous[index - 1].id;
  if (down && index + 1 < count) s.focus_nav = s.nav_previous[index + 1].id;
  // Right on a page row also selects that page; on other rows it moves into the page already
  // shown.
  if (right) {
    if (!s.nav_previous[index].page.empty()) s.current = s.nav_previous[index].page;
    s.focus_page = true;
  }
  // Back from the column closes the menu.
  return back;
}

// Focuses the next item of the current window, like tabbing into it, but
// without starting to edit a slider or text field.
void focus_first_item() {
  ImGuiContext& g = *GImGui;
  // Must be called while the page body is the current window, which draw_options_panel does right
  // after BeginChild("body").
  ImGui::SetNavWindow(g.CurrentWindow);
  ImGui::NavMoveRequestSubmit(ImGuiDir_None, ImGuiDir_Down, ImGuiNavMoveFlags_IsTabbing | ImGuiNavMoveFlags_FocusApi,
                              ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
  // A forward tab request counting to 1: the first focusable item the window submits gets the
  // focus.
  g.NavTabbingDir = 1;
  g.NavTabbingCounter = 1;
}

// Draws one column row as an invisible navigable button with its own fill, focus outline, optional
// glyph and label; records the row with its page name (empty for other rows) and returns whether
// it was pressed.
bool nav_item(const char* label, bool selected, float height, const char* glyph, const std::string& page) {
  PanelState& s = state();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImGuiID id = ImGui::GetID(label);
  const bool take_focus = s.focus_nav != 0 && s.focus_nav == id;
  const bool pressed = theme::nav_button(label, ImVec2(width, height));
  const ImGuiID item = ImGui::GetItemID();
  // The focus is set after the item exists and the request is cleared, so it applies once.
  if (take_focus) {
    ImGui::SetFocusID(item, ImGui::GetCurrentWindow());
    ImGui::SetNavCursorVisible(true);
    s.focus_nav = 0;
  }
  s.nav_current.push_back({item, page});
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 end(pos.x + width, pos.y + height);
  const auto& pal = theme::palette();
  // Selected rows fill with the control colour, hovered ones with control_hover at 60 % alpha,
  // both with rounding 8.
  if (selected) {
    draw->AddRectFilled(pos, end, ImGui::GetColorU32(pal[2]), 8.0f);
  } else if (hovered) {
    ImVec4 c = pal[3];
    c.w *= 0.6f;
    draw->AddRectFilled(pos, end, ImGui::GetColorU32(c), 8.0f);
  }
  // The highlight outline, 1 unit outside the row, shows only while ImGui shows its navigation
  // cursor.
  if (ImGui::IsItemFocused() && GImGui->NavCursorVisible) {
    draw->AddRect(ImVec2(pos.x - 1, pos.y - 1), ImVec2(end.x + 1, end.y + 1), ImGui::GetColorU32(pal[13]), 9.0f, 0,
                  2.0f);
  }
  ImVec4 text = pal[5];
  // Idle page rows use the secondary text colour; other idle rows keep the text colour at 85 %
  // alpha.
  if (!hovered && !selected) {
    if (!page.empty()) {
      text = pal[6];
    } else {
      text.w *= 0.85f;
    }
  }
  const ImU32 col = ImGui::GetColorU32(text);
  float x = pos.x + 12.0f;
  if (glyph) {
    const ImVec2 size = ImGui::CalcTextSize(glyph);
    draw->AddText(ImVec2(x, pos.y + (height - size.y) * 0.5f), col, glyph);
    x += size.x + 9.0f;
  }
  theme::push_font(s.button_font);
  // Text after ## is the id part and is not drawn.
  const char* label_end = ImGui::FindRenderedTextEnd(label);
  const ImVec2 size = ImGui::CalcTextSize(label, label_end);
  draw->AddText(ImVec2(x, pos.y + (height - size.y) * 0.5f), col, label, label_end);
  ImGui::PopFont();
  return pressed;
}

// The column at the left; returns true when it asked to close the menu.
bool draw_nav_column(const std::vector<Page>& list, float window_width) {
  PanelState& s = state();
  bool close = false;
  // At least 24 % of the window or 11 font sizes: a 960-wide window with 16-unit text gives
  // max(230.4, 176) = 230.4.
  const float width = std::max(0.24f * window_width, 11.0f * ImGui::GetFontSize());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 2));
  // NavFlattened lets ImGui navigation move between the column and the page as if they were one
  // window.
  ImGui::BeginChild("nav", ImVec2(width, 0), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  const ImVec2 origin = ImGui::GetWindowPos();
  const float column_height = ImGui::GetWindowHeight();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const auto& pal = theme::palette();
  draw->AddLine(ImVec2(origin.x + width - 0.5f, origin.y), ImVec2(origin.x + width - 0.5f, origin.y + column_height),
                ImGui::GetColorU32(pal[4]), 1.0f);

  // The logo is 26 units tall from y 23; if that is wider than the column less 40, it is scaled
  // down to that width and centred in a 64-unit band from y 4. A 400x100 logo gives 104 wide; in a
  // 120-wide column it becomes 80x20 at y 4 + (64 - 20) / 2 = 26.
  if (s.logo && s.logo_size.y > 0 && s.logo_size.x > 0) {
    float h = 26.0f, w = s.logo_size.x * h / s.logo_size.y;
    float y = 23.0f;
    if (w > width - 40.0f) {
      w = width - 40.0f;
      h = s.logo_size.y * w / s.logo_size.x;
      y = 4.0f + (64.0f - h) * 0.5f;
    }
    draw->AddImage(ImTextureRef(reinterpret_cast<ImTextureID>(s.logo)), ImVec2(origin.x + 26, origin.y + y),
                   ImVec2(origin.x + 26 + w, origin.y + y + h));
  }

  const float line = ImGui::GetTextLineHeight();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const int n = static_cast<int>(list.size());
  const int k = s.quit ? 3 : 2;
  // Space below the 70-unit header, less 36 and 12, shared by n page rows and k other rows (Close
  // or Resume, Settings, and Quit in game). The hint line is kept only if each row still gets line
  // + 14.
  float available = column_height - 70.0f - 36.0f - 12.0f;
  const bool hint = available - 1.6f * line >= (line + 14.0f) * (n + k);
  if (hint) available -= 1.6f * line;
  const float row = available / float(n + k) - spacing;
  float top_row, page_row;
  if (row < line + 4.0f) {
    top_row = line + 4.0f;
    page_row = std::min(line + 4.0f, 30.0f);
  } else if (row > 34.0f) {
    top_row = 34.0f;
    page_row = 30.0f;
  } else {
    top_row = row;
    page_row = std::min(row, 30.0f);
  }

  ImGui::SetCursorPosY(70.0f);
  const bool in_game = static_cast<bool>(s.quit);
  // An opening menu starts on the harmless first row, never where an earlier
  // opening left the focus ("Quit to launcher" and Enter would leave the game).
  if (s.just_opened) s.focus_nav = ImGui::GetID(in_game ? "Resume game" : "Close");
  // Cleared after the request is made, so only the first frame of an opening forces the focus.
  s.just_opened = false;
  if (nav_item(in_game ? "Resume game" : "Close", false, top_row, in_game ? theme::kIconPlay : theme::kIconClose,
               {})) {
    close = true;
  }
  // The item spacing is subtracted so the visible gap is exactly 8 units.
  ImGui::Dummy(ImVec2(0, 8.0f - spacing));
  // The Settings row jumps to the first page.
  if (nav_item("Settings", false, top_row, theme::kIconSettings, {}) && !list.empty()) s.current = list.front().name;
  ImGui::Dummy(ImVec2(0, 2.0f - spacing));
  // Page rows are indented past the Settings glyph, and a 2-unit bar runs under the glyph's centre
  // from the first to the last page row.
  const float glyph_half = ImGui::CalcTextSize(theme::kIconSettings).x * 0.5f;
  const float indent = glyph_half + 22.0f;
  const float bar_x = origin.x + glyph_half + 12.0f;
  float bar_top = 0, bar_bottom = 0;
  ImGui::Indent(indent);
  for (size_t i = 0; i < list.size(); ++i) {
    const Page& p = list[i];
    if (i == 0) bar_top = ImGui::GetCursorScreenPos().y;
    // The index keeps a page row's id apart from the fixed rows even if a page shares a name with
    // one.
    ImGui::PushID(static_cast<int>(i));
    if (nav_item(p.name.c_str(), p.name == s.current, page_row, nullptr, p.name)) s.current = p.name;
    ImGui::PopID();
    bar_bottom = ImGui::GetItemRectMax().y;
  }
  ImGui::Unindent(indent);
  if (!list.empty()) {
    draw->AddLine(ImVec2(bar_x, bar_top), ImVec2(bar_x, bar_bottom), ImGui::GetColorU32(pal[4]), 2.0f);
  }
  if (in_game) {
    ImGui::Dummy(ImVec2(0, 8.0f - spacing));
    if (nav_item("Quit to launcher", false, top_row, theme::kIconQuit, {})) {
      // The handler is copied before the call, so it stays alive even if it replaces the quit
      // handler while running.
      std::function<void()> quit = s.quit;
      quit();
      close = true;
    }
  }
  if (hint) {
    theme::push_font(s.small_font);
    draw->AddText(ImVec2(origin.x + 26.0f, origin.y + column_height - 1.6f * line), ImGui::GetColorU32(pal[7]),
                  "F1 or Esc closes this menu");
    ImGui::PopFont();
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  return close;
}

}  // namespace

void register_options_tab(const std::string& name, std::function<void(Config&)> draw, bool first_group) {
  for (Tab& t : state().tabs) {
    // A page registered again keeps its first first_group value and place; only the draw function
    // changes.
    if (t.name == name) {
      t.draw = std::move(draw);
      return;
    }
  }
  state().tabs.push_back({name, std::move(draw), first_group});
}

bool options_menu_open() { return state().open; }

// Closing cancels a running remap; only a change from closed to open sets just_opened, so repeated
// open calls do not move the focus again.
void options_menu_set_open(bool open) {
  PanelState& s = state();
  if (!open) cancel_remap();
  if (open && !s.open) s.just_opened = true;
  s.open = open;
}

bool options_menu_popup_open() {
  // Checks that an ImGui context exists before reading GImGui.
  return ImGui::GetCurrentContext() && state().open && !GImGui->OpenPopupStack.empty();
}

void options_menu_toggle() { options_menu_set_open(!state().open); }

void options_select_tab(const std::string& name) { state().pending_tab = name; }

void set_options_menu_quit_handler(std::function<void()> handler) { state().quit = std::move(handler); }

void set_options_menu_fonts(ImFont* button_font, ImFont* small_font) {
  state().button_font = button_font;
  state().small_font = small_font;
}

void set_options_menu_logo(SDL_Texture* texture, float width, float height) {
  state().logo = texture;
  state().logo_size = ImVec2(width, height);
}

// Before the first draw there is no manager and no event is consumed.
bool options_panel_handle_event(const SDL_Event& event) {
  PanelState& s = state();
  return s.input ? s.input->handle_event(event) : false;
}

void options_menu_shutdown() {
  PanelState& s = state();
  s.input.reset();
  s.input_config = nullptr;
}

// Linear lookup in a fixed table; unlisted pages get an empty view, and draw_options_panel then
// shows no description.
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
  for (const auto& [name, text] : kDescriptions) {
    if (name == page) return text;
  }
  return {};
}

void draw_options_panel(Config& config) {
  PanelState& s = state();
  const std::vector<Page> list = collect_pages(config);
  // Falls back to the first page when current names none, and writes the choice back into current.
  if (list.empty()) return;
  const Page* page = &list.front();
  for (const Page& p : list) {
    if (p.name == s.current) page = &p;
  }
  // Leaving the Controls page for another page cancels a running remap.
  static std::string shown;  // the page drawn last frame
  if (shown == "Controls" && page->name != "Controls") cancel_remap();
  shown = s.current = page->name;

  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("page", ImVec2(0, 0), ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  ImGui::SetCursorPos(ImVec2(32, 26));
  theme::push_font(theme::font_title());
  ImGui::Text("%s Settings", page->name.c_str());
  ImGui::PopFont();
  if (!page->description.empty()) {
    ImGui::SetCursorPosX(32);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::color(theme::Color::TextSecondary));
    // Wraps where the body ends, so a long description stays whole in a small window.
    ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x - 14.0f);
    ImGui::TextUnformatted(page->description.data(), page->description.data() + page->description.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 6.0f - ImGui::GetStyle().ItemSpacing.y));
  ImGui::SetCursorPosX(32);
  // Kept for options_page_body_top.
  s.body_top = ImGui::GetCursorScreenPos().y;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 16.0f);
  // The body is its own navigation root: arrows and the D-pad stay inside the
  // page, and only Backspace, the face button or Left at its edge leave it.
  ImGui::BeginChild("body", ImVec2(avail.x - 14.0f, avail.y - 16.0f));
  ImGui::PopStyleVar(2);
  const float width = ImGui::GetContentRegionAvail().x;
  // Controls are 14 font sizes wide or half the body, whichever is smaller.
  ImGui::PushItemWidth(std::min(14.0f * ImGui::GetFontSize(), width * 0.5f));
  ImGui::PushTextWrapPos(0.0f);
  // The focus request is made before the page submits its items, so the tab request can land on
  // them this frame.
  if (s.focus_page) {
    focus_first_item();
    s.focus_page = false;
  }
  page->draw();
  // Closes a section the page left open, so the two EndChild calls below match their BeginChild
  // calls.
  theme::end_section();
  ImGui::Dummy(ImVec2(0, 8.0f - ImGui::GetStyle().ItemSpacing.y));
  ImGui::PopTextWrapPos();
  ImGui::PopItemWidth();
  ImGui::EndChild();
  ImGui::EndChild();
  if (s.input) s.input->take_message();
}

void draw_options_menu(Config& config) {
  PanelState& s = state();
  if (!s.open) return;
  // No popup outlives the menu: what was open when it closed is gone when it opens.
  if (s.just_opened && !GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, false);
  // A fresh opening does not inherit the popup flag of the last one.
  if (s.just_opened) s.popup_was_open = false;
  ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Dims the whole viewport behind the window.
  ImGui::GetBackgroundDrawList()->AddRectFilled(
      viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
      ImGui::GetColorU32(ImGuiCol_ModalWindowDimBg));

  const float w = viewport->Size.x, h = viewport->Size.y;
  // The window is 3:2 and 48 units smaller than the viewport, capped at 960x640 and then fitted to
  // the height. 1280x720 gives 1232x821, capped to 960x640; 800x500 gives 752x501, which is too
  // tall, so 678x452.
  ImVec2 size(w - 48.0f, (w - 48.0f) / 1.5f);
  if (w - 48.0f > 960.0f) size = ImVec2(960.0f, 640.0f);
  if (size.y > h - 48.0f) size = ImVec2(1.5f * (h - 48.0f), h - 48.0f);
  ImGui::SetNextWindowSize(size);
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + w * 0.5f, viewport->Pos.y + h * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::color(theme::Color::Bg));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoSavedSettings;
  const bool visible = ImGui::Begin("Settings", nullptr, kFlags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  bool close = false;
  if (visible) {
    // The page list is built again in draw_options_panel; here it only feeds the column.
    const std::vector<Page> list = collect_pages(config);
    take_pending_tab(options_page_names());
    // Navigation runs before the column draws, so the focus_nav and current it sets take effect
    // this frame.
    close |= handle_navigation();
    s.nav_current.clear();
    close |= draw_nav_column(list, ImGui::GetWindowWidth());
    s.nav_previous = s.nav_current;
    ImGui::SameLine(0, 0);
    draw_options_panel(config);
  }
  // Read after the page is drawn and while the window is still current, for the next frame's back
  // handling.
  s.popup_was_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  ImGui::End();
  // Closed after End, so the window's Begin and End stay paired.
  if (close) options_menu_set_open(false);
}

// Same order as collect_pages, without building draw functions or the input manager.
std::vector<std::string> options_page_names() {
  std::vector<std::string> names;
  for (const Tab& t : state().tabs) {
    if (t.first_group) names.push_back(t.name);
  }
  for (const char* built_in : kBuiltInPages) names.push_back(built_in);
  for (const Tab& t : state().tabs) {
    if (!t.first_group) names.push_back(t.name);
  }
  return names;
}

float options_page_body_top() {
  const PanelState& s = state();
  return s.open ? s.body_top : 0.0f;
}

std::string options_current_page() {
  // Takes the pending selection now, so a page requested while the menu is closed is reported as
  // current.
  take_pending_tab(options_page_names());
  return state().current;
}
