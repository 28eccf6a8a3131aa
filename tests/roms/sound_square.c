// Square channels: channel 1 (50 % duty, f = 1024, steady volume 15) on the left,
// channel 2 (12.5 % duty, f = 1792, volume 15 falling one step every 3 envelope ticks) on the right.
typedef unsigned short u16;
#define REG16(o) (*(volatile u16*)(0x04000000 + (o)))
#define HALTCNT (*(volatile unsigned char*)0x04000301)

int main(void) {
  REG16(0x084) = 0x0080;              // master enable
  REG16(0x080) = 0x1277;              // volumes 7/7; channel 1 left (bit 12), channel 2 right (bit 9)
  REG16(0x082) = 0x0002;              // tone ratio 100 %
  REG16(0x060) = 0x0000;              // no sweep
  REG16(0x062) = 0xF080;              // volume 15, no envelope, duty 2
  REG16(0x064) = 0x8000 | 1024;       // trigger, f = 1024 (128 Hz)
  REG16(0x068) = 0xF300;              // volume 15, decreasing every 3 ticks, duty 0
  REG16(0x06C) = 0x8000 | 1792;       // trigger, f = 1792 (512 Hz)
  for (;;) HALTCNT = 0;
}
