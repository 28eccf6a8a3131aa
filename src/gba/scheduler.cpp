// Frame scheduler, timers, DMA channels, interrupt requests and line timing.
#include "gba/gba.h"

#include <algorithm>

namespace talvenmor::gba {

namespace {

namespace TimerControl = io::TimerControl;
namespace DmaControl = io::DmaControl;

constexpr u32 kPrescaleShift[4] = {0, 6, 8, 10};
constexpr u32 kHBlankStart = 960;

}  // namespace

// ------------------------------------------------------------------ frame

// The timers, the sound unit and the video unit act only at their events
// (a timer overflow, a sound sample or sequencer step, the start of HBlank or
// of a line). Between events they only count, and counting is additive, so the
// processor runs a batch of steps up to the step that reaches the next event
// and the units then take the batch's cycles at once: every event happens
// after the same step, in the same order, as if they had advanced after each
// step. Whatever reads or changes their state in the middle of a batch
// (timer reads and control writes, BIOS calls) first hands them the cycles of
// the steps finished so far (sync_units).
void Gba::run_frame() {
  frame_done = false;
  // Nothing between batches reads the flags: they stay apart for the frame.
  flags_in();
  // The timers may have been reset or replaced between frames.
  timer_due = timer_cycles_to_overflow();
  while (!frame_done) {
    if (halted) {
      u32 c;
      if (io_get(io::IE) & io_get(io::IF)) {
        halted = false;
        step_with_irq();
        c = step_charge(step_cycles);
      } else {
        c = cycles_until_event();
      }
      advance_units(c);
      continue;
    }
    event_horizon = batch_horizon();
    clear_pending();
    run_batch();
    const u32 c = pending_cycles();
    clear_pending();
    advance_units(c);
  }
  flags_out();
  ++frame_count;
  if (save_dirty) {
    ++dirty_frames;
    if (dirty_frames > 59) flush_save();
  }
}

void Gba::advance_units(u32 cycles) {
  // Events may change memory (DMA) and interrupt requests: an idle loop's
  // iteration across one is not compared.
  loop_armed = false;
  timers_advance(cycles);
  sound_advance(cycles);
  video_advance(cycles);
}

void Gba::sync_units() {
  // Nothing is pending while the units themselves act (a DMA started at an
  // event): they must not be entered again then.
  if (const u32 c = pending_cycles(); c != 0) {
    clear_pending();
    advance_units(c);
  }
  set_horizon(batch_break ? 0 : batch_horizon());
}

// The halted skip ignores the sound sequencer, whose steps fall on sample
// boundaries; a batch stops at it all the same.
u32 Gba::batch_horizon() const {
  return std::min(cycles_until_event(), kSequencerCycles - sound.seq_accum);
}

u32 Gba::cycles_until_event() const {
  u32 best = video.in_hblank ? kCyclesPerLine - video.line_cycles : kHBlankStart - video.line_cycles;
  const u32 t = timer_due;
  if (t < best) best = t;
  // A sample depends on the sound registers, whose writes hand the units
  // their cycles first, on the sequencer, whose steps end batches, and on the
  // FIFOs' current samples, which move at timer overflows. Only while a timer
  // runs must each sample come before the steps that follow it; otherwise the
  // samples of a batch are made at its end.
  if (t != kNoOverflow) {
    const u32 s = kSampleCycles - (sound.sample_accum & (kSampleCycles - 1));
    if (s < best) best = s;
  }
  return best == 0 ? 1 : best;
}

u32 Gba::timer_cycles_to_overflow() const {
  u32 best = kNoOverflow;
  for (int i = 0; i < 4; ++i) {
    const Timer& t = timers[i];
    const u16 control = t.control;
    if (!(control & TimerControl::Enable)) continue;
    if (i != 0 && (control & TimerControl::CountUp)) continue;
    // At most 2^26 cycles: 32 bits suffice.
    const u32 span = (0x10000u - t.counter) << kPrescaleShift[control & TimerControl::Prescaler];
    // A prescaler lowered while running can leave more cycles pending than the
    // overflow needs: the overflow is then due at once.
    const u32 c = t.accum < span ? span - t.accum : 1;
    if (c < best) best = c;
  }
  return best;
}

// ------------------------------------------------------------------ timers

void Gba::timer_write_control(int i, u16 value) {
  Timer& t = timers[i];
  const u16 old = t.control;
  t.control = value & TimerControl::kKept;
  if (!(old & TimerControl::Enable) && (t.control & TimerControl::Enable)) {
    t.accum = 0;
    t.counter = t.reload;
  }
  timer_due = timer_cycles_to_overflow();
}

// Counting also works out the next overflow, which the batch that follows
// needs: the timers need not be looked at again for it.
void Gba::timers_advance(u32 cycles) {
  if (!((timers[0].control | timers[1].control | timers[2].control | timers[3].control) & TimerControl::Enable)) {
    timer_due = kNoOverflow;
    return;
  }
  u32 due = kNoOverflow;
  // An overflow may start a DMA that switches a timer; the switch then sets
  // timer_due, and the timers are looked at again once all have counted.
  timer_due = 0;
  for (int i = 0; i < 4; ++i) {
    Timer& t = timers[i];
    if (!(t.control & TimerControl::Enable)) continue;
    if (i != 0 && (t.control & TimerControl::CountUp)) continue;
    const u32 shift = kPrescaleShift[t.control & TimerControl::Prescaler];
    const u32 accum = t.accum + cycles;
    const u32 ticks = accum >> shift;
    t.accum = accum & ((1u << shift) - 1);
    const u32 room = 0x10000u - t.counter;  // ticks until the counter wraps
    if (ticks < room) {
      t.counter = static_cast<u16>(t.counter + ticks);
    } else {
      timer_wrap(i, ticks - room);
    }
    // The accumulator is now below one tick, the span at least one.
    due = std::min(due, ((0x10000u - t.counter) << shift) - t.accum);
  }
  timer_due = timer_due == 0 ? due : timer_cycles_to_overflow();
}

// Kept out of line: overflows are rare next to the per-step counting above.
__attribute__((noinline)) void Gba::timer_wrap(int i, u32 ticks) {
  Timer& t = timers[i];
  for (;;) {
    t.counter = t.reload;
    timer_overflow(i);
    const u32 room = 0x10000u - t.counter;
    if (ticks < room) {
      t.counter = static_cast<u16>(t.counter + ticks);
      return;
    }
    ticks -= room;
  }
}

void Gba::timer_overflow(int i) {
  if (timers[i].control & TimerControl::Irq) request_irq(timer_irq(i));
  if (i < 2) sound_timer_overflow(i);
  if (i < 3) {
    Timer& next = timers[i + 1];
    constexpr u16 kCounting = TimerControl::Enable | TimerControl::CountUp;
    if ((next.control & kCounting) == kCounting) {
      if (next.counter == 0xFFFF) {
        next.counter = next.reload;
        timer_overflow(i + 1);
      } else {
        ++next.counter;
      }
    }
  }
}

// ------------------------------------------------------------------ DMA

// Channel 3 counts 16 bits, the others 14; 0 stands for the largest count.
u32 Gba::dma_count_from(int ch) const {
  const u32 cnt = io_get(io::DMA0CNT_L + io::kDmaStride * ch);
  if (ch == 3) return cnt == 0 ? 0x10000 : cnt;
  const u32 c = cnt & 0x3FFF;
  return c == 0 ? 0x4000 : c;
}

void Gba::dma_write_control(int ch, u16 value) {
  Dma& d = dma[ch];
  const u16 old = d.control;
  d.control = value;
  if ((old & DmaControl::Enable) || !(value & DmaControl::Enable)) return;
  const u32 base = io::DMA0SAD + io::kDmaStride * ch;
  const u32 sad = io_get(base) | (static_cast<u32>(io_get(base + 2)) << 16);
  const u32 dad = io_get(base + 4) | (static_cast<u32>(io_get(base + 6)) << 16);
  d.src = sad & (ch == 0 ? kDmaInternalAddress : kDmaAnyAddress);
  d.dst = dad & (ch == 3 ? kDmaAnyAddress : kDmaInternalAddress);
  d.count = dma_count_from(ch);
  if (dma_timing(value) == DmaTiming::Immediate) dma_run(ch);
}

void Gba::dma_trigger(DmaTiming timing) {
  for (int ch = 0; ch < 4; ++ch) {
    const u16 c = dma[ch].control;
    if ((c & DmaControl::Enable) && dma_timing(c) == timing) dma_run(ch);
  }
}

void Gba::dma_fifo_request(int fifo) {
  const u32 addr = io::kBase + io::FIFO_A + 4u * static_cast<u32>(fifo);
  for (int ch = 1; ch <= 2; ++ch) {
    const Dma& d = dma[ch];
    if ((d.control & DmaControl::Enable) && dma_timing(d.control) == DmaTiming::Special && d.dst == addr) dma_run(ch);
  }
}

void Gba::dma_run(int ch) {
  Dma& d = dma[ch];
  const u16 control = d.control;
  const DmaTiming timing = dma_timing(control);
  const bool fifo_mode = timing == DmaTiming::Special && (ch == 1 || ch == 2);
  const bool word = fifo_mode || (control & DmaControl::Word);
  const i32 size = word ? 4 : 2;
  const u32 units = fifo_mode ? 4 : d.count;
  const DmaStep dst_ctl = dma_dest_step(control);
  const DmaStep src_ctl = dma_source_step(control);
  i32 dst_step = fifo_mode ? 0 : (dst_ctl == DmaStep::Decrement ? -size : dst_ctl == DmaStep::Fixed ? 0 : size);
  i32 src_step = src_ctl == DmaStep::Decrement ? -size : src_ctl >= DmaStep::Fixed ? 0 : size;

  const bool to_eeprom = eeprom_at(d.dst);
  if (to_eeprom) eeprom.write_count = 0;

  const i64 cycles_before = step_cycles;
  u32 src = d.src;
  u32 dst = d.dst;
  if (word) {
    for (u32 i = 0; i < units; ++i) {
      write32(dst, read32(src));
      src += static_cast<u32>(src_step);
      dst += static_cast<u32>(dst_step);
    }
  } else {
    for (u32 i = 0; i < units; ++i) {
      write16(dst, read16(src));
      src += static_cast<u32>(src_step);
      dst += static_cast<u32>(dst_step);
    }
  }
  if (to_eeprom) eeprom_command(units);
  step_cycles = cycles_before + 2 + 2 * static_cast<i64>(units);

  d.src = src;
  if (!fifo_mode) d.dst = dst;
  if (control & DmaControl::Irq) request_irq(dma_irq(ch));

  if (!(control & DmaControl::Repeat) || timing == DmaTiming::Immediate) {
    d.control = static_cast<u16>(control & ~DmaControl::Enable);
    io_set(io::DMA0CNT_H + io::kDmaStride * ch, d.control);
  } else if (!fifo_mode) {
    d.count = dma_count_from(ch);
    if (dst_ctl == DmaStep::IncrementReload) {
      const u32 base = io::DMA0DAD + io::kDmaStride * ch;
      const u32 dad = io_get(base) | (static_cast<u32>(io_get(base + 2)) << 16);
      d.dst = dad & (ch == 3 ? kDmaAnyAddress : kDmaInternalAddress);
    }
  }
}

// ------------------------------------------------------------------ line timing

void Gba::video_advance(u32 cycles) {
  video.line_cycles += cycles;
  for (;;) {
    if (!video.in_hblank) {
      if (video.line_cycles < kHBlankStart) return;
      video.in_hblank = true;
      if (video.vcount < 160) {
        video_render_line(static_cast<int>(video.vcount));
        dma_trigger(DmaTiming::HBlank);
      }
      if (io[io::DISPSTAT] & io::DispStat::HBlankIrq) request_irq(Irq::HBlank);
    } else {
      if (video.line_cycles < kCyclesPerLine) return;
      video.in_hblank = false;
      video.line_cycles -= kCyclesPerLine;
      if (video.vcount == 227) {
        video.vcount = 0;
      } else {
        ++video.vcount;
        if (video.vcount == 160) {
          frame_done = true;
          if (io[io::DISPSTAT] & io::DispStat::VBlankIrq) request_irq(Irq::VBlank);
          dma_trigger(DmaTiming::VBlank);
          video_write_bg_ref(0);
          video_write_bg_ref(1);
        }
      }
      if (video.vcount == io[io::DISPSTAT + 1] && (io[io::DISPSTAT] & io::DispStat::VCountIrq)) request_irq(Irq::VCount);
    }
  }
}

}  // namespace talvenmor::gba
