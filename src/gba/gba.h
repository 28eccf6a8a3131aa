// The emulated Game Boy Advance: processor, memory, I/O, video, sound, DMA,
// timers, cartridge EEPROM and the built-in BIOS in one object.
//
// The object is large (every memory array lives inline); always allocate it on
// the heap and own it through a unique pointer. Single-threaded: call it only
// from the thread that owns it.
//
// The class is split by unit over several source files:
//   gba.cpp        construction, reset, keys, audio hand-over, debug line
//   bus.cpp        memory map, waitstates, I/O register dispatch
//   cpu.cpp        ARM7TDMI interpreter (cpu_arm.cpp / cpu_thumb.cpp decoders)
//   scheduler.cpp  run_frame, timers, DMA, interrupts, line timing
//   video.cpp      line drawing (its steps: video_draw.h and video_*.cpp)
//   sound.cpp      sound unit
//   eeprom.cpp     cartridge EEPROM and battery file
//   bios.cpp       built-in BIOS calls and BIOS images
//   snapshot.cpp   core snapshots
//   widescreen.cpp wide frame: margin and level map reads (scene.h: what it draws)
// The timers, DMA channels, sound unit and video unit each keep their state
// in a record of their own, declared with its snapshot bytes in timer.h,
// dma.h, sound.h and video.h; register names and bits are in io_regs.h.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "gba/dma.h"
#include "gba/io_regs.h"
#include "gba/scene.h"
#include "gba/sound.h"
#include "gba/timer.h"
#include "gba/types.h"
#include "gba/video.h"

namespace talvenmor::gba {

inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 160;
inline constexpr int kMaxWideMargin = 22;
// Widest line the renderer draws: the screen plus the largest margin on both sides.
inline constexpr int kLineWidth = kScreenWidth + 2 * kMaxWideMargin;  // 284

inline constexpr u32 kBiosSize = 16384;
inline constexpr u32 kEwramSize = 262144;
inline constexpr u32 kIwramSize = 32768;
inline constexpr u32 kIoSize = 1024;
inline constexpr u32 kPaletteSize = 1024;
inline constexpr u32 kVramSize = 98304;
inline constexpr u32 kOamSize = 1024;
inline constexpr u32 kSaveRamSize = 32768;

inline constexpr u32 kCyclesPerLine = 1232;
inline constexpr u32 kLinesPerFrame = 228;
inline constexpr u32 kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;  // 280896
inline constexpr u32 kClockHz = 16777216;
inline constexpr u32 kSampleCycles = 512;       // one stereo sound frame
inline constexpr u32 kSequencerCycles = 32768;  // one sound sequencer step (512 Hz)

// Reads the whole battery file. False when it is missing (`unreadable`
// empty) or when something is there that cannot be read (`unreadable` says
// why: a folder, a pipe, no permission, larger than any save).
bool read_battery_file(const std::filesystem::path& path, std::vector<u8>& bytes, std::string* unreadable);

class Gba {
 public:
  // ---------------------------------------------------------------- records

  // The cartridge EEPROM's serial state.
  struct Eeprom {
    std::array<u8, 81> bits{};
    u32 write_count = 0;
    u32 address = 0;
    u32 read_count = 68;  // 68 or more: idle
  };

  // Processor registers. Banks: 0 User/System, 1 FIQ, 2 IRQ, 3 Supervisor,
  // 4 Abort, 5 Undefined.
  struct Cpu {
    std::array<u32, 16> r{};
    u32 cpsr = 0;
    std::array<u32, 6> bank_sp{};
    std::array<u32, 6> bank_lr{};
    std::array<u32, 6> spsr{};
    std::array<u32, 5> fiq_hi{};  // r8-r12 of FIQ mode while another mode runs
    std::array<u32, 5> usr_hi{};  // r8-r12 of the other modes while FIQ mode runs
    u32 pc = 0;                   // the instruction being executed
    bool branched = false;        // the step wrote pc (cleared when the step ends)
  };

  // ------------------------------------------------------ construction

  // Takes ownership of the ROM bytes and the battery-save path (empty: no file).
  Gba(std::vector<u8> rom_bytes, std::filesystem::path battery_path);
  ~Gba();
  Gba(const Gba&) = delete;
  Gba& operator=(const Gba&) = delete;

