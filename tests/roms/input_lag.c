/* Shows how soon a press reaches the picture. The screen is one backdrop
   colour (mode 0, no backgrounds): its red follows the A button on the first
   frame that sees it; its green follows the B button two frames after the
   frame that saw it, the way a game that handles input one frame and draws
   the next reacts. Blue stays at 8.
   Sound and the battery save follow the input too: every press of A starts
   a tone on channel 1 whose pitch follows the frame count, and writes the
   frame count into EEPROM block 0.
   It waits for each VBlank by polling VCOUNT, then reads KEYINPUT. */
typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

#define REG16(o) (*(volatile u16*)(0x04000000u + (o)))
#define REG32(o) (*(volatile u32*)(0x04000000u + (o)))
#define PALETTE ((volatile u16*)0x05000000u)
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

#define KEY_A 1u
#define KEY_B 2u

const char eeprom_marker[] __attribute__((used)) = "EEPROM_V124";

static void wait_vblank(void) {
  while (REG16(VCOUNT) >= 160) {
  }
  while (REG16(VCOUNT) < 160) {
  }
}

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

int main(void) {
  REG16(DISPCNT) = 0; /* mode 0, nothing enabled: the backdrop fills the screen */
  REG16(SOUNDCNT_X) = 0x80;
  REG16(SOUNDCNT_L) = 0x1177; /* channel 1 on both sides, full volume */
  REG16(SOUNDCNT_H) = 0x0002;
  REG16(SOUND1CNT_L) = 0;
  REG16(SOUND1CNT_H) = 0xA180; /* volume 10, 50 % duty, fading */
  PALETTE[0] = 8 << 10;
  u32 frame = 0;
  u32 b_seen = 0; /* bit n: B was down n frames ago */
  u32 a_before = 0;
  for (;;) {
    wait_vblank();
    const u32 held = ~REG16(KEYINPUT) & 0x3FF;
    b_seen = (b_seen << 1) | ((held & KEY_B) ? 1u : 0u);
    const u32 red = (held & KEY_A) ? 31 : 0;
    const u32 green = (b_seen & 4) ? 31 : 0;
    PALETTE[0] = (u16)(red | (green << 5) | (8 << 10));
    const u32 a = held & KEY_A;
    if (a && !a_before) {
      REG16(SOUND1CNT_X) = (u16)(0x8000 | (1000 + (frame * 37) % 900));
      eeprom_write_block0(frame);
    }
    a_before = a;
    ++frame;
  }
}
