// Recognises the game's field and battle scenes from its work RAM and video
// registers, which tells the console's wide renderer what to draw in the
// columns left and right of the 240-pixel screen.
#pragma once

#include "gba/gba.h"

namespace talvenmor::game {

// A gba::SceneHook: fills `scene` for the frame about to be drawn. With
// another game nothing is recognised and the margins stay black.
void detect_scene(const gba::Gba& console, gba::Scene& scene);

// Lets the console's wide renderer draw from detect_scene.
inline void watch_scenes(gba::Gba& console) { console.scene_hook = &detect_scene; }

}  // namespace talvenmor::game