  // Power-on reset (battery memory is reloaded from the file).
  void reset();
  // Installs a real 16 KiB BIOS image for the next reset; other sizes are ignored.
  void use_bios(const std::vector<u8>& image);

  // ------------------------------------------------------ per frame

  void run_frame();
  void set_keys(u16 mask);
  // Appends the buffered stereo samples; returns the number of stereo frames.
  std::size_t take_audio(std::vector<i16>& out);
  std::vector<u8> save_state() const;
  bool load_state(const std::vector<u8>& bytes, std::string* error = nullptr);

  // A moment to come back to after looking ahead (run-ahead). Kept by the
  // caller and reused, so taking one allocates only the first time.
  struct Checkpoint;
  void save_checkpoint(Checkpoint& into) const;
  // Returns to a checkpoint this console took: nothing of the frames run
  // since remains, sound included; the battery file is not touched.
  void restore_checkpoint(const Checkpoint& from);
  void flush_save();
  void set_wide_margin(int margin);
  std::string debug_state() const;

  // ======================================================= bus (bus.cpp)
  // Work RAM is served here; every other region by the bus functions below.
  // A load of kSize bytes from work RAM, its cycles charged; `other` serves
  // every other region.
  template <u32 kSize, typename Other>
  [[gnu::always_inline]] u32 work_ram_load(u32 addr, Other&& other) {
    if ((addr >> 24) == 0x3)
      return get_sized<kSize>(work_ram_access(addr, 0x7FFF & ~(kSize - 1), iwram.data(), wait_n[3]));
    if ((addr >> 24) == 0x2)
      return get_sized<kSize>(work_ram_access(addr, 0x3FFFF & ~(kSize - 1), ewram.data(), ewram_cycles<kSize>()));
    return other();
  }
  // A store of kSize bytes to work RAM, likewise.
  template <u32 kSize, typename Other>
  [[gnu::always_inline]] void work_ram_save(u32 addr, u32 value, Other&& other) {
    if ((addr >> 24) == 0x3)
      put_sized<kSize>(work_ram_store(addr, 0x7FFF & ~(kSize - 1), iwram.data(), wait_n[3]), value);
    else if ((addr >> 24) == 0x2)
      put_sized<kSize>(work_ram_store(addr, 0x3FFFF & ~(kSize - 1), ewram.data(), ewram_cycles<kSize>()), value);
    else other();
  }
  // The external work RAM's bus is 16 bits wide: a word takes two accesses.
  template <u32 kSize>
  i32 ewram_cycles() const {
    return kSize == 4 ? wait_n[2] + wait_s[2] : wait_n[2];
  }
  u8 read8(u32 addr) {
    return static_cast<u8>(work_ram_load<1>(addr, [&] { return bus_read8(addr); }));
  }
  u16 read16(u32 addr) {
    return static_cast<u16>(work_ram_load<2>(addr, [&]() -> u32 {
      if ((addr >> 24) == 0x8) {
        step_cycles += wait_n[8];
        return rom_read16(addr);
      }
      return bus_read16(addr);
    }));
  }
  u32 read32(u32 addr) {
    return work_ram_load<4>(addr, [&] {
      if ((addr >> 24) == 0x8 && (addr & 0x1FFFFFC) + 3 < rom.size()) {
        step_cycles += wait_n[8] + wait_s[8];
        return get32(rom.data() + (addr & 0x1FFFFFC));
      }
      return bus_read32(addr);
    });
  }
  void write8(u32 addr, u8 value) {
    work_ram_save<1>(addr, value, [&] { bus_write8(addr, value); });
  }
  void write16(u32 addr, u16 value) {
    work_ram_save<2>(addr, value, [&] { bus_write16(addr, value); });
  }
  void write32(u32 addr, u32 value) {
    work_ram_save<4>(addr, value, [&] { bus_write32(addr, value); });
  }
  // Work RAM behind `words` consecutive words from addr, looked up once for a
  // block transfer; null when they reach anything else (then each word goes
  // through read32/write32). `cost` is the cycles of one word.
  u8* block_ram(u32 addr, u32 words, bool store, u32& mask, i32& cost) {
    const u32 region = addr >> 24;
    if (words == 0 || ((addr + 4 * (words - 1)) >> 24) != region) return nullptr;
    if (region == 0x3) {
      mask = 0x7FFC;
      cost = wait_n[3];
    } else if (region == 0x2) {
      mask = 0x3FFFC;
      cost = wait_n[2] + wait_s[2];
    } else {
      return nullptr;
    }
    step_cycles += cost * static_cast<i32>(words);
    if (store) loop_dirty = true;
    return region == 0x3 ? iwram.data() : ewram.data();
  }
  u8 bus_read8(u32 addr);
  u16 bus_read16(u32 addr);
  u32 bus_read32(u32 addr);
  void bus_write8(u32 addr, u8 value);
  void bus_write16(u32 addr, u16 value);
  void bus_write32(u32 addr, u32 value);
  u16 fetch16(u32 addr);
  u32 fetch32(u32 addr);
  // Memory contents without bus effects (no cycles, no open bus, no I/O):
  // work RAM, video memory and the cartridge ROM; 0 elsewhere.
  u16 peek16(u32 addr) const;
  u32 peek32(u32 addr) const;
  u16 io_read16(u32 offset);
  void io_write16(u32 offset, u16 value);
  void io_write8(u32 offset, u8 value);
  u32 open_bus() const {
    return open_bus_at_pc ? get16(fetch_mem + (cpu.pc - fetch_base)) * 0x00010001u : open_bus_value;
  }
  static u32 vram_offset(u32 addr) {
    u32 o = addr & 0x1FFFF;
    return o > 0x17FFF ? o - 0x8000 : o;
  }
  // In the bitmap modes (3-5) the mirror at 0x18000-0x1BFFF reaches the
  // object unit's first bank, which those modes give to the backgrounds:
  // writes there are lost and reads give 0.
  bool vram_unreachable(u32 addr) const {
    return (addr & 0x1C000) == 0x18000 && (io_get(io::DISPCNT) & 7) >= 3;
  }
  void update_waitstates();

