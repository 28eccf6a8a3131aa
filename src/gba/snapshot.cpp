// Core snapshots. (Placeholder: not implemented yet.)
#include "gba/gba.h"

namespace talvenmor::gba {

std::vector<u8> Gba::save_state() const { return {}; }

bool Gba::load_state(const std::vector<u8>&, std::string* error) {
  if (error) *error = "The save state is truncated.";
  return false;
}

}  // namespace talvenmor::gba
