/*
 * Tests how ROM files are loaded, repaired and found. normalize_dump turns a raw file into the one
 * expected dump by removing a copier header, cutting overdump, restoring trimmed padding and the
 * original cartridge header, and then compares the result with the expected SHA-1. load_rom reads
 * and describes a file, verify_rom turns that into messages for the user, and find_default_rom
 * looks for a ROM in a fixed order of folders. put_header writes headers that pass the header
 * check, and Dump builds a small expected dump whose size, hash and header feed every normalize
 * call.
 */
#include "files/rom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"
#include "files/hash.h"
#include "game/identity.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_header(Bytes& rom, std::size_t base, std::string_view title, std::string_view code, std::uint8_t version,
                bool fix_checksum = true) {
  // Clearing all 32 bytes first means a short title leaves zeros, and old bytes never reach the
  // checksum.
  std::memset(rom.data() + base + 0xA0, 0, 32);
  std::memcpy(rom.data() + base + 0xA0, title.data(), std::min<std::size_t>(title.size(), 12));
  std::memcpy(rom.data() + base + 0xAC, code.data(), std::min<std::size_t>(code.size(), 4));
  std::memcpy(rom.data() + base + 0xB0, "01", 2);
  rom[base + 0xB2] = 0x96;
  rom[base + 0xBC] = version;
  unsigned sum = 0;
  for (std::size_t i = 0xA0; i <= 0xBC; ++i) sum += rom[base + i];
  // The arithmetic wraps in unsigned, and the cast keeps its low byte.
  rom[base + 0xBD] = static_cast<std::uint8_t>(0u - sum - 0x19u + (fix_checksum ? 0u : 1u));
}

std::string hex_sha1(const Bytes& b) { return to_hex(sha1(b.data(), b.size())); }

// Puts count bytes of fill in front of b, the way a copier header shifts a dump.
Bytes with_prefix(std::size_t count, std::uint8_t fill, const Bytes& b) {
  Bytes out(count + b.size(), fill);
  std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(count));
  return out;
}

// A small stand-in for the supported dump: code and data, a valid header,
// and trailing padding of `pad` bytes.
struct Dump {
  static constexpr std::size_t kSize = 64 * 1024;
  Bytes rom;
  std::array<std::uint8_t, 32> header{};
  std::string sha1;

