// Kills a process at random moments while it writes every kind of file the
// program keeps for the user, and checks that each file is always one whole
// version: never empty, cut short or missing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/file_io.h"
#include "gba/gba.h"
#include "online/credentials.h"
#include "platform/settings.h"
#include "states/state_file.h"
#include "states/store.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kKills = 30;
constexpr std::size_t kDataSize = 256 * 1024;
constexpr char kRomId[] = "7c303cdde5061ee329296948060b875cb50ba410";

struct Files {
  explicit Files(const fs::path& root) : root(root) {}
  fs::path root;
  fs::path data() const { return root / "data.bin"; }
  fs::path battery() const { return root / "saves" / "game.sav"; }
  fs::path states() const { return root / "states"; }
  fs::path settings() const { return root / "settings.ini"; }
};

constexpr std::size_t kSnapshotSize = 1 << 20;

// A snapshot that does not compress, so its state file takes real time to write.
Bytes snapshot_for(std::uint64_t round) {
  Bytes bytes(kSnapshotSize);
  std::uint64_t x = round * 0x9E3779B97F4A7C15ull + 1;
  for (std::uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

std::string setting_value(std::uint32_t round) { return std::to_string(round) + ":" + std::string(2000 + round % 97, 'v'); }

// One round of writes by every writer, all marked with `round`.
void write_round(const Files& files, std::uint32_t round, gba::Gba& console, states::Store& store, Config& config) {
  write_file_atomic(files.data(), Bytes(kDataSize, static_cast<std::uint8_t>(round)));

  console.save_ram.fill(static_cast<std::uint8_t>(round));
  console.save_dirty = true;
  console.flush_save();

  store.save_snapshot(1, snapshot_for(round), console.framebuffer, round, nullptr, "round");

  config.set_string("test.value", setting_value(round));
}

// Writes rounds from `first` on until killed.
[[noreturn]] void write_forever(const Files& files, std::uint32_t first, const Bytes& rom) {
  gba::Gba console(rom, files.battery());
  states::Store store(files.states(), kRomId, files.battery());
  Config config(files.root);
  for (std::uint32_t round = first;; ++round) write_round(files, round, console, store, config);
}

bool all_bytes(const Bytes& bytes, std::size_t size) {
  if (bytes.size() != size) return false;
  for (std::uint8_t b : bytes)
    if (b != bytes[0]) return false;
  return true;
}

// The play time recorded in a whole, readable state file; -1 when damaged.
std::int64_t state_round(const fs::path& path) {
  Bytes bytes;
  states::StateFile state;
  if (!read_file(path, bytes) || !states::parse_state_file(bytes, true, state, nullptr)) return -1;
  if (state.snapshot != snapshot_for(state.playtime)) return -1;
  return static_cast<std::int64_t>(state.playtime);
}

bool any_cut_short(const Files& files) {
  for (const fs::path& path : {files.data(), files.battery(), files.states() / "slot-1.tvst",
                               files.states() / "slot-1.bak", files.settings()}) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) return true;
  }
  return false;
}

void expect_whole(const Files& files) {
  Bytes bytes;
  ASSERT_TRUE(read_file(files.data(), bytes));
  EXPECT_TRUE(all_bytes(bytes, kDataSize)) << "atomic writer: " << bytes.size() << " bytes";

  ASSERT_TRUE(read_file(files.battery(), bytes));
  EXPECT_TRUE(all_bytes(bytes, gba::kSaveRamSize)) << "battery: " << bytes.size() << " bytes";

  const std::int64_t slot = state_round(files.states() / "slot-1.tvst");
  const std::int64_t bak = state_round(files.states() / "slot-1.bak");
  EXPECT_GE(slot, 0) << "the state is damaged";
  EXPECT_GE(bak, 0) << "the previous state is damaged";
  EXPECT_LE(bak, slot);

  Config config(files.root);
  const std::string value = config.get_string("test.value");
  const std::uint32_t round = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
  EXPECT_EQ(value, setting_value(round)) << "settings.ini lost or cut";
}

TEST(WritersUnderKill, EveryFileIsAlwaysOneWholeVersion) {
  testing::TempDir tmp;
  const Files files(tmp.path());
  Bytes rom(1024, 0);
  rom[0] = 0xFE;  // "b ." forever
  rom[1] = 0xFF;
  rom[2] = 0xFF;
  rom[3] = 0xEA;
  fs::create_directories(files.battery().parent_path());
  {
    // Two rounds first, so every file and the ".bak" exist before the kills.
    gba::Gba console(rom, files.battery());
    states::Store store(files.states(), kRomId, files.battery());
    Config config(files.root);
    write_round(files, 1, console, store, config);
    write_round(files, 2, console, store, config);
  }

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(200, 40000);
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const pid_t child = testing::start_child([&]() -> int { write_forever(files, 3 + kill * 1000, rom); });
    ASSERT_GT(child, 0);
    // Kill at a random moment, or at once when a file is seen cut short
    // (the moment a writer that truncates in place would lose it).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us(random));
    while (std::chrono::steady_clock::now() < deadline && !any_cut_short(files)) {
    }
    ::kill(child, SIGKILL);
    EXPECT_EQ(testing::wait_child(child), -1);
    expect_whole(files);
    if (HasFatalFailure()) return;
  }

  // The next writes clear what the killed writers left half-done.
  {
    gba::Gba console(rom, files.battery());
    states::Store store(files.states(), kRomId, files.battery());
    Config config(files.root);
    write_round(files, 99999, console, store, config);
  }
  for (const fs::path& folder : {files.root, files.battery().parent_path(), files.states()}) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// The sign-in token is stored at every successful sign-in, also when it is
// the one already saved: a kill at any moment must leave a token in place.
TEST(WritersUnderKill, TheSignInTokenIsNeverLost) {
  constexpr int kTokenKills = 400;
  testing::TempDir tmp;
  const fs::path dir = tmp.path();
  ASSERT_TRUE(credentials::store(dir, "alice", "tok-0"));
  std::mt19937 random(777);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  int lost = 0;
  for (int kill = 0; kill < kTokenKills; ++kill) {
    const pid_t child = testing::start_child([&]() -> int {
      // Each start signs in again with the saved token, then a new token arrives now and then.
      for (std::uint32_t round = 0;; ++round) {
        const std::string saved = credentials::load(dir, "alice").value_or("tok-0");
        credentials::store(dir, "alice", round % 4 == 3 ? "tok-" + std::to_string(kill * 100000 + round) : saved);
      }
    });
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us(random));
    while (std::chrono::steady_clock::now() < deadline) {
    }
    ::kill(child, SIGKILL);
    EXPECT_EQ(testing::wait_child(child), -1);
    const std::optional<std::string> token = credentials::load(dir, "alice");
    if (!token || token->rfind("tok-", 0) != 0) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << kTokenKills << " kills";
}

}  // namespace
}  // namespace talvenmor
