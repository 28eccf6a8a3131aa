// Timers and DMA seen by a program: each prescaler's period, cascading,
// HBlank and VBlank DMA timing, repeat with reload, a zero count and the DMA
// interrupt flag. Returns 0, or the number of the failed check.
typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

#define REG16(a) (*(volatile u16*)(a))
#define REG32(a) (*(volatile u32*)(a))
#define VCOUNT REG16(0x04000006)
#define IF REG16(0x04000202)
#define TM_L(n) REG16(0x04000100 + 4 * (n))
#define TM_H(n) REG16(0x04000102 + 4 * (n))
#define DMA_SAD(n) REG32(0x040000B0 + 12 * (n))
#define DMA_DAD(n) REG32(0x040000B4 + 12 * (n))
#define DMA_CNT_L(n) REG16(0x040000B8 + 12 * (n))
#define DMA_CNT_H(n) REG16(0x040000BA + 12 * (n))

static volatile u16* const kLines = (volatile u16*)0x02010000;
static volatile u16* const kReload = (volatile u16*)0x02011000;
static volatile u16* const kFill = (volatile u16*)0x02020000;

// Timers 2 and 3 cascaded count machine cycles.
static void start_clock(void) {
  TM_H(2) = 0;
  TM_H(3) = 0;
  TM_L(2) = 0;
  TM_L(3) = 0;
  TM_H(3) = 0x84;
  TM_H(2) = 0x80;
}
static u32 clock(void) {
  u32 hi = TM_L(3);
  u32 lo = TM_L(2);
  if (TM_L(3) != hi) {  // timer 2 wrapped between the reads
    hi = TM_L(3);
    lo = TM_L(2);
  }
  return (hi << 16) | lo;
}

static void wait_line(u32 line) {
  while (VCOUNT != line) {
  }
}

int main(void) {
  start_clock();

  // 1: ten ticks of each prescaler take ten periods (plus the polling loop).
  static const u32 kPeriod[4] = {1, 64, 256, 1024};
  for (u32 p = 0; p < 4; ++p) {
    IF = 0xFFFF;
    TM_L(0) = 0x10000 - 10;
    const u32 t0 = clock();
    TM_H(0) = (u16)(0xC0 | p);
    while (!(IF & 0x08)) {
    }
    const u32 took = clock() - t0;
    TM_H(0) = 0;
    if (took < 10 * kPeriod[p] || took > 10 * kPeriod[p] + 200) return 1;
  }

  // 2: timer 1 cascaded on timer 0 counts its overflows, never cycles.
  IF = 0xFFFF;
  TM_L(0) = 0x10000 - 4;
  TM_L(1) = 0x10000 - 5;
  TM_H(1) = 0xC4;
  {
    const u32 t0 = clock();
    TM_H(0) = 0x80;
    while (!(IF & 0x10)) {
    }
    const u32 took = clock() - t0;
    TM_H(0) = 0;
    TM_H(1) = 0;
    if (took < 20 || took > 20 + 200) return 2;
  }

  // 3: HBlank DMA copies VCOUNT once per visible line.
  wait_line(160);
  DMA_SAD(0) = 0x04000006;
  DMA_DAD(0) = (u32)kLines;
  DMA_CNT_L(0) = 1;
  DMA_CNT_H(0) = 0x8000 | 0x2000 | 0x0200 | 0x0100;  // HBlank, repeat, fixed source
  // 4: the same with destination reload: only the first entry is ever written.
  DMA_SAD(1) = 0x04000006;
  DMA_DAD(1) = (u32)kReload;
  DMA_CNT_L(1) = 1;
  DMA_CNT_H(1) = 0x8000 | 0x2000 | 0x0200 | 0x0100 | 0x0060;
  wait_line(161);
  wait_line(160);
  DMA_CNT_H(0) = 0;
  DMA_CNT_H(1) = 0;
  for (u32 i = 0; i < 160; ++i) {
    if (kLines[i] != i) return 3;
  }
  if (kLines[160] != 0) return 3;
  if (kReload[0] != 159 || kReload[1] != 0) return 4;

  // 5: VBlank DMA runs once as line 160 begins, and requests its interrupt.
  wait_line(100);
  IF = 0xFFFF;
  DMA_SAD(2) = 0x04000006;
  DMA_DAD(2) = (u32)kLines;
  DMA_CNT_L(2) = 1;
  DMA_CNT_H(2) = 0x8000 | 0x4000 | 0x1000 | 0x0100;
  if (kLines[0] != 0) return 5;
  wait_line(161);
  if (kLines[0] != 160 || (DMA_CNT_H(2) & 0x8000) || !(IF & 0x0400)) return 5;

  // 6: an immediate channel-3 DMA with count 0 moves 65536 halfwords.
  kReload[0] = 0x5A5A;
  DMA_SAD(3) = (u32)kReload;
  DMA_DAD(3) = (u32)kFill;
  DMA_CNT_L(3) = 0;
  DMA_CNT_H(3) = 0x8000 | 0x0100;
  if (kFill[0] != 0x5A5A || kFill[0xFFFF] != 0x5A5A) return 6;
  if (*(volatile u16*)0x02000000 != 0) return 6;  // a 65537th unit would land here (mirror)
  return 0;
}
