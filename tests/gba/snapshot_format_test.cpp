// The core snapshot's byte layout, its error messages, the older layout, and
// what loading resets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

// Checks the byte layout of the snapshot that save_state writes and load_state reads back. Every
// test builds its consoles with console() and compares whole byte vectors: the layout test changes
// one field at a time and checks which bytes move, the round trip saves, loads and saves again,
// and the rejection test feeds edited copies and expects false, an exact message and an unchanged
// console. Other tests cover an older layout with longer FIFO records, the state that loading
// clears, and snapshots made with the other BIOS setting. kTotal is the length every current
// snapshot must have.
constexpr std::size_t kTotal = 506740;

// Word 0 is ARM B to itself, so the cartridge only spins. The Thumb SWI 5 at 0x100 is never run
// here; the last BIOS test unwinds a call to land on it. The empty path means no battery file.
std::unique_ptr<Gba> console() {
  std::vector<u8> rom(1024, 0);
  put32(rom.data(), 0xEAFFFFFE);
  put16(rom.data() + 0x100, 0xDF05);  // a Thumb VBlankIntrWait call
  return std::make_unique<Gba>(std::move(rom), std::filesystem::path());
}

// Header: an 8-byte magic, a 32-bit version at 8, a 32-bit build value at 12, and the BIOS setting
// byte at 16. Machine fields start at 17.
TEST(SnapshotFormat, HeaderTotalAndFieldOffsets) {
  auto g = console();
  const auto s0 = g->save_state();
  ASSERT_EQ(s0.size(), kTotal);
  EXPECT_EQ(std::string(s0.begin(), s0.begin() + 8), "REDOZEDO");
  EXPECT_EQ(get32(s0.data() + 8), 1u);
  EXPECT_EQ(get32(s0.data() + 12), 0xCD56F5CBu);
  EXPECT_EQ(s0[16], 0);

  // One layout probe: the expected offset, a setter that changes a single member of a fresh
  // console, and the little-endian bytes it must produce there.
  struct Field {
    std::size_t offset;
    std::function<void(Gba&)> set;
    std::vector<u8> bytes;
  };
  // Offsets are region starts plus an index, e.g. 262161 + 5 is iwram[5], because iwram follows
  // the 262144 bytes of ewram that start at 17. Record strides are 16 bytes per DMA channel, 12
  // per timer, 56 per square channel and 44 per FIFO. Multi-byte values are little-endian: r12 =
  // 0x11223344 gives 44 33 22 11.
  const Field fields[] = {
      {17, [](Gba& x) { x.ewram[0] = 0xA1; }, {0xA1}},
      {262161 + 5, [](Gba& x) { x.iwram[5] = 0xA2; }, {0xA2}},
      {294929 + 0x80, [](Gba& x) { x.io[0x80] = 0xA3; }, {0xA3}},
      {296977 + 0x17FFF, [](Gba& x) { x.vram[0x17FFF] = 0xA4; }, {0xA4}},
      {396305 + 0x7FFF, [](Gba& x) { x.save_ram[0x7FFF] = 0xA5; }, {0xA5}},
      {295953 + 0x3FF, [](Gba& x) { x.palette[0x3FF] = 0xB1; }, {0xB1}},
      {395281, [](Gba& x) { x.oam[0] = 0xB2; }, {0xB2}},
      {429073, [](Gba& x) { x.save_dirty = true; }, {1}},
      {429074 + 4 * 12, [](Gba& x) { x.cpu.r[12] = 0x11223344; }, {0x44, 0x33, 0x22, 0x11}},
      {429138, [](Gba& x) { x.cpu.cpsr = 0x6000003F; }, {0x3F, 0, 0, 0x60}},
      {429142 + 4 * 5, [](Gba& x) { x.cpu.bank_sp[5] = 0x03007F10; }, {0x10, 0x7F, 0x00, 0x03}},
      {429166 + 4, [](Gba& x) { x.cpu.bank_lr[1] = 0xAABBCCDD; }, {0xDD, 0xCC, 0xBB, 0xAA}},
      {429190 + 4 * 2, [](Gba& x) { x.cpu.spsr[2] = 0x12345678; }, {0x78, 0x56, 0x34, 0x12}},
      {429214 + 4 * 4, [](Gba& x) { x.cpu.fiq_hi[4] = 0xC1C2C3C4; }, {0xC4, 0xC3, 0xC2, 0xC1}},
      {429234, [](Gba& x) { x.cpu.usr_hi[0] = 0xD1D2D3D4; }, {0xD4, 0xD3, 0xD2, 0xD1}},
      {429254, [](Gba& x) { x.cpu.pc = 0x08001234; }, {0x34, 0x12, 0x00, 0x08}},
      {429258, [](Gba& x) { x.halted = true; }, {1}},
      {429259, [](Gba& x) { x.intr_wait = true; }, {1}},
      {429260, [](Gba& x) { x.bios_latch = 0x11223344; }, {0x44, 0x33, 0x22, 0x11}},
      {429264, [](Gba& x) { x.open_bus_value = 0x55667788; }, {0x88, 0x77, 0x66, 0x55}},
      {429268 + 4 * 15, [](Gba& x) { x.wait_n[15] = 0x7F; }, {0x7F, 0, 0, 0}},
      {429332 + 4 * 8, [](Gba& x) { x.wait_s[8] = 0x6E; }, {0x6E, 0, 0, 0}},
      {429396, [](Gba& x) { x.keys = 0x0301; }, {0x01, 0x03}},
      {429398, [](Gba& x) { x.dma[0].src = 0x02000004; }, {0x04, 0x00, 0x00, 0x02}},
      {429398 + 16 + 4, [](Gba& x) { x.dma[1].dst = 0x040000A0; }, {0xA0, 0x00, 0x00, 0x04}},
      {429398 + 16 * 2 + 8, [](Gba& x) { x.dma[2].count = 0x4000; }, {0x00, 0x40, 0, 0}},
      {429398 + 16 * 3 + 12, [](Gba& x) { x.dma[3].control = 0x8421; }, {0x21, 0x84, 0, 0}},
      {429462, [](Gba& x) { x.timers[0].counter = 0xBEEF; }, {0xEF, 0xBE}},
      {429462 + 12 + 2, [](Gba& x) { x.timers[1].reload = 0xCAFE; }, {0xFE, 0xCA}},
      {429462 + 12 * 3 + 4, [](Gba& x) { x.timers[3].control = 0xC7; }, {0xC7, 0, 0, 0}},
      {429462 + 12 * 2 + 8, [](Gba& x) { x.timers[2].accum = 0x3FF; }, {0xFF, 0x03}},
      {429510, [](Gba& x) { x.video.line_cycles = 1000; }, {0xE8, 0x03, 0, 0}},
      {429514, [](Gba& x) { x.video.vcount = 227; }, {227, 0, 0, 0}},
      {429518, [](Gba& x) { x.video.in_hblank = true; }, {1}},
      {429519 + 4, [](Gba& x) { x.video.ref_x[1] = -2; }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {429527, [](Gba& x) { x.video.ref_y[0] = 0x123; }, {0x23, 0x01, 0, 0}},
      {429535 + 2 * (240 * 160 - 1), [](Gba& x) { x.framebuffer[240 * 160 - 1] = 0x7C1F; }, {0x1F, 0x7C}},
      {506335, [](Gba& x) { x.frame_count = 0x0102030405ull; }, {5, 4, 3, 2, 1, 0, 0, 0}},
      {506343, [](Gba& x) { x.sound.square[0].enabled = true; }, {1, 0, 0, 0}},
      {506343 + 56 + 12, [](Gba& x) { x.sound.square[1].phase = 0x7FFFF; }, {0xFF, 0xFF, 0x07, 0}},
      {506343 + 16, [](Gba& x) { x.sound.square[0].length = 63; }, {63, 0, 0, 0}},
      {506343 + 56 + 20, [](Gba& x) { x.sound.square[1].length_enable = true; }, {1, 0, 0, 0}},
      {506343 + 24, [](Gba& x) { x.sound.square[0].volume = 15; }, {15, 0, 0, 0}},
      {506343 + 56 + 32, [](Gba& x) { x.sound.square[1].env_timer = 5; }, {5, 0, 0, 0}},
      {506343 + 40, [](Gba& x) { x.sound.square[0].sweep_period = 7; }, {7, 0, 0, 0}},
      {506343 + 48, [](Gba& x) { x.sound.square[0].sweep_timer = 6; }, {6, 0, 0, 0}},
      {506455, [](Gba& x) { x.sound.wave.enabled = true; }, {1, 0, 0, 0}},
      {506455 + 8, [](Gba& x) { x.sound.wave.position = 0x1F0000; }, {0, 0, 0x1F, 0}},
      {506455 + 12, [](Gba& x) { x.sound.wave.length = 256; }, {0, 1, 0, 0}},
      {506455 + 16, [](Gba& x) { x.sound.wave.length_enable = true; }, {1, 0, 0, 0}},
      {506475 + 31, [](Gba& x) { x.sound.wave_ram[31] = 0x5A; }, {0x5A}},
      {506507, [](Gba& x) { x.sound.noise.enabled = true; }, {1, 0, 0, 0}},
      {506507 + 4, [](Gba& x) { x.sound.noise.shift = 0x7F; }, {0x7F, 0, 0, 0}},
      {506507 + 8, [](Gba& x) { x.sound.noise.length = 40; }, {40, 0, 0, 0}},
      {506507 + 12, [](Gba& x) { x.sound.noise.volume = 9; }, {9, 0, 0, 0}},
      {506507 + 20, [](Gba& x) { x.sound.noise.env_timer = 3; }, {3, 0, 0, 0}},
      {506507 + 24, [](Gba& x) { x.sound.noise.length_enable = true; }, {1, 0, 0, 0}},
      {506507 + 32, [](Gba& x) { x.sound.noise.timer_accum = 0x200; }, {0, 2, 0, 0}},
      {506543 + 31, [](Gba& x) { x.sound.fifo[0].buffer[31] = 0x99; }, {0x99}},
      {506543 + 32, [](Gba& x) { x.sound.fifo[0].read_pos = 31; }, {31, 0, 0, 0}},
      {506543 + 44 + 36, [](Gba& x) { x.sound.fifo[1].count = 32; }, {32, 0, 0, 0}},
      {506543 + 44 + 40, [](Gba& x) { x.sound.fifo[1].sample = -2; }, {0xFE, 0, 0, 0}},
      {506631, [](Gba& x) { x.sound.sample_accum = 511; }, {0xFF, 1}},
      {506635, [](Gba& x) { x.sound.seq_accum = 0x7FFF; }, {0xFF, 0x7F, 0, 0}},
      {506639, [](Gba& x) { x.sound.seq_step = 7; }, {7}},
      {506643, [](Gba& x) { x.eeprom_size = 512; }, {0, 2, 0, 0}},
      {506647 + 80, [](Gba& x) { x.eeprom.bits[80] = 1; }, {1}},
      {506728, [](Gba& x) { x.eeprom.write_count = 0x51; }, {0x51, 0, 0, 0}},
      {506732, [](Gba& x) { x.eeprom.address = 0x1FF8; }, {0xF8, 0x1F, 0, 0}},
      {506736, [](Gba& x) { x.eeprom.read_count = 3; }, {3, 0, 0, 0}},
  };
  // Each probe uses a fresh console, so its setter is the only difference from s0.
  for (const Field& f : fields) {
    auto h = console();
    f.set(*h);
    const auto s = h->save_state();
    ASSERT_EQ(s.size(), kTotal);
    for (std::size_t i = 0; i < f.bytes.size(); ++i) EXPECT_EQ(s[f.offset + i], f.bytes[i]) << f.offset << "+" << i;
    // Nothing else moved.
    std::size_t differing = 0;
    // Counts changed bytes over the whole snapshot. The limit is bytes.size() rather than an exact
    // match, because expected bytes that equal the default (the zeros in {0x7F, 0, 0, 0}) do not
    // differ. A value written twice, or fields that shift, would exceed it.
    for (std::size_t i = 0; i < kTotal; ++i) differing += s[i] != s0[i];
    EXPECT_LE(differing, f.bytes.size()) << f.offset;
  }
}

// Saving b after it loads a's bytes must give identical bytes and an equal debug_state. A field
// that is saved but not restored, or restored wrongly, would fail here.
TEST(SnapshotFormat, RoundTripIsExact) {
  auto a = console();
  // Each word gets i * 2654435761 modulo 2^32, so the words vary across ewram. For example, i = 4
  // gives 10617743044 - 2 * 4294967296 = 2027808452.
  for (u32 i = 0; i < kEwramSize; i += 4) put32(a->ewram.data() + i, i * 2654435761u);
  a->cpu.r = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // These brace lists fill the channel members in declaration order, with non-default values.
  a->sound.square[0] = {true, 0x12345, 17, true, 9, 3, 4, 5};
  a->sound.noise = {true, 0x55, 3, 7, 2, true, 99};
  a->sound.fifo[0].buffer[31] = 0x77;
  a->sound.fifo[0].count = 5;
  a->frame_count = 12345;
  const auto bytes = a->save_state();
  auto b = console();
  std::string error;
  ASSERT_TRUE(b->load_state(bytes, &error)) << error;
  EXPECT_EQ(b->save_state(), bytes);
  EXPECT_EQ(b->debug_state(), a->debug_state());
}

TEST(SnapshotFormat, RejectedSnapshotsGiveTheirMessageAndChangeNothing) {
  auto a = console();
  a->frame_count = 77;
  const auto good = a->save_state();
  // Returns a copy of the good snapshot with one edit applied.
  auto with = [&](std::function<void(std::vector<u8>&)> edit) {
    auto s = good;
    edit(s);
    return s;
  };
  const std::string truncated = "The save state is truncated.";
  const std::string version =
      "This save state was made by a different version of Talvenmor and can't be loaded.";
  const std::string build = "This save state was made by a different build of Talvenmor and can't be loaded.";
  const std::string not_ours = "This is not a Talvenmor save state.";
  struct Case {
    std::vector<u8> bytes;
    std::string message;
  };
  // These cases show the order of the checks. A 7-byte prefix is truncated. A wrong magic is not
  // ours. A 10-byte prefix with the magic intact reports a version mismatch, not truncation. A
  // 16-byte prefix lacks the BIOS byte and is truncated. A build mismatch follows. The body is
  // then checked for exact length.
  const Case cases[] = {
      {{}, truncated},
      {std::vector<u8>(good.begin(), good.begin() + 7), truncated},
      {with([](auto& s) { s[0] = 'X'; }), not_ours},
      {std::vector<u8>(good.begin(), good.begin() + 10), version},
      {with([](auto& s) { put32(s.data() + 8, 2); }), version},
      {std::vector<u8>(good.begin(), good.begin() + 16), truncated},
      {with([](auto& s) { put32(s.data() + 12, 0x12345678); }), build},
      {std::vector<u8>(good.begin(), good.end() - 1), truncated},
      {std::vector<u8>(good.begin(), good.begin() + 300000), truncated},
      {with([](auto& s) { s.push_back(0); }), "The save state has unexpected extra data."},
      // Values this core never writes, which would index memory or stall the frame loop.
      {with([](auto& s) { put32(s.data() + 506643, 0xFFFFFFFF); }), not_ours},  // EEPROM size
      {with([](auto& s) { put32(s.data() + 506643, 4096); }), not_ours},
      {with([](auto& s) { put32(s.data() + 506543 + 32, 32); }), not_ours},  // FIFO A read position
      {with([](auto& s) { put32(s.data() + 506543 + 44 + 36, 33); }), not_ours},  // FIFO B count
      {with([](auto& s) { put32(s.data() + 429514, 228); }), not_ours},  // VCOUNT
      {with([](auto& s) { put32(s.data() + 429510, 1232); }), not_ours},  // line cycles
      {with([](auto& s) { put32(s.data() + 429510, 0xFFFFB800); }), not_ours},
      {with([](auto& s) { put32(s.data() + 506631, 512); }), not_ours},  // sample accumulator
      {with([](auto& s) { put32(s.data() + 506635, 0x8000); }), not_ours},  // sequencer accumulator
      {with([](auto& s) { put32(s.data() + 429332 + 4 * 8, 0x41000003); }), not_ours},  // ROM wait state
      {with([](auto& s) { put32(s.data() + 429268, 2); }), not_ours},  // BIOS wait state
      {with([](auto& s) { put32(s.data() + 429254, 0x08000002); }), not_ours},  // ARM pc off its word
      {with([](auto& s) {
         // Sets the Thumb bit so that an odd pc is judged as Thumb. It is still rejected.
         s[429138] |= 0x20;  // Thumb
         put32(s.data() + 429254, 0x08000001);
       }),
       not_ours},
  };
  // b differs from a in ewram and in having run a frame. A load that failed only after writing
  // some fields would show in the comparison with before.
  auto b = console();
  b->ewram[100] = 0x42;
  b->run_frame();
  const auto before = b->save_state();
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(b->load_state(c.bytes, &error)) << c.message;
    EXPECT_EQ(error, c.message) << c.bytes.size();
    // Passing no error pointer must also be accepted, with the same false result.
    EXPECT_FALSE(b->load_state(c.bytes));  // the message is optional
  }
  EXPECT_EQ(b->save_state(), before);
}

