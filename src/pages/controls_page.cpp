/*
 * Draws the Controls tab from top to bottom: button bindings, rumble, turbo, speed options,
 * shortcut bindings and the stick dead zone. A click on a binding cell calls start_remap on
 * input::Manager, which then waits for input. While it waits, every other cell is disabled and the
 * waiting cell shows kWaiting. Settings are written to Config, and turbo and dead-zone changes
 * call manager.reload after the write. ControlsPage remembers the last focused cell and whether
 * the last remap was a shortcut, so the note about a taken binding appears under the table where
 * the remap was made.
 */
#include <algorithm>
#include <iterator>
#include <string>

#include <imgui_internal.h>

#include "input/manager.h"
#include "pages/pages.h"
#include "ui/theme.h"

namespace talvenmor::options_pages {
namespace {

using input::Button;
using input::Hotkey;
using input::Source;

// Row order of the Buttons table.
constexpr Button kOrder[] = {Button::Up, Button::Down, Button::Left, Button::Right, Button::A,
                             Button::B,  Button::L,    Button::R,    Button::Start, Button::Select};
// The only buttons offered as turbo checkboxes.
constexpr Button kTurboButtons[] = {Button::A, Button::B, Button::L, Button::R};
// Column order of both tables: index i of this array is table column i + 1, after the name column.
constexpr Source kSources[] = {Source::keyboard, Source::controller};
constexpr const char* kWaiting = "Press any key...";
// "speed.run_ahead" 0, 1 and 2.
constexpr const char* kRunAhead[] = {"Off", "1 frame", "2 frames"};

// A three-column table: `first_header`, "Keyboard / Mouse", "Controller".
// False when it is not visible; then nothing else is drawn for it.
bool begin_bindings_table(const char* id, const char* first_header, float first_width) {
  constexpr ImGuiTableFlags kFlags =
      ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_PadOuterX;
  if (!ImGui::BeginTable(id, 3, kFlags)) return false;
  // The first column is fixed, at least 110 px wide; the other two share the rest of the width
  // equally.
  ImGui::TableSetupColumn(first_header, ImGuiTableColumnFlags_WidthFixed, std::max(110.0f, first_width));
  ImGui::TableSetupColumn("Keyboard / Mouse");
  ImGui::TableSetupColumn("Controller");
  // The header row is drawn by hand, rather than with TableHeadersRow, so its labels take the
  // secondary text colour.
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(theme::Color::TextSecondary));
  for (int column = 0; column < 3; ++column) {
    ImGui::TableSetColumnIndex(column);
    ImGui::TextUnformatted(ImGui::TableGetColumnName(column));
  }
  ImGui::PopStyleColor();
  return true;
}

enum class CellAction { None, Remap, Clear };

// One cell of a bindings table, at least `height` tall.
CellAction binding_cell(ControlsPage& page, const input::Manager& manager, Source source, bool selected,
                        const char* text, float height) {
  // Combined with the key ID pushed by binding_row, this keeps the two cells of a row, and every
  // row, distinct.
  ImGui::PushID(static_cast<int>(source));
  const bool busy = manager.remapping();
  // While a remap waits, only the waiting cell stays enabled.
  ImGui::BeginDisabled(busy && !selected);
  const bool clicked = theme::binding_cell("##cell", text, selected, ImGui::GetContentRegionAvail().x, height);
  const bool focused = ImGui::IsItemFocused();
  const bool right_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  // Records the focused cell's ID in the page on every frame it has the focus.
  if (focused) page.last_focused_cell = ImGui::GetItemID();
  ImGui::EndDisabled();
  ImGui::PopID();
  // Busy means no new action, even from the waiting cell. A left click wins over a right click.
  if (busy) return CellAction::None;
  if (clicked) return CellAction::Remap;
  if (right_clicked) return CellAction::Clear;
  // Delete, Backspace or the controller's left face button clears the focused cell. Without key
  // repeat, holding the key clears it only once.
  if (focused && (ImGui::IsKeyPressed(ImGuiKey_Delete, false) || ImGui::IsKeyPressed(ImGuiKey_Backspace, false) ||
                  ImGui::IsKeyPressed(ImGuiKey_GamepadFaceLeft, false))) {
    return CellAction::Clear;
  }
  return CellAction::None;
}

// What the last binding took from another action, under the table it was made in.
void taken_note(const ControlsPage& page, const input::Manager& manager, bool shortcuts) {
  // Hidden while a remap is waiting, and shown only under the table where the last remap started.
  if (manager.taken_note().empty() || manager.remapping() || page.remapped_shortcut != shortcuts) return;
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(theme::Color::Highlight));
  ImGui::TextWrapped("%s", manager.taken_note().c_str());
  ImGui::PopStyleColor();
}

