/*
 * Draws the Achievements tab each frame from the state of the Achievements service.
 * achievements_tab picks what to show from the master switch and the login state: the account
 * line, options popup, hardcore question and game list when signed in; otherwise a saved-account
 * retry or the sign-in form. AchievementsPage carries the login state drawn last frame and a
 * refocus flag. When the state changes while the page has focus, the first drawer that places a
 * fitting control clears the flag with std::exchange and takes the focus. Service calls made
 * mid-frame, such as sign_out, can change the state, so the tab reads it again before drawing on.
 */
#include "pages/achievements_page.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "online/achievements.h"
#include "online/credentials.h"
#include "online/http.h"
#include "ui/theme.h"

namespace talvenmor::options_pages {

namespace {

// Width and height of every badge image, and of the empty space that stands in for a missing
// badge.
constexpr float kBadgeSize = 44.0f;

void colored_text(theme::Color color, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(color));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// Empty text draws nothing at all, so callers can pass the service's text without checking it
// first.
void status_line(const std::string& text, bool error) {
  if (text.empty()) return;
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(error ? theme::Color::Error : theme::Color::TextSecondary));
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

void small_secondary(const char* text) {
  theme::push_font(theme::font_small());
  colored_text(theme::Color::TextSecondary, text);
  ImGui::PopFont();
}

// The summary falls back from the long text to the short one, and then to a line of its own. For
// example, if the room is 300 px, the long text 340 px and the short text 250 px, the short text
// is used.
void draw_account_line(AchievementsPage& page, Achievements& service) {
  const Achievements::Account user = service.account();
  const char* name = user.name.c_str();
  char long_text[256];
  char short_text[256];
  std::snprintf(long_text, sizeof long_text, "%s, %u points (%u softcore)", name, user.score, user.softcore);
  std::snprintf(short_text, sizeof short_text, "%s, %u points", name, user.score);
  const ImGuiStyle& style = ImGui::GetStyle();
  // Each button is its label plus FramePadding on both sides, hence four paddings for two buttons,
  // plus the spacing between the buttons.
  const float buttons = ImGui::CalcTextSize("Options").x + ImGui::CalcTextSize("Sign out").x +
                        4 * style.FramePadding.x + style.ItemSpacing.x;
  const float room = ImGui::GetContentRegionAvail().x - buttons - style.ItemSpacing.x;
  const char* line = ImGui::CalcTextSize(long_text).x <= room    ? long_text
                     : ImGui::CalcTextSize(short_text).x <= room ? short_text
                                                                 : nullptr;
  // Taken before any text is drawn, because drawing moves the cursor and the buttons must end at
  // the row's right edge.
  const float line_end = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  if (line) {
    ImGui::AlignTextToFramePadding();
    colored_text(theme::Color::TextSecondary, line);
    ImGui::SameLine();
  }
  ImGui::SetCursorPosX(line_end - buttons);
  // The Options button takes the focus when the login state has just changed.
  if (std::exchange(page.refocus, false)) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("Options")) ImGui::OpenPopup("##ra_options");
  ImGui::SameLine();
  // Returns at once because the account this line describes no longer exists; the caller checks
  // the login state again.
  if (ImGui::Button("Sign out")) {
    service.sign_out();
    return;
  }
  // When neither text fits beside the buttons, the long text goes on the next line, below them.
  if (!line) colored_text(theme::Color::TextSecondary, long_text);
}

void draw_options(Achievements& service) {
  // Inside the page: no wider than it, opening leftward from its right edge.
  const float width = std::min(ImGui::GetContentRegionAvail().x, 30 * ImGui::GetFontSize());
  // The corner is the content's right edge at the current row. With pivot (1, 0), this is the
  // popup's top-right corner. ImGuiCond_Appearing places it only when it opens.
  const ImVec2 corner(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x, ImGui::GetCursorScreenPos().y);
  ImGui::SetNextWindowPos(corner, ImGuiCond_Appearing, ImVec2(1, 0));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width, FLT_MAX));
  if (!ImGui::BeginPopup("##ra_options")) return;
  ImGui::PushTextWrapPos(width - ImGui::GetStyle().WindowPadding.x);
  // Read into a local copy because the change goes through set_hardcore rather than a direct write
  // to the settings.
  bool hardcore = service.settings().hardcore;
  if (theme::toggle("Hardcore mode", &hardcore)) {
    // During play the service asks first (see draw_hardcore_confirmation).
    if (hardcore && service.game_loaded()) ImGui::CloseCurrentPopup();
    service.set_hardcore(hardcore);
  }
  small_secondary(
      "Hardcore unlocks are worth more and are marked on your profile. Loading save states is turned off while it "
      "is on (your battery save still works).");
  if (service.hardcore_unaccepted()) {
    theme::push_font(theme::font_small());
    colored_text(theme::Color::Error, "RetroAchievements does not accept hardcore unlocks from Talvenmor yet.");
    ImGui::PopFont();
  }
  ImGui::Separator();
  // Pairs a label with a pointer to a bool member of AchievementSettings, so one loop draws every
  // notification switch.
  struct Switch {
    const char* label;
    bool AchievementSettings::*on;
  };
  static constexpr Switch kSwitches[] = {
      {"Show a notification when an achievement unlocks", &AchievementSettings::notify_unlocks},
      {"Show progress updates", &AchievementSettings::notify_progress},
      {"Show leaderboard notices", &AchievementSettings::notify_leaderboards},
  };
  for (const Switch& s : kSwitches) {
    // The toggle writes straight into the service's settings by reference, and store_settings is
    // called only when the value changed.
    if (theme::toggle(s.label, &(service.settings().*s.on))) service.store_settings();
  }
  ImGui::PopTextWrapPos();
  ImGui::EndPopup();
}