  explicit Dump(std::uint8_t pad = 0xFF) : rom(kSize, pad) {
    // All but the last 1000 bytes get a varying pattern; those 1000 keep the pad byte, so a
    // trimmed file can be restored with the right fill.
    for (std::size_t i = 0; i < kSize - 1000; ++i) rom[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    put_header(rom, 0, "TESTGAME", "TSTE", 0);
    // The header is taken after put_header, so it is the one normalize must restore.
    std::copy_n(rom.begin() + 0xA0, 32, header.begin());
    sha1 = hex_sha1(rom);
  }
  // Every call passes this dump's hash, size and header as the target.
  NormalizedDump normalize(const Bytes& bytes) const { return normalize_dump(bytes, sha1, kSize, header); }
};

TEST(RomDump, Repairs) {
  Dump dump;
  Dump zero_padded(0x00);
  Bytes trimmed(dump.rom.begin(), dump.rom.end() - 1000);
  Bytes retitled = dump.rom;
  std::memcpy(retitled.data() + 0xA0, "HACKED", 6);
  Bytes overdump = dump.rom;
  overdump.resize(2 * Dump::kSize, 0xFF);
  Bytes odd_overdump = dump.rom;
  odd_overdump.resize(Dump::kSize + 1536, 0x00);
  Bytes retitled_overdump = retitled;
  retitled_overdump.resize(2 * Dump::kSize, 0xFF);

  struct Case {
    const char* name;
    const Dump& expected;
    Bytes input;
    const char* note;
  };
  // Notes are joined with "; " in the order copier header, then overdump or padding, then header.
  // Sizes print as whole KiB where they can, so 65536 extra bytes read "64 KiB" and 1536 read
  // "1536 bytes".
  const Case cases[] = {
      {"exact", dump, dump.rom, ""},
      {"copier", dump, with_prefix(512, 0, dump.rom), "Removed a 512-byte copier header"},
      {"overdump", dump, overdump, "Cut 64 KiB of overdump"},
      {"odd overdump", dump, odd_overdump, "Cut 1536 bytes of overdump"},
      {"copier+overdump", dump, with_prefix(512, 0xAA, overdump),
       "Removed a 512-byte copier header; Cut 64 KiB of overdump"},
      {"trimmed 0xFF", dump, trimmed, "Restored 1000 bytes of trimmed padding"},
      {"trimmed 0x00", zero_padded, Bytes(zero_padded.rom.begin(), zero_padded.rom.end() - 1000),
       "Restored 1000 bytes of trimmed padding"},
      {"copier+trimmed", dump, with_prefix(512, 0, trimmed),
       "Removed a 512-byte copier header; Restored 1000 bytes of trimmed padding"},
      {"header", dump, retitled, "Restored the original cartridge header"},
      {"overdump+header", dump, retitled_overdump, "Cut 64 KiB of overdump; Restored the original cartridge header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes before = c.input;
    NormalizedDump r = c.expected.normalize(c.input);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.note, c.note);
    EXPECT_EQ(r.rom, c.expected.rom);
    // normalize must work on its own copy and leave the input unchanged.
    EXPECT_EQ(c.input, before);
  }
}

TEST(RomDump, RefusesWhatNoRepairFixes) {
  Dump dump;
  Bytes changed_code = dump.rom;
  // A single flipped code bit, a changed padding byte and 191-byte files (one byte short of the
  // header's end at 0xC0) can't be repaired, so each must fail with no ROM.
  changed_code[0x1000] ^= 1;
  Bytes changed_padding = dump.rom;
  changed_padding.back() = 0x00;
  Bytes tiny(dump.rom.begin(), dump.rom.begin() + 191);
  Bytes copier_tiny = with_prefix(512, 0, Bytes(dump.rom.begin(), dump.rom.begin() + 191));
  for (const Bytes* input : {&changed_code, &changed_padding, &tiny, &copier_tiny}) {
    NormalizedDump r = dump.normalize(*input);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.rom.empty());
  }
}

TEST(RomDump, CopierHeaderDetection) {
  Bytes valid(1024, 0);
  put_header(valid, 0, "GAME", "ABCE", 0);
  Bytes shifted = with_prefix(512, 0, valid);  // 1536 bytes, header at 0x2A0
  Bytes shifted_big = shifted;
  shifted_big.resize(4096, 0);
  Bytes invalid_1536(1536, 0x11);
  Bytes invalid_2048(2048, 0x11);
  Bytes small(703, 0x11);

  struct Case {
    const char* name;
    const Bytes& bytes;
    bool expected;
  };
  // Detection rule shown here: a file 512 bytes past a whole KiB (1536 = 1024 + 512) counts, and
  // so does a valid header at 0x2A0 even at a whole-KiB size; 703 bytes fail because a header at
  // 0x2A0 needs 0x2A0 + 32 = 704 bytes.
  const Case cases[] = {
      {"valid header in place", valid, false},
      {"valid header 512 later", shifted_big, true},
      {"size 512 past a KiB", invalid_1536, true},
      {"whole KiB, no header", invalid_2048, false},
      {"703 bytes", small, false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_copier_header(c.bytes), c.expected) << c.name;
}

TEST(RomDump, CanonicalHeaderIsValid) {
  std::array<std::uint8_t, 32> h{};
  // The same complement rule as put_header holds, counted from the header's own start: bytes
  // 0..0x1C plus 0x19 and the check byte at 0x1D sum to 0 mod 256.
  canonical_header(h);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 18), "MARIO&LUIGIUA88E01");
  EXPECT_EQ(h[0x12], 0x96);
  unsigned sum = std::accumulate(h.begin(), h.begin() + 29, 0u);
  EXPECT_EQ(h[0x1D], static_cast<std::uint8_t>(0u - sum - 0x19u));
  EXPECT_EQ(h[0x1D], 0x8D);
  EXPECT_EQ(h[0x1E], 0);
  EXPECT_EQ(h[0x1F], 0);
}