// The build value at 12 selects the older layout. In that layout each FIFO record is followed by
// 44 bytes that are read and dropped. Saving after the load must give the current layout exactly.
TEST(SnapshotFormat, OlderLayoutWithLongFifoRecordsLoads) {
  auto a = console();
  for (int f = 0; f < 2; ++f) {
    for (u32 i = 0; i < 32; ++i) a->sound.fifo[f].buffer[i] = static_cast<u8>(i + 16 * f);
    a->sound.fifo[f].read_pos = 3 + f;
    a->sound.fifo[f].count = 20 + f;
    a->sound.fifo[f].sample = static_cast<i8>(-5 - f);
  }
  a->eeprom.read_count = 12;
  const auto current = a->save_state();
  // Each 44-byte FIFO record is followed by 44 bytes the loader skips.
  std::vector<u8> old(current.begin(), current.begin() + 506543);
  for (int f = 0; f < 2; ++f) {
    const auto rec = current.begin() + 506543 + 44 * f;
    old.insert(old.end(), rec, rec + 44);
    // The 0xEE filler shows that the skipped bytes never reach the machine.
    old.insert(old.end(), 44, static_cast<u8>(0xEE));
  }
  // Resumes at the sample accumulator: 506631 = 506543 + 2 * 44, the end of the two current FIFO
  // records.
  old.insert(old.end(), current.begin() + 506631, current.end());
  put32(old.data() + 12, 0x6B46E523);
  // 506740 + 2 * 44 = 506828.
  ASSERT_EQ(old.size(), 506828u);
  auto b = console();
  std::string error;
  ASSERT_TRUE(b->load_state(old, &error)) << error;
  EXPECT_EQ(b->save_state(), current);
  // Cut or extended, the older layout is checked as strictly.
  old.pop_back();
  EXPECT_FALSE(b->load_state(old, &error));
  EXPECT_EQ(error, "The save state is truncated.");
}

