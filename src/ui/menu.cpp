/*
 * Draws the settings menu as one ImGui window with a column of rows on the left and the chosen
 * page on the right, and moves keyboard and gamepad focus between the two itself. begin_menu runs
 * handle_navigation against the rows recorded last frame (rows_previous), which may set focus_row,
 * focus_page or page. draw_nav_column then draws the rows: each nav_item applies a matching
 * focus_row and appends itself to rows_current, which becomes rows_previous. The caller draws the
 * body between begin_menu and end_menu, and end_menu closes only what the window_begun and
 * body_begun flags mark as opened.
 */
#include "ui/menu.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "input/manager.h"
#include "platform/settings.h"
#include "ui/theme.h"

namespace talvenmor {
namespace {

bool pressed_any(std::initializer_list<ImGuiKey> keys) {
  for (ImGuiKey k : keys) {
    if (ImGui::IsKeyPressed(k, true)) return true;
  }
  return false;
}

// Looks up last frame's column row that opens `page`. A page with no row falls back to the first
// row, and an empty column gives null.
const MenuRow* row_for_page(const Menu& m, Page page) {
  const auto& list = m.rows_previous;
  for (const MenuRow& e : list) {
    if (e.page == page) return &e;
  }
  return list.empty() ? nullptr : &list.front();
}

void cancel_remap(Menu& m) {
  if (m.input && m.input->remapping()) m.input->cancel_remap();
}

// The menu's own input manager, made for the settings file in use, without hotkeys.
void ensure_input(Menu& m, Config& config) {
  // The manager is rebuilt when none exists or the Config object changed; menu_release_input nulls
  // both, which forces a rebuild.
  if (!m.input || m.input_config != &config) {
    m.input.reset();
    m.input = std::make_unique<input::Manager>(settings_io(config));
    m.input_config = &config;
  }
  m.input->hotkeys_enabled = false;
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
  // Typing means the active item is the text field ImGui is editing, so Backspace there deletes a
  // character instead of closing anything.
  const bool typing = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
  const bool cancel = ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false);
  const bool backspace = !typing && ImGui::IsKeyPressed(ImGuiKey_Backspace, false);
  // Closing to level Size - 1 removes only the topmost popup, restoring focus under it; the popups
  // below it stay open.
  if (backspace || (cancel && modal)) ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
}

// Keyboard and gamepad moves between the column and the page. Returns true
// when the menu should close.
bool handle_navigation(Menu& s, ImGuiID binding_cell) {
  ImGuiContext& g = *GImGui;
  // While any popup is open, the navigation keys belong to it: the column ignores them and a
  // pending Left countdown is dropped.
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
    close_popup_on_back();
    s.left_countdown = 0;
    return false;
  }
  // The gamepad's back button is ours outside popups: ImGui's own use of it
  // would drop the focus instead of returning to the column.
  ImGui::SetKeyOwner(ImGuiKey_GamepadFaceRight, ImGui::GetID("##menu_back"));
  // No column move happens while a remap waits for its key, while an item is active (a dragged
  // slider, an edited field), or when nothing has navigation focus.
  if ((s.input && s.input->remapping()) || g.ActiveId != 0 || g.NavId == 0) {
    s.left_countdown = 0;
    return false;
  }
  const bool up = pressed_any({ImGuiKey_UpArrow, ImGuiKey_GamepadDpadUp, ImGuiKey_GamepadLStickUp});
  const bool down = pressed_any({ImGuiKey_DownArrow, ImGuiKey_GamepadDpadDown, ImGuiKey_GamepadLStickDown});
  const bool left = pressed_any({ImGuiKey_LeftArrow, ImGuiKey_GamepadDpadLeft, ImGuiKey_GamepadLStickLeft});
  const bool right = pressed_any({ImGuiKey_RightArrow, ImGuiKey_GamepadDpadRight, ImGuiKey_GamepadLStickRight});
  // On a binding cell Backspace clears the binding, so only the face button goes back.
  const bool on_cell = binding_cell != 0 && g.NavId == binding_cell;
  const bool back = !s.popup_was_open && (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, true) ||
                                          (!on_cell && ImGui::IsKeyPressed(ImGuiKey_Backspace, true)));

  // This is the focused item's position among last frame's column rows, or -1 when the focus is in
  // the page body.
  int index = -1;
  for (size_t i = 0; i < s.rows_previous.size(); ++i) {
    if (s.rows_previous[i].id == g.NavId) index = static_cast<int>(i);
  }
  if (index < 0) {
    const MenuRow* home = row_for_page(s, s.page);
    // From the page, back returns focus to the row of the shown page instead of closing the menu.
    if (back && home) {
      s.focus_row = home->id;
      s.left_countdown = 0;
      return false;
    }
    // Left inside the page is left to ImGui and starts a three-frame countdown, which each repeat
    // restarts. If the focus is still on the same item when the countdown reaches 0, Left hit the
    // page's edge and the focus goes to the column row.
    if (left) {
      s.left_countdown = 3;
      s.left_item = g.NavId;
    } else if (s.left_countdown > 0 && --s.left_countdown == 0) {
      if (g.NavId == s.left_item && home) s.focus_row = home->id;
    }
    return false;
  }
  s.left_countdown = 0;
  // Inside the column these moves are handled here, so ImGui's own move request for the same press
  // is cancelled to avoid a second move.
  if (up || down || left || right) ImGui::NavMoveRequestCancel();
  const int count = static_cast<int>(s.rows_previous.size());
  if (up && index > 0) s.focus_row = s.rows_previous[index - 1].id;
  if (down && index + 1 < count) s.focus_row = s.rows_previous[index + 1].id;
  // Right on a page row shows that page; on any row it also asks the next body to focus its first
  // item.
  if (right) {
    if (s.rows_previous[index].page) s.page = *s.rows_previous[index].page;
    s.focus_page = true;
  }
  return back;
}

