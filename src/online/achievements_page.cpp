// The Achievements page of the options menu: master switch, sign-in form,
// account line and options, and the running game's achievement list.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "online/achievements_impl.h"
#include "online/credentials.h"
#include "online/http.h"
#include "platform/settings.h"
#include "ui/theme.h"

namespace talvenmor {

namespace {

// Achievement the service adds to a set to say it takes no hardcore unlocks
// from this program.
constexpr std::uint32_t kHardcoreWarningId = 101000001;
// Each badge is drawn as a square of this many pixels; a badge still loading takes the same space
// as an empty dummy, so the titles stay in line.
constexpr float kBadgeSize = 44.0f;

// Each push is matched by a pop, so the caller's text colour is unchanged afterwards.
void colored_text(theme::Color color, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(color));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// Empty text draws nothing. Otherwise the text wraps at the page width, in the Error colour when
// `error` is set and in the secondary colour when it is not.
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

// Rank of a bucket in the list: recently unlocked, unlocked, then the rest.
int bucket_rank(std::uint8_t type) {
  // Any other bucket type ranks 2. The stable sort below therefore keeps the service's own order
  // among those buckets.
  if (type == RC_CLIENT_ACHIEVEMENT_BUCKET_RECENTLY_UNLOCKED) return 0;
  if (type == RC_CLIENT_ACHIEVEMENT_BUCKET_UNLOCKED) return 1;
  return 2;
}

}  // namespace

// The missing-network warning does not stop the page. The master switch is still drawn, and
// everything after it appears only while achievements are enabled. When signed in, the page shows
// the account line, options and game; otherwise it shows the status and either the saved account
// or the sign-in form.
void Achievements::Impl::draw_tab() {
  if (!http::available()) {
    colored_text(theme::Color::Error, "No network library was found, so RetroAchievements cannot connect.");
    ImGui::Spacing();
  }
  // When signing in or out swaps the controls under a focused page, the
  // focus moves to a control that exists now instead of vanishing.
  refocus = drawn_login_state != -1 && drawn_login_state != login_state &&
            ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
  // The state is recorded after the comparison, so refocus is true for only one frame per change.
  // The starting value -1 means the first draw never refocuses.
  drawn_login_state = login_state;
  bool on = enabled();
  const char* label = login_state == SignedIn && on ? "Achievements on" : "Earn achievements while playing";
  if (theme::toggle(label, &on)) set_enabled(on);
  // enabled() is read again after set_enabled, so switching off hides the rest of the page in the
  // same frame.
  if (!enabled()) return;

  if (login_state == SignedIn) {
    draw_account_line();
    // The Sign out button in the account line changes login_state. Returning here keeps the
    // signed-in controls from being drawn for a signed-out account.
    if (login_state != SignedIn) return;  // signed out from the line
    status_line(status_text, status_is_error);
    draw_options();
    draw_hardcore_confirmation();
    ImGui::Spacing();
    draw_game();
    return;
  }
  status_line(status_text, status_is_error);
  if (login_state == SignedOut) {
    const std::string account = settings.user;
    std::string ignored;
    // The saved account is offered only when settings.user is non-empty and credentials::load
    // succeeds. Any text load leaves in `ignored` becomes the note naming the token file. The note
    // is rebuilt on every frame, so it follows the file.
    const bool saved = !account.empty() && credentials::load(settings_dir(), account, &ignored);
    saved_token_note = ignored.empty() ? std::string()
                                       : "The saved sign-in in " +
                                             path_utf8(credentials::token_file(settings_dir()).filename()) +
                                             " was not used: " + ignored + ".";
    status_line(saved_token_note, true);
    // With a usable saved token, the form is replaced by two choices: retry that token, or sign
    // out so that the form appears.
    if (saved) {
      ImGui::AlignTextToFramePadding();
      ImGui::Text("Saved account: %s", account.c_str());
      ImGui::SameLine();
      // std::exchange clears refocus as it reads it, so only the first control drawn after a login
      // change takes the focus.
      if (std::exchange(refocus, false)) ImGui::SetKeyboardFocusHere();
      if (ImGui::Button("Try again")) login_with_saved_token();
      ImGui::SameLine();
      if (ImGui::Button("Use another account")) sign_out();
      return;
    }
    // The username is filled in only while the field is empty, so it never overwrites what the
    // user has typed. snprintf cuts the name at 127 characters plus the terminator.
    if (username_input[0] == '\0' && !account.empty()) {
      std::snprintf(username_input.data(), username_input.size(), "%s", account.c_str());
    }
  }
  draw_sign_in();
}

// The longest text that fits beside the buttons is chosen. For example, with 300 px of room, a 340
// px long text and a 220 px short text, the short text shares the row. If neither fits, the row
// holds only the buttons and the long text goes underneath.
void Achievements::Impl::draw_account_line() {
  const rc_client_user_t* user = rc_client_get_user_info(client);
  const char* name = user && user->display_name ? user->display_name : "";
  char long_text[256];
  char short_text[256];
  std::snprintf(long_text, sizeof long_text, "%s, %u points (%u softcore)", name, user ? user->score : 0u,
                user ? user->score_softcore : 0u);
  std::snprintf(short_text, sizeof short_text, "%s, %u points", name, user ? user->score : 0u);
  const ImGuiStyle& style = ImGui::GetStyle();
  // The width of both button labels, plus frame padding on both sides of each label (hence 4),
  // plus the spacing between the two buttons.
  const float buttons = ImGui::CalcTextSize("Options").x + ImGui::CalcTextSize("Sign out").x +
                        4 * style.FramePadding.x + style.ItemSpacing.x;
  const float room = ImGui::GetContentRegionAvail().x - buttons - style.ItemSpacing.x;
  const char* line = ImGui::CalcTextSize(long_text).x <= room    ? long_text
                     : ImGui::CalcTextSize(short_text).x <= room ? short_text
                                                                 : nullptr;
  // The right edge is measured before any text is drawn, because drawing the text and SameLine
  // move the cursor.
  const float line_end = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  if (line) {
    ImGui::AlignTextToFramePadding();
    colored_text(theme::Color::TextSecondary, line);
    ImGui::SameLine();
  }
  ImGui::SetCursorPosX(line_end - buttons);
  if (std::exchange(refocus, false)) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("Options")) ImGui::OpenPopup("##ra_options");
  ImGui::SameLine();
  // After signing out, user info is no longer valid, so the method draws nothing more.
  if (ImGui::Button("Sign out")) {
    sign_out();
    return;
  }
  if (!line) colored_text(theme::Color::TextSecondary, long_text);
}

