// Cartridge EEPROM and battery file. (Placeholder: blank memory, no file.)
#include "gba/gba.h"

namespace talvenmor::gba {

bool Gba::eeprom_at(u32 addr) const {
  return has_eeprom && (addr >> 24) == 0x0D && (rom.size() <= 0x1000000 || (addr & 0xFFFFFF) >= 0xFFFF00);
}

void Gba::eeprom_write_bit(u16 value) {
  if (eeprom_write_count < 81) eeprom_bits[eeprom_write_count] = value & 1;
  ++eeprom_write_count;
}

u16 Gba::eeprom_read_bit() { return 1; }

void Gba::eeprom_command(u32) { eeprom_write_count = 0; }

void Gba::load_save() {
  save_ram.fill(0xFF);
  eeprom_write_count = 0;
  eeprom_read_count = 68;
  save_dirty = false;
}

void Gba::flush_save() {
  save_dirty = false;
  dirty_frames = 0;
}

}  // namespace talvenmor::gba