void draw_hardcore_confirmation(Achievements& service) {
  // take_hardcore_question reports the question once. The modal is opened on that frame only, and
  // BeginPopupModal keeps it up after that. Both calls must use the same title, which is also the
  // popup's ID.
  if (service.take_hardcore_question()) ImGui::OpenPopup("Turn on hardcore?");
  if (!ImGui::BeginPopupModal("Turn on hardcore?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted("The game restarts from the beginning. Your battery save is kept.");
  if (ImGui::Button("Restart in hardcore")) {
    service.confirm_hardcore();
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The username and password fields are char spans held by the service, so ImGui edits the
// service's buffers in place. Enter in either field or a click on the button sets submit.
void draw_sign_in(AchievementsPage& page, Achievements& service) {
  ImGui::TextWrapped("Sign in with your RetroAchievements account to earn achievements while you play.");
  ImGui::Spacing();
  const bool busy = service.login_state() == Achievements::SigningIn;
  ImGui::BeginDisabled(busy);
  bool submit = false;
  const std::span<char> username = service.username_field();
  const std::span<char> password = service.password_field();
  ImGui::SetNextItemWidth(320);
  submit |= ImGui::InputText("Username", username.data(), username.size(), ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SetNextItemWidth(320);
  submit |= ImGui::InputText("Password", password.data(), password.size(),
                             ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
  // The focus goes to the Sign in button, the next item drawn. While busy that button is disabled,
  // so the Cancel button takes it below instead.
  if (!busy && std::exchange(page.refocus, false)) ImGui::SetKeyboardFocusHere();
  submit |= ImGui::Button(busy ? "Signing in..." : "Sign in");
  ImGui::EndDisabled();
  ImGui::SameLine();
  // A server that never answers would keep the form waiting for 30 seconds.
  if (busy) {
    if (std::exchange(page.refocus, false)) ImGui::SetKeyboardFocusHere();
    if (ImGui::Button("Cancel")) service.cancel_sign_in();
    ImGui::SameLine();
  }
  if (ImGui::Button("Create an account")) {
    // The account page is built on the service's web host, the same host named in the password
    // note.
    SDL_OpenURL(("https://" + service.web_host() + "/createaccount.php").c_str());
  }
  // Submitting again while a sign-in is in progress is ignored.
  if (submit && !busy) service.submit_sign_in();
  // One text, so it wraps as a sentence at any width.
  const std::string note = "Your password goes only to " + service.web_host() +
                           " and is never saved. Talvenmor keeps just the sign-in token, in " +
                           credentials::location() + ".";
  small_secondary(note.c_str());
}

// Works in order: a hint while the game is unknown, then the load status with an optional retry,
// then nothing more unless the game has loaded. After that come a summary line and the grouped
// list.
void draw_game(Achievements& service) {
  if (!service.game_known()) {
    colored_text(theme::Color::TextSecondary, "Start the game to see its achievements.");
    return;
  }
  if (!service.game_text().empty()) {
    status_line(service.game_text(), service.game_load_failed());
    if (service.can_retry_game_load() && ImGui::Button("Try again")) service.retry_game_load();
  }
  if (!service.game_loaded()) return;
  const Achievements::Progress progress = service.progress();
  const bool has_title = !progress.title.empty();
  char line[320];
  // With no core achievements the counts would read "0 of 0", so a plain sentence is shown
  // instead. Otherwise the line reads, for example, "Game: 12 of 40 unlocked, 55 of 400 points".
  if (progress.core > 0) {
    std::snprintf(line, sizeof line, "%s: %u of %u unlocked, %u of %u points",
                  has_title ? progress.title.c_str() : "Game", progress.unlocked, progress.core, progress.points,
                  progress.points_core);
  } else {
    std::snprintf(line, sizeof line, "%s has no achievements yet.", has_title ? progress.title.c_str() : "This game");
  }
  colored_text(theme::Color::TextSecondary, line);

  // An empty optional means there is no list to show, and nothing below the summary is drawn.
  const std::optional<std::vector<Achievements::Group>> groups = service.achievement_list();
  if (!groups) return;
  // A child window gives the list its own scrolling, below the fixed lines above it.
  ImGui::BeginChild("##ra_list");
  for (const Achievements::Group& group : *groups) {
    ImGui::SeparatorText(group.label.c_str());
    for (const Achievements::Entry& a : group.entries) {
      // The achievement's id makes the widget IDs unique even when two entries share a title.
      ImGui::PushID(static_cast<int>(a.id));
      // The badge handle is passed to ImGui as a texture ID through an integer cast. Entries
      // without a badge reserve the same space, so titles line up.
      if (a.badge) {
        ImGui::Image(ImTextureRef(static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(a.badge))),
                     ImVec2(kBadgeSize, kBadgeSize));
      } else {
        ImGui::Dummy(ImVec2(kBadgeSize, kBadgeSize));
      }
      ImGui::SameLine();
      ImGui::BeginGroup();
      colored_text(a.unlocked ? theme::Color::Highlight : theme::Color::Text, a.title.c_str());
      ImGui::SameLine();
      char points[32];
      std::snprintf(points, sizeof points, "%u pt%s", a.points, a.points == 1 ? "" : "s");
      colored_text(theme::Color::TextSecondary, points);
      theme::push_font(theme::font_small());
      ImGui::PushStyleColor(ImGuiCol_Text, theme::color(theme::Color::TextSecondary));
      // Wraps the description 8 px short of the row's right edge.
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 8);
      ImGui::TextUnformatted(a.description.c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      ImGui::PopFont();
      if (!a.unlocked && !a.measured.empty()) {
        // The percent runs 0..100 and the bar takes 0..1; an empty overlay string hides the bar's
        // own label, and the measured text is drawn beside it.
        ImGui::ProgressBar(a.percent / 100.0f, ImVec2(200, 6), "");
        ImGui::SameLine();
        ImGui::TextUnformatted(a.measured.c_str());
      }
      ImGui::EndGroup();
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
}

}  // namespace

void achievements_tab(AchievementsPage& page, Achievements& service) {
  // This only warns; the rest of the tab is still drawn.
  if (!http::available()) {
    colored_text(theme::Color::Error, "No network library was found, so RetroAchievements cannot connect.");
    ImGui::Spacing();
  }
  // When signing in or out swaps the controls under a focused page, the
  // focus moves to a control that exists now instead of vanishing.
  const int login_state = service.login_state();
  // The flag is set only when a previous state is known (-1 before the first frame), that state
  // differs from the current one, and this window or one of its children has the focus.
  page.refocus = page.drawn_login_state != -1 && page.drawn_login_state != login_state &&
                 ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
  page.drawn_login_state = login_state;
  bool on = service.enabled();
  const char* label =
      login_state == Achievements::SignedIn && on ? "Achievements on" : "Earn achievements while playing";
  // Changes go through set_enabled, and the next line reads the service again rather than the
  // local copy.
  if (theme::toggle(label, &on)) service.set_enabled(on);
  if (!service.enabled()) return;

  if (service.login_state() == Achievements::SignedIn) {
    draw_account_line(page, service);
    if (service.login_state() != Achievements::SignedIn) return;  // signed out from the line
    status_line(service.status_text(), service.status_is_error());
    draw_options(service);
    draw_hardcore_confirmation(service);
    ImGui::Spacing();
    draw_game(service);
    return;
  }
  status_line(service.status_text(), service.status_is_error());
  // A signed-out user with a saved account gets Try again and Use another account in place of the
  // form. Any other state, including signing in, falls through to the form.
  if (service.login_state() == Achievements::SignedOut) {
    const std::string account = service.saved_account();
    // The note about the saved token is drawn in the error colour.
    status_line(service.saved_token_note(), true);
    if (!account.empty()) {
      ImGui::AlignTextToFramePadding();
      ImGui::Text("Saved account: %s", account.c_str());
      ImGui::SameLine();
      if (std::exchange(page.refocus, false)) ImGui::SetKeyboardFocusHere();
      if (ImGui::Button("Try again")) service.retry_saved_sign_in();
      ImGui::SameLine();
      if (ImGui::Button("Use another account")) service.sign_out();
      return;
    }
  }
  draw_sign_in(page, service);
}

}  // namespace talvenmor::options_pages
