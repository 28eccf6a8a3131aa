/* Benchmark workload shaped like the game's busy scenes, where nothing stays
   the same from one frame to the next: Thumb code running from the cartridge
   with the game's wait states, two text backgrounds scrolling every frame and
   an affine one rotating, 96 objects moving every frame (8 of them rotating)
   with OAM copied by DMA in VBlank, Direct Sound A and B fed by timer-driven
   FIFO DMA at 13379 Hz beside two tone channels, and an HBlank interrupt that
   writes a scroll register on every line. The main loop never waits: between
   frames it keeps simulating a world in EWRAM. Never returns. */
#pragma GCC target("thumb")
#include "video_common.h"

#define SOUND1CNT_L 0x060
#define SOUND1CNT_H 0x062
#define SOUND1CNT_X 0x064
#define SOUND2CNT_L 0x068
#define SOUND2CNT_H 0x06C
#define SOUNDCNT_L 0x080
#define SOUNDCNT_H 0x082
#define SOUNDCNT_X 0x084
#define FIFO_A 0x0A0
#define FIFO_B 0x0A4
#define DMA1SAD 0x0BC
#define DMA1DAD 0x0C0
#define DMA1CNT_H 0x0C6
#define DMA2SAD 0x0C8
#define DMA2DAD 0x0CC
#define DMA2CNT_H 0x0D2
#define DMA3SAD 0x0D4
#define DMA3DAD 0x0D8
#define DMA3CNT 0x0DC /* count and control as one word */
#define TM0CNT_L 0x100
#define TM0CNT_H 0x102
#define IE 0x200
#define IF 0x202
#define WAITCNT 0x204
#define IME 0x208

#define IRQ_VBLANK (1 << 0)
#define IRQ_HBLANK (1 << 1)
#define DISPSTAT_VBLANK_IRQ (1 << 3)
#define DISPSTAT_HBLANK_IRQ (1 << 4)

#define BIOS_IRQ_FLAGS (*(volatile u16*)0x03007FF8u)
#define BIOS_IRQ_HANDLER (*(volatile u32*)0x03007FFCu)

#define DMA_ENABLE 0x8000
#define DMA_REPEAT 0x0200
#define DMA_32BIT 0x0400
#define DMA_AT_FIFO 0x3000
#define DMA_DST_FIXED 0x0040

/* The game's setting: 3/1 wait states on the cartridge with prefetch on. */
#define GAME_WAITCNT 0x4317
/* Timer 0 overflows at 13379 Hz: exactly 224 samples per frame. */
#define SAMPLE_PERIOD 1254
#define SAMPLES_PER_FRAME 224

#define OBJECTS 96
#define AFFINE_OBJECTS 8

typedef signed char s8;

typedef struct {
  s16 x, y, vx, vy;
} Entity;

/* Shared with the interrupt handler (IWRAM, like the game's). */
static volatile u32 g_frame;
static u16 g_oam[512];
static s16 g_sin[256];
static u16 g_wave_x[64];
static u32 g_bg1_x;

static Entity g_entities[OBJECTS] __attribute__((section(".ewram")));
static u32 g_world[1024] __attribute__((section(".ewram")));
static s8 g_mix_a[2 * SAMPLES_PER_FRAME] __attribute__((section(".ewram"), aligned(4)));
static s8 g_mix_b[2 * SAMPLES_PER_FRAME] __attribute__((section(".ewram"), aligned(4)));

static const u16 kNotes[8] = {1046, 1155, 1253, 1297, 1379, 1452, 1517, 1546};
static const s8 kInstrument[32] = {0,  24,  45,  59,  64,  59,  45,  24,  0,   -24, -45,
                                   -59, -64, -59, -45, -24, 10, 40,  60,  40,  10,  -10,
                                   -40, -60, -40, -10, 0,   30, -30, 20,  -20, 0};