  // ================================================= processor (cpu*.cpp)
  void cpu_step();
  void cpu_reset();
  void switch_mode(u32 mode);
  void set_cpsr(u32 value);
  bool has_spsr() const;
  u32 get_spsr() const;
  void set_spsr(u32 value);
  u32 user_reg(int i) const;
  void set_user_reg(int i, u32 value);
  void set_pc(u32 addr) {
    if (cpu.cpsr & psr::T) set_pc_in<true>(addr);
    else set_pc_in<false>(addr);
  }
  // set_pc for a caller that knows the processor state.
  template <bool kThumb>
  void set_pc_in(u32 addr) {
    const u32 region = (addr >> 24) & 15;
    if constexpr (kThumb) {
      cpu.pc = addr & ~1u;
      step_cycles += wait_n[region];
    } else {
      cpu.pc = addr & ~3u;
      step_cycles += wait_n[region] + wait_s[region];
    }
    cpu.branched = true;
  }
  // A branch: backward ones may end an idle loop's iterations early.
  template <bool kThumb>
  [[gnu::always_inline]] void branch_to(u32 target) {
    // Idle loops are short: a few instructions polling memory.
    if (loop_watch && cpu.pc - target <= 32) {
      if (loop_dirty || loop_pc != cpu.pc) {
        loop_pc = cpu.pc;
        loop_dirty = false;
        loop_armed = false;
      } else {
        loop_branch();
      }
    }
    set_pc_in<kThumb>(target);
  }
  // Condition check on a status word's flags (CPSR as stored).
  static bool cond_holds(u32 cond, u32 nzcv) {
    // Bit f of kCondTable[c] tells whether condition c passes for flags NZCV = f.
    static constexpr u16 kCondTable[16] = {0xF0F0, 0x0F0F, 0xCCCC, 0x3333, 0xFF00, 0x00FF,
                                           0xAAAA, 0x5555, 0x0C0C, 0xF3F3, 0xAA55, 0x55AA,
                                           0x0A05, 0xF5FA, 0xFFFF, 0x0000};
    return (kCondTable[cond & 15] >> nzcv) & 1;
  }

