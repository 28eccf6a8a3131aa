// The three cheats: what each fills in the game's work RAM.
#pragma once

namespace talvenmor::gba {
class Gba;
}

namespace talvenmor::game {

struct Cheats {
  bool hp = false;     // both brothers' HP stays at its maximum
  bool bp = false;     // both brothers' BP stays at its maximum
  bool coins = false;  // the coins stay at kMaxCoins
};

inline constexpr int kMaxCoins = 9999;

// Fills HP, BP and coins as chosen, only while all four maxima look like a
// loaded save (1 to 999); writes only words that differ.
void apply_cheats(gba::Gba& console, Cheats cheats);

}  // namespace talvenmor::game
