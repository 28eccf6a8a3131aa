/* Shared by the window application's stand-in ROMs: registers, the wait for
   VBlank (polling VCOUNT) and a battery write of EEPROM block 0. Each ROM is
   one file, so the definitions here are its own. */
#ifndef APP_ROM_H
#define APP_ROM_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

#define REG16(o) (*(volatile u16*)(0x04000000u + (o)))
#define REG32(o) (*(volatile u32*)(0x04000000u + (o)))
#define EEPROM ((volatile u16*)0x0D000000u)

#define DISPCNT 0x000
#define VCOUNT 0x006
#define SOUND1CNT_L 0x060
#define SOUND1CNT_H 0x062
#define SOUND1CNT_X 0x064
#define SOUNDCNT_L 0x080
#define SOUNDCNT_H 0x082
#define SOUNDCNT_X 0x084
#define DMA3SAD 0x0D4
#define DMA3DAD 0x0D8
#define DMA3CNT_L 0x0DC
#define DMA3CNT_H 0x0DE
#define KEYINPUT 0x130

/* Tells the console the cartridge saves to EEPROM. */
const char eeprom_marker[] __attribute__((used)) = "EEPROM_V124";

static void wait_vblank(void) {
  while (REG16(VCOUNT) >= 160) {
  }
  while (REG16(VCOUNT) < 160) {
  }
}

/* Writes `value` (then 0xA5 bytes) into EEPROM block 0 by DMA, as games do. */
static void eeprom_write_block0(u32 value) {
  u16 buf[81];
  u32 n = 0;
  buf[n++] = 1;
  buf[n++] = 0;
  for (int i = 13; i >= 0; --i) buf[n++] = 0; /* block 0, 14-bit address */
  for (int b = 0; b < 8; ++b) {
    const u32 byte = b < 4 ? (value >> (8 * b)) & 0xFF : 0xA5;
    for (int i = 7; i >= 0; --i) buf[n++] = (byte >> i) & 1;
  }
  buf[n++] = 0;
  __asm__ volatile("" : : : "memory");
  REG32(DMA3SAD) = (u32)buf;
  REG32(DMA3DAD) = (u32)EEPROM;
  REG16(DMA3CNT_L) = (u16)n;
  REG16(DMA3CNT_H) = 0x8000;
  __asm__ volatile("" : : : "memory");
}

#endif
