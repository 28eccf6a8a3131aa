// What belongs to the game being played: the consoles, rewind, the
// save-state slots, the speed and the sound stream.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>

#include "gba/gba.h"
#include "states/rewind.h"
#include "states/store.h"

namespace talvenmor {

struct GameSession {
  // The launcher's attract console, and the game the player started.
  std::unique_ptr<gba::Gba> launcher_console;
  std::unique_ptr<gba::Gba> game_console;
  // The game stays loaded behind the launcher.
  bool parked = false;

  // Rewind.
  rewind::History history;
  const gba::Gba* history_console = nullptr;
  std::uint64_t snapshot_counter = 0;
  bool rewinding = false;
  bool rewind_refused = false;

  // Save-state slots of the chosen ROM.
  std::unique_ptr<states::Store> store;
  int current_slot = 1;
  bool slot_read_zero = false;

  int speed = 1;

  SDL_AudioStream* audio = nullptr;
  float audio_gain = 0;
};

}  // namespace talvenmor
