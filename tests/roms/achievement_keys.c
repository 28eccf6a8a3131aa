// Copies the pressed keys (KEYINPUT inverted, low eight bits) to work RAM
// byte 0x03001000, where the achievement tests' conditions look.
typedef unsigned char u8;
typedef unsigned short u16;

#define REG_KEYINPUT (*(volatile u16*)0x04000130)
#define PRESSED_KEYS (*(volatile u8*)0x03001000)

int main(void) {
  for (;;) PRESSED_KEYS = (u8)(~REG_KEYINPUT & 0xFF);
}