// Focuses the next item of the current window, like tabbing into it, but
// without starting to edit a slider or text field.
void focus_first_item() {
  ImGuiContext& g = *GImGui;
  // The current window is made the nav window so the tabbing request searches it; begin_menu calls
  // this inside the body child.
  ImGui::SetNavWindow(g.CurrentWindow);
  ImGui::NavMoveRequestSubmit(ImGuiDir_None, ImGuiDir_Down, ImGuiNavMoveFlags_IsTabbing | ImGuiNavMoveFlags_FocusApi,
                              ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
  g.NavTabbingDir = 1;
  g.NavTabbingCounter = 1;
}

bool nav_item(Menu& s, const char* label, bool selected, float height, const char* glyph,
              std::optional<Page> page = {}) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImGuiID id = ImGui::GetID(label);
  // A pending focus_row is matched against this label's ID and cleared once applied, so it moves
  // the focus for one frame only.
  const bool take_focus = s.focus_row != 0 && s.focus_row == id;
  const bool pressed = theme::nav_button(label, ImVec2(width, height));
  const ImGuiID item = ImGui::GetItemID();
  if (take_focus) {
    ImGui::SetFocusID(item, ImGui::GetCurrentWindow());
    ImGui::SetNavCursorVisible(true);
    s.focus_row = 0;
  }
  s.rows_current.push_back({item, page});
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 end(pos.x + width, pos.y + height);
  const auto& pal = theme::palette();
  // The shown page's row is filled with palette entry 2, and a hovered row with entry 3 at 60%
  // alpha. The outline appears only while ImGui's nav cursor is visible on this row.
  if (selected) {
    draw->AddRectFilled(pos, end, ImGui::GetColorU32(pal[2]), 8.0f);
  } else if (hovered) {
    ImVec4 c = pal[3];
    c.w *= 0.6f;
    draw->AddRectFilled(pos, end, ImGui::GetColorU32(c), 8.0f);
  }
  if (ImGui::IsItemFocused() && GImGui->NavCursorVisible) {
    draw->AddRect(ImVec2(pos.x - 1, pos.y - 1), ImVec2(end.x + 1, end.y + 1), ImGui::GetColorU32(pal[13]), 9.0f, 0,
                  2.0f);
  }
  // Text is full colour when the row is hovered or selected. Otherwise page rows use palette entry
  // 6 and the other rows entry 5 at 85% alpha.
  ImVec4 text = pal[5];
  if (!hovered && !selected) {
    if (page) {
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
  // Text after a "##" is only part of the ID and is not drawn.
  const char* label_end = ImGui::FindRenderedTextEnd(label);
  const ImVec2 size = ImGui::CalcTextSize(label, label_end);
  draw->AddText(ImVec2(x, pos.y + (height - size.y) * 0.5f), col, label, label_end);
  ImGui::PopFont();
  return pressed;
}

// The column at the left; returns what the player chose there.
MenuChoice draw_nav_column(Menu& s, float window_width) {
  MenuChoice choice = MenuChoice::None;
  // Example: a 960-wide window with a 16-unit font gives max(230.4, 176) = 230.4.
  const float width = std::max(0.24f * window_width, 11.0f * ImGui::GetFontSize());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 2));
  ImGui::BeginChild("nav", ImVec2(width, 0), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  const ImVec2 origin = ImGui::GetWindowPos();
  const float column_height = ImGui::GetWindowHeight();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const auto& pal = theme::palette();
  draw->AddLine(ImVec2(origin.x + width - 0.5f, origin.y), ImVec2(origin.x + width - 0.5f, origin.y + column_height),
                ImGui::GetColorU32(pal[4]), 1.0f);

  if (s.logo && s.logo_size.y > 0 && s.logo_size.x > 0) {
    // The logo is 26 high with its aspect kept; if too wide, it is narrowed to width - 40 and
    // centred in a 64-high band. Example: a 400x100 logo is 104 wide, fits in 230.4 and sits at y
    // 23.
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
  const int n = static_cast<int>(std::size(kPages));
  // Rows share the height below the top area: the nine pages plus Settings and either Close, or
  // Resume game and Quit to launcher.
  const int k = s.in_game ? 3 : 2;
  float available = column_height - 70.0f - 36.0f - 12.0f;
  // The closing hint is drawn only if, after its 1.6 lines, each row still gets at least a line
  // plus 14.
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
  const bool in_game = s.in_game;
  // An opening menu starts on the harmless first row, never where an earlier
  // opening left the focus ("Quit to launcher" and Enter would leave the game).
  if (s.just_opened) s.focus_row = ImGui::GetID(in_game ? "Resume game" : "Close");
  s.just_opened = false;
  if (nav_item(s, in_game ? "Resume game" : "Close", false, top_row, in_game ? theme::kIconPlay : theme::kIconClose)) {
    choice = MenuChoice::Close;
  }
  // ItemSpacing is subtracted because ImGui adds it after each item anyway, so the gap is exactly
  // 8 units.
  ImGui::Dummy(ImVec2(0, 8.0f - spacing));
  // The Settings row carries no page, so Right on it keeps the page; pressing it shows the first
  // page.
  if (nav_item(s, "Settings", false, top_row, theme::kIconSettings)) s.page = kPages[0].page;
  ImGui::Dummy(ImVec2(0, 2.0f - spacing));
  const float glyph_half = ImGui::CalcTextSize(theme::kIconSettings).x * 0.5f;
  const float indent = glyph_half + 22.0f;
  const float bar_x = origin.x + glyph_half + 12.0f;
  float bar_top = 0, bar_bottom = 0;
  ImGui::Indent(indent);
  for (size_t i = 0; i < std::size(kPages); ++i) {
    const PageInfo& p = kPages[i];
    if (i == 0) bar_top = ImGui::GetCursorScreenPos().y;
    ImGui::PushID(static_cast<int>(i));
    // The name is copied because nav_item takes a NUL-terminated label and a string_view need not
    // end in one.
    const std::string label(p.name);
    if (nav_item(s, label.c_str(), p.page == s.page, page_row, nullptr, p.page)) s.page = p.page;
    ImGui::PopID();
    bar_bottom = ImGui::GetItemRectMax().y;
  }
  ImGui::Unindent(indent);
  draw->AddLine(ImVec2(bar_x, bar_top), ImVec2(bar_x, bar_bottom), ImGui::GetColorU32(pal[4]), 2.0f);
  if (in_game) {
    ImGui::Dummy(ImVec2(0, 8.0f - spacing));
    if (nav_item(s, "Quit to launcher", false, top_row, theme::kIconQuit)) choice = MenuChoice::QuitToLauncher;
  }
  if (hint) {
    theme::push_font(s.small_font);
    draw->AddText(ImVec2(origin.x + 26.0f, origin.y + column_height - 1.6f * line), ImGui::GetColorU32(pal[7]),
                  "F1 or Esc closes this menu");
    ImGui::PopFont();
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  return choice;
}

}  // namespace

std::optional<Page> page_named(std::string_view name) {
  for (const PageInfo& p : kPages) {
    // Only a same-length name matches, with its first letter upper-cased and the rest exact:
    // "states" gives Page::States, "STATES" gives nothing.
    if (name.size() != p.name.size() || name.empty()) continue;
    if (std::toupper(static_cast<unsigned char>(name[0])) == p.name[0] && name.substr(1) == p.name.substr(1))
      return p.page;
  }
  return std::nullopt;
}

void set_menu_open(Menu& menu, bool open) {
  // Only closing cancels a remap. Only a change from closed to open sets just_opened, so repeated
  // open calls leave the focus where it is.
  if (!open) cancel_remap(menu);
  if (open && !menu.open) menu.just_opened = true;
  menu.open = open;
}

bool menu_popup_open(const Menu& menu) {
  return ImGui::GetCurrentContext() && menu.open && !GImGui->OpenPopupStack.empty();
}

bool menu_handle_event(Menu& menu, const SDL_Event& event) {
  return menu.input && menu.input->handle_event(event).used;
}

void menu_release_input(Menu& menu) {
  menu.input.reset();
  menu.input_config = nullptr;
}

float menu_body_top(const Menu& menu) { return menu.open ? menu.body_top : 0.0f; }

MenuFrame begin_menu(Menu& s, Config& config, ImGuiID binding_cell) {
  MenuFrame frame;
  s.window_begun = s.body_begun = false;
  if (!s.open) return frame;
  // No popup outlives the menu: what was open when it closed is gone when it opens.
  if (s.just_opened && !GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, false);
  if (s.just_opened) s.popup_was_open = false;
  ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::GetBackgroundDrawList()->AddRectFilled(
      viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
      ImGui::GetColorU32(ImGuiCol_ModalWindowDimBg));

  const float w = viewport->Size.x, h = viewport->Size.y;
  // The window is 3:2 with 24-unit margins, capped at 960x640 and shrunk to the height. Example:
  // 800x480 gives 752x501.3, which is too tall for 432, so it becomes 648x432.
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
  // This is set even when Begin reports the window hidden, because ImGui needs End after every
  // Begin.
  s.window_begun = true;
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  // A hidden window draws nothing, and neither the column nor navigation runs.
  if (!visible) return frame;

  ensure_input(s, config);
  // Navigation runs before the column is drawn. It reads last frame's rows and leaves focus_row
  // and page for this frame's nav_item calls to act on.
  if (handle_navigation(s, binding_cell)) frame.choice = MenuChoice::Close;
  s.rows_current.clear();
  const MenuChoice chosen = draw_nav_column(s, ImGui::GetWindowWidth());
  if (chosen != MenuChoice::None) frame.choice = chosen;
  s.rows_previous = s.rows_current;
  ImGui::SameLine(0, 0);

  // Leaving the Controls page drops a remap that still waits there.
  if (s.shown == Page::Controls && s.page != Page::Controls) cancel_remap(s);
  s.shown = s.page;
  const PageInfo& page = page_info(s.page);

  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("page", ImVec2(0, 0), ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  ImGui::SetCursorPos(ImVec2(32, 26));
  theme::push_font(theme::font_title());
  ImGui::Text("%.*s Settings", static_cast<int>(page.name.size()), page.name.data());
  ImGui::PopFont();
  ImGui::SetCursorPosX(32);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(theme::Color::TextSecondary));
  // Wraps where the body ends, so a long description stays whole in a small window.
  ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x - 14.0f);
  ImGui::TextUnformatted(page.description.data(), page.description.data() + page.description.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 6.0f - ImGui::GetStyle().ItemSpacing.y));
  ImGui::SetCursorPosX(32);
  s.body_top = ImGui::GetCursorScreenPos().y;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 16.0f);
  // The body is its own navigation root: arrows and the D-pad stay inside the
  // page, and only Backspace, the face button or Left at its edge leave it.
  ImGui::BeginChild("body", ImVec2(avail.x - 14.0f, avail.y - 16.0f));
  ImGui::PopStyleVar(2);
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushItemWidth(std::min(14.0f * ImGui::GetFontSize(), width * 0.5f));
  ImGui::PushTextWrapPos(0.0f);
  if (s.focus_page) {
    // It runs inside the body child so the focus request targets the body window.
    focus_first_item();
    s.focus_page = false;
  }
  s.body_begun = true;
  frame.draw_body = true;
  return frame;
}

void end_menu(Menu& s) {
  if (s.body_begun) {
    theme::end_section();
    ImGui::Dummy(ImVec2(0, 8.0f - ImGui::GetStyle().ItemSpacing.y));
    // These pops mirror begin_menu's pushes in reverse order: wrap position, item width, then the
    // body and page children.
    ImGui::PopTextWrapPos();
    ImGui::PopItemWidth();
    ImGui::EndChild();
    ImGui::EndChild();
    if (s.input) s.input->take_message();
  }
  if (s.window_begun) {
    // The popup state is recorded before End so that next frame's handle_navigation can ignore a
    // back press this popup took.
    s.popup_was_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::End();
  }
  s.window_begun = s.body_begun = false;
}

}  // namespace talvenmor
