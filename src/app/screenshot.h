// Screenshots: the game picture as a PNG file in the user's pictures folder.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/app_image.h"
#include "display/settings.h"

namespace talvenmor {

struct ScreenshotResult {
  bool ok = false;
  std::filesystem::path path;  // the file written
  std::string message;         // why it failed, for the user
};

// A console picture (`width` x 160 pixels of 15-bit colour) in RGBA, in the
// colours the chosen colour mode shows.
Image screenshot_picture(const std::uint16_t* frame, int width, display::ColorMode mode);

// folder / "Talvenmor-YYYYMMDD-HHMMSS.png" for `time`; when that is taken,
// the first free of "-2", "-3", ... before ".png".
std::filesystem::path screenshot_path(const std::filesystem::path& folder, const std::tm& time);

// Writes the picture as PNG into pictures / "Talvenmor" (made when missing)
// under screenshot_path's name, through the atomic writer.
ScreenshotResult save_screenshot(const std::filesystem::path& pictures, const Image& picture, const std::tm& time);

}  // namespace talvenmor
