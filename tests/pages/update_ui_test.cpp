/*
 * Tests three parts of the update flow. format_notes turns release-notes markdown into typed
 * lines, and megabytes formats byte counts. The update_ui init, tick and draw functions drive an
 * Updater against a feed published by ReleaseSiteTest. UpdateNotices gives each test a Config in
 * the temporary folder, and open_with runs init's automatic check and waits until it finds an
 * available release. tick then decides whether to raise a toast, using state_ shared across calls.
 * UpdateWindow draws either the launcher notice or the Updates tab in a 720 × 520 harness, clicks
 * at window pixels, and counts the restarts the draw functions report.
 */
#include "pages/update_ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "online/release_site.h"
#include "platform/settings.h"
#include "ui/toast.h"
#include "ui/ui_harness.h"

#include <functional>
#include <imgui.h>

namespace talvenmor {
namespace {

using testing::Feed;
using testing::ReleaseSiteTest;
using testing::UiHarness;
using testing::wait_idle;
using update::NoteLine;
using update::Status;
using update::Updater;

TEST(ReleaseNotes, MarkdownBecomesHeadingsBulletsAndSpacers) {
  struct Case {
    const char* name;
    const char* markdown;
    std::vector<NoteLine> lines;
  };
  const Case cases[] = {
      {"comment, heading, blank, bullet with bold and link",
       "<!-- generated -->\n## Fixes\n\n- **Faster** saves ([#12](https://github.com/o/r/pull/12))",
       {{NoteLine::Heading, "Fixes"}, {NoteLine::Spacer, ""}, {NoteLine::Bullet, "Faster saves (#12)"}}},
      {"pull request address becomes its number",
       "* Fixed in https://github.com/o/r/pull/345 today",
       {{NoteLine::Bullet, "Fixed in #345 today"}}},
      {"rules dropped, blank lines merged, trailing blanks removed",
       "Intro `code`\n---\n\n\n***\n+ item\n\n\n",
       {{NoteLine::Text, "Intro code"}, {NoteLine::Spacer, ""}, {NoteLine::Bullet, "item"}}},
      {"an unclosed comment cuts the text", "Kept\n<!-- never closed\nLost", {{NoteLine::Text, "Kept"}}},
      {"leading blank lines and empty headings add nothing", "\n\n#\n# __Title__", {{NoteLine::Heading, "Title"}}},
  };
  for (const Case& c : cases) {
    const std::vector<NoteLine> lines = update::format_notes(c.markdown);
    // The size is checked with ASSERT so that the loop below never indexes past the end of the
    // shorter vector.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].kind, c.lines[i].kind) << c.name << " line " << i;
      EXPECT_EQ(lines[i].text, c.lines[i].text) << c.name << " line " << i;
    }
  }
}

TEST(ReleaseNotes, Megabytes) {
  // 1572864 is 1.5 × 1048576, so one MB here is 2^20 bytes. Half of it, 786432, is 0.75 MB and is
  // printed with one decimal as "0.8".
  EXPECT_EQ(update_ui::megabytes(1572864), "1.5 MB");
  EXPECT_EQ(update_ui::megabytes(1572864 / 2), "0.8 MB");
  EXPECT_EQ(update_ui::megabytes(0), "0.0 MB");
}

class UpdateNotices : public ReleaseSiteTest {
 protected:
  void SetUp() override {
    ReleaseSiteTest::SetUp();
    // When the base SetUp skips the test, returning here means no Config is created.
    if (IsSkipped()) return;
    config_ = std::make_unique<Config>(dir_ / "settings");
  }

  // The program opening: the automatic check, which finds the published release.
  void open_with(Updater& updater) {
    update_ui::init(updater, *config_);
    ASSERT_TRUE(wait_idle(updater));
    // The Updater's message is printed on failure to show why no release was found.
    ASSERT_EQ(updater.status().state, Status::Available) << updater.status().message;
  }