static void restart_sound_dma(void) {
  REG16(DMA1CNT_H) = 0;
  REG16(DMA2CNT_H) = 0;
  REG32(DMA1SAD) = (u32)g_mix_a;
  REG32(DMA2SAD) = (u32)g_mix_b;
  REG16(DMA1CNT_H) = DMA_ENABLE | DMA_AT_FIFO | DMA_32BIT | DMA_REPEAT | DMA_DST_FIXED;
  REG16(DMA2CNT_H) = DMA_ENABLE | DMA_AT_FIFO | DMA_32BIT | DMA_REPEAT | DMA_DST_FIXED;
}

/* ARM code in IWRAM, called by the BIOS dispatcher; calls nothing. */
__attribute__((target("arm"), section(".iwram"), noinline)) void irq_handler(void) {
  const u16 pending = REG16(IF) & REG16(IE);
  if (pending & IRQ_HBLANK) {
    u32 line = REG16(VCOUNT);
    REG16(BGHOFS(1)) = (u16)(g_bg1_x + g_wave_x[(line + g_frame) & 63]);
  }
  if (pending & IRQ_VBLANK) {
    const u32 f = g_frame + 1;
    g_frame = f;
    /* Text backgrounds scroll; BG1's horizontal scroll is per line. */
    REG16(BGHOFS(0)) = (u16)f;
    REG16(BGVOFS(0)) = (u16)(f >> 1);
    REG16(BGVOFS(1)) = (u16)(0 - f);
    g_bg1_x = f * 2;
    /* BG2 rotates about the screen's centre. */
    const s32 c = g_sin[(f + 64) & 255], s = g_sin[f & 255];
    REG16(BG2PA) = (u16)c;
    REG16(BG2PB) = (u16)-s;
    REG16(BG2PC) = (u16)s;
    REG16(BG2PD) = (u16)c;
    REG32(BG2X) = (u32)((128 << 8) - 120 * c + 80 * s);
    REG32(BG2Y) = (u32)((128 << 8) - 120 * s - 80 * c);
    /* The object table the main loop built. */
    REG32(DMA3SAD) = (u32)g_oam;
    REG32(DMA3DAD) = 0x07000000u;
    REG32(DMA3CNT) = ((u32)(DMA_ENABLE | DMA_32BIT) << 16) | 256;
    /* Two frames of samples per buffer: start again on every second frame. */
    if ((f & 1) == 0) {
      REG16(DMA1CNT_H) = 0;
      REG16(DMA2CNT_H) = 0;
      REG32(DMA1SAD) = (u32)g_mix_a;
      REG32(DMA2SAD) = (u32)g_mix_b;
      REG16(DMA1CNT_H) = DMA_ENABLE | DMA_AT_FIFO | DMA_32BIT | DMA_REPEAT | DMA_DST_FIXED;
      REG16(DMA2CNT_H) = DMA_ENABLE | DMA_AT_FIFO | DMA_32BIT | DMA_REPEAT | DMA_DST_FIXED;
    }
    /* Tone channels play notes in turn. */
    if ((f & 7) == 0) REG16(SOUND1CNT_X) = (u16)(0x8000 | kNotes[(f >> 3) & 7]);
    if ((f & 7) == 4) REG16(SOUND2CNT_H) = (u16)(0x8000 | kNotes[((f >> 3) + 3) & 7]);
  }
  REG16(IF) = pending;
  BIOS_IRQ_FLAGS |= pending;
}

/* sin(2 pi a / 256) in 8.8 fixed point, from a parabola per half wave. */
static void make_sine(void) {
  for (int a = 0; a < 128; ++a) {
    const s32 v = (a * (128 - a)) >> 4; /* peak 256 at a = 64 */
    g_sin[a] = (s16)v;
    g_sin[a + 128] = (s16)-v;
  }
}

