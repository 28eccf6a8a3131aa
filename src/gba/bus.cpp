// Memory map, access timing and I/O register dispatch.
#include "gba/gba.h"

namespace talvenmor::gba {

namespace {

// Regions whose 32-bit accesses take two bus cycles (16-bit buses and the cartridge).
constexpr bool kTwoCycle32[16] = {false, false, true, false, false, true, true, false,
                                  true,  true,  true, true,  true,  true, true, true};

// Indexed by a 2-bit WAITCNT field; one is added to the entry to get the nonsequential wait, so
// field value 1 gives 3 + 1 = 4 cycles.
constexpr int kFirstAccess[4] = {4, 3, 2, 8};

}  // namespace

// ------------------------------------------------------------------ timing

void Gba::update_waitstates() {
  // A zero span makes the next step in the CPU loop miss the fetch window and call
  // move_fetch_window, which reloads fetch_wait16 and fetch_wait32 from the new wait_s values.
  fetch_span = 0;  // fetch costs changed
  const u16 w = io_get(io::WAITCNT);
  // Every region starts at one cycle; region 2 then gets 3 for both kinds of access, and only the
  // cartridge and save regions depend on WAITCNT.
  for (int i = 0; i < 16; ++i) {
    wait_n[i] = 1;
    wait_s[i] = 1;
  }
  wait_n[2] = wait_s[2] = 3;
  // With the prefetch bit set, every cartridge region's sequential wait becomes 1, whatever its
  // own sequential bit says.
  const bool prefetch = w & 0x4000;
  const int n0 = kFirstAccess[(w >> 2) & 3] + 1;
  // With WAITCNT at 0, region 8 gets n0 = 4 + 1 = 5 and s0 = 3.
  const int s0 = prefetch ? 1 : ((w & 0x10) ? 2 : 3);
  const int n1 = kFirstAccess[(w >> 5) & 3] + 1;
  const int s1 = prefetch ? 1 : ((w & 0x80) ? 2 : 5);
  const int n2 = kFirstAccess[(w >> 8) & 3] + 1;
  const int s2 = prefetch ? 1 : ((w & 0x400) ? 2 : 9);
  const int sram = kFirstAccess[w & 3] + 1;
  wait_n[8] = wait_n[9] = n0;
  wait_s[8] = wait_s[9] = s0;
  wait_n[10] = wait_n[11] = n1;
  wait_s[10] = wait_s[11] = s1;
  wait_n[12] = wait_n[13] = n2;
  wait_s[12] = wait_s[13] = s2;
  // The save regions use bits 0-1 for both nonsequential and sequential accesses.
  wait_n[14] = wait_n[15] = wait_s[14] = wait_s[15] = sram;
}

// ------------------------------------------------------------------ peeks

u16 Gba::peek16(u32 addr) const {
  // Reads memory with no wait charge and no I/O side effects. BIOS, I/O, save RAM, unmapped
  // regions and ROM past its end all read as 0.
  addr &= ~1u;
  switch (addr >> 24) {
    case 0x2: return get16(ewram.data() + (addr & 0x3FFFF));
    case 0x3: return get16(iwram.data() + (addr & 0x7FFF));
    case 0x5: return get16(palette.data() + (addr & 0x3FF));
    case 0x6: return vram_unreachable(addr) ? 0 : get16(vram.data() + vram_offset(addr));
    case 0x7: return get16(oam.data() + (addr & 0x3FF));
    case 0x8: case 0x9: case 0xA: case 0xB: case 0xC: case 0xD: {
      const u32 off = addr & 0x1FFFFFF;
      return off + 2 <= rom.size() ? get16(rom.data() + off) : 0;
    }
    default: return 0;
  }
}

u32 Gba::peek32(u32 addr) const {
  addr &= ~3u;
  // Assembled as two halfwords, low address in the low half.
  return peek16(addr) | (static_cast<u32>(peek16(addr + 2)) << 16);
}

// ------------------------------------------------------------------ reads

u8 Gba::bus_read8(u32 addr) {
  // Each read is charged its region's nonsequential wait, including reads that fall through to
  // open bus.
  step_cycles += wait_n[(addr >> 24) & 15];
  if (addr >= 0x10000000) return static_cast<u8>(open_bus() >> (8 * (addr & 3)));
  switch (addr >> 24) {
    case 0x0:
      if (addr <= 0x3FFF) {
        // The BIOS can be read only while pc is inside it. Elsewhere the byte comes from
        // bios_latch, the last BIOS word fetched.
        if (cpu.pc > 0x3FFF) return static_cast<u8>(bios_latch >> (8 * (addr & 3)));
        return bios[addr];
      }
      break;
    case 0x2: return ewram[addr & 0x3FFFF];
    case 0x3: return iwram[addr & 0x7FFF];
    case 0x4:
      // Only the first 0x400 bytes of region 4 reach the registers. The byte is taken from the
      // halfword read, so register side effects still run.
      if ((addr & 0xFFFC00) == 0) return static_cast<u8>(io_read16(addr & 0x3FE) >> (8 * (addr & 1)));
      break;
    case 0x5: return palette[addr & 0x3FF];
    case 0x6: return vram_unreachable(addr) ? 0 : vram[vram_offset(addr)];
    case 0x7: return oam[addr & 0x3FF];
    case 0x8: case 0x9: case 0xA: case 0xB: case 0xC: case 0xD: {
      const u32 off = addr & 0x1FFFFFF;
      if (off < rom.size()) return rom[off];
      // Past the ROM's end the value is built from the halfword address. For example, 0x08800010
      // gives (addr >> 1) & 0xFFFF = 0x0008, so its low byte is 0x08.
      return static_cast<u8>(((addr >> 1) & 0xFFFF) >> (8 * (addr & 1)));
    }
    case 0xE: case 0xF: return save_ram[addr & 0x7FFF];
    default: break;
  }
  return static_cast<u8>(open_bus() >> (8 * (addr & 3)));
}

u16 Gba::bus_read16(u32 addr) {
  addr &= ~1u;
  step_cycles += wait_n[(addr >> 24) & 15];
  if (addr >= 0x10000000) return static_cast<u16>(open_bus() >> (16 * ((addr >> 1) & 1)));
  switch (addr >> 24) {
    case 0x0:
      if (addr <= 0x3FFF) {
        if (cpu.pc > 0x3FFF) return static_cast<u16>(bios_latch >> (16 * ((addr >> 1) & 1)));
        return get16(bios.data() + addr);
      }
      break;
    case 0x2: return get16(ewram.data() + (addr & 0x3FFFF));
    case 0x3: return get16(iwram.data() + (addr & 0x7FFF));
    case 0x4:
      if ((addr & 0xFFFC00) == 0) return io_read16(addr & 0x3FE);
      break;
    case 0x5: return get16(palette.data() + (addr & 0x3FF));
    case 0x6: return vram_unreachable(addr) ? 0 : get16(vram.data() + vram_offset(addr));
    case 0x7: return get16(oam.data() + (addr & 0x3FF));
    case 0xD:
      // Region 0xD checks the EEPROM before the ROM, so an EEPROM address returns a serial bit,
      // not ROM data.
      if (eeprom_at(addr)) return eeprom_read_bit();
      return rom_read16(addr);
    case 0x8: case 0x9: case 0xA: case 0xB: case 0xC: return rom_read16(addr);
    // Save RAM is 8 bits wide, so the byte is repeated in both halves. A stored 0xAB reads as
    // 0xABAB.
    case 0xE: case 0xF: return static_cast<u16>(save_ram[addr & 0x7FFF] * 0x0101u);
    default: break;
  }
  return static_cast<u16>(open_bus() >> (16 * ((addr >> 1) & 1)));
}

u32 Gba::bus_read32(u32 addr) {
  addr &= ~3u;
  const u32 region = (addr >> 24) & 15;
  // On two-cycle regions a 32-bit access also pays one sequential wait. With WAITCNT at 0, region
  // 8 costs 5 + 3 = 8.
  step_cycles += wait_n[region] + (kTwoCycle32[region] ? wait_s[region] : 0);
  if (addr >= 0x10000000) return open_bus();
  switch (addr >> 24) {
    case 0x0:
      if (addr <= 0x3FFF) return cpu.pc > 0x3FFF ? bios_latch : get32(bios.data() + addr);
      break;
    case 0x2: return get32(ewram.data() + (addr & 0x3FFFF));
    case 0x3: return get32(iwram.data() + (addr & 0x7FFF));
    case 0x4:
      if ((addr & 0xFFFC00) == 0) {
        const u32 off = addr & 0x3FC;
        return io_read16(off) | (static_cast<u32>(io_read16(off + 2)) << 16);
      }
      break;
    case 0x5: return get32(palette.data() + (addr & 0x3FF));
    case 0x6: return vram_unreachable(addr) ? 0 : get32(vram.data() + vram_offset(addr));
    case 0x7: return get32(oam.data() + (addr & 0x3FF));
    case 0x8: case 0x9: case 0xA: case 0xB: case 0xC: case 0xD: {
      const u32 off = addr & 0x1FFFFFF;
      // Only a word lying wholly inside the ROM is read directly. Otherwise each halfword goes
      // through rom_read16.
      if (off + 3 < rom.size()) return get32(rom.data() + off);
      return rom_read16(addr) | (static_cast<u32>(rom_read16(addr + 2)) << 16);
    }
    // The byte is repeated in all four lanes, so 0xAB reads as 0xABABABAB.
    case 0xE: case 0xF: return save_ram[addr & 0x7FFF] * 0x01010101u;
    default: break;
  }
  return open_bus();
}

u16 Gba::fetch16(u32 addr) {
  addr &= ~1u;
  const u32 region = (addr >> 24) & 15;
  // Whatever the read itself charged is discarded: an instruction fetch costs only the region's
  // sequential wait.
  const i64 before = step_cycles;
  u16 v;
  if (region == 0x8 && addr < 0x10000000) {
    v = rom_read16(addr);  // the common case: code in the cartridge
  } else {
    v = read16(addr);
  }
  step_cycles = before + wait_s[region];
  // The fetched halfword fills both halves of the open-bus value.
  open_bus_value = v * 0x00010001u;
  // A fetch from the BIOS refreshes the latch with the enclosing aligned word. Later BIOS reads
  // made from outside the BIOS return this word.
  if (addr <= 0x3FFF) bios_latch = get32(bios.data() + (addr & 0x3FFC));
  return v;
}

u32 Gba::fetch32(u32 addr) {
  addr &= ~3u;
  const u32 region = (addr >> 24) & 15;
  const i64 before = step_cycles;
  const u32 v = read32(addr);
  // A 32-bit fetch from a two-cycle region costs twice the sequential wait.
  step_cycles = before + wait_s[region] * (kTwoCycle32[region] ? 2 : 1);
  open_bus_value = v;
  if (addr <= 0x3FFF) bios_latch = get32(bios.data() + addr);
  return v;
}

// ------------------------------------------------------------------ writes

namespace {

inline void store_sram(Gba& g, u32 addr, u8 value) {
  u8& cell = g.save_ram[addr & 0x7FFF];
  // save_dirty is set only when a byte actually changes, so rewriting the same value leaves it
  // clear.
  if (cell != value) {
    cell = value;
    g.save_dirty = true;
  }
}

}  // namespace

void Gba::bus_write8(u32 addr, u8 value) {
  // loop_dirty is set on every write, including writes the switch below then ignores.
  loop_dirty = true;
  step_cycles += wait_n[(addr >> 24) & 15];
  // The wait is charged before this check, so a write above the map still costs cycles.
  if (addr >= 0x10000000) return;
  switch (addr >> 24) {
    case 0x2: ewram[addr & 0x3FFFF] = value; break;
    case 0x3: iwram[addr & 0x7FFF] = value; break;
    case 0x4:
      if ((addr & 0xFFFC00) == 0) io_write8(addr & 0x3FF, value);
      break;
    case 0x5:
      drawn.written |= DrawnLines::kPictureMemory;
      // A palette byte write stores the byte in both halves of its aligned halfword. Writing 0x12
      // at 0x05000001 makes the halfword at 0x05000000 read 0x1212.
      put16(palette.data() + (addr & 0x3FE), static_cast<u16>(value * 0x0101u));
      break;
    case 0x6: {
      u32 o = addr & 0x1FFFF;
      // In display modes 0-2 only the first 0x10000 bytes take byte writes. In modes 3 and up,
      // offsets above 0x17FFF fold down by 0x8000, and only offsets below 0x14000 are written. So
      // 0x18000 becomes 0x10000 and is written, while 0x1C000 becomes 0x14000 and is dropped.
      if ((io_get(io::DISPCNT) & 7) < 3) {
        if (o >= 0x10000) break;
      } else {
        if (vram_unreachable(addr)) break;
        if (o > 0x17FFF) o -= 0x8000;
        if (o >= 0x14000) break;
      }
      drawn.written |= DrawnLines::kPictureMemory;
      put16(vram.data() + (o & ~1u), static_cast<u16>(value * 0x0101u));
      break;
    }
    case 0xE: case 0xF: store_sram(*this, addr, value); break;
    default: break;  // BIOS, OAM bytes, ROM: ignored
  }
}

void Gba::bus_write16(u32 addr, u16 value) {
  loop_dirty = true;
  addr &= ~1u;
  step_cycles += wait_n[(addr >> 24) & 15];
  if (addr >= 0x10000000) return;
  switch (addr >> 24) {
    case 0x2: put16(ewram.data() + (addr & 0x3FFFF), value); break;
    case 0x3: put16(iwram.data() + (addr & 0x7FFF), value); break;
    case 0x4:
      if ((addr & 0xFFFC00) == 0) io_write16(addr & 0x3FE, value);  // FIFO pushes included
      break;
    case 0x5: drawn.written |= DrawnLines::kPictureMemory; put16(palette.data() + (addr & 0x3FF), value); break;
    case 0x6:
      if (vram_unreachable(addr)) break;
      drawn.written |= DrawnLines::kPictureMemory;
      put16(vram.data() + vram_offset(addr), value);
      break;
    case 0x7: drawn.written |= DrawnLines::kOam; put16(oam.data() + (addr & 0x3FF), value); break;
    case 0xD:
      // Only EEPROM addresses react here; other halfword writes to region 0xD do nothing.
      if (eeprom_at(addr)) eeprom_write_bit(value);
      break;
    // Save RAM keeps only the low byte of a wider write.
    case 0xE: case 0xF: store_sram(*this, addr, static_cast<u8>(value)); break;
    default: break;
  }
}

void Gba::bus_write32(u32 addr, u32 value) {
  loop_dirty = true;
  addr &= ~3u;
  const u32 region = (addr >> 24) & 15;
  step_cycles += wait_n[region] + (kTwoCycle32[region] ? wait_s[region] : 0);
  if (addr >= 0x10000000) return;
  switch (addr >> 24) {
    case 0x2: put32(ewram.data() + (addr & 0x3FFFF), value); break;
    case 0x3: put32(iwram.data() + (addr & 0x7FFF), value); break;
    case 0x4:
      if ((addr & 0xFFFC00) == 0) {
        const u32 off = addr & 0x3FC;
        // A word write to either FIFO word in the 8-byte block at FIFO_A is pushed whole, 4 bytes
        // at once. Bit 2 of the offset picks the FIFO, and the write is not split into halfwords.
        if ((off & ~7u) == io::FIFO_A) {
          sound_fifo_push((off >> 2) & 1, value, 4);
        } else {
          // Other words are written as two halfwords, low first, so each half's side effects run
          // in that order.
          io_write16(off, static_cast<u16>(value));
          io_write16(off + 2, static_cast<u16>(value >> 16));
        }
      }
      break;
    case 0x5: drawn.written |= DrawnLines::kPictureMemory; put32(palette.data() + (addr & 0x3FF), value); break;
    case 0x6:
      if (vram_unreachable(addr)) break;
      drawn.written |= DrawnLines::kPictureMemory;
      put32(vram.data() + vram_offset(addr), value);
      break;
    case 0x7: drawn.written |= DrawnLines::kOam; put32(oam.data() + (addr & 0x3FF), value); break;
    case 0xE: case 0xF: store_sram(*this, addr, static_cast<u8>(value)); break;
    default: break;
  }
}

// ------------------------------------------------------------------ I/O

u16 Gba::io_read16(u32 offset) {
  offset &= 0x3FE;
  switch (offset) {
    case io::DISPSTAT: {
      // Bits 0-2 are computed on each read and never taken from the stored byte. Bit 2 is set when
      // vcount equals the compare value held in the high byte.
      u16 v = io_get(io::DISPSTAT) & 0xFF38;
      if (video.vcount >= 160 && video.vcount <= 226) v |= 1;
      if (video.in_hblank) v |= 2;
      if (video.vcount == io[io::DISPSTAT + 1]) v |= 4;
      return v;
    }
    case io::VCOUNT: return static_cast<u16>(video.vcount);
    case io::SOUNDCNT_X: {
      // Only bit 7 comes from the stored register; bits 0-3 show which channels are currently
      // enabled.
      u16 v = io_get(io::SOUNDCNT_X) & 0x80;
      if (sound.square[0].enabled) v |= 1;
      if (sound.square[1].enabled) v |= 2;
      if (sound.wave.enabled) v |= 4;
      if (sound.noise.enabled) v |= 8;
      return v;
    }
    // DMA control reads come from dma[n].control rather than the stored register bytes.
    case io::DMA0CNT_H: return dma[0].control;
    case io::DMA1CNT_H: return dma[1].control;
    case io::DMA2CNT_H: return dma[2].control;
    case io::DMA3CNT_H: return dma[3].control;
    case io::TM0CNT_L: case io::TM1CNT_L: case io::TM2CNT_L: case io::TM3CNT_L:
      // The counters move with every cycle.
      sync_units();
      // A counter read sets loop_dirty as a write does, because the value it returns changes with
      // time.
      loop_dirty = true;
      return timers[(offset - io::TM0CNT_L) / io::kTimerStride].counter;
    // Pressed keys read as 0. With keys = 1 the result is 0x3FE.
    case io::KEYINPUT: return static_cast<u16>(~keys & 0x3FF);
    default:
      // DMA addresses and counts are write-only.
      if (offset >= io::DMA0SAD && offset < io::DMA3CNT_H) return 0;
      return io_get(offset);
  }
}

void Gba::io_write16(u32 offset, u16 value) {
  offset &= 0x3FE;
  switch (offset) {
    case io::DISPSTAT:
      // A write keeps the stored status bits 0-2 and takes only bits 3-5 from the value. The high
      // byte, the compare value, is taken whole.
      io[io::DISPSTAT] = static_cast<u8>((io[io::DISPSTAT] & 0x07) | (value & 0x38));
      io[io::DISPSTAT + 1] = static_cast<u8>(value >> 8);
      return;
    case io::VCOUNT: case io::KEYINPUT: return;
    case io::DISPCNT:
      // The video hook runs before the store, so it still sees the old DISPCNT in io.
      video_dispcnt_written(value);
      io_set(offset, value);
      return;
    case io::BG2X_L: case io::BG2X_H: case io::BG2Y_L: case io::BG2Y_H:
      // Stored first, so video_bg_ref_written sees the new value.
      io_set(offset, value);
      video_bg_ref_written(offset);
      return;
    case io::BG3X_L: case io::BG3X_H: case io::BG3Y_L: case io::BG3Y_H:
      io_set(offset, value);
      video_bg_ref_written(offset);
      return;
    case io::FIFO_A: case io::FIFO_A + 2: case io::FIFO_B: case io::FIFO_B + 2:  // a push, not a register
      sound_fifo_push((offset >> 2) & 1, value, 2);
      return;
    case io::DMA0CNT_H: io_set(offset, value); dma_write_control(0, value); return;
    case io::DMA1CNT_H: io_set(offset, value); dma_write_control(1, value); return;
    case io::DMA2CNT_H: io_set(offset, value); dma_write_control(2, value); return;
    case io::DMA3CNT_H: io_set(offset, value); dma_write_control(3, value); return;
    case io::TM0CNT_L: case io::TM1CNT_L: case io::TM2CNT_L: case io::TM3CNT_L:
      // A low-half write sets only the reload. Reads of this offset return the running counter
      // instead.
      timers[(offset - io::TM0CNT_L) / io::kTimerStride].reload = value;
      io_set(offset, value);
      return;
    case io::TM0CNT_H: case io::TM1CNT_H: case io::TM2CNT_H: case io::TM3CNT_H:
      // The timers are brought up to now under the old control value before it changes.
      sync_units();
      io_set(offset, value & 0xC7);
      timer_write_control(static_cast<int>((offset - io::TM0CNT_H) / io::kTimerStride), value);
      sync_units();  // the next overflow moved
      return;
    // Interrupts only become due at events or where end_batch is called, so every change to IE, IF
    // or IME ends the batch.
    case io::IE: io_set(io::IE, value); end_batch(); return;
    // Writing 1-bits acknowledges them. With IF at 0x0005, writing 0x0001 leaves 0x0004.
    case io::IF: io_set(io::IF, io_get(io::IF) & ~value); end_batch(); return;
    case io::WAITCNT:
      io[io::WAITCNT] = static_cast<u8>(value);
      // The high byte drops bits 5 and 7 (register bits 13 and 15).
      io[io::WAITCNT + 1] = static_cast<u8>((value >> 8) & 0x5F);
      update_waitstates();
      end_batch();  // a run of steps keeps its own view of the fetch window
      return;
    // Only bit 0 of IME is kept.
    case io::IME: io_set(io::IME, value & 1); end_batch(); return;
    case io::POSTFLG:
      io[io::POSTFLG] = static_cast<u8>(value);
      // A halfword write here stores POSTFLG from the low byte and halts the processor.
      halted = true;
      end_batch();
      return;
    default:
      if (offset >= io::SOUND1CNT_L && offset < io::FIFO_A) {
        // The samples before the write are made with the old values.
        sync_units();
        const u16 old = io_get(offset);
        io_set(offset, value);
        sound_write(offset, value, old);
        return;
      }
      io_set(offset, value);
      return;
  }
}

void Gba::io_write8(u32 offset, u8 value) {
  offset &= 0x3FF;
  switch (offset) {
    // Byte writes to IF acknowledge one byte at a time, in the same way as halfword writes.
    case io::IF: case io::IF + 1: io[offset] &= static_cast<u8>(~value); end_batch(); return;
    // A byte write to POSTFLG does not halt, unlike the halfword path.
    case io::POSTFLG: io[io::POSTFLG] = value; return;
    // The written value is ignored; any byte written to HALTCNT halts.
    case io::HALTCNT: halted = true; end_batch(); return;
    // Each FIFO byte is pushed on its own, as a 1-byte push.
    case io::FIFO_A: case io::FIFO_A + 1: case io::FIFO_A + 2: case io::FIFO_A + 3: sound_fifo_push(0, value, 1); return;
    case io::FIFO_B: case io::FIFO_B + 1: case io::FIFO_B + 2: case io::FIFO_B + 3: sound_fifo_push(1, value, 1); return;
    default: break;
  }
  // Other byte writes are merged into a full halfword and sent through io_write16, so that
  // register side effects apply.
  const u32 even = offset & ~1u;
  u16 other;
  switch (even) {
    case io::TM0CNT_L: case io::TM1CNT_L: case io::TM2CNT_L: case io::TM3CNT_L:
      // The other byte comes from the timer's reload, not from the counter that reads return, and
      // for DMA from dma[n].control.
      other = timers[(even - io::TM0CNT_L) / io::kTimerStride].reload;
      break;
    case io::DMA0CNT_H: other = dma[0].control; break;
    case io::DMA1CNT_H: other = dma[1].control; break;
    case io::DMA2CNT_H: other = dma[2].control; break;
    case io::DMA3CNT_H: other = dma[3].control; break;
    default: other = io_get(even); break;
  }
  // An odd offset replaces the high byte. For example, value 0x34 written over 0x1278 gives
  // 0x3478.
  const u16 merged = (offset & 1) ? static_cast<u16>((other & 0x00FF) | (value << 8))
                                  : static_cast<u16>((other & 0xFF00) | value);
  io_write16(even, merged);
}

}  // namespace talvenmor::gba