// One row per button or hotkey; `Key` is Button or Hotkey.
template <typename Key>
void binding_row(ControlsPage& page, input::Manager& manager, Key key) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(input::name(key));
  std::string texts[std::size(kSources)];
  bool waits[std::size(kSources)];
  // Both cells are as tall as the taller one, so Up and Down keep to a column.
  float height = 0;
  for (std::size_t i = 0; i < std::size(kSources); ++i) {
    bool waiting;
    if constexpr (std::is_same_v<Key, Button>) {
      waiting = manager.remap_target() == key;
    } else {
      waiting = manager.remap_hotkey() == key;
    }
    waits[i] = waiting && manager.remap_source() == kSources[i];
    texts[i] = waits[i] ? kWaiting : manager.describe(key, kSources[i]);
    // Column i + 1, because column 0 holds the name.
    const ImGuiTableColumn& column = ImGui::GetCurrentTable()->Columns[static_cast<int>(i) + 1];
    height = std::max(height, theme::binding_cell_height(texts[i].c_str(), column.WorkMaxX - column.WorkMinX));
  }
  for (std::size_t i = 0; i < std::size(kSources); ++i) {
    const Source source = kSources[i];
    ImGui::TableNextColumn();
    const bool waiting = waits[i];
    const std::string& text = texts[i];
    // Pushes the key's ID so that rows reusing the same cell IDs stay apart.
    ImGui::PushID(static_cast<int>(key));
    const CellAction action = binding_cell(page, manager, source, waiting, text.c_str(), height);
    ImGui::PopID();
    if (action == CellAction::Remap) {
      manager.start_remap(key, source);
      // Records which table the remap came from, for taken_note.
      page.remapped_shortcut = std::is_same_v<Key, Hotkey>;
    }
    if (action == CellAction::Clear) manager.clear(key, source);
  }
}

void buttons_section(ControlsPage& page, input::Manager& manager) {
  theme::section("Buttons");
  ImGui::TextWrapped(
      "Select a binding and press Enter, A or click it, then press the new key or controller button. Keyboard and "
      "controller bindings are kept apart, so both keep working. Delete (Backspace) or X on a controller clears "
      "one.");
  ImGui::Text("Controllers connected: %d", static_cast<int>(manager.devices().size()));
  help_mark(
      "Any button your controller reports can be bound, including paddles, back buttons and extra buttons. Mouse "
      "buttons 4 and 5 go in the keyboard column. Buttons remapped by Steam Input or another remapper work as "
      "whatever they send.");
  if (begin_bindings_table("bindings", "GBA button", 0.0f)) {
    for (Button b : kOrder) binding_row(page, manager, b);
    ImGui::EndTable();
  }
  taken_note(page, manager, false);
}

