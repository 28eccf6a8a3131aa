// The brothers' stats in the game's work RAM, as the cheats fill them and
// rumble reads them (the offsets written out here, apart from the code's).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/cheats.h"
#include "game/rumble.h"
#include "gba/gba.h"

namespace talvenmor::game {
namespace {

// Byte offsets into work RAM (ewram) of each brother's current and maximum HP and BP, and of the
// coin count; each value is 16 bits, written and read with put16 and get16.
constexpr gba::u32 kMarioHp = 0x4866, kMarioMaxHp = 0x4868, kMarioBp = 0x486C, kMarioMaxBp = 0x486E;
constexpr gba::u32 kLuigiHp = 0x48A2, kLuigiMaxHp = 0x48A4, kLuigiBp = 0x48A8, kLuigiMaxBp = 0x48AA;
constexpr gba::u32 kCoins = 0x48E0;

// A console with a 512-byte all-zero ROM and an empty save path; only its ewram is used here.
std::unique_ptr<gba::Gba> blank_console() {
  return std::make_unique<gba::Gba>(std::vector<gba::u8>(512, 0), std::filesystem::path{});
}

// put and get address ewram by offset directly, so a test sees exactly the bytes the cheats and
// rumble touch.
void put(gba::Gba& g, gba::u32 offset, gba::u16 v) { gba::put16(g.ewram.data() + offset, v); }
gba::u16 get(const gba::Gba& g, gba::u32 offset) { return gba::get16(g.ewram.data() + offset); }

TEST(Cheats, FillOnlyWhatIsChosenAndOnlyWithASaveLoaded) {
  struct Case {
    const char* name;
    Cheats cheats;
    gba::u16 luigi_max_bp;
    // Expected values after apply_cheats: the HP cheat lifts Mario's 10 to his maximum 70, the BP
    // cheat lifts Luigi's 5 to his maximum 30, and the coin cheat gives 9999.
    gba::u16 mario_hp, luigi_bp, coins;
  } cases[] = {
      {"HP", {true, false, false}, 30, 70, 5, 12},
      {"BP", {false, true, false}, 30, 10, 30, 12},
      {"coins", {false, false, true}, 30, 10, 5, 9999},
      {"all", {true, true, true}, 30, 70, 30, 9999},
      {"maxima read 0: nothing written", {true, true, true}, 0, 10, 5, 12},
      {"maximum above 999: nothing written", {true, true, true}, 1000, 10, 5, 12},
  };
  for (const Case& c : cases) {
    auto g = blank_console();
    put(*g, kMarioHp, 10);
    put(*g, kMarioMaxHp, 70);
    put(*g, kMarioBp, 2);
    put(*g, kMarioMaxBp, 20);
    put(*g, kLuigiHp, 9);
    put(*g, kLuigiMaxHp, 60);
    put(*g, kLuigiBp, 5);
    // Only Luigi's maximum BP varies per case; a 0 or 1000 there makes the case expect every value
    // unchanged, Mario's HP and the coins included.
    put(*g, kLuigiMaxBp, c.luigi_max_bp);
    put(*g, kCoins, 12);
    apply_cheats(*g, c.cheats);
    EXPECT_EQ(get(*g, kMarioHp), c.mario_hp) << c.name;
    EXPECT_EQ(get(*g, kLuigiBp), c.luigi_bp) << c.name;
    EXPECT_EQ(get(*g, kCoins), c.coins) << c.name;
  }
  // A fresh console then checks that read_party_hp takes current and maximum HP from the same
  // offsets the cheats use.
  auto g = blank_console();
  put(*g, kMarioHp, 18);
  put(*g, kMarioMaxHp, 40);
  put(*g, kLuigiHp, 7);
  put(*g, kLuigiMaxHp, 33);
  const rumble::PartyHp hp = rumble::read_party_hp(*g);
  EXPECT_EQ(hp.mario.cur, 18);
  EXPECT_EQ(hp.mario.max, 40);
  EXPECT_EQ(hp.luigi.cur, 7);
  EXPECT_EQ(hp.luigi.max, 33);
}

}  // namespace
}  // namespace talvenmor::game
