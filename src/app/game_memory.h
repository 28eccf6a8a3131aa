// The few words of the game's work RAM the application reads and writes:
// the brothers' hit and bros points and the coins.
#pragma once

#include <cstdint>

#include "app/rumble.h"

namespace talvenmor {

namespace gba {
class Gba;
}

struct PartyHp {
  rumble::Hp mario;
  rumble::Hp luigi;
};

PartyHp read_party_hp(const gba::Gba& console);

struct Cheats {
  bool hp = false;
  bool bp = false;
  bool coins = false;
};

// Fills HP, BP and coins as chosen, only while all four maxima look like a
// loaded save (1 to 999); writes only words that differ.
void apply_cheats(gba::Gba& console, Cheats cheats);

}  // namespace talvenmor
