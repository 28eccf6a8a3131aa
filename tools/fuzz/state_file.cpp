// Save-state files: arbitrary bytes, or a valid file with patched bytes
// (first byte odd; 3 bytes per patch: offset, XOR value), parsed with and
// without the snapshot block, and imported into a slot of a Store.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "states/state_file.h"
#include "states/store.h"

using namespace talvenmor::states;

namespace {

std::vector<std::uint8_t> g_valid;
std::filesystem::path g_dir;
std::unique_ptr<Store> g_store;

void set_up() {
  StateFile s;
  s.rom_id = "0123456789abcdef0123456789abcdef01234567";
  s.creator = creator_text();
  s.saved_at = 1700000000;
  s.playtime = 3600;
  s.label = "Before the boss";
  s.thumbnail.assign(kThumbnailPixels, 0);
  for (std::size_t i = 0; i < kThumbnailPixels; i += 97) s.thumbnail[i] = static_cast<std::uint16_t>(i);
  s.snapshot.assign(300, 0);
  for (std::size_t i = 0; i < s.snapshot.size(); ++i) s.snapshot[i] = static_cast<std::uint8_t>(i * 13);
  g_valid = build_state_file(s);

  char pattern[] = "/tmp/talvenmor-fuzz-states-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = pattern;
  g_store = std::make_unique<Store>(g_dir / "states", s.rom_id, g_dir / "game.sav");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_valid.empty()) set_up();
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes;
  if (data[0] & 1) {
    bytes = g_valid;
    std::size_t i = 1;
    // Truncate or extend by the second byte's value when asked.
    if ((data[0] & 6) == 2 && size > 1) bytes.resize(bytes.size() - data[i++]);
    if ((data[0] & 6) == 4 && size > 1) bytes.resize(bytes.size() + data[i++], 0xAA);
    for (; i + 3 <= size; i += 3) {
      // Most patches land in the header and the block records around it.
      std::size_t offset = static_cast<std::size_t>(data[i]) << 8 | data[i + 1];
      if (!(offset & 0x8000)) offset &= 0xFF;
      bytes[offset % bytes.size()] ^= data[i + 2];
    }
  } else {
    bytes.assign(data + 1, data + size);
  }

  StateFile header, full;
  std::string error;
  const bool header_ok = parse_state_file(bytes, false, header, &error);
  const bool full_ok = parse_state_file(bytes, true, full, &error);
  if (full_ok && !header_ok) __builtin_trap();
  if (full_ok && full.thumbnail.size() != kThumbnailPixels) __builtin_trap();
  if (!full_ok && error.empty()) __builtin_trap();

  if (data[0] & 8) {
    const auto source = g_dir / "import.tvst";
    {
      std::ofstream out(source, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string import_error;
    if (g_store->import_into(1, source, &import_error)) {
      std::vector<std::uint8_t> snapshot;
      if (!g_store->read_snapshot(1, snapshot, &import_error)) __builtin_trap();
      g_store->refresh();
      (void)g_store->info(1);
      (void)g_store->latest();
    }
  }
  return 0;
}
