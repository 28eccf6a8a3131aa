/*
 * Turns Markdown release notes into styled lines, and draws the updater's state both in the
 * Updates tab and in a launcher notice that opens a modal dialog. Both views take a fresh
 * updater.status() snapshot on each call and share draw_panel, which shows the state's message and
 * buttons and asks the updater to download, cancel, install or check again. State carries an
 * install error, the last announced version and a request to open the dialog from one frame to the
 * next. init starts the automatic check, and tick raises one toast for each newly found version.
 * "updates.skip" silences one version, and "updates.check" turns off the startup check.
 */
#include "pages/update_ui.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "platform/settings.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace talvenmor::update {

namespace {

// Drops every "<!-- ... -->"; an unclosed comment cuts the text.
std::string without_comments(std::string text) {
  // After an erase, the search resumes at `open`, where the following text now sits. E.g.
  // "a<!--x-->b" becomes "ab".
  for (std::size_t open = text.find("<!--"); open != std::string::npos; open = text.find("<!--", open)) {
    const std::size_t close = text.find("-->", open + 4);
    // An unclosed comment drops everything from its "<!--" onwards.
    if (close == std::string::npos) return text.substr(0, open);
    text.erase(open, close + 3 - open);
  }
  return text;
}

// Trims spaces, tabs, CR and LF from both ends; an all-blank text gives an empty string.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Removes comments, turns links into their text, strips "**", "__" and backticks, and shortens
// GitHub pull URLs, then trims. A single "*" or "_" is kept.
std::string clean_inline(std::string line) {
  line = without_comments(std::move(line));
  static const std::regex link(R"(\[([^\]\n]*)\]\([^)\n]*\))");
  // "[text](url)" becomes "text". The text may not contain "]" or a newline, and the URL ends at
  // the first ")".
  line = std::regex_replace(line, link, "$1");
  for (const char* marker : {"**", "__", "`"}) {
    // Each marker is erased everywhere; the search restarts at the same position because the text
    // has shifted left.
    for (std::size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at))
      line.erase(at, std::char_traits<char>::length(marker));
  }
  static const std::regex pull(R"(https?://github\.com/[^\s)]*/pull/(\d+)(?=[\s)]|$))");
  line = std::regex_replace(line, pull, "#$1");
  return trimmed(line);
}

}  // namespace

// Splits the notes into lines and classifies each one. Rules are dropped, runs of blank lines
// become one Spacer, "#" lines become headings, lines starting "- ", "* " or "+ " become bullets,
// and everything else is text. Spacers are never first or last.
std::vector<NoteLine> format_notes(const std::string& markdown) {
  std::vector<NoteLine> lines;
  const std::string text = without_comments(markdown);
  std::size_t start = 0;
  // Using <= means text after the last newline is still read; start then passes size and the loop
  // ends. E.g. "a\n" reads "a", then "".
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(start, end - start);
    start = end + 1;
    // A rule is recognised before cleaning, which would turn "***" into "*".
    const std::string bare = trimmed(raw);
    if (bare == "---" || bare == "***") continue;
    const std::string line = clean_inline(raw);
    if (line.empty()) {
      // A Spacer is added only after a non-Spacer line, so leading blanks and runs of blanks add
      // nothing extra.
      if (!lines.empty() && lines.back().kind != NoteLine::Spacer) lines.push_back({NoteLine::Spacer, {}});
      continue;
    }
    NoteLine out;
    // Indented bullets and headings are caught too, because clean_inline has already trimmed the
    // line.
    if (line[0] == '#') {
      // Strips the leading '#'s and cleans the rest, e.g. "## Fixes" gives "Fixes". A line of only
      // '#'s gives empty text.
      out = {NoteLine::Heading, clean_inline(line.substr(line.find_first_not_of('#') == std::string::npos
                                                             ? line.size()
                                                             : line.find_first_not_of('#')))};
    } else if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
      out = {NoteLine::Bullet, clean_inline(line.substr(2))};
    } else {
      out = {NoteLine::Text, line};
    }
    // Headings and bullets left empty after cleaning are dropped.
    if (!out.text.empty()) lines.push_back(out);
  }
  while (!lines.empty() && lines.back().kind == NoteLine::Spacer) lines.pop_back();
  return lines;
}

}  // namespace talvenmor::update