  // While the processor runs, N, Z, C and V live apart from CPSR, so that an
  // instruction sets them with plain stores instead of merging them into the
  // status word: N is bit 31 of `n`, Z is set when `z` is zero. CPSR's flag
  // bits are current outside run_frame and cpu_step (flags_out), and inside
  // them wherever the whole status word is read (cpsr_now).
  struct Flags {
    u32 n = 0;
    u32 z = 1;
    u8 c = 0;  // 0 or 1
    u8 v = 0;  // 0 or 1
  };
  void flags_in() {
    const u32 s = cpu.cpsr;
    flags.n = s & psr::N;
    flags.z = (s & psr::Z) ? 0 : 1;
    flags.c = static_cast<u8>((s >> 29) & 1);
    flags.v = static_cast<u8>((s >> 28) & 1);
  }
  u32 cpsr_now() const {
    return (cpu.cpsr & ~psr::kFlagsMask) | (flags.n & psr::N) | (flags.z == 0 ? psr::Z : 0u) |
           (static_cast<u32>(flags.c) << 29) | (static_cast<u32>(flags.v) << 28);
  }
  void flags_out() { cpu.cpsr = cpsr_now(); }
  u32 nzcv_now() const {
    return ((flags.n >> 28) & 8) | (flags.z == 0 ? 4u : 0u) | (static_cast<u32>(flags.c) << 1) | flags.v;
  }
  // Condition check while the processor runs; most ARM instructions are
  // unconditional.
  bool cond_now(u32 cond) const {
    if (cond == 14) [[likely]] return true;
    switch (cond & 15) {
      case 0: return flags.z == 0;
      case 1: return flags.z != 0;
      case 2: return flags.c != 0;
      case 3: return flags.c == 0;
      case 4: return (flags.n >> 31) != 0;
      case 5: return (flags.n >> 31) == 0;
      default: return cond_holds(cond, nzcv_now());
    }
  }
  void set_nz(u32 result) {
    flags.n = result;
    flags.z = result;
  }
  // N and Z from a result and C from the shifter, V kept: logical operations.
  void set_nzc(u32 result, u32 carry) {
    flags.n = result;
    flags.z = result;
    flags.c = static_cast<u8>(carry);
  }
  void set_nzcv(u32 result, bool carry, bool overflow) {
    flags.n = result;
    flags.z = result;
    flags.c = carry;
    flags.v = overflow;
  }
  u32 alu_add(u32 a, u32 b, u32 carry_in, bool set_flags) {
    // Without a carry in, the host's own carry and overflow give C and V.
    if (__builtin_constant_p(carry_in) && carry_in == 0) {
      u32 result;
      const bool carry = __builtin_add_overflow(a, b, &result);
      if (set_flags) {
        i32 unused;
        set_nzcv(result, carry, __builtin_add_overflow(static_cast<i32>(a), static_cast<i32>(b), &unused));
      }
      return result;
    }
    const u64 wide = static_cast<u64>(a) + b + carry_in;
    const u32 result = static_cast<u32>(wide);
    if (set_flags) set_nzcv(result, (wide >> 32) != 0, ((~(a ^ b) & (a ^ result)) >> 31) != 0);
    return result;
  }
  // a - b - 1 + carry_in, computed as a + NOT b + carry_in (C set means no borrow).
  u32 alu_sub(u32 a, u32 b, u32 carry_in, bool set_flags) {
    if (__builtin_constant_p(carry_in) && carry_in == 1) {
      u32 result;
      const bool borrow = __builtin_sub_overflow(a, b, &result);
      if (set_flags) {
        i32 unused;
        set_nzcv(result, !borrow, __builtin_sub_overflow(static_cast<i32>(a), static_cast<i32>(b), &unused));
      }
      return result;
    }
    const u64 wide = static_cast<u64>(a) + static_cast<u32>(~b) + carry_in;
    const u32 result = static_cast<u32>(wide);
    if (set_flags) set_nzcv(result, (wide >> 32) != 0, (((a ^ b) & (a ^ result)) >> 31) != 0);
    return result;
  }
  u32 load32_rot(u32 addr) { return std::rotr(read32(addr), static_cast<int>((addr & 3) * 8)); }
  u32 load16_rot(u32 addr) { return rotate16(read16(addr), addr); }
  // A halfword read at an odd address comes rotated.
  static u32 rotate16(u32 h, u32 addr) { return (addr & 1) ? (h << 24) | (h >> 8) : h; }
  // The Thumb loop's transfers: work RAM, where the data lives, is served
  // inline; the rest goes through the functions above, which the compiler
  // keeps out of line there (the loop is large).
  [[gnu::always_inline]] u32 loop_load32(u32 addr) {
    return std::rotr(work_ram_load<4>(addr, [&] { return read32(addr); }), static_cast<int>((addr & 3) * 8));
  }
  [[gnu::always_inline]] u32 loop_load16(u32 addr) {
    return rotate16(work_ram_load<2>(addr, [&] { return u32{read16(addr)}; }), addr);
  }
  [[gnu::always_inline]] void loop_store32(u32 addr, u32 value) {
    work_ram_save<4>(addr, value, [&] { write32(addr, value); });
  }
  [[gnu::always_inline]] void loop_store16(u32 addr, u16 value) {
    work_ram_save<2>(addr, value, [&] { write16(addr, value); });
  }
  u32 load16_signed(u32 addr) {
    if (addr & 1) return static_cast<u32>(static_cast<i32>(static_cast<i8>(read8(addr))));
    return static_cast<u32>(static_cast<i32>(static_cast<i16>(read16(addr))));
  }
  void raise_swi();
  void enter_irq();
  // A software interrupt: the real BIOS's entry, or the built-in call.
  void do_swi(u32 number);
  // Replaces CPSR by the mode's SPSR (kept when the mode has none).
  void restore_cpsr() {
    if (has_spsr()) set_cpsr(get_spsr());
  }
  // Instruction handlers, indexed by bits 27-20 and 7-4 (ARM) or by the top
  // ten bits (Thumb). They move pc only when they branch (setting
  // cpu.branched); the caller steps it on otherwise.
  using ArmOp = void (*)(Gba&, u32);
  using ThumbOp = void (*)(Gba&, u16);
  static const std::array<ArmOp, 4096> kArmOps;
  static const std::array<ThumbOp, 1024> kThumbOps;

