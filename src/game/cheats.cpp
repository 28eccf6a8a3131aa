/*
 * Holds the brothers' HP and BP and the coin count at their targets by writing the ewram array
 * directly, after checking the maxima read through peek16.
 */
#include "game/cheats.h"

#include "game/ram.h"
#include "gba/gba.h"

namespace talvenmor::game {
namespace {

gba::u16 peek(const gba::Gba& console, gba::u32 address) { return console.peek16(address); }

void poke_if_differs(gba::Gba& console, gba::u32 address, gba::u16 value) {
  // The address is masked with kEwramSize - 1 into an offset within the ewram array.
  gba::u8* p = console.ewram.data() + (address & (gba::kEwramSize - 1));
  if (gba::get16(p) != value) gba::put16(p, value);
}

bool plausible(gba::u16 max) { return max >= 1 && max <= 999; }

}  // namespace

void apply_cheats(gba::Gba& console, Cheats cheats) {
  // With no cheat chosen, nothing is read.
  if (!cheats.hp && !cheats.bp && !cheats.coins) return;
  // All four maxima are read first; any of them outside 1 to 999 stops every cheat for this call.
  const gba::u16 mario_max_hp = peek(console, ram::kMario.max_hp);
  const gba::u16 mario_max_bp = peek(console, ram::kMario.max_bp);
  const gba::u16 luigi_max_hp = peek(console, ram::kLuigi.max_hp);
  const gba::u16 luigi_max_bp = peek(console, ram::kLuigi.max_bp);
  if (!plausible(mario_max_hp) || !plausible(mario_max_bp) || !plausible(luigi_max_hp) ||
      !plausible(luigi_max_bp))
    return;
  if (cheats.hp) {
    poke_if_differs(console, ram::kMario.hp, mario_max_hp);
    poke_if_differs(console, ram::kLuigi.hp, luigi_max_hp);
  }
  if (cheats.bp) {
    poke_if_differs(console, ram::kMario.bp, mario_max_bp);
    poke_if_differs(console, ram::kLuigi.bp, luigi_max_bp);
  }
  if (cheats.coins) poke_if_differs(console, ram::kCoins, kMaxCoins);
}

}  // namespace talvenmor::game
