// Sound unit: two square channels (the first with frequency sweep), the wave
// channel, the noise channel, the two DMA sample FIFOs and the mixer. One
// stereo frame is produced every 512 cycles (32768 per second). Integer
// arithmetic only; the output buffer stops allocating once it reached its size.
#include "gba/gba.h"

#include <algorithm>

namespace talvenmor::gba {

namespace {

// High steps out of 8 for the duty settings 12.5 %, 25 %, 50 %, 75 %.
constexpr u32 kDuty[4] = {1, 2, 4, 6};

// Samples the output buffer holds at most: 16384 stereo frames.
constexpr std::size_t kAudioCapacity = 32768;

// Envelope register (SOUND1CNT_H, SOUND2CNT_L, SOUND4CNT_L) step: one volume change every n ticks.
void envelope_step(u16 reg, u32& volume, u32& timer) {
  const u32 n = (reg >> 8) & 7;
  if (n == 0) return;
  if (++timer < n) return;
  timer = 0;
  if (reg & 0x0800) {
    if (volume < 15) ++volume;
  } else if (volume > 0) {
    --volume;
  }
}

template <typename Channel>
void length_step(Channel& ch) {
  if (!ch.length_enable || ch.length == 0) return;
  if (--ch.length == 0) ch.enabled = false;
}

i16 to_output(i32 x, u16 bias) {
  const i32 level = std::clamp(x + static_cast<i32>(bias & 0x3FE), 0, 1023);
  return static_cast<i16>((level * 3 - 1536) * 16);
}

}  // namespace

void Gba::sound_reset() {
  sound = {};
  audio_out.clear();
  audio_begin = 0;
  audio_out.reserve(2 * kAudioCapacity);
}

void Gba::sound_write(u32 offset, u16 value, u16 old) {
  (void)old;
  switch (offset) {
    case io::SOUND1CNT_H:
    case io::SOUND2CNT_L: {
      Square& ch = sound.square[offset == io::SOUND1CNT_H ? 0 : 1];
      ch.length = 64 - (value & 0x3F);
      // Initial volume 0 with a decreasing envelope: the channel is silent.
      if ((value & 0xF800) == 0) ch.enabled = false;
      return;
    }
    case io::SOUND1CNT_X:
    case io::SOUND2CNT_H: {
      const int n = offset == io::SOUND1CNT_X ? 0 : 1;
      sound.square[n].length_enable = (value & 0x4000) != 0;
      if (value & 0x8000) {
        sound_trigger(n);
        io_set(offset, value & 0x7FFF);
      }
      return;
    }
    case io::SOUND3CNT_L:
      if (!(value & 0x80)) sound.wave.enabled = false;
      return;
    case io::SOUND3CNT_H:
      sound.wave.length = 256 - (value & 0xFF);
      return;
    case io::SOUND3CNT_X:
      sound.wave.length_enable = (value & 0x4000) != 0;
      if (value & 0x8000) {
        sound.wave.position = 0;
        sound.wave.enabled = (io_get(io::SOUND3CNT_L) & 0x80) != 0;
        if (sound.wave.length == 0) sound.wave.length = 256;
        io_set(offset, value & 0x7FFF);
      }
      return;
    case io::SOUND4CNT_L:
      sound.noise.length = 64 - (value & 0x3F);
      if ((value & 0xF800) == 0) sound.noise.enabled = false;
      return;
    case io::SOUND4CNT_H:
      sound.noise.length_enable = (value & 0x4000) != 0;
      if (value & 0x8000) {
        const u16 env = io_get(io::SOUND4CNT_L);
        sound.noise.env_timer = 0;
        sound.noise.enabled = env >= 0x0800;
        sound.noise.volume = env >> 12;
        sound.noise.shift = (value & 0x0008) ? 0x7F : 0x7FFF;
        if (sound.noise.length == 0) sound.noise.length = 64;
        io_set(offset, value & 0x7FFF);
      }
      return;
    case io::SOUNDCNT_H:
      if (value & 0x0800) sound.fifo[0] = {};
      if (value & 0x8000) sound.fifo[1] = {};
      io_set(offset, value & 0x77FF);
      return;
    case io::SOUNDCNT_X:
      if (!(value & 0x80)) {
        sound.square[0].enabled = false;
        sound.square[1].enabled = false;
        sound.wave.enabled = false;
        sound.noise.enabled = false;
      }
      return;
    default:
      if (offset >= io::WAVE_RAM && offset < io::WAVE_RAM + 16) {
        // The CPU writes into the bank that is not playing.
        const u32 bank = (io_get(io::SOUND3CNT_L) & 0x40) ? 0 : 1;
        const u32 i = bank * 16 + (offset - io::WAVE_RAM);
        sound.wave_ram[i] = static_cast<u8>(value);
        sound.wave_ram[i + 1] = static_cast<u8>(value >> 8);
      }
      return;
  }
}

void Gba::sound_trigger(int n) {
  Square& ch = sound.square[n];
  const u32 env = io[(n == 0 ? io::SOUND1CNT_H : io::SOUND2CNT_L) + 1];
  ch.enabled = env > 7;  // initial volume non-zero or envelope increasing
  if (ch.length == 0) ch.length = 64;
  ch.volume = env >> 4;
  ch.env_timer = 0;
  if (n == 0) {
    ch.sweep_timer = 0;
    ch.sweep_period = (io_get(io::SOUND1CNT_L) >> 4) & 7;
  }
}

void Gba::sound_fifo_push(int f, u32 value, int bytes) {
  Fifo& q = sound.fifo[f];
  for (int i = 0; i < bytes; ++i) {
    if (q.count >= 32) return;  // bytes that do not fit are dropped
    q.buffer[(q.read_pos + q.count) & 31] = static_cast<u8>(value >> (8 * i));
    ++q.count;
  }
}

void Gba::sound_timer_overflow(int t) {
  const u16 h = io_get(io::SOUNDCNT_H);
  for (int f = 0; f < 2; ++f) {
    if (static_cast<int>((h >> (10 + 4 * f)) & 1) != t) continue;
    Fifo& q = sound.fifo[f];
    if (q.count > 0) {
      q.sample = static_cast<i8>(q.buffer[q.read_pos]);
      q.read_pos = (q.read_pos + 1) & 31;
      --q.count;
    }
    if (q.count <= 16) dma_fifo_request(f);
  }
}

// Samples and sequencer steps in the order they fall; a step on the same
// cycle as a sample comes first.
void Gba::sound_advance(u32 cycles) {
  for (;;) {
    const u32 to_sample = kSampleCycles - sound.sample_accum;
    const u32 to_step = kSequencerCycles - sound.seq_accum;
    const u32 next = std::min(to_sample, to_step);
    if (cycles < next) {
      sound.sample_accum += cycles;
      sound.seq_accum += cycles;
      return;
    }
    cycles -= next;
    sound.sample_accum += next;
    sound.seq_accum += next;
    if (sound.seq_accum == kSequencerCycles) {
      sound.seq_accum = 0;
      sound_frame_sequencer();
    }
    if (sound.sample_accum == kSampleCycles) {
      sound.sample_accum = 0;
      sound_sample();
    }
  }
}

void Gba::sound_frame_sequencer() {
  const u32 s = sound.seq_step++;
  if ((s & 1) == 0) {  // 256 Hz
    length_step(sound.square[0]);
    length_step(sound.square[1]);
    length_step(sound.wave);
    length_step(sound.noise);
  }
  if ((s & 3) == 2) {  // 128 Hz
    const u16 sweep = io_get(io::SOUND1CNT_L);
    const u32 time = (sweep >> 4) & 7;
    Square& ch = sound.square[0];
    if (ch.enabled && time != 0 && ++ch.sweep_timer >= time) {
      ch.sweep_timer = 0;
      const u16 freq = io_get(io::SOUND1CNT_X);
      const u32 f = freq & 0x7FF;
      const u32 shift = sweep & 7;
      const u32 delta = f >> shift;
      const u32 next = (sweep & 0x08) ? f - delta : f + delta;
      if (next >= 2048) {
        ch.enabled = false;
      } else if (shift != 0) {
        io_set(io::SOUND1CNT_X, static_cast<u16>((freq & ~0x7FFu) | next));
      }
    }
  }
  if ((s & 7) == 7) {  // 64 Hz, whether or not the channel plays
    envelope_step(io_get(io::SOUND1CNT_H), sound.square[0].volume, sound.square[0].env_timer);
    envelope_step(io_get(io::SOUND2CNT_L), sound.square[1].volume, sound.square[1].env_timer);
    envelope_step(io_get(io::SOUND4CNT_L), sound.noise.volume, sound.noise.env_timer);
  }
}

namespace {
u32 tone_step(Gba::ToneStep& t, u32 freq, u32 numerator) {
  if (t.freq != freq) {
    t.freq = freq;
    t.step = numerator / (2048 - freq);
  }
  return t.step;
}
}  // namespace

void Gba::sound_sample() {
  i32 out[4];

  for (int n = 0; n < 2; ++n) {
    Square& ch = sound.square[n];
    const u32 f = io_get(n == 0 ? io::SOUND1CNT_X : io::SOUND2CNT_H) & 0x7FF;
    ch.phase = (ch.phase + tone_step(tone_steps[n], f, 0x200000)) & 0x7FFFF;
    const u32 duty = (io_get(n == 0 ? io::SOUND1CNT_H : io::SOUND2CNT_L) >> 6) & 3;
    const i32 v = static_cast<i32>(ch.volume);
    out[n] = !ch.enabled ? 0 : ((ch.phase >> 16) < kDuty[duty] ? v : -v);
  }

  {
    const u16 ctl = io_get(io::SOUND3CNT_L);
    const u32 f = io_get(io::SOUND3CNT_X) & 0x7FF;
    sound.wave.position += tone_step(tone_steps[2], f, 0x400000);
    u32 nibble;
    if (ctl & 0x20) {  // both banks, 64 steps, starting in the selected bank
      sound.wave.position &= 0x3FFFFF;
      nibble = ((sound.wave.position >> 16) + ((ctl & 0x40) ? 32 : 0)) & 63;
    } else {
      sound.wave.position &= 0x1FFFFF;
      nibble = (sound.wave.position >> 16) + ((ctl & 0x40) ? 32 : 0);
    }
    const u8 byte = sound.wave_ram[nibble >> 1];
    const i32 sample = (nibble & 1) ? (byte & 0x0F) : (byte >> 4);
    const i32 v = 2 * sample - 15;
    const u16 vol = io_get(io::SOUND3CNT_H);
    i32 w;
    if (vol & 0x8000) {
      w = v * 3 / 4;
    } else {
      switch ((vol >> 13) & 3) {
        case 0: w = 0; break;
        case 1: w = v; break;
        case 2: w = v / 2; break;
        default: w = v / 4; break;
      }
    }
    out[2] = sound.wave.enabled ? w : 0;
  }

  {
    const u16 ctl = io_get(io::SOUND4CNT_H);
    const u32 r = ctl & 7;
    const u32 s = (ctl >> 4) & 15;
    const u32 period = (r == 0 ? 16u : 32u * r) << (s + 1);
    sound.noise.timer_accum += kSampleCycles;
    u32 shifts;
    if (sound.noise.timer_accum < 2 * period) {  // at most one shift: no division
      shifts = sound.noise.timer_accum >= period ? 1 : 0;
      sound.noise.timer_accum -= shifts * period;
    } else {
      shifts = sound.noise.timer_accum / period;
      sound.noise.timer_accum %= period;
    }
    u32& reg = sound.noise.shift;
    if (ctl & 0x0008) {
      for (; shifts > 0; --shifts) {
        const u32 b = (reg ^ (reg >> 1)) & 1;
        reg = (reg >> 1) | (b << 14);
        reg = (reg & ~0x40u) | (b << 6);
      }
    } else {
      // Up to 14 shifts of the 15-bit register read only bits that were
      // there before them, so they are done at once: the new bits are the
      // XOR of neighbouring old bits.
      while (shifts > 0) {
        const u32 k = std::min<u32>(shifts, 14);
        const u32 fed = (reg ^ (reg >> 1)) & ((1u << k) - 1);
        reg = (reg >> k) | (fed << (15 - k));
        shifts -= k;
      }
    }
    const i32 v = static_cast<i32>(sound.noise.volume);
    out[3] = !sound.noise.enabled ? 0 : ((sound.noise.shift & 1) ? -v : v);
  }

  i32 left = 0;
  i32 right = 0;
  if (io[io::SOUNDCNT_X] & 0x80) {
    const u16 l = io_get(io::SOUNDCNT_L);
    const u16 h = io_get(io::SOUNDCNT_H);
    const i32 a = sound.fifo[0].sample * ((h & 0x04) ? 4 : 2);
    const i32 b = sound.fifo[1].sample * ((h & 0x08) ? 4 : 2);
    i32 tone_left = 0;
    i32 tone_right = 0;
    for (int i = 0; i < 4; ++i) {
      if (l & (0x1000 << i)) tone_left += out[i];
      if (l & (0x0100 << i)) tone_right += out[i];
    }
    tone_left *= static_cast<i32>(((l >> 4) & 7) + 1);
    tone_right *= static_cast<i32>((l & 7) + 1);
    if (!(h & 0x02)) {
      const int shift = 2 - (h & 3);
      tone_left >>= shift;
      tone_right >>= shift;
    }
    left = tone_left + ((h & 0x0200) ? a : 0) + ((h & 0x2000) ? b : 0);
    right = tone_right + ((h & 0x0100) ? a : 0) + ((h & 0x1000) ? b : 0);
  }

  const u16 bias = io_get(io::SOUNDBIAS);
  // When the application stops draining, drop the oldest frame. The dropped
  // prefix is skipped by an offset and compacted only when the vector reaches
  // twice the capacity, so a full buffer costs no per-sample move.
  if (audio_out.size() - audio_begin >= kAudioCapacity) {
    audio_begin += 2;
    if (audio_out.size() >= 2 * kAudioCapacity) {
      audio_out.erase(audio_out.begin(), audio_out.begin() + static_cast<std::ptrdiff_t>(audio_begin));
      audio_begin = 0;
    }
  }
  audio_out.push_back(to_output(left, bias));
  audio_out.push_back(to_output(right, bias));
}

}  // namespace talvenmor::gba