  // ================================== scheduler, DMA, timers (scheduler.cpp)
  u32 cycles_until_event() const;
  // Hands the timers, sound and video the cycles of the steps finished in
  // the current batch (before anything observes or changes them).
  void sync_units();
  // Cycles until the next timer overflow; kNoOverflow while no timer counts by itself.
  static constexpr u32 kNoOverflow = 0xFFFFFFFF;
  u32 timer_cycles_to_overflow() const;
  void request_irq(Irq source) {
    io_set(io::IF, static_cast<u16>(io_get(io::IF) | (1u << static_cast<int>(source))));
    end_batch();
  }
  void dma_write_control(int ch, u16 value);
  void dma_trigger(DmaTiming timing);
  void dma_fifo_request(int fifo);
  void dma_run(int ch);
  void timer_write_control(int t, u16 value);
  void timers_advance(u32 cycles);
  void timer_overflow(int t);
  // Line timing of the video unit (drawing itself is video.cpp).
  void video_advance(u32 cycles);

  // ================================================= video (video.cpp)
  void video_render_line(int line);
  // Reloads both internal reference points of BG2 (n = 0) or BG3 (n = 1).
  void video_write_bg_ref(int n);
  // After a halfword write to BGxX or BGxY at `offset`: reloads that one point.
  void video_bg_ref_written(u32 offset);
  // Before DISPCNT takes `value`: starts the wait of what it switches on.
  void video_dispcnt_written(u16 value);
  // DISPCNT as the given line is drawn with: a layer switched on, or the
  // picture after forced blank, shows from the third line after the switch.
  u16 video_line_dispcnt(int line);
  // After video memory or the picture changed other than through the bus
  // (a reset, a load, a BIOS clear): every row is drawn afresh.
  void forget_drawn_lines() {
    drawn.kept.fill(false);
    drawn.written = DrawnLines::kPictureMemory | DrawnLines::kOam;
  }

  // ================================================= sound (sound.cpp)
  void sound_reset();
  void sound_write(u32 offset, u16 value, u16 old);
  void sound_trigger(int ch);
  void sound_fifo_push(int fifo, u32 value, int bytes);
  void sound_timer_overflow(int t);
  void sound_advance(u32 cycles);
  void sound_frame_sequencer();
  void sound_sample();