static void setup_video(void) {
  rainbow_palettes(PAL);
  PAL[0] = RGB(2, 4, 10);
  rainbow_palettes(OBJ_PAL);
  /* BG0 and BG1: 4-bpp glyph tiles at char block 0, maps at blocks 28 and 29. */
  for (int g = 0; g < 8; ++g) glyph_tile4(32 * (1 + g), g, 1 + g, 0);
  volatile u16* map0 = (volatile u16*)(0x06000000u + 28 * 0x800);
  volatile u16* map1 = (volatile u16*)(0x06000000u + 29 * 0x800);
  for (int i = 0; i < 32 * 32; ++i) {
    map0[i] = (u16)(1 + ((i * 5 + (i >> 5)) & 7)) | (u16)((i & 7) << 12) | (u16)((i & 64) << 4);
    map1[i] = (i * 7) & 3 ? 0 : (u16)(1 + ((i >> 3) & 7)) | (u16)(((i >> 5) & 15) << 12);
  }
  /* BG2: affine 256x256, 8-bpp tiles at char block 1, map at block 30. */
  for (int g = 0; g < 8; ++g) glyph_tile8(0x4000 + 64 * (1 + g), g, 16 + 24 * g, 200 + g);
  volatile u16* map2 = (volatile u16*)(0x06000000u + 30 * 0x800);
  for (int i = 0; i < 32 * 32 / 2; ++i) {
    const int r = (2 * i) >> 5, col = (2 * i) & 31;
    map2[i] = (u16)(1 + ((col + r) & 7)) | (u16)((1 + ((col + 1 + 2 * r) & 7)) << 8);
  }
  REG16(BGCNT(0)) = (u16)((0 << 2) | (28 << 8) | 2);
  REG16(BGCNT(1)) = (u16)((0 << 2) | (29 << 8) | 1);
  REG16(BGCNT(2)) = (u16)((1 << 2) | (30 << 8) | (1 << 13) | (1 << 14) | 3);
  /* Objects: 16x16 4-bpp, four glyph tiles each, 1D mapping from tile 0. */
  for (int t = 0; t < 32; ++t) glyph_tile4(0x10000 + 32 * t, t & 7, 1 + (t & 15), (t & 3) ? 0 : 15);
  for (int i = 0; i < 512; ++i) g_oam[i] = 0;
  for (int i = 0; i < 128; ++i) g_oam[i * 4] = 0x0200; /* hidden */
  /* The eight rotating objects' matrices start as the identity. */
  for (int g = 0; g < AFFINE_OBJECTS; ++g) {
    g_oam[g * 16 + 3] = 256;
    g_oam[g * 16 + 15] = 256;
  }
}

static void setup_entities(void) {
  u32 seed = 0x2468ACE1u;
  for (int i = 0; i < OBJECTS; ++i) {
    seed = seed * 1103515245u + 12345u;
    g_entities[i].x = (s16)((seed >> 8) & 255);
    g_entities[i].y = (s16)((seed >> 16) & 127);
    g_entities[i].vx = (s16)(((seed >> 4) & 7) - 3);
    g_entities[i].vy = (s16)(((seed >> 12) & 7) - 3);
    if (g_entities[i].vx == 0) g_entities[i].vx = 1;
    if (g_entities[i].vy == 0) g_entities[i].vy = -2;
  }
  for (int i = 0; i < 1024; ++i) g_world[i] = (u32)i * 2654435761u;
}

static void setup_sound(void) {
  REG16(SOUNDCNT_X) = 0x0080;
  /* Tone channels 1 and 2 on both sides at full PSG volume. */
  REG16(SOUNDCNT_L) = 0x77 | (0x3 << 8) | (0x3 << 12);
  /* PSG at 100 %, DMA A full to the left, B full to the right, both on timer 0, FIFOs reset. */
  REG16(SOUNDCNT_H) = 0x0002 | 0x0004 | 0x0008 | (1 << 9) | (1 << 11) | (1 << 12) | (1 << 13) | (1 << 15);
  REG16(SOUND1CNT_L) = 0x0000;
  REG16(SOUND1CNT_H) = 0xA780; /* envelope down from 10, 50 % duty */
  REG16(SOUND2CNT_L) = 0x6340; /* envelope down from 6, 25 % duty */
  for (int i = 0; i < 2 * SAMPLES_PER_FRAME; ++i) g_mix_a[i] = g_mix_b[i] = 0;
  REG32(DMA1DAD) = 0x04000000u + FIFO_A;
  REG32(DMA2DAD) = 0x04000000u + FIFO_B;
  restart_sound_dma();
  REG16(TM0CNT_L) = (u16)(0x10000 - SAMPLE_PERIOD);
  REG16(TM0CNT_H) = 0x0080;
}

