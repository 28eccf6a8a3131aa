// DMA sound: FIFO A (left, full volume) plays table A through DMA 1, clocked by timer 0 every 512 cycles;
// FIFO B (right, full volume) plays table B through DMA 2, clocked by timer 1 every 1024 cycles.
// Tables (16 KiB each, in EWRAM): A[i] = (i * 37 + 5) mod 256, B[i] = (i * 11 + 100) mod 256, as signed bytes.
typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
#define REG16(o) (*(volatile u16*)(0x04000000 + (o)))
#define REG32(o) (*(volatile u32*)(0x04000000 + (o)))

static u8 table_a[16384] __attribute__((section(".ewram"), aligned(4)));
static u8 table_b[16384] __attribute__((section(".ewram"), aligned(4)));

int main(void) {
  for (u32 i = 0; i < 16384; ++i) {
    table_a[i] = (u8)(i * 37 + 5);
    table_b[i] = (u8)(i * 11 + 100);
  }
  REG16(0x084) = 0x0080;
  REG16(0x080) = 0x0077;
  // FIFO A: full volume, left, timer 0, reset; FIFO B: full volume, right, timer 1, reset.
  REG16(0x082) = 0x000C | (1 << 9) | (1 << 11) | (1 << 12) | (1 << 14) | (1 << 15);
  REG32(0x0BC) = (u32)table_a;
  REG32(0x0C0) = 0x040000A0;
  REG16(0x0C6) = 0x8000 | 0x3000 | 0x0400 | 0x0200 | 0x0040;  // enable, FIFO timing, 32-bit, repeat, dst fixed
  REG32(0x0C8) = (u32)table_b;
  REG32(0x0CC) = 0x040000A4;
  REG16(0x0D2) = 0x8000 | 0x3000 | 0x0400 | 0x0200 | 0x0040;
  REG16(0x100) = (u16)(0x10000 - 512);
  REG16(0x104) = (u16)(0x10000 - 1024);
  REG16(0x106) = 0x0080;
  REG16(0x102) = 0x0080;
  for (;;) {}
}