  // ================================================= EEPROM (eeprom.cpp)
  bool eeprom_at(u32 addr) const;
  void eeprom_write_bit(u16 value);
  u16 eeprom_read_bit();
  void eeprom_command(u32 units);
  void load_save();

  // ================================================= BIOS (bios.cpp)
  void bios_install();
  // Returns false when the call must wait (the SWI then executes again).
  bool hle_swi(u32 number);
  void hle_soft_reset();
  void hle_register_ram_reset(u32 flags);
  void hle_cpu_set(bool fast);
  void hle_bg_affine_set();
  void hle_obj_affine_set();
  void hle_bit_unpack();
  void hle_lz77(bool to_vram);
  void hle_huffman();
  void hle_rl(bool to_vram);
  void hle_diff_unfilter(bool sixteen_bit, bool to_vram);
  void write_decompressed(u32 addr, const std::vector<u8>& bytes, bool halfwords);
  // Adjusts the parsed snapshot console for this console's BIOS setting;
  // false when the snapshot's moment cannot be converted.
  bool convert_bios_mode(Gba& snapshot, bool snapshot_bios_loaded) const;

  // ================================================= widescreen (widescreen.cpp)
  // Clears the scene and, with a margin, lets the hook fill it.
  void wide_detect_scene();
  // The screen entry of level tile (tx, ty) of a background drawn from a level map.
  u16 wide_level_entry(int bg, u32 tx, u32 ty) const;

  // Stored halfword of the I/O array (no side effects).
  u16 io_get(u32 offset) const { return get16(io.data() + offset); }
  void io_set(u32 offset, u16 value) { put16(io.data() + offset, value); }

  // ======================================================= state
  // Members in a fixed order; the snapshot stores them field by field.

  bool trace = false;  // log unimplemented BIOS calls
  std::vector<u8> rom;
  std::filesystem::path save_path;
  // Why the battery file that is there could not be read (empty when it was
  // read or there is none). The game's saves are then dropped, never written
  // over the player's real save.
  std::string save_unreadable;
  alignas(4) std::array<u8, kBiosSize> bios{};
  alignas(4) std::array<u8, kEwramSize> ewram{};
  alignas(4) std::array<u8, kIwramSize> iwram{};
  alignas(4) std::array<u8, kIoSize> io{};
  alignas(4) std::array<u8, kPaletteSize> palette{};
  alignas(4) std::array<u8, kVramSize> vram{};
  alignas(4) std::array<u8, kOamSize> oam{};
  alignas(4) std::array<u8, kSaveRamSize> save_ram{};
  bool has_eeprom = false;
  u32 eeprom_size = 8192;
  Eeprom eeprom{};
  bool bios_loaded = false;
  bool boot_bios = false;  // with a real BIOS, reset runs its start-up
  bool save_dirty = false;
  u32 dirty_frames = 0;
  // Off while looking ahead: frames that will be thrown away never reach
  // the battery file.
  bool battery_writes = true;

  Cpu cpu{};
  Flags flags{};  // derived: CPSR holds them whenever the processor stops

  // 64 bits: one step can charge far more than a frame (a long BIOS
  // decompression, DMAs started by DMAs, DMAs piling up while halted).
  i64 step_cycles = 0;
  bool halted = false;
  bool intr_wait = false;
  u32 bios_latch = 0xE129F000;
  u32 open_bus_value = 0;
  // While Thumb steps run from the fetch window, the open-bus value is the
  // step's own halfword (at cpu.pc in the window), twice: a step then records
  // nothing.
  bool open_bus_at_pc = false;
  std::array<i32, 16> wait_n{};
  std::array<i32, 16> wait_s{};
  u16 keys = 0;

