// Construction, reset, keys, audio hand-over and the debug line of the console.
#include "gba/gba.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace talvenmor::gba {

Gba::Gba(std::vector<u8> rom_bytes, std::filesystem::path battery_path)
    : rom(std::move(rom_bytes)), save_path(std::move(battery_path)) {
  // The members' initialisers are the power-on values.
  static constexpr std::string_view kMarker = "EEPROM_V";
  // Whether the ROM has EEPROM is decided once, by whether these marker bytes appear anywhere in
  // it. It must be known before reset, because load_save and flush_save use it to pick the save
  // size.
  has_eeprom = std::search(rom.begin(), rom.end(), kMarker.begin(), kMarker.end()) != rom.end();
  reset();
}

// Writes any pending battery memory; flush_save does nothing when it is clean, has no path, or
// battery writes are off.
Gba::~Gba() { flush_save(); }

void Gba::reset() {
  ewram.fill(0);
  iwram.fill(0);
  io.fill(0);
  palette.fill(0);
  vram.fill(0);
  oam.fill(0);
  // An image given through use_bios survives resets; only without one is bios_install called.
  if (!bios_loaded) bios_install();
  keys = 0;
  video = {};
  dma = {};
  timers = {};
  framebuffer.fill(0);
  // Video memory was just cleared, so every row is redrawn.
  forget_drawn_lines();
  // Zero horizon and zero left mean nothing pending; a zero fetch_span sends every fetch through
  // the bus.
  event_horizon = 0;
  cycles_left = 0;
  fetch_span = 0;

  io_set(io::SOUNDBIAS, 0x0200);
  io_set(io::BG2PA, 0x0100);
  io_set(io::BG2PD, 0x0100);
  io_set(io::BG3PA, 0x0100);
  io_set(io::BG3PD, 0x0100);
  io[io::POSTFLG] = 1;
  io_set(io::DISPCNT, 0x0080);  // forced blank
  update_waitstates();
  sound_reset();
  cpu_reset();
  load_save();
}

void Gba::use_bios(const std::vector<u8>& image) {
  if (image.size() != kBiosSize) return;
  std::copy(image.begin(), image.end(), bios.begin());
  bios_loaded = true;
}

void Gba::set_keys(u16 mask) {
  keys = mask & 0x3FF;
  const u16 keycnt = io_get(io::KEYCNT);
  // KEYCNT bit 14 enables the interrupt and bit 15 picks AND over OR. With sel 0x003 and keys
  // 0x001, AND raises nothing and OR raises it.
  if (!(keycnt & 0x4000)) return;
  const u16 sel = keycnt & 0x3FF;
  const bool hit = (keycnt & 0x8000) ? (keys & sel) == sel : (keys & sel) != 0;
  if (hit) request_irq(Irq::Keypad);
}

std::size_t Gba::take_audio(std::vector<i16>& out) {
  // Samples are interleaved stereo, so dropped ones are skipped and two make a frame. With size
  // 1000 and begin 200, 400 frames are returned.
  const std::size_t frames = (audio_out.size() - audio_begin) / 2;
  out.insert(out.end(), audio_out.begin() + static_cast<std::ptrdiff_t>(audio_begin), audio_out.end());
  audio_out.clear();
  audio_begin = 0;
  return frames;
}

std::string Gba::debug_state() const {
  char buf[320];
  std::snprintf(buf, sizeof buf,
                "pc=%08X cpsr=%08X %s r0=%08X r1=%08X r2=%08X r3=%08X r4=%08X r5=%08X r6=%08X "
                "r7=%08X sp=%08X lr=%08X vcount=%u IE=%04X IF=%04X IME=%u halted=%d frame=%llu",
                cpu.pc, cpu.cpsr, (cpu.cpsr & psr::T) ? "T" : "A", cpu.r[0], cpu.r[1], cpu.r[2], cpu.r[3], cpu.r[4], cpu.r[5], cpu.r[6], cpu.r[7],
                cpu.r[13], cpu.r[14], video.vcount, io_get(io::IE), io_get(io::IF), io_get(io::IME) & 1u,
                halted ? 1 : 0, static_cast<unsigned long long>(frame_count));
  return buf;
}

}  // namespace talvenmor::gba
