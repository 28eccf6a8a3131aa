// Noise channel: 7-bit mode, one shift per output sample (r = 1, s = 3: 512 cycles), volume 15, left only.
// Pressing A retriggers it in 15-bit mode.
typedef unsigned short u16;
#define REG16(o) (*(volatile u16*)(0x04000000 + (o)))

int main(void) {
  REG16(0x084) = 0x0080;
  REG16(0x080) = 0x8077;              // channel 4 left (bit 15)
  REG16(0x082) = 0x0002;
  REG16(0x078) = 0xF000;              // volume 15, no envelope
  REG16(0x07C) = 0x8000 | 0x0008 | (3 << 4) | 1;
  while (REG16(0x130) & 1) {}
  REG16(0x07C) = 0x8000 | (3 << 4) | 1;
  for (;;) {}
}