  // Batches: the units see the cycles of finished steps at the next event.
  // The cycles of finished steps the units have not seen are kept as what is
  // left of them before the next event: a step then costs one subtraction
  // and a sign test.
  i64 cycles_left = 0;
  u32 event_horizon = 0;  // pending cycles reaching this bring an event
  u32 pending_cycles() const { return static_cast<u32>(event_horizon - cycles_left); }
  void clear_pending() { cycles_left = event_horizon; }
  // Adds a finished step's cycles; false once they reach the event. On x86-64
  // the subtraction's own flags are tested, without reading the count back.
  [[gnu::always_inline]] bool spend(i64 cycles) {
#if defined(__x86_64__) && defined(__GCC_ASM_FLAG_OUTPUTS__)
    bool some_left;
    asm("subq %2, %0" : "+m"(cycles_left), "=@ccg"(some_left) : "r"(cycles) : "cc");
    return some_left;
#else
    cycles_left -= cycles;
    return cycles_left > 0;
#endif
  }
  // Moves the event, keeping what is pending.
  void set_horizon(u32 horizon) {
    cycles_left += static_cast<i64>(horizon) - event_horizon;
    event_horizon = horizon;
  }
  // Skips the repeating iterations of side-effect-free loops up to the next
  // event. The program always has it on; tests compare it with it off.
  bool idle_skip = true;

  std::array<Dma, 4> dma{};
  std::array<Timer, 4> timers{};
  // Cycles from the last count to the next overflow (kNoOverflow: none
  // runs); set wherever the timers count or are switched.
  u32 timer_due = kNoOverflow;

  Video video{};
  std::array<u16, kScreenWidth * kScreenHeight> framebuffer{};

  // Lines are drawn again only when something they show may have changed.
  // Copies of video memory are kept from the start of a frame to compare
  // with the next frame's; within a frame any bus write to video memory stops
  // the reuse for the lines that follow. A line is reused when it was drawn
  // from the kept copies with the same display registers and reference points.
  // The program always has it on; tests compare it with it off.
  bool line_reuse = true;
  struct DrawnLines {
    // What a line's picture depends on besides video memory.
    struct Inputs {
      std::array<u8, io::kLineRegisters> regs{};
      std::array<i32, 4> refs{};
      bool operator==(const Inputs&) const = default;
    };
    // A copy of one video memory; not valid when a frame skipped updating it.
    template <std::size_t N>
    struct Kept {
      std::array<u8, N> bytes{};
      bool valid = false;
    };
    Kept<kOamSize> oam;
    Kept<kPaletteSize> palette;
    Kept<kVramSize> vram;
    bool picture_same = false;  // palette and VRAM at line 0 equalled their copies
    bool oam_same = false;      // OAM at line 0 equalled its copy
    // What the bus wrote since line 0: palette or VRAM, and OAM.
    static constexpr u8 kPictureMemory = 1;
    static constexpr u8 kOam = 2;
    u8 written = 0;
    std::array<bool, kScreenHeight> kept{};  // the row was drawn from the copies
    std::array<Inputs, kScreenHeight> inputs{};
  };
  DrawnLines drawn;

  // The snapshot plus what lives beside it: the battery write countdown, the
  // widescreen scene and frame, and the rows kept for reuse, so that the
  // frames after a return draw no more than they would have.
  struct Checkpoint {
    std::vector<u8> snapshot;
    u32 dirty_frames = 0;
    Scene scene;
    std::vector<u16> wide_framebuffer;
    DrawnLines drawn;
  };

  // renderer line buffers; the layers hold palette entries (0-511), except
  // BG2 in bitmap modes 3 and 5, which holds colours
  u16 bg_line[4][kLineWidth]{};
  u8 bg_opaque[4][kLineWidth]{};
  std::array<u16, kLineWidth> obj_line{};
  std::array<u8, kLineWidth> obj_prio{};    // 4 = no object
  std::array<u8, kLineWidth> obj_blend{};   // 1 = semi-transparent
  std::array<u8, kLineWidth> obj_window{};  // 1 = object-window pixel
  // Objects touching each screen line, in OAM order; rebuilt whenever OAM
  // differs from the copy they were built from.
  std::array<u8, kOamSize> obj_lists_oam{};
  bool obj_lists_valid = false;
  std::array<u8, kScreenHeight> obj_list_count{};
  std::array<std::array<u8, 128>, kScreenHeight> obj_list{};

  // widescreen state
  int wide_margin = 0;
  std::vector<u16> wide_framebuffer;
  // Decided before line 0 of each frame; empty (black margins) when nothing
  // was recognised or there is no hook.
  Scene scene;
  SceneHook scene_hook = nullptr;

