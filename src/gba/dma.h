// The DMA channels' record and its snapshot bytes, and what DMAxCNT_H's
// fields mean. The transfers run in scheduler.cpp.
#pragma once

#include "gba/io_regs.h"
#include "gba/types.h"

namespace talvenmor::gba {

// One DMA channel.
struct Dma {
  u32 src = 0;      // internal source address, advanced by the transfer
  u32 dst = 0;      // internal destination address
  u32 count = 0;    // units to transfer in the next run
  u16 control = 0;  // live copy of DMAxCNT_H
};

// 16 bytes: source, destination, count, control, 2 padding (to whole words).
template <typename S, RecordRef<Dma> T>
void serialize(S& s, T& d) {
  s.field(d.src);
  s.field(d.dst);
  s.field(d.count);
  s.field(d.control);
  s.pad(2);
}

// When a channel that is switched on runs (DMAxCNT_H bits 12-13).
enum class DmaTiming : u32 {
  Immediate = 0,  // once, when switched on
  VBlank = 1,
  HBlank = 2,
  Special = 3,  // channels 1 and 2: a sound FIFO asking for samples
};

// How an address moves after each unit (DMAxCNT_H bits 5-6 for the
// destination, 7-8 for the source).
enum class DmaStep : u32 {
  Increment = 0,
  Decrement = 1,
  Fixed = 2,
  IncrementReload = 3,  // back to DMAxDAD when the run repeats; a source takes it as Fixed
};

inline DmaTiming dma_timing(u16 control) { return static_cast<DmaTiming>((control >> io::DmaControl::kTimingShift) & 3); }
inline DmaStep dma_dest_step(u16 control) { return static_cast<DmaStep>((control >> io::DmaControl::kDestStepShift) & 3); }
inline DmaStep dma_source_step(u16 control) { return static_cast<DmaStep>((control >> io::DmaControl::kSourceStepShift) & 3); }

// Address bits a channel keeps: channel 0 reads internal memory only, and
// only channel 3 writes to the cartridge.
inline constexpr u32 kDmaInternalAddress = 0x07FFFFFF;
inline constexpr u32 kDmaAnyAddress = 0x0FFFFFFF;

}  // namespace talvenmor::gba