void rumble_section(input::Manager& manager, Config& config) {
  theme::section("Rumble");
  bool rumble = config.get_bool("input.rumble", true);
  if (theme::toggle("Controller rumble", &rumble)) {
    config.set_bool("input.rumble", rumble);
    // Turning rumble off also sends an all-zero rumble to the manager.
    if (!rumble) manager.rumble(0, 0, 0);
  }
  help_mark(
      "Shakes your controller when Mario or Luigi gets hit, harder for bigger hits, and when one of them is "
      "knocked out. Works with controllers that have rumble motors.");
  if (!rumble) return;
  // The stored strength is clamped to 10..100, with 75 when it is unset, both on reading and on
  // writing.
  int strength = std::clamp(config.get_int("input.rumble_strength", 75), 10, 100);
  if (theme::slider_int("Rumble strength", &strength, 10, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp)) {
    config.set_int("input.rumble_strength", std::clamp(strength, 10, 100));
  }
  help_mark(
      "How hard the controller shakes. Select the slider and press Enter or A, then Left and Right, to change it "
      "with the keyboard or a controller.");
  if (theme::button("Test rumble", ImVec2(ImGui::CalcTextSize("Test rumble").x + 48.0f, ImGui::GetFrameHeight()),
                    theme::ButtonKind::Secondary)) {
    // The test uses 95% and 55% of the full 16-bit scale, times the strength, with +0.5 to round.
    // At strength 75 this gives low 46694 and high 27033.
    const auto low = static_cast<uint16_t>(strength * 0.95 / 100.0 * 65535.0 + 0.5);
    const auto high = static_cast<uint16_t>(strength * 0.55 / 100.0 * 65535.0 + 0.5);
    manager.rumble(low, high, 300);
  }
  if (manager.devices().empty()) {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("No controller connected");
  }
}

void turbo_section(input::Manager& manager, Config& config) {
  theme::section("Turbo");
  // Defaults to the manager's current turbo setting when Config has no value.
  bool turbo = config.get_bool("input.turbo", manager.config().turbo);
  if (theme::toggle("Turbo buttons", &turbo)) {
    config.set_bool("input.turbo", turbo);
    manager.reload();
  }
  help_mark(
      "While you hold a turbo button, the game sees it pressed over and over. Handy for rapid fire, but turn it "
      "off for a button you need to hold, such as B to inhale.");
  if (!turbo) return;
  // The rate is kept within 1..5 and stored as a string. The label switches to the singular at 1.
  int rate = std::clamp(config.get_int("input.turbo.rate", manager.config().turbo_rate), 1, 5);
  if (theme::slider_int("Turbo rate", &rate, 1, 5, rate == 1 ? "%d press per second" : "%d presses per second",
                        ImGuiSliderFlags_AlwaysClamp)) {
    config.set_string("input.turbo.rate", std::to_string(std::clamp(rate, 1, 5)));
    manager.reload();
  }
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Turbo on:");
  const uint16_t mask = manager.config().turbo_buttons;
  for (Button b : kTurboButtons) {
    ImGui::SameLine();
    // Each button's bit is 1 shifted by its enum value. Ticking ORs the bit into the mask,
    // unticking clears it, and the whole mask is written back as one string.
    const auto bit = static_cast<uint16_t>(1u << static_cast<int>(b));
    bool on = (mask & bit) != 0;
    if (theme::checkbox(input::name(b), &on)) {
      config.set_string("input.turbo.buttons", input::turbo_buttons_to_string(on ? mask | bit : mask & ~bit));
      manager.reload();
    }
  }
}

