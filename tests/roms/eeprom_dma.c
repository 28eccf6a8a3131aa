// EEPROM through DMA 3. Phase 1 (14-bit addressing): blank read, writes to blocks 0, 0x155 and 0x3FF,
// read-back, a write one bit short and a write sent without DMA (both ignored). Then it waits for A.
// Phase 2 (6-bit addressing): a write to block 5 and read-backs of blocks 5 and 0.
// Result: the number of the first failed check (0 = all passed) at 0x03007FF0 and in r12;
// 0x03007FF4 holds the finished phase (1, 2).
typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
#define REG16(o) (*(volatile u16*)(0x04000000 + (o)))
#define REG32(o) (*(volatile u32*)(0x04000000 + (o)))
#define EEPROM ((volatile u16*)0x0D000000)
#define RESULT (*(volatile u32*)0x03007FF0)
#define PHASE (*(volatile u32*)0x03007FF4)

const char eeprom_marker[] __attribute__((used)) = "EEPROM_V124";

static void dma3(const volatile void* src, volatile void* dst, u32 units) {
  // The transfer reads and writes memory behind the compiler's back.
  __asm__ volatile("" : : : "memory");
  REG32(0x0D4) = (u32)src;
  REG32(0x0D8) = (u32)dst;
  REG16(0x0DC) = (u16)units;
  REG16(0x0DE) = 0x8000;  // 16-bit, immediate, both addresses increasing
  __asm__ volatile("" : : : "memory");
}

static u32 put_address(u16* buf, u32 n, u32 block, int width) {
  for (int i = width - 1; i >= 0; --i) buf[n++] = (block >> i) & 1;
  return n;
}

static void eeprom_write(u32 block, int width, const u8* data, int drop_last) {
  u16 buf[81];
  u32 n = 0;
  buf[n++] = 1;
  buf[n++] = 0;
  n = put_address(buf, n, block, width);
  for (int b = 0; b < 8; ++b)
    for (int i = 7; i >= 0; --i) buf[n++] = (data[b] >> i) & 1;
  buf[n++] = 0;
  dma3(buf, EEPROM, n - (drop_last ? 1 : 0));
}

static void eeprom_write_by_cpu(u32 block, int width, const u8* data) {
  u16 buf[81];
  u32 n = 0;
  buf[n++] = 1;
  buf[n++] = 0;
  n = put_address(buf, n, block, width);
  for (int b = 0; b < 8; ++b)
    for (int i = 7; i >= 0; --i) buf[n++] = (data[b] >> i) & 1;
  buf[n++] = 0;
  for (u32 i = 0; i < n; ++i) *EEPROM = buf[i];
}

static void eeprom_read(u32 block, int width, u8* out) {
  u16 buf[68];
  u32 n = 0;
  buf[n++] = 1;
  buf[n++] = 1;
  n = put_address(buf, n, block, width);
  buf[n++] = 0;
  dma3(buf, EEPROM, n);
  dma3(EEPROM, buf, 68);
  for (int b = 0; b < 8; ++b) {
    u32 v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 1) | (buf[4 + 8 * b + i] & 1);
    out[b] = (u8)v;
  }
}

static int same(const u8* a, const u8* b) {
  for (int i = 0; i < 8; ++i)
    if (a[i] != b[i]) return 0;
  return 1;
}

static void finish(u32 result, u32 phase) {
  RESULT = result;
  PHASE = phase;
}

static const u8 kBlank[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
static const u8 kBlock0[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
static const u8 kBlock155[8] = {0xA5, 0x5A, 0x00, 0xFF, 0x80, 0x01, 0x7E, 0xC3};
static const u8 kBlock3FF[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33};
static const u8 kBlock5[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
static const u8 kOther[8] = {0, 0, 0, 0, 0, 0, 0, 0};

static u32 phase1(void) {
  u8 got[8];
  eeprom_read(0x3FF, 14, got);
  if (!same(got, kBlank)) return 1;
  eeprom_write(0, 14, kBlock0, 0);
  eeprom_write(0x155, 14, kBlock155, 0);
  eeprom_write(0x3FF, 14, kBlock3FF, 0);
  eeprom_read(0, 14, got);
  if (!same(got, kBlock0)) return 2;
  eeprom_read(0x155, 14, got);
  if (!same(got, kBlock155)) return 3;
  eeprom_read(0x3FF, 14, got);
  if (!same(got, kBlock3FF)) return 4;
  eeprom_write(1, 14, kOther, 1);
  eeprom_read(1, 14, got);
  if (!same(got, kBlank)) return 5;
  eeprom_write_by_cpu(2, 14, kOther);
  eeprom_read(2, 14, got);
  if (!same(got, kBlank)) return 6;
  return 0;
}

static u32 phase2(void) {
  u8 got[8];
  eeprom_write(5, 6, kBlock5, 0);
  eeprom_read(5, 6, got);
  if (!same(got, kBlock5)) return 7;
  eeprom_read(0, 6, got);
  if (!same(got, kBlock0)) return 8;
  return 0;
}

int main(void) {
  u32 r = phase1();
  finish(r, 1);
  if (r == 0) {
    while (REG16(0x130) & 1) {}
    r = phase2();
    finish(r, 2);
  }
  __asm__ volatile("mov r12, %0\n1: b 1b" : : "r"(r) : "r12");
  return 0;
}
