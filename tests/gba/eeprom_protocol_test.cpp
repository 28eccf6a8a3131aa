// The cartridge EEPROM's serial protocol, driven the way the game drives it:
// DMA 3 transfers of one bit per halfword between EWRAM and region 0x0D.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

constexpr u32 kBitsAt = 0x02000000;   // outgoing bit string
constexpr u32 kReadAt = 0x02001000;   // bits read back

// The empty path means no battery file is loaded or written. The marker at 0x200 enables the
// EEPROM.
std::unique_ptr<Gba> eeprom_console(std::size_t rom_size = 1024) {
  std::vector<u8> rom(rom_size, 0);
  std::memcpy(rom.data() + 0x200, "EEPROM_V124", 11);
  return std::make_unique<Gba>(std::move(rom), std::filesystem::path());
}

void dma3(Gba& g, u32 src, u32 dst, u32 units) {
  g.write32(io::kBase + io::DMA3SAD, src);
  g.write32(io::kBase + io::DMA3DAD, dst);
  // The count and control go through io_write16. 0x8000 enables the channel with 16-bit units and
  // immediate start, so each halfword carries one bit.
  g.io_write16(io::DMA3CNT_L, static_cast<u16>(units));
  g.io_write16(io::DMA3CNT_H, 0x8000);  // 16-bit, immediate
}

// Bits are appended most significant first. For example, put_bits with value 5 and count 3 appends
// 1, 0, 1.
void put_bits(std::vector<u8>& bits, u32 value, int count) {
  for (int i = count - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
}

// The bit string is 2 start bits, the address, 64 data bits and a final 0. With width 14 that is
// 81 bits; with width 6 it is 73.
std::vector<u8> write_command(u32 block, int width, const std::array<u8, 8>& data) {
  std::vector<u8> bits = {1, 0};
  put_bits(bits, block, width);
  for (u8 b : data) put_bits(bits, b, 8);
  bits.push_back(0);
  return bits;
}

// A read request is 1, 1, the address and a final 0, which is 17 bits for a 14-bit address.
std::vector<u8> read_command(u32 block, int width) {
  std::vector<u8> bits = {1, 1};
  put_bits(bits, block, width);
  bits.push_back(0);
  return bits;
}

// Sends the first `units` bits of the string in one DMA.
void send(Gba& g, const std::vector<u8>& bits, std::size_t units) {
  // Every bit is stored even when units is shorter, so only the DMA count decides how many bits
  // reach the EEPROM.
  for (std::size_t i = 0; i < bits.size(); ++i) put16(g.ewram.data() + 2 * i, bits[i]);
  dma3(g, kBitsAt, 0x0D000000, static_cast<u32>(units));
}
void send(Gba& g, const std::vector<u8>& bits) { send(g, bits, bits.size()); }

// Reads 68 bits by DMA after a read request.
std::vector<u8> read_bits(Gba& g, u32 block, int width) {
  send(g, read_command(block, width));
  dma3(g, 0x0D000000, kReadAt, 68);
  std::vector<u8> out;
  // EWRAM offset 0x1000 is kReadAt. Bits 0 to 3 are the leading bits and bits 4 to 67 are the 64
  // data bits.
  for (u32 i = 0; i < 68; ++i) out.push_back(static_cast<u8>(get16(g.ewram.data() + 0x1000 + 2 * i)));
  return out;
}

std::array<u8, 8> read_block(Gba& g, u32 block, int width) {
  const auto bits = read_bits(g, block, width);
  std::array<u8, 8> out{};
  for (int b = 0; b < 8; ++b)
    for (int i = 0; i < 8; ++i) out[b] = static_cast<u8>((out[b] << 1) | (bits[4 + 8 * b + i] & 1));
  return out;
}

constexpr std::array<u8, 8> kData = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x80, 0x5A, 0xC3};
constexpr std::array<u8, 8> kBlank = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

TEST(EepromProtocol, FreshMemoryReadsFourZerosThenOnes) {
  auto g = eeprom_console();
  const auto bits = read_bits(*g, 0x3FF, 14);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bits[i], 0) << i;
  for (int i = 4; i < 68; ++i) EXPECT_EQ(bits[i], 1) << i;
  // Idle afterwards: the line reads 1.
  EXPECT_EQ(g->read16(0x0D000000), 1);
}

