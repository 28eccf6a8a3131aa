/*
 * Converts display settings between the enums and the text in the settings store. Each enum has a
 * name table ordered like its values. name() indexes the table, and load() matches stored text
 * against it, so unknown text keeps the field's default. load() trims each value and maps two
 * retired aspect names to 16:9, and overlay strength goes through parse_strength. The window state
 * uses its own keys and a four-number, comma-separated place.
 */
#include "base/text.h"
#include "display/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace talvenmor::display {
namespace {

// Order must follow the enum declarations, since a name's index is the enum value stored for it.
constexpr const char* kScaleNames[] = {"Integer", "Fit"};
constexpr const char* kAspectNames[] = {"3:2", "16:10", "16:9"};
constexpr const char* kOverlayNames[] = {"Off", "Grid", "LCD", "Scanlines"};
constexpr const char* kColorNames[] = {"Raw", "GBA LCD"};
constexpr const char* kBlendNames[] = {"Off", "Mix", "Ghost"};
constexpr const char* kUiSizeNames[] = {"Auto", "100%", "125%", "150%", "175%", "200%"};

template <typename E, int N>
const char* lookup(const char* const (&names)[N], E v) {
  // An out-of-range value, such as a cast integer, gives "?" instead of reading past the table.
  const auto i = static_cast<int32_t>(v);
  return i >= 0 && i < N ? names[i] : "?";
}

// Exact, case-sensitive match against the names; unknown text keeps `value`.
template <typename E, int N>
void match(const char* const (&names)[N], std::string_view text, E& value) {
  for (int i = 0; i < N; ++i) {
    if (text == names[i]) {
      value = static_cast<E>(i);
      return;
    }
  }
}

// Leading number with optional sign; trailing text is ignored ("55%" is 55).
// Text without a leading number, or beyond 32 bits, keeps the default.
int32_t parse_strength(std::string_view text) {
  int64_t v = 0;
  // Values outside the int32 range fall back to the default rather than being clamped. For
  // example, "5000000000" keeps the default, "250" becomes 100 and "-5" becomes 0.
  if (!leading_integer(text, v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max()) {
    return kDefaultOverlayStrength;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 100));
}

}  // namespace

const char* name(ScaleMode v) { return lookup(kScaleNames, v); }
const char* name(Aspect v) { return lookup(kAspectNames, v); }
const char* name(Overlay v) { return lookup(kOverlayNames, v); }
const char* name(ColorMode v) { return lookup(kColorNames, v); }
const char* name(Blend v) { return lookup(kBlendNames, v); }
const char* name(UiSize v) { return lookup(kUiSizeNames, v); }

Settings load(const GetFunction& get) {
  Settings s;
  if (!get) return s;
  // A missing key reads as the fallback, empty unless given. Empty text matches no name, so the
  // default stays.
  auto read = [&](const char* key, const char* fallback = "") { return std::string(trim(get(key, fallback))); };

  match(kScaleNames, read("display.scale"), s.scale);
  const std::string aspect = read("display.aspect");
  // Wider ratios of earlier versions are no longer offered; 16:9 is the closest.
  if (aspect == "21:9" || aspect == "32:9") {
    // "21:9" and "32:9" are not in the name table, so they are mapped here before matching.
    s.aspect = Aspect::Ratio16x9;
  } else {
    match(kAspectNames, aspect, s.aspect);
  }
  match(kOverlayNames, read("display.overlay"), s.overlay);
  match(kColorNames, read("display.color"), s.color);
  match(kBlendNames, read("display.blend"), s.blend);
  match(kUiSizeNames, read("display.ui_size"), s.ui_size);
  // The "40" fallback makes a missing strength parse to the same value as the default.
  s.overlay_strength = parse_strength(read("display.overlay_strength", "40"));
  return s;
}

void store(const Settings& s, const SetFunction& set) {
  if (!set) return;
  set("display.scale", name(s.scale));
  set("display.aspect", name(s.aspect));
  set("display.overlay", name(s.overlay));
  set("display.overlay_strength", std::to_string(s.overlay_strength));
  set("display.color", name(s.color));
  set("display.blend", name(s.blend));
  set("display.ui_size", name(s.ui_size));
}

WindowSettings load_window(const GetFunction& get) {
  WindowSettings s;
  if (!get) return s;
  // Only the exact text "1" turns fullscreen on; anything else, including untrimmed text, reads as
  // off.
  s.fullscreen = get("display.fullscreen", "0") == "1";
  const std::string place = get("display.window", "");
  WindowPlace p;
  // All four integers must parse, or no place is set. Text after the fourth number is ignored.
  if (std::sscanf(place.c_str(), "%d,%d,%d,%d", &p.width, &p.height, &p.x, &p.y) == 4) s.place = p;
  return s;
}

void store_window(const WindowSettings& s, const SetFunction& set) {
  if (!set) return;
  set("display.fullscreen", s.fullscreen ? "1" : "0");
  // With no place, display.window is not written at all.
  if (const auto& p = s.place) {
    set("display.window", std::to_string(p->width) + "," + std::to_string(p->height) + "," + std::to_string(p->x) +
                              "," + std::to_string(p->y));
  }
}

}  // namespace talvenmor::display