// The popup is no wider than the page and at most 30 font heights. Pivot (1,0) pins its top-right
// corner to the page's right edge at the current row, and ImGuiCond_Appearing places it only when
// it opens.
void Achievements::Impl::draw_options() {
  // Inside the page: no wider than it, opening leftward from its right edge.
  const float width = std::min(ImGui::GetContentRegionAvail().x, 30 * ImGui::GetFontSize());
  const ImVec2 corner(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x, ImGui::GetCursorScreenPos().y);
  ImGui::SetNextWindowPos(corner, ImGuiCond_Appearing, ImVec2(1, 0));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width, FLT_MAX));
  if (!ImGui::BeginPopup("##ra_options")) return;
  ImGui::PushTextWrapPos(width - ImGui::GetStyle().WindowPadding.x);
  bool hardcore = settings.hardcore;
  if (theme::toggle("Hardcore mode", &hardcore)) {
    // Turning hardcore on while a game is loaded is not applied here. It raises confirm_hardcore
    // and closes this popup so that the modal can open. Turning it off, or turning it on with no
    // game loaded, takes effect at once.
    if (hardcore && rc_client_is_game_loaded(client)) {
      confirm_hardcore = true;
      ImGui::CloseCurrentPopup();
    } else {
      set_hardcore(hardcore);
    }
  }
  small_secondary(
      "Hardcore unlocks are worth more and are marked on your profile. Loading save states is turned off while it "
      "is on (your battery save still works).");
  // The warning note appears only when the loaded set contains the service's warning achievement.
  if (rc_client_get_achievement_info(client, kHardcoreWarningId)) {
    theme::push_font(theme::font_small());
    colored_text(theme::Color::Error, "RetroAchievements does not accept hardcore unlocks from Talvenmor yet.");
    ImGui::PopFont();
  }
  ImGui::Separator();
  // A pointer to member lets one loop edit each boolean option. store_settings runs on every
  // change, so nothing waits for the popup to close.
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
    if (theme::toggle(s.label, &(settings.*s.on))) store_settings();
  }
  ImGui::PopTextWrapPos();
  ImGui::EndPopup();
}

