// Benchmark workload shaped like a game frame: some work, then the BIOS
// VBlank wait; an interrupt handler, timers running, HBlank DMA on every line
// and a DMA copy per frame. Never returns.
typedef unsigned short u16;
typedef unsigned int u32;

#define REG16(a) (*(volatile u16*)(a))
#define REG32(a) (*(volatile u32*)(a))

static u32 g_world[2048] __attribute__((section(".ewram")));
static u16 g_scroll[160];
static u32 g_oam[256];

static void irq_handler(void) {
  const u16 pending = REG16(0x04000202);
  REG16(0x04000202) = pending;
  *(volatile u16*)0x03007FF8 |= pending;
}

static void vblank_wait(void) { __asm__ volatile("swi 0x050000" ::: "r0", "r1", "r2", "r3", "memory"); }

int main(void) {
  *(volatile u32*)0x03007FFC = (u32)irq_handler;
  REG16(0x04000000) = 0x0100;          // mode 0, BG0
  REG16(0x04000004) = 0x0008;          // VBlank IRQ
  REG16(0x04000200) = 0x0001;
  REG16(0x04000208) = 1;
  REG16(0x04000100) = 0xFC00;          // timer 0: sound-rate style reload
  REG16(0x04000102) = 0x0080;
  REG16(0x04000106) = 0x0084;          // timer 1 cascaded
  for (u32 i = 0; i < 160; ++i) g_scroll[i] = (u16)(i & 7);
  u32 frame = 0;
  for (;;) {
    // HBlank DMA of a scroll value per line, restarted each frame.
    REG32(0x040000B0) = (u32)g_scroll;
    REG32(0x040000B4) = 0x04000010;
    REG16(0x040000B8) = 1;
    REG16(0x040000BA) = 0x8000 | 0x2000 | 0x0200 | 0x0040;  // HBlank, repeat, fixed destination
    // Game logic over a world array.
    for (u32 i = 0; i < 2048; ++i) g_world[i] = g_world[i] * 3 + (i ^ frame);
    for (u32 i = 0; i < 256; ++i) g_oam[i] = g_world[i * 4] >> 3;
    // Per-frame copy of the object table.
    REG32(0x040000D4) = (u32)g_oam;
    REG32(0x040000D8) = 0x07000000;
    REG32(0x040000DC) = 0x84000100;    // 256 words, immediate
    ++frame;
    vblank_wait();
    REG16(0x040000BA) = 0;
  }
}
