#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/settings.h"

namespace talvenmor::display {

enum class ScaleMode : int32_t { Integer, Fit };
enum class Aspect : int32_t { Ratio3x2, Ratio16x10, Ratio16x9 };
enum class Overlay : int32_t { Off, Grid, Lcd, Scanlines };
enum class ColorMode : int32_t { Raw, GbaLcd };
enum class Blend : int32_t { Off, Mix, Ghost };
enum class UiSize : int32_t { Auto, Percent100, Percent125, Percent150, Percent175, Percent200 };

inline constexpr int kScaleModeCount = 2;
inline constexpr int kAspectCount = 3;
inline constexpr int kOverlayCount = 4;
inline constexpr int kColorModeCount = 2;
inline constexpr int kBlendCount = 3;
inline constexpr int kUiSizeCount = 6;

// The text shown in menus and stored in the settings file; "?" outside the list.
const char* name(ScaleMode v);
const char* name(Aspect v);
const char* name(Overlay v);
const char* name(ColorMode v);
const char* name(Blend v);
const char* name(UiSize v);

inline constexpr int kDefaultOverlayStrength = 40;

struct Settings {
  ScaleMode scale = ScaleMode::Integer;
  Aspect aspect = Aspect::Ratio3x2;
  Overlay overlay = Overlay::Off;
  int32_t overlay_strength = kDefaultOverlayStrength;  // percent, 0..100
  ColorMode color = ColorMode::Raw;
  Blend blend = Blend::Off;
  UiSize ui_size = UiSize::Auto;
};

// Unknown or missing values keep their defaults; without a get function the
// defaults come back unchanged.
Settings load(const GetFunction& get);
void store(const Settings& settings, const SetFunction& set);

// The plain window's size and position, as the player left it.
struct WindowPlace {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;

  bool operator==(const WindowPlace&) const = default;
};

struct WindowSettings {
  bool fullscreen = false;
  std::optional<WindowPlace> place;  // none when absent or unreadable

  bool operator==(const WindowSettings&) const = default;
};

// "display.fullscreen" is "1" or "0"; "display.window" is "w,h,x,y". The
// place is written only when there is one.
WindowSettings load_window(const GetFunction& get);
void store_window(const WindowSettings& settings, const SetFunction& set);

}  // namespace talvenmor::display