TEST(SnapshotFormat, LoadingResetsTheTransientState) {
  auto a = console();
  a->save_dirty = true;
  a->ewram[0] = 1;
  const auto bytes = a->save_state();
  auto b = console();
  // Each step below sets state that the snapshot does not carry. load_state must clear all of it
  // except the margin.
  b->set_wide_margin(10);
  b->write8(0x0E000000, 0x12);  // a pending battery write
  b->dirty_frames = 30;
  // Queues generated audio, which must be gone after the load: take_audio returns 0.
  b->sound_advance(512 * 100);
  b->scene.active = true;
  b->scene.ref_bg = 1;
  b->scene.bg[1].mode = MarginMode::LevelMap;
  b->step_cycles = 9;
  b->cpu.branched = true;
  b->frame_done = true;
  ASSERT_TRUE(b->load_state(bytes));
  EXPECT_FALSE(b->save_dirty);
  EXPECT_EQ(b->dirty_frames, 0u);
  std::vector<i16> audio;
  EXPECT_EQ(b->take_audio(audio), 0u);
  EXPECT_FALSE(b->scene.active);
  EXPECT_EQ(b->scene.ref_bg, -1);
  EXPECT_EQ(b->scene.bg[1].mode, MarginMode::OwnMap);
  EXPECT_EQ(b->step_cycles, 0);
  EXPECT_FALSE(b->cpu.branched);
  EXPECT_FALSE(b->frame_done);
  EXPECT_EQ(b->ewram[0], 1);
  // The margin is the application's setting, not part of the machine.
  EXPECT_EQ(b->wide_margin, 10);
  // save_ram comes from the snapshot, where a's battery memory was never written. So the 0x12 that
  // b wrote before loading is replaced by 0xFF.
  EXPECT_EQ(b->save_ram[0], 0xFF);
}

