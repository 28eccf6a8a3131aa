// Wave channel: a 32-step ramp (0..15, 15..0) written into bank 1 while bank 0 plays,
// then played from bank 1 in one-bank mode at one step per output sample (f = 1984), full volume, both sides.
typedef unsigned short u16;
#define REG16(o) (*(volatile u16*)(0x04000000 + (o)))
#define HALTCNT (*(volatile unsigned char*)0x04000301)

int main(void) {
  REG16(0x084) = 0x0080;
  REG16(0x080) = 0x4477;              // channel 3 left (bit 14) and right (bit 10)
  REG16(0x082) = 0x0002;
  REG16(0x070) = 0x0000;              // bank 0 selected: wave RAM writes land in bank 1
  for (int i = 0; i < 8; ++i) {
    unsigned s0 = 4 * i, s1 = 4 * i + 1, s2 = 4 * i + 2, s3 = 4 * i + 3;
    unsigned v0 = s0 < 16 ? s0 : 31 - s0, v1 = s1 < 16 ? s1 : 31 - s1;
    unsigned v2 = s2 < 16 ? s2 : 31 - s2, v3 = s3 < 16 ? s3 : 31 - s3;
    // high nibble first within each byte, bytes little-endian within the halfword
    REG16(0x090 + 2 * i) = (u16)(((v0 << 4) | v1) | (((v2 << 4) | v3) << 8));
  }
  REG16(0x070) = 0x00C0;              // enable, play bank 1, one-bank mode
  REG16(0x072) = 0x2000;              // volume code 1 (100 %)
  REG16(0x074) = 0x8000 | 1984;       // trigger
  for (;;) HALTCNT = 0;
}
