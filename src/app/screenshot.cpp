/*
 * Makes and stores screenshots. screenshot_picture converts frame pixels through ColorPipeline
 * into opaque RGBA bytes. save_screenshot creates a Talvenmor folder under the pictures folder,
 * encodes the image as PNG, picks a free timestamped name with screenshot_path and writes the file
 * atomically. Every failure is returned as a message in ScreenshotResult, with ok left false.
 */
#include "app/screenshot.h"

#include <cstdio>
#include <system_error>

#include "base/file_io.h"
#include "base/paths.h"
#include "display/color.h"
#include "gba/gba.h"

namespace talvenmor {
namespace {

// Far more than anyone takes in one second; beyond it the last name is overwritten.
constexpr int kMaxSameSecond = 1000;

// "Permission denied" reads "permission denied" after a colon.
std::string lower_first(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

Image screenshot_picture(const std::uint16_t* frame, int width, display::ColorMode mode) {
  Image image;
  // A null frame or a non-positive width returns the Image as default-constructed.
  if (!frame || width <= 0) return image;
  const display::ColorPipeline colors;
  const std::size_t count = static_cast<std::size_t>(width) * gba::kScreenHeight;
  image.width = width;
  image.height = gba::kScreenHeight;
  image.pixels.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    // Each pixel is converted by ColorPipeline for the chosen mode, and its red, green and blue
    // bytes are stored with alpha 255.
    const std::uint32_t argb = colors.color(mode, frame[i]);
    image.pixels[i * 4 + 0] = static_cast<std::uint8_t>(argb >> 16);
    image.pixels[i * 4 + 1] = static_cast<std::uint8_t>(argb >> 8);
    image.pixels[i * 4 + 2] = static_cast<std::uint8_t>(argb);
    image.pixels[i * 4 + 3] = 255;
  }
  return image;
}

std::filesystem::path screenshot_path(const std::filesystem::path& folder, const std::tm& time) {
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  std::snprintf(stamp, sizeof stamp, "Talvenmor-%04d%02d%02d-%02d%02d%02d", time.tm_year + 1900, time.tm_mon + 1,
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  std::filesystem::path path = folder / (std::string(stamp) + ".png");
  std::error_code ec;
  // A failed exists check ends the search and keeps the current name.
  for (int n = 2; std::filesystem::exists(path, ec) && n <= kMaxSameSecond; ++n)
    path = folder / (std::string(stamp) + "-" + std::to_string(n) + ".png");
  return path;
}

ScreenshotResult save_screenshot(const std::filesystem::path& pictures, const Image& picture, const std::tm& time) {
  ScreenshotResult result;
  if (pictures.empty()) {
    result.message = "No pictures folder is known (HOME is not set).";
    return result;
  }
  const std::filesystem::path folder = pictures / "Talvenmor";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::error_code unused;
  // Success is judged by is_directory rather than by ec, so an existing folder passes. When it
  // fails with no error code, something that is not a folder holds the name.
  if (!std::filesystem::is_directory(folder, unused)) {
    result.message = "Can't make the folder " + display_path(folder) + ": " +
                     lower_first(ec ? ec.message() : "something else has that name") + ".";
    return result;
  }
  const std::vector<std::uint8_t> png = encode_png(picture);
  if (png.empty()) {
    result.message = "The picture could not be encoded.";
    return result;
  }
  result.path = screenshot_path(folder, time);
  std::string why;
  if (!write_file_atomic(result.path, png, &why)) {
    result.message = "Can't write " + display_path(result.path) + ": " + why + ".";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace talvenmor
