/*
 * Draws the States page: a line of in-game shortcuts, page-wide buttons, the quick-save mode list,
 * a status line and a grid of cards, one per save-state slot. Renaming and deleting are done here
 * against the states::Store through two modal popups. Selecting, saving, loading, undo and the
 * export and import dialogs go back to the caller in a StatesRequest. Slot pictures are cached as
 * SDL textures in StatesPage and rebuilt when a slot's save time changes, so destroy_thumbnails
 * has to run before the renderer is destroyed.
 */
#include "pages/states_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/paths.h"
#include "game/identity.h"
#include "gba/color.h"
#include "input/settings.h"
#include "platform/trash.h"
#include "states/settings.h"
#include "ui/theme.h"

namespace talvenmor::options_pages {
namespace {

// 240 by 160, the GBA screen size; a slot thumbnail of any other size is treated as having no
// picture.
constexpr int kThumbWidth = 240;
constexpr int kThumbHeight = 160;

// The first chord of a hotkey, as the player would read it.
std::string hotkey_text(const input::Settings& bindings, input::Hotkey h) {
  // Only the first chord is shown. An empty list, or an empty first chord, reads "unbound".
  const input::ChordList& chords = bindings[h];
  if (chords.empty() || chords.front().empty()) return "unbound";
  std::string text;
  for (const input::Binding& b : chords.front()) {
    // The keys of one chord are joined with '+', e.g. bindings named Ctrl and S give "Ctrl+S".
    if (!text.empty()) text += "+";
    text += input::display_name(b);
  }
  // Cuts the text at its first comma. With no comma, find returns npos and the whole text is kept.
  return text.substr(0, text.find(','));
}

// Drops four characters at a time, plus any "..." added by the previous round, then appends "...",
// until the text fits `width` or is 4 characters or fewer. E.g. the 19-character "Slot 10: Boss
// fight" becomes "Slot 10: Boss f..." (18), then "Slot 10: Bo..." (14).
std::string shorten(std::string text, float width) {
  while (text.size() > 4 && ImGui::CalcTextSize(text.c_str()).x > width) {
    text.resize(text.size() - 4 - (text.ends_with("...") ? 3 : 0));
    text += "...";
  }
  return text;
}

// Returns slot n's cached texture, refilling it from the 15-bit thumbnail when the slot's saved_at
// differs from the time it was filled with. When the slot is missing, has an error or has a
// wrongly sized thumbnail, it frees the cache entry and returns null.
SDL_Texture* thumbnail_texture(StatesPage& states_page, const StatesView& view, int n) {
  const states::SlotInfo& info = view.store->info(n);
  SDL_Texture*& texture = states_page.thumbnails[n];
  if (!info.exists || !info.error.empty() || info.thumbnail.size() != size_t(kThumbWidth) * kThumbHeight) {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    return nullptr;
  }
  // Cache hit: the texture was filled from a save with this same time.
  if (texture && states_page.thumbnail_times[n] == info.saved_at) return texture;
  // A slot's texture is created once and reused for later refills. If creation fails, this returns
  // null and creation is tried again on the next call.
  if (!texture) {
    texture = SDL_CreateTexture(view.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kThumbWidth,
                                kThumbHeight);
    if (!texture) return nullptr;
    // Linear filtering, because the card draws the picture at its own width and height rather than
    // at 240 by 160.
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
  }
  // Bits 0-4 of each pixel are red, bits 5-9 green and bits 10-14 blue. gba::expand5 widens each
  // channel to a byte, and alpha is always opaque.
  std::vector<std::uint8_t> rgba(size_t(kThumbWidth) * kThumbHeight * 4);
  for (size_t i = 0; i < info.thumbnail.size(); ++i) {
    const std::uint16_t c = info.thumbnail[i];
    rgba[i * 4 + 0] = gba::expand5(c & 31);
    rgba[i * 4 + 1] = gba::expand5((c >> 5) & 31);
    rgba[i * 4 + 2] = gba::expand5((c >> 10) & 31);
    rgba[i * 4 + 3] = 255;
  }
  // The pitch is 240 * 4 = 960 bytes per row.
  SDL_UpdateTexture(texture, nullptr, rgba.data(), kThumbWidth * 4);
  // Recorded only after the upload, so a failed creation above never leaves a time that would
  // claim a cache hit.
  states_page.thumbnail_times[n] = info.saved_at;
  return texture;
}

// Removes slot n through the store. The status line then reports success, worded as a move to the
// Trash, or shows the store's error in the failure colour.
bool delete_slot(StatesPage& page, states::Store& store, int n) {
  std::string error;
  const bool ok = store.remove(n, &error);
  page.status = ok ? states::slot_name(n) + " moved to the Trash." : error;
  page.failed = !ok;
  return ok;
}

// On success the status line is left unchanged. On failure it shows the store's error.
bool rename_slot(StatesPage& page, states::Store& store, int n, const std::string& label) {
  std::string error;
  if (store.rename(n, label, &error)) return true;
  page.status = error;
  page.failed = true;
  return false;
}

}  // namespace

// Frees every cached picture and nulls each pointer. thumbnail_times is left as it is, but a null
// texture can never count as a cache hit, so every picture is rebuilt.
void destroy_thumbnails(StatesPage& page) {
  for (SDL_Texture*& t : page.thumbnails) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
}

// Draws the page for one frame and returns what the caller should do. A card's Select, Save or
// Load replaces the whole request. Undo and "Save to new slot" set only the action, and a menu's
// Export or Import sets only the dialog, so a later click in the same frame wins.
StatesRequest states_tab(StatesPage& states_page, Config& config, const StatesView& view) {
  StatesRequest request;
  states::Store* store = view.store;
  const int current_slot = view.current_slot;
  const bool game_running = view.game_running;
  // Without a store (no ROM chosen), only this hint is drawn and the request stays None.
  if (!store) {
    ImGui::TextUnformatted("Choose your ROM first (Game tab).");
    return request;
  }
  const auto& pal = theme::palette();
  // The bindings are read from the config on every draw, so a change on the Controls page shows
  // here at once.
  const input::Settings bindings = input::load(settings_io(config).get);
  using input::Hotkey;
  const std::string keys = hotkey_text(bindings, Hotkey::SaveState) + " save  " +
                           hotkey_text(bindings, Hotkey::SaveNewSlot) + " new  " +
                           hotkey_text(bindings, Hotkey::LoadState) + " load  " +
                           hotkey_text(bindings, Hotkey::SlotPrev) + "/" +
                           hotkey_text(bindings, Hotkey::SlotNext) + " slot";
  ImGui::TextWrapped("Shortcuts in game: %s. Current: %s. Change them in Controls.", keys.c_str(),
                     states::slot_name(current_slot).c_str());

  const float row = 34.0f;
  // A button is its label's width plus 40 for padding; row gives the 34-pixel height shared with
  // the card buttons.
  auto width = [](const char* label) { return ImGui::CalcTextSize(label).x + 40.0f; };
  // Undo needs an undo the store can make and a running game, and is off under hardcore rules.
  ImGui::BeginDisabled(!store->can_undo() || !game_running || view.hardcore);
  if (theme::button("Undo last load", ImVec2(width("Undo last load"), row), theme::ButtonKind::Secondary)) {
    request.action = StatesRequest::Action::UndoLoad;
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (theme::button("Show folder", ImVec2(width("Show folder"), row), theme::ButtonKind::Secondary)) {
    // Opens the store's folder through a file URL, so the system's file browser shows it.
    SDL_OpenURL(file_url(store->dir).c_str());
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!game_running);
  if (theme::button("Save to new slot", ImVec2(width("Save to new slot"), row), theme::ButtonKind::Secondary)) {
    request.action = StatesRequest::Action::SaveNew;
  }
  ImGui::EndDisabled();

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Save state shortcut:");
  ImGui::SameLine();
  states::Settings stored = states::load(settings_io(config).get);
  // Any stored mode other than NewSlot is shown as "Overwrite the current slot".
  const bool fresh = stored.quick_save == states::QuickSave::NewSlot;
  // At most the room left on the line, so the list's arrow stays in view.
  ImGui::SetNextItemWidth(std::min(300.0f, ImGui::GetContentRegionAvail().x));
  theme::note_item_label(ImGui::GetID("##quicksave"), "##quicksave");
  if (ImGui::BeginCombo("##quicksave", fresh ? "Save to a new slot each time" : "Overwrite the current slot")) {
    const states::QuickSave was = stored.quick_save;
    if (ImGui::Selectable("Overwrite the current slot", !fresh)) stored.quick_save = states::QuickSave::Overwrite;
    if (ImGui::Selectable("Save to a new slot each time", fresh)) stored.quick_save = states::QuickSave::NewSlot;
    // Writes only when the choice actually changed, so picking the entry already selected writes
    // nothing.
    if (stored.quick_save != was) store_changes(stored, settings_io(config), states::load, states::store);
    ImGui::EndCombo();
  }
  if (!states_page.status.empty()) {
    // The failed flag picks between two palette colours for the status.
    ImGui::PushStyleColor(ImGuiCol_Text, pal[states_page.failed ? 15 : 14]);
    ImGui::TextWrapped("%s", states_page.status.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Separator();

  const float available = ImGui::GetContentRegionAvail().x;
  // A card needs 220 pixels plus a 12-pixel gap, hence (available + 12) / 232. E.g. 700 available
  // gives 3 columns, card_w floor(676 / 3) = 225, pic_w 201 and pic_h 134.
  const int columns = std::max(1, int((available + 12.0f) / 232.0f));
  const float card_w = std::floor((available - float(columns - 1) * 12.0f) / float(columns));
  const float pic_w = card_w - 24.0f;
  // A 3:2 picture, the thumbnail's 240 by 160 shape.
  const float pic_h = std::floor(pic_w * 2.0f / 3.0f);
  // The small font is pushed only to measure the date line's height for the card.
  theme::push_font(theme::font_small());
  const float small_line = ImGui::GetTextLineHeight();
  ImGui::PopFont();
  // The sum of the padding, the picture, the title line, the small date line, the gaps and the
  // 34-pixel button row. It must be kept in step with the drawing below, or the contents spill
  // over the card's border.
  const float card_h = 24.0f + pic_h + 8.0f + ImGui::GetTextLineHeight() + 4.0f + small_line + 10.0f + 8.0f + 34.0f;
  // The modals are opened after the loop, outside PushID(n), so their IDs match the
  // BeginPopupModal calls at page level.
  bool open_rename = false, open_delete = false;
  // Slots are numbered from 1, which is why the thumbnail arrays have kSlotCount + 1 entries and
  // leave index 0 unused.
  for (int n = 1; n <= states::kSlotCount; ++n) {
    // A card starts a new row when n - 1 is a multiple of columns, e.g. slots 1, 4 and 7 with 3
    // columns.
    if ((n - 1) % columns != 0) ImGui::SameLine(0, 12.0f);
    const states::SlotInfo info = store->info(n);
    // Usable means the slot exists and the store reported no error for it.
    const bool usable = info.exists && info.error.empty();
    const bool current = n == current_slot;
    ImGui::PushID(n);
    // A group, not a child window, so that keyboard and gamepad moves pass
    // between the cards and the buttons above them.
    const ImVec2 card_pos = ImGui::GetCursorScreenPos();
    const ImVec2 card_end(card_pos.x + card_w, card_pos.y + card_h);
    ImGui::BeginGroup();
    // The dummy reserves the whole card so that the outer group takes the card's size. The cursor
    // then moves back inside with 12 pixels of padding.
    ImGui::Dummy(ImVec2(card_w, card_h));
    ImGui::SetCursorScreenPos(ImVec2(card_pos.x + 12.0f, card_pos.y + 12.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
    ImGui::BeginGroup();
    const ImVec2 pic_pos = ImGui::GetCursorScreenPos();
    // The picture is an invisible button; activating it selects the slot.
    if (theme::nav_button("##picture", ImVec2(pic_w, pic_h))) request = {StatesRequest::Action::Select, n, {}};
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 pic_end(pic_pos.x + pic_w, pic_pos.y + pic_h);
    if (SDL_Texture* t = usable ? thumbnail_texture(states_page, view, n) : nullptr) {
      draw->AddImage(ImTextureRef(reinterpret_cast<ImTextureID>(t)), pic_pos, pic_end);
    } else {
      draw->AddRectFilled(pic_pos, pic_end, ImGui::GetColorU32(pal[0]), 10.0f);
      // An existing slot with no texture is labelled "Unusable"; a missing slot is labelled
      // "Empty".
      const char* text = info.exists ? "Unusable" : "Empty";
      const ImVec2 size = ImGui::CalcTextSize(text);
      draw->AddText(ImVec2(pic_pos.x + (pic_w - size.x) * 0.5f, pic_pos.y + (pic_h - size.y) * 0.5f),
                    ImGui::GetColorU32(pal[6]), text);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, pal[current ? 13 : 5]);
    const std::string title = states::slot_name(n) + (info.label.empty() ? "" : ": " + info.label);
    ImGui::TextUnformatted(shorten(title, pic_w).c_str());
    ImGui::PopStyleColor();
    theme::push_font(theme::font_small());
    if (usable) {
      char when[64] = "";
      // saved_at is read as a time_t and shown in local time as the abbreviated month, the day and
      // 24-hour time.
      const std::tm tm = local_time(static_cast<std::time_t>(info.saved_at));
      std::strftime(when, sizeof when, "%b %d, %H:%M", &tm);
      ImGui::PushStyleColor(ImGuiCol_Text, pal[6]);
      ImGui::Text("%s  |  %s played", when, states::format_playtime(info.playtime).c_str());
    } else {
      // A slot that exists but failed shows the store's error in the failure colour.
      ImGui::PushStyleColor(ImGuiCol_Text, pal[info.exists ? 15 : 6]);
      ImGui::TextUnformatted(info.exists ? info.error.c_str() : "No state saved yet");
    }
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // A negative height pulls the button row closer to the date line than the 6-pixel item spacing
    // alone would.
    ImGui::Dummy(ImVec2(0, 2.0f - 6.0f));
    // Leaves 34 for the "..." button and 2 * 6 for spacing, then splits the rest in two. E.g.
    // pic_w 201 gives buttons 77 wide, and the row takes 200 pixels.
    const float button_w = std::floor((pic_w - 46.0f) / 2.0f);
    ImGui::BeginDisabled(!game_running);
    if (theme::button("Save", ImVec2(button_w, 34), theme::ButtonKind::Secondary)) {
      request = {StatesRequest::Action::Save, n, {}};
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!usable);
    if (theme::button("Load", ImVec2(button_w, 34), theme::ButtonKind::Primary)) {
      request = {StatesRequest::Action::Load, n, {}};
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    // The popup ID "more" is made under PushID(n), so each card has its own menu.
    if (theme::button("...##more", ImVec2(34, 34), theme::ButtonKind::Secondary)) ImGui::OpenPopup("more");
    if (ImGui::BeginPopup("more")) {
      // Rename is offered only for usable slots. The field is prefilled with the current label;
      // snprintf cuts it to 63 bytes.
      if (usable && ImGui::Selectable("Rename...")) {
        states_page.popup_slot = n;
        std::snprintf(states_page.label_edit, sizeof states_page.label_edit, "%s", info.label.c_str());
        open_rename = true;
      }
      if (info.exists && ImGui::Selectable("Export...")) {
        states_page.transfer_slot = n;
        // Static, because the request keeps a pointer to these filters after this function
        // returns.
        static const SDL_DialogFileFilter kFilters[] = {{"Talvenmor save state", "tvst"}};
        // The suggested file is the game's stem, the slot name and ".tvst", placed in the ROM's
        // folder.
        const std::string name = std::string(game::kFileStem) + " " + states::slot_name(n) + ".tvst";
        request.dialog = {FileDialog::StateExport, kFilters, 1, path_utf8(view.rom_folder / name)};
      }
      // Import is offered for every slot, empty ones included, with no starting location.
      if (ImGui::Selectable("Import into this slot...")) {
        states_page.transfer_slot = n;
        static const SDL_DialogFileFilter kFilters[] = {{"Talvenmor save state", "tvst"}, {"All files", "*"}};
        request.dialog = {FileDialog::StateImport, kFilters, 2, ""};
      }
      // Delete is offered for any existing slot, including unusable ones.
      if (info.exists && ImGui::Selectable("Delete...")) {
        states_page.popup_slot = n;
        open_delete = true;
      }
      ImGui::EndPopup();
    }
    ImGui::EndGroup();
    // The style var is popped between the groups, so the 6-pixel spacing applies only to the
    // card's contents.
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    ImDrawList* card_draw = ImGui::GetWindowDrawList();
    const float rounding = ImGui::GetStyle().ChildRounding;
    // The border is drawn after the contents, over them, in the highlight colour for the current
    // slot and faint white for the others.
    card_draw->AddRect(card_pos, card_end, ImGui::GetColorU32(current ? pal[13] : ImVec4(1, 1, 1, 0.1f)), rounding, 0,
                       1.5f);
    // The hover outline is skipped on the current card, whose border is already highlighted.
    if (!current && ImGui::IsMouseHoveringRect(card_pos, card_end)) {
      ImVec4 c = pal[8];
      c.w *= 0.6f;
      card_draw->AddRect(card_pos, card_end, ImGui::GetColorU32(c), rounding, 0, 1.5f);
    }
    ImGui::PopID();
  }

  if (open_rename) ImGui::OpenPopup("Rename state");
  if (open_delete) ImGui::OpenPopup("Delete state?");
  if (ImGui::BeginPopupModal("Rename state", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("Label for %s:", states::slot_name(states_page.popup_slot).c_str());
    // Puts the keyboard into the label field when the dialog first appears.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(320.0f);
    // Enter confirms, just like the Save button.
    bool confirm = ImGui::InputText("##label", states_page.label_edit, sizeof states_page.label_edit, ImGuiInputTextFlags_EnterReturnsTrue);
    confirm |= theme::button("Save", ImVec2(width("Save"), row), theme::ButtonKind::Primary);
    ImGui::SameLine();
    const bool cancel = theme::button("Cancel", ImVec2(width("Cancel"), row), theme::ButtonKind::Secondary);
    // Uses popup_slot as set when the menu item was chosen, not the current loop slot.
    if (confirm) rename_slot(states_page, *store, states_page.popup_slot, states_page.label_edit);
    // Closes on confirm even when the rename fails; the error then stays on the status line.
    if (confirm || cancel) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopupModal("Delete state?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("Delete %s? It is moved to the Trash.", states::slot_name(states_page.popup_slot).c_str());
    const bool confirm = theme::button("Delete", ImVec2(width("Delete"), row), theme::ButtonKind::Primary);
    ImGui::SameLine();
    const bool cancel = theme::button("Cancel", ImVec2(width("Cancel"), row), theme::ButtonKind::Secondary);
    // Deleting reports to the status line whether it succeeded or not.
    if (confirm) delete_slot(states_page, *store, states_page.popup_slot);
    if (confirm || cancel) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return request;
}

}  // namespace talvenmor::options_pages
