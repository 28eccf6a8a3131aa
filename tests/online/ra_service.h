// A stand-in achievements service (tests/servers/ra_server.py) on 127.0.0.1,
// a console running our own test ROM achievement_keys.gba, and an
// `Achievements` pointed at the service, whose notices are collected.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "gba/gba.h"
#include "online/achievements.h"
#include "online/http.h"
#include "online/local_server.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

namespace talvenmor::testing {

// Bit masks for set_keys: A is bit 0 and B is bit 1.
inline constexpr std::uint16_t kKeyA = 1 << 0;
inline constexpr std::uint16_t kKeyB = 1 << 1;
inline constexpr const char* kPassword = "correct horse";

inline std::filesystem::path rom_path() {
  return std::filesystem::path(TALVENMOR_TEST_ROM_DIR) / "achievement_keys.gba";
}

// SetUp starts the achievements server with the test ROM, points TALVENMOR_RA_HOST at it, and
// builds a Config and a console. Tests then call make(), and usually sign_in() and start_game(),
// in that order.
class AchievementsService : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT rather than a skip, so these tests fail outright when libcurl is missing.
    ASSERT_TRUE(http::available()) << "libcurl is needed for the achievement tests";
    server_ = std::make_unique<LocalServer>(server_dir_.path(), 120, "ra_server.py",
                                            std::vector<std::string>{"--rom", rom_path().string()});
    ASSERT_TRUE(server_->ok());
    // url("") gives the bare base address, and the variable stays set while host_ lives.
    host_ = std::make_unique<ScopedEnv>("TALVENMOR_RA_HOST", server_->url("").c_str());
    config_ = std::make_unique<Config>(settings_.path());
    std::vector<std::uint8_t> rom;
    ASSERT_TRUE(read_file(rom_path(), rom));
    // A copy is kept in rom_ because the vector is moved into the console next, while game_started
    // still needs the bytes.
    rom_ = rom;
    console_ = std::make_unique<gba::Gba>(std::move(rom), std::filesystem::path());
  }

  void TearDown() override {
    // Achievements was constructed from *config_, so it is released before the Config.
    achievements_.reset();
    config_.reset();
  }

  Achievements& make(SDL_Renderer* renderer = nullptr) {
    achievements_ = std::make_unique<Achievements>(*config_, renderer);
    // Each notice is copied into notices_ so tests can find it by title afterwards.
    achievements_->set_notice_sink([this](const Achievements::Notice& n) {
      notices_.push_back({n.title, n.text, n.width, n.height, n.ms, n.style});
    });
    return *achievements_;
  }

  // Main-loop passes until `done` holds or `ms` have passed.
  bool idle_until(const std::function<bool()>& done, int ms = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      achievements_->idle(console_.get());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Emulated frames, with their main-loop passes, until `done` holds.
  bool play_until(std::uint16_t keys, const std::function<bool()>& done, int max_frames = 600) {
    console_->set_keys(keys);
    // Each iteration runs one emulated frame, hands it to Achievements, then makes one main-loop
    // pass.
    for (int i = 0; i < max_frames && !done(); ++i) {
      console_->run_frame();
      achievements_->frame(*console_);
      achievements_->idle(console_.get());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Returns done() again, so false means max_frames ran out first.
    return done();
  }

  void sign_in() {
    std::string password = kPassword;
    achievements_->sign_in("alice", password);
    // Waits for the state to leave SigningIn, then requires SignedIn, printing status_text on
    // failure.
    ASSERT_TRUE(idle_until([&] { return achievements_->login_state() != Achievements::SigningIn; }));
    ASSERT_EQ(achievements_->login_state(), Achievements::SignedIn) << achievements_->status_text();
  }

  // Starts the game, waits for its set and its toast, and plays a few frames
  // without keys: the library arms an achievement only once its condition
  // has been false.
  void start_game() {
    achievements_->game_started(*console_, rom_);
    // The game counts as ready once game_text is empty and the "Key Tester" toast has arrived.
    ASSERT_TRUE(idle_until([&] { return achievements_->game_text().empty() && noticed("Key Tester"); }))
        << achievements_->game_text();
    // The predicate never holds, so all five keyless frames run.
    play_until(0, [] { return false; }, 5);
  }

  bool noticed(const std::string& title) const { return notice(title) != nullptr; }

  // Both helpers use files in the server's root directory: requests.log is read back, and
  // behaviour is written with the given lines.
  std::string server_log() const { return testing::read_text(server_dir_ / "requests.log"); }
  void behave(const std::string& lines) { testing::write_text(server_dir_ / "behaviour", lines); }

  struct Seen {
    std::string title;
    std::string text;
    int width;
    int height;
    int ms;
    toast::Style style;
  };
  // Returns the first notice with this title, or null; later notices with the same title are never
  // reached.
  const Seen* notice(const std::string& title) const {
    for (const Seen& n : notices_)
      if (n.title == title) return &n;
    return nullptr;
  }

  TempDir settings_;
  TempDir server_dir_;
  std::unique_ptr<LocalServer> server_;
  std::unique_ptr<ScopedEnv> host_;
  std::unique_ptr<Config> config_;
  std::vector<std::uint8_t> rom_;
  std::unique_ptr<gba::Gba> console_;
  std::unique_ptr<Achievements> achievements_;
  std::vector<Seen> notices_;
};

}  // namespace talvenmor::testing