  bool frame_done = false;
  u64 frame_count = 0;

  Sound sound{};
  // Derived: not part of the machine state.
  std::array<ToneStep, 3> tone_steps{};
  std::vector<i16> audio_out;  // interleaved left/right
  std::size_t audio_begin = 0;  // samples at the front of audio_out already dropped

 private:
  // ======================================================= bus
  const u8* work_ram_access(u32 addr, u32 mask, const u8* mem, i32 cycles) {
    step_cycles += cycles;
    return mem + (addr & mask);
  }
  u8* work_ram_store(u32 addr, u32 mask, u8* mem, i32 cycles) {
    step_cycles += cycles;
    loop_dirty = true;
    return mem + (addr & mask);
  }
  // Past the end of the cartridge the bus shows the address's own halfword.
  u16 rom_read16(u32 addr) const {
    const u32 off = addr & 0x1FFFFFE;
    if (off + 1 < rom.size()) [[likely]] return get16(rom.data() + off);
    if (off < rom.size()) return rom[off];
    return static_cast<u16>(addr >> 1);
  }
  void move_fetch_window(u32 addr);
  // After the machine state was replaced: what the interrupted step and
  // frame held no longer applies, and unheard sound belongs to the old state.
  void forget_step();

  // ======================================================= processor
  bool irq_pending() const {
    return (io[io::IME] & 1) && (io_get(io::IE) & io_get(io::IF)) && !(cpu.cpsr & psr::I);
  }
  void execute();
  // cpu_step without taking the flags in and out (inside a frame).
  void step_with_irq();
  // One step at pc (which cpu.pc holds) in a known state; moves pc on to
  // the next instruction and returns whether the step branched.
  // Where a run of steps reads its code: the host address of the next
  // instruction while it is inside the fetch window, and the window's end;
  // empty (at == end) when the next fetch looks at the window again.
  struct FetchCursor {
    const u8* at = nullptr;
    const u8* end = nullptr;
  };
  template <bool kThumb>
  bool step(u32& pc, FetchCursor& code);
  template <bool kThumb>
  void run_steps();
  void run_thumb();
  void run_batch();
  // Ends the batch after the current step: the next one checks for an
  // interrupt or a halt. Called wherever IE, IF, IME, CPSR or halted change.
  void end_batch() {
    batch_break = true;
    set_horizon(0);
  }
  void loop_branch();

  // ======================================================= scheduler, DMA, timers
  // Time to advance after a step, at least one cycle. The cap (over a minute)
  // keeps the line and timer counters in range after an absurdly long step.
  // Only built-in BIOS calls can take that long, and they cap their own
  // charge, so the steps inside a batch are added without this check.
  static u32 step_charge(i64 cycles) {
    constexpr i64 kMaxStepCharge = i64{1} << 30;
    if (static_cast<u64>(cycles - 1) < static_cast<u64>(kMaxStepCharge - 1)) [[likely]] return static_cast<u32>(cycles);
    return cycles <= 0 ? 1 : static_cast<u32>(kMaxStepCharge);
  }
  void advance_units(u32 cycles);
  u32 batch_horizon() const;
  u32 dma_count_from(int ch) const;
  // Counter wrap of timer t with the ticks left after the wrap.
  void timer_wrap(int t, u32 ticks);

  // ======================================================= fetch window
  const u8* fetch_mem = nullptr;
  u32 fetch_base = 0;
  u32 fetch_span = 0;  // 0: every fetch goes through the bus
  i32 fetch_wait16 = 0;
  i32 fetch_wait32 = 0;

  // ======================================================= idle loops
  struct LoopState {
    std::array<u32, 16> r;
    u32 control;  // CPSR without the flags
    u32 n;
    u32 z;
    u16 cv;  // Flags::c and Flags::v as one halfword
    u32 open_bus_value;
    u32 bios_latch;
  };
  bool batch_break = false;  // the batch ends after this step
  bool loop_watch = false;  // inside a batch with idle_skip on
  bool loop_dirty = true;   // the iteration since loop_pc had side effects
  bool loop_armed = false;  // loop_state holds the state at loop_pc
  u32 loop_pc = 0;
  u64 loop_mark = 0;
  LoopState loop_state{};
};

}  // namespace talvenmor::gba
