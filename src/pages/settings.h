// The cheats ("cheats." keys), set on the Cheats page and applied by the game.
#pragma once

#include "platform/settings.h"

namespace talvenmor {

struct CheatSettings {
  bool hp = false;
  bool bp = false;
  bool coins = false;

  bool operator==(const CheatSettings&) const = default;
};

CheatSettings load_cheats(const GetFunction& get);
void store_cheats(const CheatSettings& cheats, const SetFunction& set);

}  // namespace talvenmor