TEST(EepromProtocol, FourteenBitWriteAndReadBack) {
  auto g = eeprom_console();
  send(*g, write_command(0x3FF, 14, kData));
  EXPECT_TRUE(g->save_dirty);
  EXPECT_EQ(g->eeprom_size, 8192u);
  // Block 0x3FF starts at byte 0x3FF*8 = 8184, the last block of the 8192-byte memory.
  EXPECT_EQ(0, std::memcmp(g->save_ram.data() + 0x3FF * 8, kData.data(), 8));
  const auto bits = read_bits(*g, 0x3FF, 14);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bits[i], 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bits[4 + i], (kData[i / 8] >> (7 - i % 8)) & 1) << i;
  EXPECT_EQ(read_block(*g, 0, 14), kBlank);
  // Only 10 of the 14 address bits count.
  send(*g, write_command(0x2C01, 14, kData));
  // 0x2C01 masked to 10 bits is 1, so the data lands at block 1, byte 8.
  EXPECT_EQ(0, std::memcmp(g->save_ram.data() + 8, kData.data(), 8));
}

TEST(EepromProtocol, SixBitAddressingSelectsTheSmallSize) {
  auto g = eeprom_console();
  send(*g, write_command(0x25, 6, kData));
  // Block 0x25 is 37, so the data is stored at byte 296.
  EXPECT_EQ(g->eeprom_size, 512u);
  EXPECT_EQ(0, std::memcmp(g->save_ram.data() + 0x25 * 8, kData.data(), 8));
  EXPECT_EQ(read_block(*g, 0x25, 6), kData);
  // The game's next 14-bit access selects the large size again.
  EXPECT_EQ(read_block(*g, 0x25, 14), kData);
  EXPECT_EQ(g->eeprom_size, 8192u);
}

TEST(EepromProtocol, MalformedCommandsAreIgnored) {
  struct Case {
    const char* what;
    std::vector<u8> bits;
    std::size_t units;
  };
  auto write = write_command(3, 14, kData);
  auto no_start = write;
  no_start[0] = 0;
  auto long_string = write;
  long_string.push_back(0);
  // With a 10-bit address the string is 77 bits, which matches neither the 73-bit nor the 81-bit
  // write.
  std::vector<u8> ten_bit = {1, 0};
  put_bits(ten_bit, 3, 10);
  for (u8 b : kData) put_bits(ten_bit, b, 8);
  ten_bit.push_back(0);
  const Case cases[] = {
      {"one bit short", write, write.size() - 1},
      {"first bit 0", no_start, no_start.size()},
      {"82 bits in one DMA", long_string, long_string.size()},
      {"10-bit address", ten_bit, ten_bit.size()},
      {"8 bits", write, 8},
  };
  for (const Case& c : cases) {
    auto g = eeprom_console();
    send(*g, c.bits, c.units);
    EXPECT_FALSE(g->save_dirty) << c.what;
    EXPECT_EQ(read_block(*g, 3, 14), kBlank) << c.what;
  }
}

TEST(EepromProtocol, BitsWrittenWithoutDmaNeverMakeACommand) {
  auto g = eeprom_console();
  // These are plain CPU halfword stores, one per bit, with no DMA.
  for (u8 b : write_command(3, 14, kData)) g->write16(0x0D000000, b);
  EXPECT_FALSE(g->save_dirty);
  // The next DMA starts a fresh bit string.
  EXPECT_EQ(read_block(*g, 3, 14), kBlank);
}

TEST(EepromProtocol, RewritingTheSameDataIsNotAChange) {
  auto g = eeprom_console();
  // Writing all ones over blank memory changes no byte, so save_dirty stays false.
  send(*g, write_command(7, 14, kBlank));
  EXPECT_FALSE(g->save_dirty);
  send(*g, write_command(7, 14, kData));
  EXPECT_TRUE(g->save_dirty);
  g->save_dirty = false;
  send(*g, write_command(7, 14, kData));
  EXPECT_FALSE(g->save_dirty);
}

TEST(EepromProtocol, WhereTheEepromAnswers) {
  struct Case {
    std::size_t rom_size;
    bool marker;
    u32 addr;
    bool answers;
  };
  // With the marker and a small ROM, anywhere in 0x0D answers, but 0x0C does not. A 0x1000004-byte
  // ROM answers only from 0x0DFFFF00 up.
  const Case cases[] = {
      {1024, true, 0x0D000000, true},       {1024, true, 0x0DFFFF00, true},
      {1024, true, 0x0C000000, false},      {1024, false, 0x0D000000, false},
      {0x1000000, true, 0x0D000000, true},  {0x1000004, true, 0x0D000000, false},
      {0x1000004, true, 0x0DFFFEFE, false}, {0x1000004, true, 0x0DFFFF00, true},
  };
  for (const Case& c : cases) {
    std::vector<u8> rom(c.rom_size, 0);
    // Only the 8-byte prefix is copied here, and it is enough for the marker.
    if (c.marker) std::memcpy(rom.data() + 0x200, "EEPROM_V", 8);
    auto g = std::make_unique<Gba>(std::move(rom), std::filesystem::path());
    EXPECT_EQ(g->eeprom_at(c.addr), c.answers) << std::hex << c.rom_size << " " << c.addr;
  }
}

}  // namespace
}  // namespace talvenmor::gba
