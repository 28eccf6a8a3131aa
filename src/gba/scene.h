// What the wide renderer draws in the columns left and right of the
// 240-pixel screen. The console knows no game: whoever does fills the scene
// through the scene hook, once per frame before line 0 is drawn.
#pragma once

#include <array>
#include <cstdint>

namespace talvenmor::gba {

class Gba;

// How a text background fills the margins.
enum class MarginMode : std::uint8_t {
  OwnMap,    // its own tile map continues (it wraps)
  LevelMap,  // tiles from a level map in memory, through the offsets
  Hidden,    // transparent
};

// One background. A level map is `map_width` metatile numbers (16 bits) per
// row at `map_addr`; each names 8 bytes at `meta_addr` + 8 x number: the
// screen entries of its top-left, top-right, bottom-left and bottom-right
// tiles.
struct SceneBg {
  MarginMode mode = MarginMode::OwnMap;
  std::uint32_t map_addr = 0;
  std::uint32_t meta_addr = 0;
  std::uint32_t map_width = 0;
  std::uint32_t tiles_w = 0;  // the level's size in 8-pixel tiles
  std::uint32_t tiles_h = 0;
  std::int32_t x_offset = 0;  // background map coordinates to level coordinates
  std::int32_t y_offset = 0;
};

struct Scene {
  std::array<SceneBg, 4> bg{};
  bool active = false;       // something was recognised; otherwise the margins are black
  std::int32_t ref_bg = -1;  // the background whose level bounds the margins, -1 none
};

// Called with the scene cleared, before line 0 of every frame drawn with a
// margin; fills what it recognises.
using SceneHook = void (*)(const Gba& console, Scene& scene);

}  // namespace talvenmor::gba
