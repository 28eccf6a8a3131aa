// The screenshot key: the game picture as a PNG in the pictures folder, or a
// red toast saying why not.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_image.h"
#include "app/app_window_support.h"
#include "app/screenshot.h"
#include "base/file_io.h"
#include "display/color.h"
#include "gba/gba.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

using namespace talvenmor::testing;

// Fixed calendar fields so every expected file name below carries the same stamp; tm_mon counts
// from zero and tm_year from 1900, which is why the fields are offset.
std::tm noon() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_hour = 12;
  t.tm_min = 4;
  t.tm_sec = 5;
  return t;
}

// A 3 × 2 picture of four bytes per pixel with every byte 200, alpha included, so a PNG round trip
// can be compared byte for byte.
Image plain_picture() {
  Image image;
  image.width = 3;
  image.height = 2;
  image.pixels.assign(3 * 2 * 4, 200);
  return image;
}

// The error_code overload turns a missing folder into an empty list instead of an exception, so
// the size checks fail plainly.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) found.push_back(entry.path());
  return found;
}

// Writing a file at each returned path makes that name taken, so the next call adds -2, then -3.
TEST(Screenshot, NamedByTheTimeWithANumberWhenTaken) {
  TempDir tmp;
  const fs::path first = screenshot_path(tmp.path(), noon());
  EXPECT_EQ(first, tmp.path() / "Talvenmor-20261213-120405.png");
  write_text(first, "x");
  const fs::path second = screenshot_path(tmp.path(), noon());
  EXPECT_EQ(second, tmp.path() / "Talvenmor-20261213-120405-2.png");
  write_text(second, "x");
  EXPECT_EQ(screenshot_path(tmp.path(), noon()), tmp.path() / "Talvenmor-20261213-120405-3.png");
}

TEST(Screenshot, SavedIntoTheTalvenmorFolderOrToldWhyNot) {
  TempDir tmp;
  const ScreenshotResult saved = save_screenshot(tmp.path() / "Pictures", plain_picture(), noon());
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(saved.path, tmp.path() / "Pictures" / "Talvenmor" / "Talvenmor-20261213-120405.png");
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(read_file(saved.path, bytes));
  const Image back = decode_png(bytes.data(), bytes.size());
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.pixels, plain_picture().pixels);
  // Only the PNG itself may remain in the folder after a successful save.
  EXPECT_EQ(files_in(tmp.path() / "Pictures" / "Talvenmor").size(), 1u) << "no temporary file is left";

  // A path through a plain file stops every user, root included.
  write_text(tmp.path() / "file", "x");
  // Making the Talvenmor folder beneath a regular file fails with "not a directory" whatever the
  // caller's rights.
  const ScreenshotResult blocked = save_screenshot(tmp.path() / "file", plain_picture(), noon());
  EXPECT_FALSE(blocked.ok);
  EXPECT_EQ(blocked.message, "Can't make the folder " + (tmp.path() / "file" / "Talvenmor").string() +
                                 ": not a directory.");

  // An empty pictures path yields the HOME message instead of an attempt to write.
  const ScreenshotResult nowhere = save_screenshot({}, plain_picture(), noon());
  EXPECT_FALSE(nowhere.ok);
  EXPECT_EQ(nowhere.message, "No pictures folder is known (HOME is not set).");

  // Root ignores permission bits, so the denied case is only checked for other users.
  if (geteuid() != 0) {
    // Permissions only bind users other than root.
    fs::create_directories(tmp.path() / "locked" / "Talvenmor");
    // 0555 leaves the folder readable and searchable but not writable.
    fs::permissions(tmp.path() / "locked" / "Talvenmor", fs::perms(0555));
    const ScreenshotResult locked = save_screenshot(tmp.path() / "locked", plain_picture(), noon());
    EXPECT_FALSE(locked.ok);
    EXPECT_NE(locked.message.find(": permission denied."), std::string::npos) << locked.message;
  }
}

