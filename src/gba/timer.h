// The timers' record and its snapshot bytes. The timers count in
// scheduler.cpp; TMxCNT_H's bits are named in io_regs.h (io::TimerControl).
#pragma once

#include "gba/types.h"

namespace talvenmor::gba {

// One timer.
struct Timer {
  u16 counter = 0;  // value TMxCNT_L reads
  u16 reload = 0;   // value written to TMxCNT_L
  u16 control = 0;  // TMxCNT_H as it keeps it (io::TimerControl::kKept)
  u32 accum = 0;    // cycles towards the next prescaler tick
};

// 12 bytes: counter, reload, control, 2 padding (aligns the accumulator), accumulator.
template <typename S, RecordRef<Timer> T>
void serialize(S& s, T& t) {
  s.field(t.counter);
  s.field(t.reload);
  s.field(t.control);
  s.pad(2);
  s.field(t.accum);
}

}  // namespace talvenmor::gba