/* Moves every entity and writes its object; the first few also rotate. */
static void update_objects(u32 f) {
  for (int i = 0; i < OBJECTS; ++i) {
    Entity* e = &g_entities[i];
    s32 x = e->x + e->vx, y = e->y + e->vy;
    if (x < -8 || x > 232) {
      e->vx = (s16)-e->vx;
      x = e->x;
    }
    if (y < -8 || y > 152) {
      e->vy = (s16)-e->vy;
      y = e->y;
    }
    e->x = (s16)x;
    e->y = (s16)y;
    volatile u16* o = &g_oam[i * 4];
    const u16 tile = (u16)((i & 7) * 4);
    if (i < AFFINE_OBJECTS) {
      o[0] = (u16)((y & 0xFF) | 0x0100);                             /* affine, 16x16 box */
      o[1] = (u16)((x & 0x1FF) | (i << 9) | 0x4000);
    } else {
      o[0] = (u16)(y & 0xFF);
      o[1] = (u16)((x & 0x1FF) | 0x4000 | ((i & 1) << 12));          /* some flipped */
    }
    o[2] = (u16)(tile | ((i & 3) << 10) | ((i & 15) << 12));
  }
  for (int g = 0; g < AFFINE_OBJECTS; ++g) {
    const u32 a = (f * (g + 1)) & 255;
    const s32 c = g_sin[(a + 64) & 255], s = g_sin[a];
    g_oam[g * 16 + 3] = (u16)c;
    g_oam[g * 16 + 7] = (u16)-s;
    g_oam[g * 16 + 11] = (u16)s;
    g_oam[g * 16 + 15] = (u16)c;
  }
}

/* Mixes the next frame's samples into the half of the buffers not playing. */
static void mix_sound(u32 f) {
  s8* a = &g_mix_a[(f & 1) ? 0 : SAMPLES_PER_FRAME];
  s8* b = &g_mix_b[(f & 1) ? 0 : SAMPLES_PER_FRAME];
  u32 phase_a = f * 1777u, phase_b = f * 911u;
  const u32 step_a = 600 + ((f >> 4) & 7) * 40, step_b = 300 + ((f >> 3) & 15) * 25;
  for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
    a[i] = kInstrument[(phase_a >> 8) & 31];
    b[i] = (s8)((kInstrument[(phase_b >> 8) & 31] + kInstrument[(phase_b >> 7) & 31]) >> 1);
    phase_a += step_a;
    phase_b += step_b;
  }
}

/* A slice of world simulation, so the processor never waits for a frame. */
static u32 simulate(u32 at, u32 salt) {
  for (u32 n = 0; n < 64; ++n) {
    const u32 i = (at + n) & 1023;
    u32 v = g_world[i];
    v = (v ^ (v >> 7)) + g_world[(i * 13 + 5) & 1023] + salt;
    if (v & 0x100) v -= (u32)kInstrument[v & 31];
    g_world[i] = v;
  }
  return at + 64;
}

int main(void) {
  REG16(DISPCNT) = 0x0080;
  REG16(WAITCNT) = GAME_WAITCNT;
  make_sine();
  for (int i = 0; i < 64; ++i) g_wave_x[i] = (u16)((g_sin[i * 4] + 256) >> 5);
  setup_video();
  setup_entities();
  setup_sound();
  BIOS_IRQ_HANDLER = (u32)irq_handler;
  REG16(DISPSTAT) = DISPSTAT_VBLANK_IRQ | DISPSTAT_HBLANK_IRQ;
  REG16(IE) = IRQ_VBLANK | IRQ_HBLANK;
  REG16(IME) = 1;
  /* Mode 1: BG0, BG1 text, BG2 affine, objects with 1D mapping. */
  REG16(DISPCNT) = 0x0001 | 0x0040 | 0x0100 | 0x0200 | 0x0400 | 0x1000;
  u32 seen = 0, at = 0;
  for (;;) {
    const u32 f = g_frame;
    if (f != seen) {
      seen = f;
      update_objects(f);
      mix_sound(f);
    }
    at = simulate(at, f);
  }
}