TEST(SnapshotFormat, OtherBiosSettingConvertsOnlyOutsideInterrupts) {
  auto a = console();
  auto bytes = a->save_state();
  // Only the setting byte differs. At this moment the CPU is in System mode spinning in ROM, so
  // the snapshot can be converted.
  bytes[16] = 1;  // as if made with a real BIOS; the machine runs the cartridge
  auto b = console();
  std::string error;
  EXPECT_TRUE(b->load_state(bytes, &error)) << error;

  // 0x92 is IRQ mode with IRQs masked. The snapshot is now taken while an interrupt was running,
  // which can't be converted.
  a->set_cpsr(0x92);  // IRQ mode: an interrupt was running
  bytes = a->save_state();
  bytes[16] = 1;
  const auto before = b->save_state();
  EXPECT_FALSE(b->load_state(bytes, &error));
  EXPECT_EQ(error,
            "This save state was made with a different BIOS setting at a moment that can't be converted "
            "(the BIOS or an interrupt was running). Switch the BIOS setting back to load it.");
  // The refused load must leave b exactly as it was.
  EXPECT_EQ(b->save_state(), before);
  // With the same setting the moment does not matter.
  bytes[16] = 0;
  EXPECT_TRUE(b->load_state(bytes, &error)) << error;

  // Inside the real BIOS's wait, called from the cartridge: the call is
  // unwound so that its SWI, read from the ROM, runs again in the built-in BIOS.
  auto c = console();
  c->cpu.cpsr = 0x3F;        // System, Thumb
  // 0x93 is Supervisor, ARM, IRQs masked, as inside a SWI. spsr[3] keeps the caller's System,
  // Thumb state.
  c->set_cpsr(0x93);     // Supervisor, inside the call
  c->cpu.spsr[3] = 0x3F;
  // The Thumb SWI is 2 bytes long, so unwinding steps back from lr 0x08000102 to 0x08000100 and
  // restores the CPSR from spsr[3]. This is what the checks below expect.
  c->cpu.r[14] = 0x08000102;  // returns after the SWI at 0x08000100
  c->cpu.pc = 0x00000200;
  bytes = c->save_state();
  bytes[16] = 1;
  ASSERT_TRUE(b->load_state(bytes, &error)) << error;
  EXPECT_EQ(b->cpu.pc, 0x08000100u);
  EXPECT_EQ(b->cpu.cpsr, 0x3Fu);
  // The conversion only moves pc and CPSR. The ROM still holds the SWI, which runs again in the
  // built-in BIOS.
  EXPECT_EQ(b->rom.size(), 1024u);
  EXPECT_EQ(get16(b->rom.data() + 0x100), 0xDF05);
}

}  // namespace
}  // namespace talvenmor::gba
