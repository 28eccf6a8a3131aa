// The Achievements page drawn in a real window against the stand-in service.
#include "pages/achievements_page.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "online/credentials.h"
#include "online/ra_service.h"
#include "ui/theme.h"
#include "ui/ui_harness.h"

namespace talvenmor {
namespace {

using testing::AchievementsService;
using testing::kKeyA;
using testing::UiHarness;

// The page as the options menu shows it: a window filling the screen.
void draw_page(UiHarness& ui, options_pages::AchievementsPage& page, Achievements& achievements) {
  // ui.frame runs the lambda as one frame. The window is placed at (0, 0) and sized to the harness
  // before Begin, so the window pixels passed to click() are screen pixels.
  ui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(ui.width()), static_cast<float>(ui.height())));
    // NoDecoration removes the title bar and borders, so the page content starts at the window's
    // top-left corner.
    ImGui::Begin("Achievements", nullptr, ImGuiWindowFlags_NoDecoration);
    options_pages::achievements_tab(page, achievements);
    ImGui::End();
  });
}


// Images in the page's list (badges), counted over every active window.
int images_drawn() {
  int count = 0;
  // Each window in the ImGui context is walked. Windows not active this frame are skipped, so
  // their old draw lists are not counted.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->Active) continue;
    for (const ImDrawCmd& cmd : w->DrawList->CmdBuffer) {
      // Text and plain shapes are drawn with the font atlas texture. A non-empty command with any
      // other texture is therefore counted as an image. Adjacent images sharing one texture would
      // share one command.
      if (cmd.ElemCount > 0 && cmd.GetTexID() != ImGui::GetIO().Fonts->TexRef.GetTexID()) ++count;
    }
  }
  return count;
}

// AchievementsService supplies config_, achievements_, console_, settings_, make(), sign_in(),
// start_game(), play_until() and noticed(). page_ keeps the page's state from one frame to the
// next.
class AchievementsPage : public AchievementsService {
 protected:
  UiHarness ui{720, 520};
  options_pages::AchievementsPage page_;

  // achievements_ is dereferenced, so make() must have run before the first draw.
  void draw() { draw_page(ui, page_, *achievements_); }

  // A click at a window pixel, seen by the page's next frames.
  void click(float x, float y) {
    // draw is passed so that the harness can render the frames around the press. The page only
    // sees the click on frames that are drawn.
    ui.click(x, y, [this] { draw(); });
  }
};

TEST_F(AchievementsPage, SignInFormWhenSignedOut) {
  ASSERT_TRUE(ui.ok());
  config_->set_bool("ra.enabled", true);
  config_->set_string("ra.user", "alice");
  // make() runs after the settings are written, so the service is created with ra.enabled and
  // ra.user already set.
  make(ui.renderer());
  // Three frames are drawn before the screenshot and the click, so the page is shown in its
  // settled layout.
  for (int i = 0; i < 3; ++i) draw();
  ui.save("achievements_sign_in");
  // "Sign in" with the account filled in from the settings but no password.
  click(55, 197);
  // With no password typed, the click leaves the account signed out and sets a status asking for
  // both fields.
  EXPECT_EQ(achievements_->login_state(), Achievements::SignedOut);
  EXPECT_EQ(achievements_->status_text(), "Enter your RetroAchievements username and password.");
}

TEST_F(AchievementsPage, AnIgnoredSavedSignInSaysWhy) {
  ASSERT_TRUE(ui.ok());
  config_->set_bool("ra.enabled", true);
  config_->set_string("ra.user", "alice");
  const std::filesystem::path file = credentials::token_file(settings_.path());
  testing::write_text(file, "alice\ntok-alice\n");
  // Mode 0644 lets group and others read the token. make() below must still come up signed out and
  // explain why in saved_token_note.
  std::filesystem::permissions(file, std::filesystem::perms(0644), std::filesystem::perm_options::replace);
  make(ui.renderer());
  for (int i = 0; i < 3; ++i) draw();
  ui.save("achievements_token_ignored");
  EXPECT_EQ(achievements_->login_state(), Achievements::SignedOut) << "the file is not used";
  EXPECT_EQ(achievements_->saved_token_note(),
            "The saved sign-in in retroachievements.token was not used: other users may read it.");
}

TEST_F(AchievementsPage, SignedInPageListsTheSetWithBadges) {
  ASSERT_TRUE(ui.ok());
  config_->set_bool("ra.enabled", true);
  make(ui.renderer());
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(start_game());
  ASSERT_TRUE(play_until(kKeyA, [&] { return noticed("First Press"); }));
  // Badges arrive over a few passes.
  for (int i = 0; i < 40; ++i) {
    // Each pass lets the service process finished work. The 20 ms sleeps give downloads at least
    // 0.8 s over the 40 passes.
    achievements_->idle(console_.get());
    draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ui.save("achievements_signed_in");
  // The set has three achievements, so three non-font draw commands are expected.
  EXPECT_EQ(images_drawn(), 3) << "one badge per achievement";

  click(658, 78);  // "Sign out"
  EXPECT_EQ(achievements_->login_state(), Achievements::SignedOut);
  // Signing out also deletes the saved token file.
  EXPECT_FALSE(std::filesystem::exists(credentials::token_file(settings_.path())));
}

TEST_F(AchievementsPage, TurningHardcoreOnDuringPlayAsksThenRestartsTheGame) {
  ASSERT_TRUE(ui.ok());
  config_->set_bool("ra.enabled", true);
  make(ui.renderer());
  int restarts = 0;
  // The handler counts restart requests, so the test can check that the confirmation asks for
  // exactly one restart.
  achievements_->set_restart_handler([&] { ++restarts; });
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(start_game());
  achievements_->set_hardcore(true);  // what the options switch does
  for (int i = 0; i < 3; ++i) draw();
  ui.save("achievements_hardcore_confirmation");
  EXPECT_FALSE(achievements_->hardcore()) << "nothing changes before the answer";
  click(234, 288);  // "Restart in hardcore"
  // The idle pass after the answer lets the service apply hardcore mode. After that, loading a
  // state is refused, and a reason is given through the out-parameter.
  achievements_->idle(console_.get());
  EXPECT_TRUE(achievements_->hardcore());
  EXPECT_TRUE(config_->get_bool("ra.hardcore", false));
  EXPECT_EQ(restarts, 1);
  std::string reason;
  EXPECT_FALSE(achievements_->can_load_state(&reason));
}

}  // namespace
}  // namespace talvenmor
