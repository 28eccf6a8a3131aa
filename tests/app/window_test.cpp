// The application window opened on SDL's offscreen driver: what it holds
// while open, and that closing it leaves no Dear ImGui context behind.
#include "app/window.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace talvenmor {
namespace {

TEST(Window, OpensHiddenWithRendererAndImGuiAndReleasesThem) {
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
  {
    Window::Opened opened = Window::open({"test", 800, 600, 720, 480, std::nullopt});
    ASSERT_TRUE(opened.window) << opened.error;
    const Window& window = *opened.window;
    ASSERT_NE(window.window(), nullptr);
    ASSERT_NE(window.renderer(), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window.window()) & SDL_WINDOW_HIDDEN);
    int min_w = 0, min_h = 0;
    SDL_GetWindowMinimumSize(window.window(), &min_w, &min_h);
    EXPECT_EQ(min_w, 720);
    EXPECT_EQ(min_h, 480);

    ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_NE(io.BackendPlatformUserData, nullptr);
    EXPECT_NE(io.BackendRendererUserData, nullptr);
    EXPECT_EQ(io.IniFilename, nullptr);
    EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
    EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);
  }
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Window, FailureIsReportedAndLeavesNothingOpen) {
  // Without the video subsystem no window can be made.
  if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video already started by another test";
  Window::Opened opened = Window::open({"test", 800, 600, 720, 480, std::nullopt});
  EXPECT_FALSE(opened.window);
  EXPECT_FALSE(opened.error.empty());
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

}  // namespace
}  // namespace talvenmor
