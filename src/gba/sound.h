// The sound unit's record and its snapshot bytes. The unit itself is
// sound.cpp; its registers are named in io_regs.h.
#pragma once

#include <array>

#include "gba/types.h"

namespace talvenmor::gba {

// A square channel.
struct Square {
  bool enabled = false;
  u32 phase = 0;  // 19-bit accumulator, bits 16-18 are the duty step
  u32 length = 0;
  bool length_enable = false;
  u32 volume = 0;
  u32 env_timer = 0;
  u32 sweep_period = 0;  // channel 1 only
  u32 sweep_timer = 0;   // channel 1 only
};

// The wave channel (its sample memory is Sound::wave_ram).
struct Wave {
  bool enabled = false;
  u32 position = 0;  // 16.16 accumulator
  u32 length = 0;
  bool length_enable = false;
};

struct Noise {
  bool enabled = false;
  u32 shift = 0x7FFF;  // 15- or 7-bit shift register
  u32 length = 0;
  u32 volume = 0;
  u32 env_timer = 0;
  bool length_enable = false;
  u32 timer_accum = 0;  // cycles towards the next shift
};

// A DMA sample FIFO.
struct Fifo {
  std::array<u8, 32> buffer{};  // ring
  u32 read_pos = 0;
  u32 count = 0;
  i8 sample = 0;  // current output sample
};

// The sound unit's state (the output buffer aside).
struct Sound {
  std::array<Square, 2> square{};
  Wave wave{};
  std::array<u8, 32> wave_ram{};  // two banks of 16 bytes, high nibble first
  Noise noise{};
  std::array<Fifo, 2> fifo{};
  u32 sample_accum = 0;  // cycles towards the next output sample
  u32 seq_accum = 0;     // cycles towards the next sequencer step
  u32 seq_step = 0;
};

// Phase steps per sample of the two square channels and the wave channel
// for the frequency they were last made for: a division per channel and
// sample otherwise. Derived, so not part of the machine state.
struct ToneStep {
  u32 freq = 0xFFFFFFFF;
  u32 step = 0;
};

// The channel records have a fixed layout in snapshots: each flag is
// followed by 3 padding bytes (so every field sits on a whole word of the
// record), and reserved words hold room the layout set aside. Both are written
// as zero and skipped on load.

// 56 bytes.
template <typename S, RecordRef<Square> T>
void serialize(S& s, T& ch) {
  s.flag(ch.enabled);
  s.pad(3 + 4 + 4);  // padding, two reserved words
  s.field(ch.phase);
  s.field(ch.length);
  s.flag(ch.length_enable);
  s.pad(3);  // padding
  s.field(ch.volume);
  s.pad(4);  // reserved
  s.field(ch.env_timer);
  s.pad(4);  // reserved
  s.field(ch.sweep_period);
  s.pad(4);  // reserved
  s.field(ch.sweep_timer);
  s.pad(4);  // reserved
}

// 20 bytes. The padding after the enable flag and the reserved word lend
// their bytes to another unit: one zero byte, then the six bytes of
// `borrowed` (zero in snapshots from before they were used).
template <typename S, RecordRef<Wave> T, typename Borrowed>
void serialize(S& s, T& ch, Borrowed& borrowed) {
  static_assert(sizeof(borrowed) == 6, "the padding and reserved word leave 7 bytes, the first kept zero");
  s.flag(ch.enabled);
  s.pad(1);
  s.field(borrowed);
  s.field(ch.position);
  s.field(ch.length);
  s.flag(ch.length_enable);
  s.pad(3);  // padding
}

// 36 bytes.
template <typename S, RecordRef<Noise> T>
void serialize(S& s, T& ch) {
  s.flag(ch.enabled);
  s.pad(3);  // padding
  s.field(ch.shift);
  s.field(ch.length);
  s.field(ch.volume);
  s.pad(4);  // reserved
  s.field(ch.env_timer);
  s.flag(ch.length_enable);
  s.pad(3 + 4);  // padding, reserved
  s.field(ch.timer_accum);
}

// 44 bytes; the older layout followed each with 44 bytes that are skipped.
template <typename S, RecordRef<Fifo> T>
void serialize(S& s, T& f, bool old_layout) {
  s.field(f.buffer);
  s.field(f.read_pos);
  s.field(f.count);
  s.field(f.sample);
  s.pad(3);  // padding
  if (old_layout) s.pad(44);
}

// The whole unit; `borrowed` rides in the wave channel's spare bytes (see there).
template <typename S, RecordRef<Sound> T, typename Borrowed>
void serialize(S& s, T& sound, Borrowed& borrowed, bool old_fifo_layout) {
  for (auto& ch : sound.square) serialize(s, ch);
  serialize(s, sound.wave, borrowed);
  s.field(sound.wave_ram);
  serialize(s, sound.noise);
  for (auto& f : sound.fifo) serialize(s, f, old_fifo_layout);
  s.field(sound.sample_accum);
  s.field(sound.seq_accum);
  s.field(sound.seq_step);
}

}  // namespace talvenmor::gba