TEST(RomDump, SizeTexts) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // A size is printed in MiB if it is a whole number of MiB (0 included), in KiB if it is a whole
  // number of KiB, and otherwise in bytes, with no singular form; 3 MiB + 1 KiB prints as 3073
  // KiB.
  const Case cases[] = {{1024, "1 KiB"},     {1536, "1536 bytes"}, {16777216, "16 MiB"},
                        {0, "0 MiB"},        {3 * 1024 * 1024 + 1024, "3073 KiB"}, {1, "1 bytes"}};
  for (const Case& c : cases) EXPECT_EQ(mib(c.bytes), c.text);
  // join leaves out the separator when the left side is empty.
  EXPECT_EQ(join("", "b"), "b");
  EXPECT_EQ(join("a", "b"), "a; b");
}

Bytes foreign_rom(std::string_view title, std::string_view code, std::uint8_t version) {
  // A 256 KiB ROM of 0xFF whose first 0xA0 bytes count up from 0 and whose header is valid, so
  // only its title, code and version make it foreign.
  Bytes rom(256 * 1024, 0xFF);
  for (std::size_t i = 0; i < 0xA0; ++i) rom[i] = static_cast<std::uint8_t>(i);
  put_header(rom, 0, title, code, version);
  return rom;
}

TEST(RomLoad, EuropeanReleaseIsNamed) {
  testing::TempDir tmp;
  // Only the code's last letter differs from the supported one, so load_rom succeeds, marks the
  // file unsupported and names it as another release.
  Bytes rom = foreign_rom("MARIO&LUIGIU", "A88P", 0);
  ASSERT_TRUE(write_file_atomic(tmp / "eu.gba", rom));

  RomLoadResult r = load_rom(tmp / "eu.gba");
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.supported);
  EXPECT_EQ(r.other_release, "a European release");
  EXPECT_EQ(r.title, "MARIO&LUIGIU");
  EXPECT_EQ(r.sha1, hex_sha1(rom));

  VerifiedRom v = verify_rom(tmp / "eu.gba");
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.message,
            "That ROM is a European release of Mario & Luigi: Superstar Saga.\n"
            "Talvenmor only runs the USA release [A88E] rev 0.\nSHA-1 " + hex_sha1(rom));
  // On failure verify_rom hands back neither ROM bytes nor a title.
  EXPECT_TRUE(v.rom.empty());
  EXPECT_TRUE(v.title.empty());
}

TEST(RomLoad, OtherGameIsDescribed) {
  testing::TempDir tmp;
  Bytes rom = with_prefix(512, 0, foreign_rom("POKEMON EMER", "BPEE", 1));
  ASSERT_TRUE(write_file_atomic(tmp / "other.gba", rom));

  RomLoadResult r = load_rom(tmp / "other.gba");
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.supported);
  EXPECT_TRUE(r.header_ok);
  // The copier header is removed before the analysis; for this unsupported file both SHA-1 fields
  // equal the hash of the file as read, prefix included.
  EXPECT_EQ(r.rom.size(), rom.size() - 512);  // copier header dropped
  EXPECT_EQ(r.title, "POKEMON EMER");
  EXPECT_EQ(r.game_code, "BPEE");
  EXPECT_EQ(r.maker_code, "01");
  EXPECT_EQ(r.version, 1);
  EXPECT_EQ(r.file_sha1, hex_sha1(rom));
  EXPECT_EQ(r.sha1, r.file_sha1);
  EXPECT_TRUE(r.other_release.empty());

  EXPECT_EQ(verify_rom(tmp / "other.gba").message,
            "That ROM is not the supported dump.\nFound: POKEMON EMER [BPEE] rev 1\n"
            "Needed: Mario & Luigi: Superstar Saga (USA) [A88E] rev 0\nSHA-1 " + hex_sha1(rom));
}