namespace talvenmor::update_ui {

namespace {

using update::Status;

void colored_wrapped(theme::Color color, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::color(color));
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

void disabled_wrapped(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

void open_page(const Status& status) {
  // Falls back to the general releases page when the status carries no page URL.
  const std::string url = status.page_url.empty() ? update::Updater::releases_page() : status.page_url;
  SDL_OpenURL(url.c_str());
}

// Any message rules out a direct download; the panel then offers only the download page.
bool can_download(const Status& s) { return s.can_install && !s.asset_name.empty() && s.message.empty(); }

// The heading is drawn even when the notes give no lines. The bordered box is 220 high in the
// dialog and 200 in the tab, and it scrolls.
void draw_notes(const Status& status, bool in_dialog) {
  ImGui::Dummy(ImVec2(0, 4));
  char heading[128];
  std::snprintf(heading, sizeof heading, "What's new in %s", status.latest_version.c_str());
  colored_wrapped(theme::Color::TextSecondary, heading);
  const std::vector<update::NoteLine> lines = update::format_notes(status.notes);
  if (lines.empty()) return;
  ImGui::BeginChild("##notes", ImVec2(-1, in_dialog ? 220.0f : 200.0f), ImGuiChildFlags_Borders);
  for (const update::NoteLine& line : lines) {
    switch (line.kind) {
      case update::NoteLine::Heading:
        colored_wrapped(theme::Color::Accent, line.text.c_str());
        break;
      case update::NoteLine::Bullet:
        ImGui::Bullet();
        ImGui::TextWrapped("%s", line.text.c_str());
        break;
      case update::NoteLine::Spacer:
        ImGui::Dummy(ImVec2(0, 4));
        break;
      default:
        ImGui::TextWrapped("%s", line.text.c_str());
        break;
    }
  }
  ImGui::EndChild();
}

// True when "Restart and update" installed the update.
bool draw_panel(State& ui, update::Updater& updater, Config& config, bool in_dialog) {
  bool installed = false;
  const Status s = updater.status();
  // Failed counts as having a release only when both a version and an asset are known, so a
  // failure that comes with no version is shown as a check problem.
  const bool has_release = s.state == Status::Available || s.state == Status::Downloading ||
                           s.state == Status::Verifying || s.state == Status::Ready ||
                           (s.state == Status::Failed && !s.latest_version.empty() && !s.asset_name.empty());
  // snprintf cuts anything longer than 511 characters.
  char line[512];
  switch (s.state) {
    case Status::Idle:
      disabled_wrapped("Not checked yet.");
      break;
    case Status::Checking:
      ImGui::TextWrapped("Checking for updates...");
      break;
    case Status::UpToDate:
      std::snprintf(line, sizeof line, "You have the latest version (%s).", s.current_version.c_str());
      colored_wrapped(theme::Color::Success, line);
      break;
    case Status::Available:
      std::snprintf(line, sizeof line, "Talvenmor %s is available. You have %s.", s.latest_version.c_str(),
                    s.current_version.c_str());
      colored_wrapped(theme::Color::Highlight, line);
      if (!s.message.empty()) colored_wrapped(theme::Color::Error, s.message.c_str());
      break;
    case Status::Downloading: {
      std::snprintf(line, sizeof line, "Downloading Talvenmor %s...", s.latest_version.c_str());
      ImGui::TextWrapped("%s", line);
      // With a known size, the overlay reads, e.g. for 20971520 bytes at 0.25, "5.0 MB of 20.0
      // MB". Otherwise a negative fraction driven by the clock gives the indeterminate, moving
      // bar.
      if (s.progress >= 0 && s.asset_size > 0) {
        const std::string overlay =
            megabytes(static_cast<std::uint64_t>(static_cast<double>(s.asset_size) * s.progress)) + " of " +
            megabytes(s.asset_size);
        ImGui::ProgressBar(static_cast<float>(s.progress), ImVec2(-1, 0), overlay.c_str());
      } else {
        ImGui::ProgressBar(-1.0f * static_cast<float>(ImGui::GetTime()), ImVec2(-1, 0), "");
      }
      theme::mark_animating();
      break;
    }
    case Status::Verifying:
      ImGui::TextWrapped("Checking the download...");
      break;
    case Status::Ready:
      std::snprintf(line, sizeof line, "Talvenmor %s is downloaded and verified.", s.latest_version.c_str());
      colored_wrapped(theme::Color::Success, line);
      disabled_wrapped(
          "Talvenmor saves your game, then restarts as the new version. Saves, save states and settings are kept.");
      break;
    case Status::Failed:
      // A failure with a known version is shown as an error; without one, as a greyed note.
      if (!s.latest_version.empty()) {
        colored_wrapped(theme::Color::Error, s.message.empty() ? "The update failed." : s.message.c_str());
      } else {
        disabled_wrapped(s.message.empty() ? "Couldn't check for updates right now." : s.message.c_str());
      }
      break;
    default:
      break;
  }
  // install_error stays on screen across frames until one of the panel's actions clears it.
  if (!ui.install_error.empty()) colored_wrapped(theme::Color::Error, ui.install_error.c_str());
  // Shows why an available release cannot be installed from here.
  if (has_release && !s.can_install && !s.install_note.empty()) disabled_wrapped(s.install_note.c_str());

  switch (s.state) {
    case Status::Available: {
      if (can_download(s)) {
        if (ImGui::Button("Download and install")) {
          ui.install_error.clear();
          updater.download();
        }
        ImGui::SameLine();
        if (ImGui::Button("View on GitHub")) open_page(s);
      } else if (ImGui::Button("Open the download page")) {
        open_page(s);
      }
      ImGui::SameLine();
      // Once a version is skipped, the note replaces the Skip button, and the download buttons
      // stay.
      if (config.get_string("updates.skip") == s.latest_version) {
        std::snprintf(line, sizeof line, "(skipped: you won't be reminded about %s)", s.latest_version.c_str());
        ImGui::TextDisabled("%s", line);
      } else if (ImGui::Button("Skip this version")) {
        config.set_string("updates.skip", s.latest_version);
        // In the dialog, skipping also closes it.
        if (in_dialog) ImGui::CloseCurrentPopup();
      }
      break;
    }
    case Status::Downloading:
      if (ImGui::Button("Cancel")) updater.cancel();
      break;
    case Status::Ready:
      if (ImGui::Button("Restart and update")) {
        std::string error;
        if (updater.install(&error)) {
          ui.install_error.clear();
          installed = true;
        } else {
          // Kept in ui so the message stays after this frame.
          ui.install_error = "Couldn't install the update: " + error + " Nothing was changed.";
        }
      }
      break;
    case Status::Failed:
      if (ImGui::Button("Try again")) {
        ui.install_error.clear();
        // Retries the download when a downloadable release is known; otherwise it starts a new
        // check with check(true).
        if (has_release && can_download(s)) {
          updater.download();
        } else {
          updater.check(true);
        }
      }
      if (has_release) {
        ImGui::SameLine();
        if (ImGui::Button("Open the download page")) open_page(s);
      }
      break;
    default:
      break;
  }
  if (has_release && !s.notes.empty()) draw_notes(s, in_dialog);
  return installed;
}

}  // namespace

// Uses binary megabytes with one decimal, e.g. 1572864 bytes gives "1.5 MB".
std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

void init(update::Updater& updater, Config& config) {
  // Cleanup runs before any check, whether or not checks are on.
  update::Updater::cleanup_leftovers();
  // The startup check is passed false; "updates.check" defaults to on.
  if (config.get_bool("updates.check", true)) updater.check(false);
}

void tick(State& ui, update::Updater& updater, Config& config, toast::Toasts& toasts) {
  const Status s = updater.status();
  // Toasts only for an Available status not marked manual, and only once per version.
  if (s.state != Status::Available || s.manual || s.latest_version == ui.last_announced) return;
  // Recorded before the skip test, so a skipped version is not looked up again on every tick.
  ui.last_announced = s.latest_version;
  if (config.get_string("updates.skip") == s.latest_version) return;
  toasts.show("Update available", "Talvenmor " + s.latest_version + " is out. Open Settings (F1), Updates tab.",
              nullptr, 0, 0, 6000, toast::Style::Plain);
}

bool draw_tab(State& ui, update::Updater& updater, Config& config) {
  const Status s = updater.status();
  theme::section("Version");
  ImGui::AlignTextToFramePadding();
  ImGui::Text("Talvenmor %s", s.current_version.c_str());
  ImGui::SameLine();
  // The check button is off while the updater is busy.
  ImGui::BeginDisabled(updater.busy());
  if (ImGui::Button("Check for updates")) {
    ui.install_error.clear();
    updater.check(true);
  }
  ImGui::EndDisabled();
  const bool installed = draw_panel(ui, updater, config, false);
  theme::section("Automatic checks");
  bool check = config.get_bool("updates.check", true);
  // The toggle is written to the config as soon as it changes.
  if (theme::toggle("Check for updates when Talvenmor opens", &check)) config.set_bool("updates.check", check);
  disabled_wrapped(
      "Talvenmor asks GitHub whether a newer version is out. Nothing about you, your game or your saves is sent, "
      "and nothing installs without your OK.");
  theme::end_section();
  return installed;
}

bool draw_launcher_notice(State& ui, update::Updater& updater, Config& config) {
  bool installed = false;
  const Status s = updater.status();
  // The notice shows while downloading, verifying or ready, and while a version is available that
  // has not been skipped.
  const bool shows = s.state == Status::Downloading || s.state == Status::Verifying || s.state == Status::Ready ||
                     (s.state == Status::Available && s.latest_version != config.get_string("updates.skip"));
  if (shows) {
    theme::push_font(theme::font_small());
    const std::string text =
        "Talvenmor " + s.latest_version + (s.state == Status::Ready ? " is ready to install" : " is available");
    const char* button = s.state == Status::Ready ? "Install..." : "Update...";
    const ImGuiStyle& style = ImGui::GetStyle();
    // Width of the text plus the button, used to centre them. E.g. a window 800 wide and a width
    // of 300 give x = 250; max keeps x at 0 or more in a narrow window.
    const float width = ImGui::CalcTextSize(text.c_str()).x + style.ItemSpacing.x +
                        ImGui::CalcTextSize(button).x + 2 * style.FramePadding.x;
    ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetWindowWidth() - width) / 2));
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, theme::color(theme::Color::Highlight));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
    ImGui::SameLine();
    // The flag is consumed just below, so the dialog opens once and is not opened again on later
    // frames.
    if (ImGui::SmallButton(button)) ui.open_modal = true;
    ImGui::PopFont();
  }
  if (ui.open_modal) {
    ImGui::OpenPopup("Update Talvenmor");
    ui.open_modal = false;
  }
  // The dialog fits the window: the status and notes scroll inside it, and
  // "Close" stays below them on screen even in the smallest window.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // 560 wide, or the display less a 40-pixel margin when smaller, e.g. 440 on a 480-wide display.
  // The height is at least 120.
  const float width = std::min(display.x - 40, 560.0f);
  const float max_height = std::max(display.y - 40, 120.0f);
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, max_height));
  // Centred on every frame, so a resized window keeps the dialog in the middle.
  ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal("Update Talvenmor", nullptr,
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_AlwaysAutoResize)) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The space below the panel: the 4-pixel dummy, one item gap and the Close button.
    const float footer = 4 + style.ItemSpacing.y + ImGui::GetFrameHeight();
    const float title = ImGui::GetFrameHeight();
    // What is left for the panel, and at least 40. E.g. max_height 560, frame height 20, padding 8
    // and spacing 4 give footer 28 and panel_max 560 - 20 - 16 - 28 - 4 = 492.
    const float panel_max = std::max(max_height - title - 2 * style.WindowPadding.y - footer - style.ItemSpacing.y, 40.0f);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, panel_max));
    // The panel grows with its contents up to panel_max and then scrolls. Flattened navigation
    // lets a gamepad move between its buttons and Close.
    ImGui::BeginChild("##update_panel", ImVec2(0, 0), ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_NavFlattened);
    installed = draw_panel(ui, updater, config, true);
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 4));
    if (ImGui::Button("Close")) ImGui::CloseCurrentPopup();
    // Esc, Backspace and the gamepad's right face button close the dialog only.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_Backspace, false) ||
        ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false))
      ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return installed;
}

}  // namespace talvenmor::update_ui
