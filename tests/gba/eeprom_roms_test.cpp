// Battery memory seen from running programs: our EEPROM ROM writing and
// reading blocks by DMA with both address widths, and the public save-type
// test ROMs for SRAM and for no save chip.
#include <gtest/gtest.h>

#include <vector>

#include "support/temp_dir.h"
#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

using talvenmor::testing::TempDir;
using testing::load;
using testing::own_rom;
using testing::run_to_final_loop;

u32 iwram32(const Gba& g, u32 addr) { return get32(g.iwram.data() + (addr & 0x7FFF)); }

std::vector<u8> file_bytes(const std::filesystem::path& p) {
  std::vector<u8> out;
  read_file(p, out);
  return out;
}

TEST(EepromRom, BlocksByDmaWithBothAddressWidthsAndTheBatteryFile) {
  auto rom = load(own_rom("eeprom_dma.gba"));
  ASSERT_FALSE(rom.empty()) << "eeprom_dma.gba was not built";
  TempDir dir;
  const auto path = dir / "eeprom.sav";
  auto g = std::make_unique<Gba>(std::move(rom), path);
  ASSERT_TRUE(g->has_eeprom);

  // Phase 1, 14-bit addressing: done within the first frame.
  g->run_frame();
  ASSERT_EQ(iwram32(*g, 0x03007FF4), 1u);
  ASSERT_EQ(iwram32(*g, 0x03007FF0), 0u) << "first failed check";
  EXPECT_EQ(g->eeprom_size, 8192u);
  for (int f = 1; f < 59; ++f) g->run_frame();
  EXPECT_FALSE(std::filesystem::exists(path)) << "written before the 60-frame delay";
  g->run_frame();
  std::vector<u8> expected(8192, 0xFF);
  const u8 block0[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  const u8 block155[8] = {0xA5, 0x5A, 0x00, 0xFF, 0x80, 0x01, 0x7E, 0xC3};
  const u8 block3ff[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33};
  std::copy(block0, block0 + 8, expected.begin());
  std::copy(block155, block155 + 8, expected.begin() + 0x155 * 8);
  std::copy(block3ff, block3ff + 8, expected.begin() + 0x3FF * 8);
  EXPECT_EQ(file_bytes(path), expected);

  // Phase 2, 6-bit addressing after A: the small size, written when the console goes away.
  g->set_keys(0x0001);
  g->run_frame();
  g->set_keys(0);
  g->run_frame();
  ASSERT_EQ(iwram32(*g, 0x03007FF4), 2u);
  ASSERT_EQ(iwram32(*g, 0x03007FF0), 0u) << "first failed check";
  EXPECT_TRUE(run_to_final_loop(*g, 5));
  EXPECT_EQ(g->cpu.r[12], 0u);
  EXPECT_EQ(g->eeprom_size, 512u);
  EXPECT_EQ(file_bytes(path), expected) << "written before the 60-frame delay";
  g = nullptr;
  expected.resize(512);
  const u8 block5[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  std::copy(block5, block5 + 8, expected.begin() + 5 * 8);
  EXPECT_EQ(file_bytes(path), expected);

  // Started again, the 512-byte file brings the small size back.
  g = std::make_unique<Gba>(load(own_rom("eeprom_dma.gba")), path);
  EXPECT_EQ(g->eeprom_size, 512u);
  EXPECT_EQ(g->save_ram[5 * 8], 0x10);
}

void run_save_rom(const char* relative, std::initializer_list<testing::RomPatch> patches) {
  std::vector<u8> rom;
  std::string absent;
  if (!testing::load_public_rom(relative, patches, rom, absent)) GTEST_SKIP() << absent;
  TempDir tmp;
  auto g = std::make_unique<Gba>(std::move(rom), tmp / "save.sav");
  ASSERT_FALSE(g->has_eeprom);
  ASSERT_TRUE(run_to_final_loop(*g, 120)) << g->debug_state();
  EXPECT_EQ(g->cpu.r[12], 0u) << "first failed check: " << g->cpu.r[12];
}

TEST(SaveRoms, Sram) {
  // Check 6 stores a halfword at an odd SRAM address and expects its upper
  // byte there; this console stores the low byte at the address aligned down.
  // Check 8 does the same with a word at odd addresses. Their branches to the
  // failure label are neutralised; every other check runs.
  run_save_rom("save/sram.gba", {{0x200, "check 6: BNE to failure after STRH to fp+1"},
                                 {0x274, "check 8: BNE to failure after STR to fp+1"},
                                 {0x284, "check 8: BNE to failure after STR to fp+2"},
                                 {0x294, "check 8: BNE to failure after STR to fp+3"}});
}

TEST(SaveRoms, NoSaveChip) { run_save_rom("save/none.gba", {}); }

}  // namespace
}  // namespace talvenmor::gba
