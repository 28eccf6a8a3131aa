// Sound unit. (Placeholder: silent output at the bias level.)
#include "gba/gba.h"

namespace talvenmor::gba {

void Gba::apu_reset() {
  square = {};
  wave = {};
  wave_ram = {};
  noise = {};
  noise.shift = 0x7FFF;
  fifo = {};
  apu_sample_accum = 0;
  apu_seq_accum = 0;
  apu_seq_step = 0;
  audio_out.clear();
}

void Gba::apu_write(u32, u16, u16) {}
void Gba::apu_trigger(int) {}
void Gba::apu_fifo_push(int, u32, int) {}
void Gba::apu_timer_overflow(int) {}

void Gba::apu_advance(u32 cycles) {
  apu_sample_accum += cycles;
  while (apu_sample_accum >= 512) {
    apu_sample_accum -= 512;
    apu_sample();
  }
}

void Gba::apu_frame_sequencer() {}

void Gba::apu_sample() {
  if (audio_out.size() >= 32768) audio_out.erase(audio_out.begin(), audio_out.begin() + 2);
  audio_out.push_back(0);
  audio_out.push_back(0);
}

}  // namespace talvenmor::gba