void speed_section(Config& config) {
  theme::section("Fast forward and rewind");
  ImGui::TextWrapped(
      "Hold Tab (or click the right stick) to fast forward, and hold ` (the key above Tab, or click the left "
      "stick) to rewind. Change the buttons under Shortcuts below.");
  // Any stored value above 3 shows as 4x, and anything else as 2x, so a stored 3 reads as 2x.
  const bool four = config.get_int("speed.fast_forward", 2) > 3;
  theme::note_item_label(ImGui::GetID("Fast forward speed"), "Fast forward speed");
  if (ImGui::BeginCombo("Fast forward speed", four ? "4x" : "2x")) {
    if (ImGui::Selectable("2x", !four)) config.set_string("speed.fast_forward", "2");
    // Puts the keyboard or controller focus on the current choice when the list opens.
    if (!four) ImGui::SetItemDefaultFocus();
    if (ImGui::Selectable("4x", four)) config.set_string("speed.fast_forward", "4");
    if (four) ImGui::SetItemDefaultFocus();
    ImGui::EndCombo();
  }
  bool sound = config.get_bool("speed.fast_forward_sound", false);
  if (theme::toggle("Sound while fast forwarding", &sound)) config.set_bool("speed.fast_forward_sound", sound);
  help_mark("Off: fast forward is silent. On: the game's sound plays faster along with the game.");
  bool rewind = config.get_bool("rewind.enabled", true);
  if (theme::toggle("Rewind", &rewind)) config.set_bool("rewind.enabled", rewind);
  help_mark(
      "Keeps the last 10 seconds of play so you can step back, at twice normal speed. Rewind is off in "
      "RetroAchievements hardcore mode, like save states and cheats.");
  // Clamped so that a stray stored value still indexes kRunAhead safely.
  const int ahead = std::clamp(config.get_int("speed.run_ahead", 0), 0, 2);
  if (ImGui::BeginCombo("Run-ahead", kRunAhead[ahead])) {
    for (int i = 0; i < 3; ++i) {
      if (ImGui::Selectable(kRunAhead[i], i == ahead)) config.set_int("speed.run_ahead", i);
      if (i == ahead) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  help_mark(
      "The game takes a frame or two to show what a button did. Run-ahead shows the picture that many frames "
      "ahead, so jumps and counters in battle answer sooner. It runs the game up to three times per frame, so "
      "it costs processor time. Off while fast forwarding or rewinding.");
}

void shortcuts_section(ControlsPage& page, input::Manager& manager) {
  theme::section("Shortcuts");
  ImGui::TextWrapped(
      "For a controller shortcut, hold the buttons together (up to two) and let go. F1, F11 and Esc are kept for "
      "the menu and fullscreen.");
  // The Action column's width comes from that one hotkey's name, with begin_bindings_table's 110
  // px floor applied.
  const float first = ImGui::CalcTextSize(input::name(static_cast<Hotkey>(6))).x;
  if (begin_bindings_table("shortcuts", "Action", first)) {
    for (int h = 0; h < input::kHotkeyCount; ++h) binding_row(page, manager, static_cast<Hotkey>(h));
    ImGui::EndTable();
  }
  taken_note(page, manager, true);
  const bool busy = manager.remapping();
  const float height = ImGui::GetFrameHeight();
  auto width = [](const char* label) { return ImGui::CalcTextSize(label).x + 48.0f; };
  ImGui::BeginDisabled(busy);
  if (theme::button("Rebind all", ImVec2(width("Rebind all"), height), theme::ButtonKind::Secondary)) {
    // Starting a rebind of all bindings marks the remap as not a shortcut, so its note shows under
    // the Buttons table.
    manager.start_remap();
    page.remapped_shortcut = false;
  }
  ImGui::SameLine();
  if (theme::button("Reset to defaults", ImVec2(width("Reset to defaults"), height), theme::ButtonKind::Secondary)) {
    manager.reset_to_defaults();
  }
  ImGui::EndDisabled();
  // Cancel is drawn outside the disabled block, so it stays usable while a remap waits.
  if (busy) {
    ImGui::SameLine();
    if (theme::button("Cancel", ImVec2(width("Cancel"), height), theme::ButtonKind::Primary)) manager.cancel_remap();
  }
}

void deadzone_slider(input::Manager& manager, Config& config) {
  theme::end_section();
  // The stored value is clamped to 5..95, with the manager's current dead zone as the default, and
  // saved as a string.
  int deadzone = std::clamp(config.get_int("input.deadzone", manager.config().deadzone), 5, 95);
  if (theme::slider_int("Stick dead zone", &deadzone, 5, 95, "%d%%", ImGuiSliderFlags_AlwaysClamp)) {
    config.set_string("input.deadzone", std::to_string(std::clamp(deadzone, 5, 95)));
    manager.reload();
  }
  help_mark("How far a stick or trigger must move before it counts as a press.");
}

}  // namespace

// The call order sets the order of the sections on the page.
void controls_tab(ControlsPage& page, input::Manager& manager, Config& config) {
  buttons_section(page, manager);
  rumble_section(manager, config);
  turbo_section(manager, config);
  speed_section(config);
  shortcuts_section(page, manager);
  deadzone_slider(manager, config);
}

}  // namespace talvenmor::options_pages