  std::unique_ptr<Config> config_;
  // state_ is passed to every tick and draw call, so what one call records is seen by the next.
  update_ui::State state_;
  toast::Toasts toasts_;
};

TEST_F(UpdateNotices, AnAutomaticCheckAnnouncesANewVersionOncePerRun) {
  // The default Feed publishes a version newer than 1.7.1; the skip button later stores it as
  // 1.8.0.
  publish(Feed{});
  Updater updater("1.7.1");
  ASSERT_NO_FATAL_FAILURE(open_with(updater));
  update_ui::tick(state_, updater, *config_, toasts_);
  EXPECT_TRUE(toasts_.active());
  toasts_.clear();
  // A second non-manual check finds the same version, and tick must stay quiet for it.
  updater.check(false);
  ASSERT_TRUE(wait_idle(updater));
  update_ui::tick(state_, updater, *config_, toasts_);
  EXPECT_FALSE(toasts_.active()) << "the same version is not announced twice";
}

TEST_F(UpdateNotices, NoAnnouncementForASkippedVersionOrWithChecksOff) {
  Feed feed;
  feed.tag = "v1.9.0";
  publish(feed);
  // The skip value has no leading "v", yet it matches the feed tag "v1.9.0", so no toast appears.
  config_->set_string("updates.skip", "1.9.0");
  Updater updater("1.7.1");
  ASSERT_NO_FATAL_FAILURE(open_with(updater));
  update_ui::tick(state_, updater, *config_, toasts_);
  EXPECT_FALSE(toasts_.active());

  // With checks turned off, init starts no check: the updater is not busy and stays Idle.
  config_->set_bool("updates.check", false);
  Updater quiet("1.7.1");
  update_ui::init(quiet, *config_);
  EXPECT_FALSE(quiet.busy());
  EXPECT_EQ(quiet.status().state, Status::Idle);
}

}  // namespace
}  // namespace talvenmor

namespace talvenmor {
namespace {

class UpdateWindow : public UpdateNotices {
 protected:
  UiHarness ui{720, 520};
  int restarts_ = 0;

  void draw_launcher(Updater& updater) {
    ui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(720, 520));
      ImGui::Begin("Launcher", nullptr, ImGuiWindowFlags_NoDecoration);
      // The 400 px spacer pushes the notice near the bottom of the window, where the clicks at y =
      // 447 land.
      ImGui::Dummy(ImVec2(0, 400));
      // draw_launcher_notice returns true when the user asks to restart. The same holds for
      // draw_tab below.
      if (update_ui::draw_launcher_notice(state_, updater, *config_)) ++restarts_;
      ImGui::End();
    });
  }
  void draw_page(Updater& updater) {
    ui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(720, 520));
      ImGui::Begin("Updates", nullptr, ImGuiWindowFlags_NoDecoration);
      if (update_ui::draw_tab(state_, updater, *config_)) ++restarts_;
      ImGui::End();
    });
  }
  // The click takes the draw function, so one helper serves both the launcher and the Updates tab.
  void click(const std::function<void()>& draw, float x, float y) { ui.click(x, y, draw); }
};

TEST_F(UpdateWindow, LauncherNoticeOpensTheDialogThroughDownloadAndInstall) {
  ASSERT_TRUE(ui.ok());
  publish(Feed{});
  Updater updater("1.7.1");
  ASSERT_NO_FATAL_FAILURE(open_with(updater));
  auto draw = [&] { draw_launcher(updater); };
  for (int i = 0; i < 3; ++i) draw();
  ui.save("update_launcher_notice");
  click(draw, 435, 447);  // "Update..."
  for (int i = 0; i < 3; ++i) draw();
  ui.save("update_dialog");
  click(draw, 177, 125);  // "Download and install"
  // The download runs in the background. The test waits for it and then requires the Ready state
  // before drawing the restart button.
  ASSERT_TRUE(wait_idle(updater));
  ASSERT_EQ(updater.status().state, Status::Ready) << updater.status().message;
  for (int i = 0; i < 3; ++i) draw();
  ui.save("update_ready");
  click(draw, 174, 169);  // "Restart and update"
  EXPECT_EQ(restarts_, 1);
  // After the restart request, the file at appimage_ holds the downloaded bytes.
  EXPECT_EQ(testing::read_text(appimage_), download_);
}

TEST_F(UpdateWindow, UpdatesPage) {
  ASSERT_TRUE(ui.ok());
  publish(Feed{});
  Updater updater("1.7.1");
  ASSERT_NO_FATAL_FAILURE(open_with(updater));
  for (int i = 0; i < 3; ++i) draw_page(updater);
  ui.save("updates_page");
  auto draw = [&] { draw_page(updater); };
  click(draw, 393, 148);  // "Skip this version"
  EXPECT_EQ(config_->get_string("updates.skip"), "1.8.0");
  click(draw, 209, 80);  // "Check for updates", a manual check: never announced
  ASSERT_TRUE(wait_idle(updater));
  // The check started by the button is marked manual. tick raises no toast for it.
  EXPECT_TRUE(updater.status().manual);
  update_ui::tick(state_, updater, *config_, toasts_);
  EXPECT_FALSE(toasts_.active());
}

}  // namespace
}  // namespace talvenmor
