/*
 * Loads and stores the sound and speed settings through two constant field tables; each entry
 * pairs a settings key with a member, and the shared load_fields and store_fields walk a table in
 * either direction, so adding a member means adding one entry. The run-ahead entry also passes 0
 * and kMaxRunAhead.
 */
#include "ui/settings.h"


namespace talvenmor {

namespace {

constexpr std::tuple kSoundFields{NumberField<SoundSettings>{"audio.volume", &SoundSettings::volume},
                                  FlagField<SoundSettings>{"launcher.music", &SoundSettings::launcher_music}};

constexpr std::tuple kSpeedFields{
    NumberField<SpeedSettings>{"speed.fast_forward", &SpeedSettings::fast_forward},
    FlagField<SpeedSettings>{"speed.fast_forward_sound", &SpeedSettings::fast_forward_sound},
    FlagField<SpeedSettings>{"rewind.enabled", &SpeedSettings::rewind},
    NumberField<SpeedSettings>{"speed.run_ahead", &SpeedSettings::run_ahead, 0, kMaxRunAhead}};

}  // namespace

SoundSettings load_sound(const GetFunction& get) { return load_fields<SoundSettings>(get, kSoundFields); }

void store_sound(const SoundSettings& s, const SetFunction& set) { store_fields(set, s, kSoundFields); }

SpeedSettings load_speed(const GetFunction& get) { return load_fields<SpeedSettings>(get, kSpeedFields); }

void store_speed(const SpeedSettings& s, const SetFunction& set) { store_fields(set, s, kSpeedFields); }

}  // namespace talvenmor