// F12 in game, in a real window: the file holds the console's frame as the
// chosen colour mode shows it, at the width on screen.
TEST_F(AppWindow, TheScreenshotKeySavesTheGamePicture) {
  // The width is that of the saved PNG; it must also equal the captured framebuffer's size divided
  // by the screen height, as checked below.
  struct Case {
    const char* name;
    const char* aspect;
    const char* color;
    int width;
  } cases[] = {
      {"original shape, raw colours", "3:2", "Raw", 240},
      {"widescreen, GBA LCD colours", "16:9", "GBA LCD", 284},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir local;
    const fs::path pictures = local.path() / "Pictures";
    // Points the pictures folder into the temporary directory so the saved file can be found and
    // counted.
    ScopedEnv env("XDG_PICTURES_DIR", pictures.c_str());
    AppOptions o = options();
    o.pref_dir = local.path() / "prefs";
    o.rom = kFlowRom;
    {
      Config config(o.pref_dir);
      config.set_string("display.aspect", c.aspect);
      config.set_string("display.color", c.color);
    }
    std::vector<std::uint16_t> frame;
    std::int64_t pressed = -1;
    std::string toast;
    // Runs once a game has shown 60 frames: the first such pass captures the frame and presses
    // F12, the next releases it and reads the toast, and the third after quits.
    o.test.on_pass = [&](AppProbe& p) {
      if (p.finished || !p.game || p.game_frames < 60) return;
      if (pressed < 0) {
        pressed = p.pass;
        // What was presented last: the console's frame at the start of this pass.
        if (p.game->wide_margin > 0) {
          frame.assign(p.game->wide_framebuffer.begin(), p.game->wide_framebuffer.end());
        } else {
          frame.assign(p.game->framebuffer.begin(), p.game->framebuffer.end());
        }
        push_key(SDL_SCANCODE_F12, true);
      } else if (p.pass == pressed + 1) {
        push_key(SDL_SCANCODE_F12, false);
        toast = p.last_toast;
      } else if (p.pass == pressed + 3) {
        p.quit = true;
      }
    };
    ASSERT_EQ(run_app(o), 0);
    EXPECT_EQ(toast, "Screenshot saved");
    const std::vector<fs::path> saved = files_in(pictures / "Talvenmor");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].filename().string().rfind("Talvenmor-", 0), 0u);
    EXPECT_EQ(saved[0].extension(), ".png");
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(read_file(saved[0], bytes));
    const Image image = decode_png(bytes.data(), bytes.size());
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, gba::kScreenHeight);
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(c.width) * gba::kScreenHeight);
    const display::ColorMode mode = std::string(c.color) == "Raw" ? display::ColorMode::Raw : display::ColorMode::GbaLcd;
    const display::ColorPipeline colors;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
      // In Raw mode each 5-bit channel, red in the low bits, is widened by expand5 and packed as
      // 0xAARRGGBB; other modes take their colour from ColorPipeline.
      const std::uint32_t expected = mode == display::ColorMode::Raw
                                         ? 0xFF000000u | std::uint32_t{gba::expand5(frame[i] & 31)} << 16 |
                                               std::uint32_t{gba::expand5((frame[i] >> 5) & 31)} << 8 |
                                               gba::expand5((frame[i] >> 10) & 31)
                                         : colors.color(mode, frame[i]);
      const std::uint8_t* got = &image.pixels[i * 4];
      // The PNG bytes come in R, G, B, A order; alpha is forced to 0xFF so only colour is compared
      // against the expected value.
      const std::uint32_t actual = 0xFF000000u | std::uint32_t{got[0]} << 16 | std::uint32_t{got[1]} << 8 | got[2];
      if (actual != expected) ++differing;
    }
    EXPECT_EQ(differing, 0u);
  }
}

// Pointing the pictures folder at a regular file makes every save fail, so the error toast must
// appear.
TEST_F(AppWindow, AScreenshotThatCannotBeWrittenShowsWhyAndTheGameGoesOn) {
  TempDir local;
  write_text(local.path() / "file", "x");
  ScopedEnv env("XDG_PICTURES_DIR", (local.path() / "file").c_str());
  AppOptions o = options();
  o.rom = kFlowRom;
  std::int64_t pressed = -1;
  std::string toast;
  std::int64_t frames_then = 0;
  std::int64_t frames_later = 0;
  o.test.on_pass = [&](AppProbe& p) {
    if (p.finished || !p.game || p.game_frames < 30) return;
    if (pressed < 0) {
      pressed = p.pass;
      push_key(SDL_SCANCODE_F12, true);
    } else if (p.pass == pressed + 1) {
      push_key(SDL_SCANCODE_F12, false);
      toast = p.last_toast;
      frames_then = p.game_frames;
      // A picture of the window with the error toast, kept for inspection after the run.
      p.screenshot = dir.path() / "error_toast.bmp";
    } else if (p.pass == pressed + 10) {
      frames_later = p.game_frames;
      p.quit = true;
    }
  };
  ASSERT_EQ(run_app(o), 0);
  keep(dir.path() / "error_toast.bmp", "app_screenshot_error");
  EXPECT_EQ(toast, "Couldn't save the screenshot");
  EXPECT_GT(frames_later, frames_then) << "the game keeps running";
}

}  // namespace
}  // namespace talvenmor