void Achievements::Impl::draw_hardcore_confirmation() {
  // The flag is cleared as the modal opens, so it opens once. After that, BeginPopupModal keeps
  // the modal up until one of its buttons closes it.
  if (confirm_hardcore) {
    confirm_hardcore = false;
    ImGui::OpenPopup("Turn on hardcore?");
  }
  if (!ImGui::BeginPopupModal("Turn on hardcore?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted("The game restarts from the beginning. Your battery save is kept.");
  if (ImGui::Button("Restart in hardcore")) {
    // The option is stored and the client's hardcore flag is set directly. Cancel leaves both
    // untouched.
    settings.hardcore = true;
    store_settings();
    rc_client_set_hardcore_enabled(client, 1);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void Achievements::Impl::draw_sign_in() {
  ImGui::TextWrapped("Sign in with your RetroAchievements account to earn achievements while you play.");
  ImGui::Spacing();
  const bool busy = login_state == SigningIn;
  // While a sign-in is in flight, the fields and the Sign in button are disabled. Pressing Enter
  // in either field, or clicking the button, sets submit.
  ImGui::BeginDisabled(busy);
  bool submit = false;
  ImGui::SetNextItemWidth(320);
  submit |= ImGui::InputText("Username", username_input.data(), username_input.size(),
                             ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SetNextItemWidth(320);
  submit |= ImGui::InputText("Password", password_input.data(), password_input.size(),
                             ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
  // When idle, the focus goes to the Sign in button. When busy, that button is disabled, so the
  // focus goes to Cancel below instead.
  if (!busy && std::exchange(refocus, false)) ImGui::SetKeyboardFocusHere();
  submit |= ImGui::Button(busy ? "Signing in..." : "Sign in");
  ImGui::EndDisabled();
  ImGui::SameLine();
  // A server that never answers would keep the form waiting for 30 seconds.
  if (busy) {
    if (std::exchange(refocus, false)) ImGui::SetKeyboardFocusHere();
    if (ImGui::Button("Cancel")) cancel_sign_in();
    ImGui::SameLine();
  }
  if (ImGui::Button("Create an account")) {
    SDL_OpenURL(("https://" + web_host() + "/createaccount.php").c_str());
  }
  // Sign-in is started only when no request is in flight, so one sign-in never overlaps another.
  if (submit && !busy) sign_in_with_password();
  // One text, so it wraps as a sentence at any width.
  const std::string note = "Your password goes only to " + web_host() +
                           " and is never saved. Talvenmor keeps just the sign-in token, in " +
                           credentials::location() + ".";
  small_secondary(note.c_str());
}

void Achievements::Impl::draw_game() {
  // An empty game_hash means no game has been started in this run.
  if (game_hash.empty()) {
    colored_text(theme::Color::TextSecondary, "Start the game to see its achievements.");
    return;
  }
  if (!game_text.empty()) {
    status_line(game_text, load_failed);
    // Try again appears only after a failed load, with no load under way and the user signed in.
    if (load_failed && !load_begun && login_state == SignedIn && ImGui::Button("Try again")) maybe_load_game();
  }
  if (!rc_client_is_game_loaded(client)) return;
  const rc_client_game_t* game = rc_client_get_game_info(client);
  rc_client_user_game_summary_t summary{};
  rc_client_get_user_game_summary(client, &summary);
  const bool has_title = game && game->title && *game->title;
  char line[320];
  // For example, "Title: 3 of 10 unlocked, 25 of 100 points". A null or empty title falls back to
  // "Game" or "This game".
  if (summary.num_core_achievements > 0) {
    std::snprintf(line, sizeof line, "%s: %u of %u unlocked, %u of %u points", has_title ? game->title : "Game",
                  summary.num_unlocked_achievements, summary.num_core_achievements, summary.points_unlocked,
                  summary.points_core);
  } else {
    std::snprintf(line, sizeof line, "%s has no achievements yet.", has_title ? game->title : "This game");
  }
  colored_text(theme::Color::TextSecondary, line);

  // This code owns the list. Returning on null comes before BeginChild, and the list is destroyed
  // after EndChild.
  rc_client_achievement_list_t* list = rc_client_create_achievement_list(
      client, RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE, RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_PROGRESS);
  if (!list) return;
  std::vector<const rc_client_achievement_bucket_t*> buckets;
  for (std::uint32_t i = 0; i < list->num_buckets; ++i) buckets.push_back(&list->buckets[i]);
  // For example, buckets ordered Locked, Unlocked, Recently Unlocked become Recently Unlocked,
  // Unlocked, Locked.
  std::stable_sort(buckets.begin(), buckets.end(), [](auto* a, auto* b) {
    return bucket_rank(a->bucket_type) < bucket_rank(b->bucket_type);
  });
  ImGui::BeginChild("##ra_list");
  for (const rc_client_achievement_bucket_t* bucket : buckets) {
    // A bucket holding only the warning achievement is skipped, heading included. In any other
    // bucket only that one entry is skipped.
    const bool only_warning = bucket->num_achievements == 1 && bucket->achievements[0]->id == kHardcoreWarningId;
    if (only_warning) continue;
    ImGui::SeparatorText(bucket->label ? bucket->label : "");
    for (std::uint32_t i = 0; i < bucket->num_achievements; ++i) {
      const rc_client_achievement_t* a = bucket->achievements[i];
      if (a->id == kHardcoreWarningId) continue;
      // The achievement id scopes the widget IDs, so rows with the same title do not clash.
      ImGui::PushID(static_cast<int>(a->id));
      const bool unlocked = a->unlocked != RC_CLIENT_ACHIEVEMENT_UNLOCKED_NONE;
      char url[512] = {};
      // An empty url means there is no badge to fetch, and the row keeps its placeholder.
      rc_client_achievement_get_image_url(
          a, unlocked ? RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED : RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE, url, sizeof url);
      SDL_Texture* texture = nullptr;
      if (*url) {
        request_badge(url);
        // operator[] adds a default Loading entry when request_badge has not stored one.
        Badge& badge = badges[url];
        // A texture is made once, on the first draw after the pixels are ready. If creation fails,
        // the texture stays null and is tried again on the next frame. The pitch is 4 bytes per
        // pixel.
        if (badge.state == Badge::Ready && renderer && !badge.texture) {
          badge.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                            badge.width, badge.height);
          if (badge.texture) {
            SDL_SetTextureBlendMode(badge.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(badge.texture, SDL_SCALEMODE_LINEAR);
            SDL_UpdateTexture(badge.texture, nullptr, badge.pixels.data(), badge.width * 4);
          }
        }
        texture = badge.texture;
      }
      if (texture) {
        ImGui::Image(ImTextureRef(static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(texture))),
                     ImVec2(kBadgeSize, kBadgeSize));
      } else {
        ImGui::Dummy(ImVec2(kBadgeSize, kBadgeSize));
      }
      ImGui::SameLine();
      ImGui::BeginGroup();
      colored_text(unlocked ? theme::Color::Highlight : theme::Color::Text, a->title ? a->title : "");
      ImGui::SameLine();
      char points[32];
      // For example, "1 pt" or "5 pts".
      std::snprintf(points, sizeof points, "%u pt%s", a->points, a->points == 1 ? "" : "s");
      colored_text(theme::Color::TextSecondary, points);
      theme::push_font(theme::font_small());
      ImGui::PushStyleColor(ImGuiCol_Text, theme::color(theme::Color::TextSecondary));
      // Descriptions wrap 8 pixels short of the list's right edge.
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 8);
      ImGui::TextUnformatted(a->description ? a->description : "");
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      ImGui::PopFont();
      // Only locked achievements with progress text get a bar. measured_percent runs from 0 to 100
      // and is scaled to 0–1, so 40 becomes 0.4.
      if (!unlocked && a->measured_progress[0]) {
        ImGui::ProgressBar(a->measured_percent / 100.0f, ImVec2(200, 6), "");
        ImGui::SameLine();
        ImGui::TextUnformatted(a->measured_progress);
      }
      ImGui::EndGroup();
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  rc_client_destroy_achievement_list(list);
}

}  // namespace talvenmor
