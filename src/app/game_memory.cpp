/*
 * Reads the party's HP and applies HP, BP and coin cheats at fixed addresses in the console's work
 * RAM. The cheats refill each current value to its stored maximum and set coins to 9999. Nothing
 * is written when any of the four maxima falls outside 1 to 999.
 */
#include "app/game_memory.h"

#include "gba/gba.h"

namespace talvenmor {
namespace {

constexpr gba::u32 kMarioHp = 0x02004866;
constexpr gba::u32 kMarioMaxHp = 0x02004868;
constexpr gba::u32 kMarioBp = 0x0200486C;
constexpr gba::u32 kMarioMaxBp = 0x0200486E;
constexpr gba::u32 kLuigiHp = 0x020048A2;
constexpr gba::u32 kLuigiMaxHp = 0x020048A4;
constexpr gba::u32 kLuigiBp = 0x020048A8;
constexpr gba::u32 kLuigiMaxBp = 0x020048AA;
constexpr gba::u32 kCoins = 0x020048E0;
constexpr gba::u16 kMaxCoins = 9999;

gba::u16 peek(const gba::Gba& console, gba::u32 address) { return console.peek16(address); }

// Writes straight into ewram at the address masked by kEwramSize - 1, and only when the stored
// value differs, while all reads go through peek16.
void poke_if_differs(gba::Gba& console, gba::u32 address, gba::u16 value) {
  gba::u8* p = console.ewram.data() + (address & (gba::kEwramSize - 1));
  if (gba::get16(p) != value) gba::put16(p, value);
}

// All four maxima must pass this check, or apply_cheats writes nothing at all.
bool plausible(gba::u16 max) { return max >= 1 && max <= 999; }

}  // namespace

PartyHp read_party_hp(const gba::Gba& console) {
  return {{peek(console, kMarioHp), peek(console, kMarioMaxHp)},
          {peek(console, kLuigiHp), peek(console, kLuigiMaxHp)}};
}

void apply_cheats(gba::Gba& console, Cheats cheats) {
  if (!cheats.hp && !cheats.bp && !cheats.coins) return;
  const gba::u16 mario_max_hp = peek(console, kMarioMaxHp);
  const gba::u16 mario_max_bp = peek(console, kMarioMaxBp);
  const gba::u16 luigi_max_hp = peek(console, kLuigiMaxHp);
  const gba::u16 luigi_max_bp = peek(console, kLuigiMaxBp);
  if (!plausible(mario_max_hp) || !plausible(mario_max_bp) || !plausible(luigi_max_hp) ||
      !plausible(luigi_max_bp))
    return;
  if (cheats.hp) {
    poke_if_differs(console, kMarioHp, mario_max_hp);
    poke_if_differs(console, kLuigiHp, luigi_max_hp);
  }
  if (cheats.bp) {
    poke_if_differs(console, kMarioBp, mario_max_bp);
    poke_if_differs(console, kLuigiBp, luigi_max_bp);
  }
  if (cheats.coins) poke_if_differs(console, kCoins, kMaxCoins);
}

}  // namespace talvenmor
