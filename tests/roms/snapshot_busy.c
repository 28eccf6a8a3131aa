// A ROM that keeps every unit busy, for snapshot round trips: a scrolling tiled background with a
// per-line HBlank DMA wobble, moving objects, all four tone channels retriggered in turn, both FIFOs
// fed by DMA and clocked by timers 0 and 1, timer 2 interrupts with timer 3 cascaded, SRAM writes,
// and a main loop that computes into EWRAM and then waits for VBlank through the BIOS.
typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
#define REG16(o) (*(volatile u16*)(0x04000000 + (o)))
#define REG32(o) (*(volatile u32*)(0x04000000 + (o)))
#define PALETTE ((volatile u16*)0x05000000)
#define VRAM16 ((volatile u16*)0x06000000)
#define OAM16 ((volatile u16*)0x07000000)
#define SRAM ((volatile u8*)0x0E000000)

static u8 sample_a[8192] __attribute__((section(".ewram"), aligned(4)));
static u8 sample_b[8192] __attribute__((section(".ewram"), aligned(4)));
static u32 work[4096] __attribute__((section(".ewram")));
static u16 wobble[160];
static volatile u32 frames;
static volatile u32 timer_irqs;
static u32 seed = 12345;

static u32 next_random(void) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

static void restart_fifo_dma(void) {
  REG16(0x0C6) = 0;
  REG16(0x0D2) = 0;
  REG32(0x0BC) = (u32)sample_a;
  REG32(0x0C8) = (u32)sample_b;
  REG16(0x0C6) = 0xB640;
  REG16(0x0D2) = 0xB640;
}

static void on_vblank(void) {
  u32 f = ++frames;
  REG16(0x010) = (u16)(f * 3);            // BG0HOFS
  REG16(0x012) = (u16)(f >> 1);           // BG0VOFS
  for (int i = 0; i < 8; ++i) {
    OAM16[i * 4 + 0] = (u16)((f * (i + 1) + i * 17) & 0xFF);          // y
    OAM16[i * 4 + 1] = (u16)(((f * 2 + i * 29) & 0x1FF) | 0x4000);    // x, 16x16
  }
  switch (f & 3) {
    case 0: REG16(0x064) = 0x8000 | (u16)(600 + (f & 0x1FF)); break;
    case 1: REG16(0x06C) = 0xC000 | (u16)(1200 + (f & 0xFF)); break;
    case 2: REG16(0x074) = 0x8000 | (u16)(1700 + (f & 0x7F)); break;
    default: REG16(0x07C) = 0xC000 | (u16)((f >> 2) & 0x7F); break;
  }
  if ((f & 15) == 0) restart_fifo_dma();
  SRAM[f & 0x7FFF] = (u8)f;
  // HBlank DMA 0 rewrites BG0HOFS on every line from the wobble table.
  REG16(0x0BA) = 0;
  REG32(0x0B0) = (u32)&wobble[1];
  REG32(0x0B4) = 0x04000010;
  REG16(0x0B8) = 1;
  REG16(0x0BA) = 0x8000 | 0x2000 | 0x0200 | 0x0040;  // HBlank, repeat, 16-bit, dst fixed
}

void irq_handler(void) {
  u16 f = REG16(0x202) & REG16(0x200);
  REG16(0x202) = f;
  *(volatile u16*)0x03007FF8 |= f;
  if (f & 1) on_vblank();
  if (f & (1 << 5)) ++timer_irqs;
}

int main(void) {
  REG16(0x000) = 0x0080;
  for (u32 i = 0; i < 8192; ++i) {
    sample_a[i] = (u8)(next_random());
    sample_b[i] = (u8)(i * 13);
  }
  for (int i = 0; i < 256; ++i) PALETTE[i] = (u16)(i * 0x0421 + (i << 3));
  for (int i = 0; i < 256; ++i) PALETTE[256 + i] = (u16)(0x7FFF - i * 0x0111);
  for (int i = 0; i < 16 * 16; ++i) VRAM16[i] = (u16)(next_random());          // 16 tiles at char base 0
  for (int i = 0; i < 32 * 32; ++i) VRAM16[0x4000 + i] = (u16)((i * 7) & 15) | (u16)((i & 3) << 12);  // map at 0x8000
  for (int i = 0; i < 64 * 16; ++i) VRAM16[0x8000 + i] = (u16)(next_random());  // object tiles at 0x10000
  for (int i = 0; i < 160; ++i) wobble[i] = (u16)((i * i) >> 6);
  for (int i = 0; i < 128; ++i) OAM16[i * 4] = 0x0200;                          // hide all objects
  for (int i = 0; i < 8; ++i) OAM16[i * 4 + 2] = (u16)(i * 4) | (u16)((i & 3) << 10) | (u16)(i << 12);
  REG16(0x008) = 0x1000;                  // BG0: char base 0, map base 0x8000 (block 16)
  REG16(0x050) = 0x0041 | 0x2000;        // BG0 alpha-blended over the backdrop
  REG16(0x052) = 0x0808;

  REG16(0x084) = 0x0080;
  REG16(0x080) = 0xFF77;
  REG16(0x082) = 0x0002 | 0x0004 | (3 << 8) | (3 << 12) | (1 << 14);
  REG16(0x060) = 0x0023;
  REG16(0x062) = 0xA1C0;
  REG16(0x068) = 0xF480;
  REG16(0x070) = 0x0000;
  for (int i = 0; i < 8; ++i) REG16(0x090 + 2 * i) = (u16)(0x1234 * (i + 1));
  REG16(0x070) = 0x00C0;
  REG16(0x072) = 0x6000;
  REG16(0x078) = 0xB300;
  REG32(0x0C0) = 0x040000A0;
  REG32(0x0CC) = 0x040000A4;
  restart_fifo_dma();
  REG16(0x100) = (u16)(0x10000 - 600);
  REG16(0x104) = (u16)(0x10000 - 1100);
  REG16(0x108) = (u16)(0x10000 - 20);
  REG16(0x10C) = 0;
  REG16(0x102) = 0x0080;
  REG16(0x106) = 0x0080;
  REG16(0x10A) = 0x00C2;                  // prescaler 256, interrupt
  REG16(0x10E) = 0x0084;                  // cascade

  *(volatile u32*)0x03007FFC = (u32)irq_handler;
  REG16(0x004) = 0x0008;                  // VBlank interrupt
  REG16(0x200) = 0x0021;                  // VBlank, timer 2
  REG16(0x208) = 1;
  REG16(0x000) = 0x1100;                  // mode 0, BG0, objects, 2D mapping

  for (;;) {
    u32 n = 200 + (next_random() & 1023);
    for (u32 i = 0; i < n; ++i) work[i & 4095] += next_random() ^ timer_irqs;
    __asm__ volatile("swi 0x50000" : : : "r0", "r1", "r2", "r3", "r12", "lr", "memory");
  }
}
