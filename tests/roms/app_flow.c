/* The window application's stand-in game: a mode-3 gradient with a white
   square that moves every frame, ten squares along the
   bottom lit while the matching key is held (A, B, Select, Start, Right,
   Left, Up, Down, R, L), and a square tone on sound channel 1. On frame 30 it
   writes its frame count into EEPROM block 0, so the battery save appears.
   Mario's hit points (the game's work-RAM words) read 20 of 40 from frame 10
   and drop to 18 on frame 60: a light hit.
   It waits for each VBlank by polling VCOUNT. */
#include "app_rom.h"

#define VRAM ((volatile u16*)0x06000000u)
#define MARIO_HP (*(volatile u16*)0x02004866u)
#define MARIO_MAX_HP (*(volatile u16*)0x02004868u)

static u32 g_frame __attribute__((section(".ewram")));

static u16 rgb(u32 r, u32 g, u32 b) { return (u16)(r | (g << 5) | (b << 10)); }

static u16 gradient(u32 x, u32 y) { return rgb(x * 31 / 239, y * 31 / 139, 12); }

static void draw_background(void) {
  for (u32 y = 0; y < 140; ++y)
    for (u32 x = 0; x < 240; ++x) VRAM[y * 240 + x] = gradient(x, y);
}

/* A white 16 x 16 square that moves one step right each frame, row by row. */
static void square_at(u32 frame, int white) {
  const u32 x0 = (frame * 4) % 224;
  const u32 y0 = ((frame * 4) / 224 * 20) % 124;
  for (u32 y = y0; y < y0 + 16; ++y)
    for (u32 x = x0; x < x0 + 16; ++x) VRAM[y * 240 + x] = white ? rgb(31, 31, 31) : gradient(x, y);
}

static void draw_keys(u16 keys) {
  for (u32 k = 0; k < 10; ++k) {
    const int held = !(keys & (1u << k));
    const u16 colour = held ? rgb(31, 24, 0) : rgb(4, 4, 8);
    for (u32 y = 142; y < 158; ++y)
      for (u32 x = k * 24 + 2; x < k * 24 + 22; ++x) VRAM[y * 240 + x] = colour;
  }
}

int main(void) {
  REG16(DISPCNT) = 3 | 0x400; /* mode 3, BG2 */
  REG16(SOUNDCNT_X) = 0x80;
  REG16(SOUNDCNT_L) = 0x1177; /* channel 1 on both sides, full volume */
  REG16(SOUNDCNT_H) = 0x0002; /* PSG at full */
  REG16(SOUND1CNT_L) = 0;
  REG16(SOUND1CNT_H) = 0xF080; /* volume 15, 50 % duty */
  REG16(SOUND1CNT_X) = 0x8000 | 1750; /* about 440 Hz, restart */
  g_frame = 0;
  draw_background();
  u16 shown_keys = 0x3FF;
  draw_keys(0x3FF);
  for (;;) {
    wait_vblank();
    if (g_frame > 0) square_at(g_frame - 1, 0);
    square_at(g_frame, 1);
    const u16 keys = REG16(KEYINPUT) & 0x3FF;
    if (keys != shown_keys) {
      draw_keys(keys);
      shown_keys = keys;
    }
    if (g_frame == 30) eeprom_write_block0(g_frame);
    if (g_frame == 10) {
      MARIO_MAX_HP = 40;
      MARIO_HP = 20;
    }
    if (g_frame == 60) MARIO_HP = 18;
    ++g_frame;
  }
}
