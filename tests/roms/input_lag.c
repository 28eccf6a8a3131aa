/* Shows how soon a press reaches the picture. The screen is one backdrop
   colour (mode 0, no backgrounds): its red follows the A button on the first
   frame that sees it; its green follows the B button two frames after the
   frame that saw it, the way a game that handles input one frame and draws
   the next reacts. Blue stays at 8.
   Sound and the battery save follow the input too: every press of A starts
   a tone on channel 1 whose pitch follows the frame count, and writes the
   frame count into EEPROM block 0.
   It waits for each VBlank by polling VCOUNT, then reads KEYINPUT. */
#include "app_rom.h"

#define PALETTE ((volatile u16*)0x05000000u)
#define KEY_A 1u
#define KEY_B 2u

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
