/*
 * Loads and stores the three cheat flags under their "cheats." keys through one shared field
 * table.
 */
#include "pages/settings.h"

namespace talvenmor {
namespace {

using C = CheatSettings;
// load_cheats and store_cheats both read this table, so each key maps to the same member in both
// directions.
constexpr std::tuple kCheatFields{FlagField<C>{"cheats.hp", &C::hp}, FlagField<C>{"cheats.bp", &C::bp},
                                  FlagField<C>{"cheats.coins", &C::coins}};

}  // namespace

CheatSettings load_cheats(const GetFunction& get) { return load_fields<CheatSettings>(get, kCheatFields); }

void store_cheats(const CheatSettings& c, const SetFunction& set) { store_fields(set, c, kCheatFields); }

}  // namespace talvenmor