TEST(RomLoad, BadFiles) {
  testing::TempDir tmp;
  ASSERT_TRUE(write_file_atomic(tmp / "tiny.gba", Bytes(100, 0x41)));
  Bytes bad_header = foreign_rom("BROKEN", "XXXX", 0);
  // Flipping the check byte makes an otherwise sound header fail its check.
  bad_header[0xBD] ^= 0xFF;
  ASSERT_TRUE(write_file_atomic(tmp / "bad.gba", bad_header));
  // Sparse, so the test costs no disk space.
  ASSERT_TRUE(write_file_atomic(tmp / "huge.gba", Bytes{}));
  // The error names 33554945 bytes, so kMaxRomFileSize is 33554944 = 32 MiB + 512, room for a
  // copier header.
  std::filesystem::resize_file(tmp / "huge.gba", kMaxRomFileSize + 1);
  ASSERT_TRUE(write_file_atomic(tmp / "empty.gba", Bytes{}));
  std::filesystem::create_directory(tmp / "folder.gba");
  // A pipe nobody writes to: opening it for reading would never return.
  ASSERT_EQ(mkfifo((tmp / "pipe.gba").c_str(), 0600), 0);

  struct Case {
    const char* file;
    std::string error;
    std::string message;  // empty: not a Game Boy Advance ROM
  };
  const std::string unread = "The ROM file could not be read (";
  // Bad sizes and headers get one general message, while files that can't be read get a message
  // with the reason and the path.
  const Case cases[] = {
      {"tiny.gba", "file size 100 is not a plausible GBA ROM", ""},
      {"empty.gba", "file size 0 is not a plausible GBA ROM", ""},
      {"huge.gba", "file size 33554945 is not a plausible GBA ROM", ""},
      {"bad.gba", "not a valid GBA ROM (header check failed)", ""},
      {"folder.gba", "it is a folder", unread + "it is a folder):\n" + (tmp / "folder.gba").string()},
      {"pipe.gba", "it is not a regular file", unread + "it is not a regular file):\n" + (tmp / "pipe.gba").string()},
  };
  for (const Case& c : cases) {
    RomLoadResult r = load_rom(tmp / c.file);
    EXPECT_FALSE(r.ok) << c.file;
    EXPECT_EQ(r.error, c.error);
    VerifiedRom v = verify_rom(tmp / c.file);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.message, c.message.empty() ? "That file is not a Game Boy Advance ROM." : c.message) << c.file;
  }
  EXPECT_EQ(load_rom(tmp / "missing.gba").error, "it does not exist");
}

TEST(RomLoad, MissingFileNamesAbsolutePath) {
  testing::TempDir tmp;
  std::filesystem::path old = std::filesystem::current_path();
  // verify_rom makes a relative path absolute against the working folder at call time, and the
  // folder is restored before any check.
  std::filesystem::current_path(tmp.path());
  VerifiedRom v = verify_rom("nowhere/game.gba");
  std::filesystem::current_path(old);
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.path, tmp / "nowhere" / "game.gba");
  EXPECT_EQ(v.message, "The ROM file could not be found:\n" + (tmp / "nowhere" / "game.gba").string());
}

class ScopedCwd {
 public:
  // The destructor restores the old folder, so a failed ASSERT that returns early still puts it
  // back.
  explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(RomFind, SearchOrder) {
  testing::TempDir tmp;
  auto touch = [](const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    ASSERT_TRUE(write_file_atomic(p, std::string_view("x")));
  };
  std::filesystem::path program = tmp / "opt" / "bin";
  std::filesystem::path cwd = tmp / "work";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(cwd);
  // None of these count as a ROM: a text file, a .bak, a file ending in ".Gba" and a folder named
  // with .gba.
  touch(program / "notes.txt");
  touch(program / "game.gba.bak");
  touch(program / "game.Gba");
  std::filesystem::create_directory(program / "dir.gba");
  ScopedCwd in(cwd);

  EXPECT_TRUE(find_default_rom(program).empty());

  touch(tmp / "opt" / "game.GBA");
  // Each file added next sits in a place searched earlier, so it takes over. The order, from first
  // to last, is the program folder, the working folder, rom under the working folder, rom beside
  // the program folder, and the program folder's parent.
  EXPECT_EQ(find_default_rom(program), program / ".." / "game.GBA");
  touch(tmp / "opt" / "rom" / "a.gba");
  EXPECT_EQ(find_default_rom(program), program / ".." / "rom" / "a.gba");
  touch(cwd / "rom" / "b.gba");
  EXPECT_EQ(find_default_rom(program), cwd / "rom" / "b.gba");
  touch(cwd / "c.gba");
  EXPECT_EQ(find_default_rom(program), cwd / "c.gba");
  touch(program / "d.gba");
  EXPECT_EQ(find_default_rom(program), program / "d.gba");
}

}  // namespace
}  // namespace talvenmor
