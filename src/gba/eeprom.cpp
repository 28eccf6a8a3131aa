// Cartridge EEPROM (the serial protocol the game drives by DMA) and the
// battery file that keeps its contents, or the SRAM of ROMs without EEPROM.
#include "gba/gba.h"

#include "base/file_io.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace talvenmor::gba {

namespace {

// The path in double quotes, with backslashes and double quotes escaped.
std::string quoted(const std::filesystem::path& path) {
  std::string out = "\"";
  for (char c : path.string()) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

bool Gba::eeprom_at(u32 addr) const {
  return has_eeprom && (addr >> 24) == 0x0D && (rom.size() <= 0x1000000 || (addr & 0xFFFFFF) >= 0xFFFF00);
}

void Gba::eeprom_write_bit(u16 value) {
  if (eeprom.write_count < eeprom.bits.size()) eeprom.bits[eeprom.write_count] = value & 1;
  ++eeprom.write_count;
}

u16 Gba::eeprom_read_bit() {
  loop_dirty = true;
  const u32 c = eeprom.read_count;
  if (c > 67) return 1;  // idle line
  eeprom.read_count = c + 1;
  if (c < 4) return 0;  // dummy bits before the block
  const u32 i = c - 4;
  const u8 byte = save_ram[(eeprom.address + (i >> 3)) % 8192];
  return (byte >> (7 - (i & 7))) & 1;
}

void Gba::eeprom_command(u32 units) {
  const u32 b = eeprom.write_count;
  eeprom.write_count = 0;
  const u32 d = std::min<u32>(b, static_cast<u32>(eeprom.bits.size()));
  // Only a command sent whole by this one DMA counts.
  if (units != d || b <= 8 || eeprom.bits[0] != 1) return;
  const bool read = eeprom.bits[1] != 0;
  const int width = static_cast<int>(d) - (read ? 3 : 67);
  if (width != 6 && width != 14) return;
  eeprom_size = width == 6 ? 512 : 8192;
  u32 block = 0;
  for (int i = 0; i < width; ++i) block = (block << 1) | eeprom.bits[2 + i];
  block &= width == 6 ? 0x3F : 0x3FF;
  const u32 addr = block * 8;
  if (read) {
    eeprom.address = addr;
    eeprom.read_count = 0;
    return;
  }
  for (u32 byte = 0; byte < 8; ++byte) {
    u32 v = 0;
    for (u32 bit = 0; bit < 8; ++bit) v = (v << 1) | eeprom.bits[2 + width + byte * 8 + bit];
    if (save_ram[addr + byte] != v) {
      save_ram[addr + byte] = static_cast<u8>(v);
      save_dirty = true;
    }
  }
}

bool read_battery_file(const std::filesystem::path& path, std::vector<u8>& bytes, std::string* unreadable) {
  // Only a regular file is read (a pipe would never answer); no battery file
  // comes near the limit.
  constexpr std::uintmax_t kMaxBatteryFileBytes = 1u << 20;
  std::string why;
  if (read_file(path, bytes, kMaxBatteryFileBytes, &why)) return true;
  // Missing: a new game. Anything else there (even a dangling link) may be
  // the player's progress, and a blank save must never replace it.
  std::error_code ec;
  const bool there = std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  if (there && std::filesystem::is_symlink(path, ec) && !std::filesystem::exists(path, ec))
    why = "it is a link to a file that does not exist";
  if (unreadable) *unreadable = there ? why : std::string();
  return false;
}

void Gba::load_save() {
  save_ram.fill(0xFF);
  eeprom.write_count = 0;
  eeprom.read_count = 68;
  save_dirty = false;
  // A write still counting towards its delay belongs to the memory just discarded.
  dirty_frames = 0;
  save_unreadable.clear();
  if (save_path.empty()) return;
  std::vector<u8> bytes;
  if (!read_battery_file(save_path, bytes, &save_unreadable)) {
    if (!save_unreadable.empty()) {
      std::fprintf(stderr, "warning: could not read save file %s (%s); the game's saves are not written\n",
                   quoted(save_path).c_str(), save_unreadable.c_str());
    }
    return;
  }
  std::copy_n(bytes.begin(), std::min(bytes.size(), save_ram.size()), save_ram.begin());
  if (has_eeprom && bytes.size() == 512) eeprom_size = 512;
}

void Gba::flush_save() {
  if (!save_dirty || save_path.empty() || !battery_writes) return;
  if (!save_unreadable.empty()) {
    // Dropped: the file on disk is the player's, not this blank memory.
    save_dirty = false;
    dirty_frames = 0;
    return;
  }
  const std::size_t size = has_eeprom ? eeprom_size : kSaveRamSize;
  // Written whole beside the file and renamed over it, so an interrupted
  // write never leaves a truncated save behind.
  if (!write_file_atomic(save_path, std::span<const u8>(save_ram.data(), size))) {
    // The memory stays dirty, so the next frame tries the whole write again.
    std::fprintf(stderr, "warning: could not write save file %s\n", quoted(save_path).c_str());
    return;
  }
  save_dirty = false;
  dirty_frames = 0;
}

}  // namespace talvenmor::gba
