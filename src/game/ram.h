// Every place in the game's work RAM the program reads or writes: the field
// scene variables widescreen reads, and the brothers' stats that rumble and
// the cheats read and write. All 16-bit values unless marked.
#pragma once

#include <cstdint>

namespace talvenmor::game::ram {

using u32 = std::uint32_t;

// ---------------------------------------------- field scene (internal work RAM)

// 32 bits; holds kFieldMarkerValue while a field scene is loaded.
inline constexpr u32 kFieldMarker = 0x030046FC;
inline constexpr u32 kFieldMarkerValue = 0x504D5F53;  // "S_MP"
// 32 bits; the level map: kLayerEntries metatile numbers (16 bits) per layer.
inline constexpr u32 kLevelMap = 0x0300478C;
inline constexpr u32 kLayerEntries = 2048;
// 32 bits; the metatile table: 8 bytes per metatile, its four screen entries
// top-left, top-right, bottom-left, bottom-right.
inline constexpr u32 kMetatiles = 0x0300479C;
// Per layer, at + 2 x layer: the map row stride, the level's size (all in
// metatiles) and the camera (pixels).
inline constexpr u32 kMapWidth = 0x0300471E;
inline constexpr u32 kLevelWidth = 0x03004736;
inline constexpr u32 kLevelHeight = 0x0300473C;
inline constexpr u32 kCameraX = 0x03004742;
inline constexpr u32 kCameraY = 0x03004748;

// ---------------------------------------------- party (external work RAM)

struct Brother {
  u32 hp;
  u32 max_hp;
  u32 bp;
  u32 max_bp;
};
inline constexpr Brother kMario = {0x02004866, 0x02004868, 0x0200486C, 0x0200486E};
inline constexpr Brother kLuigi = {0x020048A2, 0x020048A4, 0x020048A8, 0x020048AA};
inline constexpr u32 kCoins = 0x020048E0;

}  // namespace talvenmor::game::ram
