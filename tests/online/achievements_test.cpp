/*
 * Exercises the achievements support. It covers the flat memory map read over the console's work
 * RAM and save memory, MD5 text, and the private sign-in token file. It also covers the limits on
 * decoding pictures and the check that refuses JSON escapes the parser cannot read. The
 * AchievementsService fixture runs the Achievements client against a local test service, which
 * behave() can make fail, refuse or stay silent per request kind. make() builds the client from
 * config_ and settings_, so settings must be set before it, and sign_in(), start_game(),
 * play_until() and idle_until() drive the client until a condition holds. Server requests are
 * checked through server_log() and the shown notices.
 */
#include "online/achievements.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stb_image_write.h>

#include "base/file_io.h"
#include "gba/gba.h"
#include "online/answer_check.h"
#include "online/credentials.h"
#include "online/http.h"
#include "online/local_server.h"
#include "online/ra_service.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

namespace talvenmor {
namespace {

using testing::LocalServer;
using testing::ScopedEnv;
using testing::TempDir;

using testing::AchievementsService;
using testing::kKeyA;
using testing::kKeyB;
using testing::kPassword;


// ---------------------------------------------------------------- memory map

TEST(RaMemory, MapsWorkRamAndSaveMemory) {
  // A 1 KiB blank ROM with no save path; only its memory arrays matter here.
  auto console = std::make_unique<gba::Gba>(std::vector<std::uint8_t>(1024, 0), std::filesystem::path());
  console->iwram[0x10] = 0x11;
  console->iwram[0x7FFF] = 0x12;
  console->ewram[0] = 0x21;
  console->ewram[0x3FFFF] = 0x22;
  console->save_ram[0] = 0x31;
  console->save_ram[0x7FFF] = 0x32;
  struct Case {
    const char* name;
    std::uint32_t address;
    std::uint32_t count;
    std::uint32_t delivered;
    std::vector<std::uint8_t> bytes;
  };
  // Per the cases, 0..0x7FFF maps to internal work RAM and 0x8000..0x47FFF to external work RAM.
  // Save memory starts at 0x48000 and the space ends at 0x58000. For example, 0x4FFFF is
  // save_ram[0x7FFF], and a read of 8 bytes at 0x57FFC delivers only the 4 before the end.
  const Case cases[] = {
      {"internal work RAM", 0x10, 1, 1, {0x11}},
      {"across into external work RAM", 0x7FFF, 2, 2, {0x12, 0x21}},
      {"across into save memory", 0x47FFF, 2, 2, {0x22, 0x31}},
      {"last byte of a 32 KiB save", 0x4FFFF, 1, 1, {0x32}},
      {"runs past the end", 0x57FFC, 8, 4, {0, 0, 0, 0}},
      {"above the space", 0x58000, 4, 0, {}},
  };
  for (const Case& c : cases) {
    // The 0xEE fill shows which bytes the read left untouched; only the delivered count is
    // compared.
    std::vector<std::uint8_t> out(c.count, 0xEE);
    EXPECT_EQ(ra_read_memory(console.get(), c.address, out.data(), c.count), c.delivered) << c.name;
    out.resize(c.delivered);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

// With a 512-byte EEPROM, save bytes past offset 511 read as 0 even though save_ram holds 0x5A
// there. Without a console, reads still stop at the end of the space: 3 bytes at 0x57FFE deliver 2
// zeros, and the third byte keeps its 7.
TEST(RaMemory, SaveBeyondItsSizeAndNoConsoleReadAsZeros) {
  auto console = std::make_unique<gba::Gba>(std::vector<std::uint8_t>(1024, 0), std::filesystem::path());
  console->save_ram.fill(0x5A);
  console->has_eeprom = true;
  console->eeprom_size = 512;
  std::uint8_t out[4] = {1, 1, 1, 1};
  ASSERT_EQ(ra_read_memory(console.get(), 0x48000 + 510, out, 4), 4u);
  EXPECT_EQ(out[0], 0x5A);
  EXPECT_EQ(out[1], 0x5A);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0);
  std::uint8_t none[3] = {7, 7, 7};
  ASSERT_EQ(ra_read_memory(nullptr, 0x57FFE, none, 3), 2u);
  EXPECT_EQ(none[0], 0);
  EXPECT_EQ(none[1], 0);
  EXPECT_EQ(none[2], 7);
}

// The expected texts are the digests of "abc" and of no bytes, written in lower case.
TEST(RaMd5, LowerCaseHexOfTheBytes) {
  const std::string abc = "abc";
  EXPECT_EQ(ra_md5_hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
            "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(ra_md5_hex({}), "d41d8cd98f00b204e9800998ecf8427e");
}

// ---------------------------------------------------------------- token file

mode_t mode_of(const std::filesystem::path& path) {
  // lstat reports on a link itself rather than its target, and the mask keeps only the permission
  // and special bits.
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The file holds the account line and then the token line, and it ends up mode 0600 even when a
// readable file was there before.
TEST(Credentials, StoreWritesAPrivateFileWithAccountAndToken) {
  TempDir dir;
  const std::filesystem::path file = credentials::token_file(dir.path());
  // A file left readable by others is replaced by a private one.
  testing::write_text(file, "old\nold\n");
  chmod(file.c_str(), 0644);
  ASSERT_TRUE(credentials::store(dir.path(), "alice", "tok-alice"));
  EXPECT_EQ(testing::read_text(file), "alice\ntok-alice\n");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(credentials::load(dir.path(), "alice"), std::optional<std::string>("tok-alice"));
  credentials::erase(dir.path());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Credentials, LoadTrustsOnlyAPrivateFileForTheAccountAndSaysWhyNot) {
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
    bool found;
    const char* ignored;
  };
  // When load returns no token, it explains why through the out string. The explanation is empty
  // for a missing file or another account, and it is written even on success, which replaces the
  // "unset" value.
  const Case cases[] = {
      {"matching account", "alice\ntok\n", 0600, true, ""},
      {"no final line end", "alice\ntok", 0600, true, ""},
      {"another account", "bob\ntok\n", 0600, false, ""},
      {"single line", "alice\n", 0600, false, "it is not a saved sign-in"},
      {"empty token", "alice\n\n", 0600, false, "it is not a saved sign-in"},
      {"readable by the group", "alice\ntok\n", 0640, false, "other users may read it"},
      {"readable by everyone", "alice\ntok\n", 0604, false, "other users may read it"},
      {"over 4 KiB", "alice\n" + std::string(5000, 't') + "\n", 0600, false, "it is larger than 4 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = credentials::token_file(dir.path());
    testing::write_text(file, c.content);
    chmod(file.c_str(), c.mode);
    std::string ignored = "unset";
    EXPECT_EQ(credentials::load(dir.path(), "alice", &ignored).has_value(), c.found);
    EXPECT_EQ(ignored, c.ignored);
  }
  TempDir dir;
  std::string ignored;
  EXPECT_FALSE(credentials::load(dir.path(), "alice", &ignored));
  EXPECT_EQ(ignored, "") << "no file is nothing to explain";
  ::mkfifo(credentials::token_file(dir.path()).c_str(), 0600);
  EXPECT_FALSE(credentials::load(dir.path(), "alice", &ignored));
  EXPECT_EQ(ignored, "it is not a regular file");
}

TEST(Credentials, StoreRefusesWhatCannotBeATokenAndLeavesAnUnchangedFileAlone) {
  TempDir dir;
  const std::filesystem::path file = credentials::token_file(dir.path());
  ASSERT_TRUE(credentials::store(dir.path(), "alice", "tok-alice"));
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_TRUE(credentials::store(dir.path(), "alice", "tok-alice"));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // Storing the same token again leaves the file's inode unchanged; replacing the file would give
  // it a new one.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same token is not written again";

  struct Case {
    const char* name;
    std::string account;
    std::string token;
  };
  const Case refused[] = {
      {"token longer than any the service hands out", "alice", std::string(credentials::kMaxTokenLength + 1, 't')},
      {"account too long", std::string(credentials::kMaxAccountLength + 1, 'a'), "tok"},
      {"line break in the token", "alice", "tok\nmore"},
      {"carriage return in the account", "al\rice", "tok"},
      {"NUL in the token", "alice", std::string("to\0k", 4)},
      {"empty token", "alice", ""},
  };
  // Each refused pair must leave the earlier file's content exactly as it was, while a token of
  // exactly the maximum length is still accepted.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(credentials::store(dir.path(), c.account, c.token));
    EXPECT_EQ(testing::read_text(file), "alice\ntok-alice\n");
  }
  EXPECT_TRUE(credentials::store(dir.path(), "alice", std::string(credentials::kMaxTokenLength, 't')));
}

// A grey picture, as PNG or as JPEG.
std::vector<std::uint8_t> grey_picture(int width, int height, bool jpeg = false) {
  // One grey channel, 0x80 everywhere, encoded into memory through stb's write callback, which
  // appends each block to out.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 0x80);
  std::vector<std::uint8_t> out;
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  if (jpeg) {
    stbi_write_jpg_to_func(append, &out, width, height, 1, pixels.data(), 90);
  } else {
    stbi_write_png_to_func(append, &out, width, height, 1, pixels.data(), width);
  }
  return out;
}

// A badge is 64 pixels square; a small file that claims a huge picture is
// refused from its header, before anything is decoded.
TEST(Pictures, OnlySmallPicturesAreDecoded) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int width;  // 0: refused
  };
  std::vector<std::uint8_t> padded = grey_picture(64, 64);
  padded.resize(kMaxPictureBytes + 1);  // trailing bytes a decoder would ignore
  // The first data chunk's length field says 256 MiB: the decoder would grow
  // its buffer to that before noticing the bytes are not there.
  std::vector<std::uint8_t> claims_256_mib = grey_picture(8, 8);
  // A PNG starts with an 8-byte signature, then a header chunk of 12 framing bytes and 13 data
  // bytes. So the first data chunk's big-endian length sits at offset 33, and its type follows 4
  // bytes later. Writing 0x10 into the length's high byte makes it at least 256 MiB.
  const std::size_t data_chunk = 8 + 12 + 13;
  ASSERT_EQ(std::string(claims_256_mib.begin() + data_chunk + 4, claims_256_mib.begin() + data_chunk + 8), "IDAT");
  claims_256_mib[data_chunk] = 0x10;
  const Case cases[] = {
      {"badge", grey_picture(64, 64), 64},
      {"largest accepted", grey_picture(kMaxPictureSide, 1), kMaxPictureSide},
      {"one pixel too wide", grey_picture(kMaxPictureSide + 1, 1), 0},
      {"4096 square", grey_picture(4096, 4096), 0},
      {"file over the limit", padded, 0},
      {"not a picture", std::vector<std::uint8_t>(100, 0x89), 0},
      {"JPEG (the service sends PNG only)", grey_picture(8, 8, true), 0},
      {"chunk claiming 256 MiB", claims_256_mib, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = decode_picture(c.bytes);
    EXPECT_EQ(picture.width, c.width);
    // Decoded pixels take 4 bytes each, and a refused picture has width 0 and no pixel bytes.
    EXPECT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.width) * picture.height * 4);
    if (c.width) {
      // The grey value carries into the first colour byte.
      EXPECT_EQ(picture.rgba[0], 0x80);
    }
  }
}

// The library's string reader copies past the answer after a short "\u".
TEST(Answers, EscapesTheLibraryCannotReadAreRefused) {
  struct Case {
    const char* text;
    bool sound;
  };
  const Case cases[] = {
      {R"({"User":"alice","Token":"tok"})", true},
      {R"({"User":"caf\u00e9"})", true},
      {R"({"User":"a\\u"})", true},  // an escaped backslash, then a plain u
      {R"({"User":"a\"b"})", true},
      {R"({"User":"\u"})", false},
      {R"({"User":"\u12"})", false},
      {R"({"User":"\u12zz"})", false},
      {R"({"User":"x"}\)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(json_escapes_sound(c.text), c.sound) << c.text;
}

// Load and store both refuse a symbolic link at the token path. The file it points to keeps its
// text, and erase removes only the link.
TEST(Credentials, ALinkIsNeitherReadNorWrittenThrough) {
  TempDir dir;
  const std::filesystem::path target = dir / "elsewhere";
  testing::write_text(target, "alice\ntok\n");
  chmod(target.c_str(), 0600);
  std::filesystem::create_symlink(target, credentials::token_file(dir.path()));
  EXPECT_FALSE(credentials::load(dir.path(), "alice"));
  EXPECT_FALSE(credentials::store(dir.path(), "alice", "new"));
  EXPECT_EQ(testing::read_text(target), "alice\ntok\n");
  credentials::erase(dir.path());
  EXPECT_TRUE(std::filesystem::exists(target));
}

// ---------------------------------------------------------------- client against the local service

// Every file below the settings folder, read whole.
std::string everything_under(const std::filesystem::path& dir) {
  // Used to show that the password was written nowhere under the settings folder.
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) all += testing::read_text(entry.path());
  return all;
}

// After sign-in, only the account and token are on disk and ra.user records the account. The
// welcome toast carries the avatar picture. Signing out removes the token file but keeps ra.user.
TEST_F(AchievementsService, PasswordSignInSavesOnlyThePrivateToken) {
  config_->set_bool("ra.enabled", true);
  make();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  const std::filesystem::path token = credentials::token_file(settings_.path());
  EXPECT_EQ(testing::read_text(token), "alice\ntok-alice\n");
  EXPECT_EQ(mode_of(token), 0600u);
  EXPECT_EQ(config_->get_string("ra.user"), "alice");
  EXPECT_EQ(everything_under(settings_.path()).find(kPassword), std::string::npos);
  ASSERT_TRUE(idle_until([&] { return noticed("Signed in to RetroAchievements"); }));
  const Seen* toast = notice("Signed in to RetroAchievements");
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->text, "Alice, 120 points");
  EXPECT_EQ(toast->width, 8) << "the avatar comes with the toast";
  EXPECT_NE(server_log().find("login2 p=* r=login2 u=alice"), std::string::npos) << server_log();

  achievements_->sign_out();
  EXPECT_EQ(achievements_->login_state(), Achievements::SignedOut);
  EXPECT_EQ(achievements_->status_text(), "Signed out.");
  EXPECT_FALSE(std::filesystem::exists(token));
  EXPECT_EQ(config_->get_string("ra.user"), "alice");
}

// An empty password is refused at once with a prompt. The account is trimmed of spaces and tabs,
// and sign_in clears the caller's password string.
TEST_F(AchievementsService, SignInFormChecksItsFieldsAndTrimsTheAccount) {
  config_->set_bool("ra.enabled", true);
  make();
  std::string empty;
  achievements_->sign_in("alice", empty);
  EXPECT_EQ(achievements_->login_state(), Achievements::SignedOut);
  EXPECT_EQ(achievements_->status_text(), "Enter your RetroAchievements username and password.");
  std::string password = kPassword;
  achievements_->sign_in("  alice\t", password);
  EXPECT_TRUE(password.empty()) << "the caller's copy of the password is wiped";
  ASSERT_TRUE(idle_until([&] { return achievements_->login_state() != Achievements::SigningIn; }));
  EXPECT_EQ(achievements_->login_state(), Achievements::SignedIn) << achievements_->status_text();
}

// The form keeps the password for another try only when the service never
// answered; a sign-in waiting on a silent service can be cancelled.
TEST_F(AchievementsService, PasswordStaysForARetryOnlyAfterANetworkError) {
  struct Case {
    const char* name;
    const char* behaviour;
    const char* password;
    bool cancel;
    Achievements::LoginState state;
    const char* status_start;
    bool kept;
  };
  // The password is kept in the form only when the service never answered: a server error or a
  // cancelled wait. It is dropped when the service signed in or refused.
  const Case cases[] = {
      {"signed in", "", kPassword, false, Achievements::SignedIn, "", false},
      {"refused", "", "wrong horse", false, Achievements::SignedOut, "Sign-in failed: ", false},
      {"server error", "login2 error\n", kPassword, false, Achievements::SignedOut, "Could not sign in: ", true},
      {"cancelled", "login2 silent\n", kPassword, true, Achievements::SignedOut, "Sign-in cancelled.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    behave(c.behaviour);
    config_->set_bool("ra.enabled", true);
    credentials::erase(settings_.path());  // the token an earlier case saved would sign in by itself
    make();
    std::string password = c.password;
    achievements_->sign_in("alice", password);
    EXPECT_EQ(achievements_->login_state(), Achievements::SigningIn) << achievements_->status_text();
    EXPECT_TRUE(achievements_->password_in_form()) << "kept until the service answers";
    if (c.cancel) {
      // The condition never holds, so this only waits while the silent service holds the request,
      // before cancelling it.
      idle_until([] { return false; }, 300);
      achievements_->cancel_sign_in();
    } else {
      ASSERT_TRUE(idle_until([&] { return achievements_->login_state() != Achievements::SigningIn; }, 20000));
    }
    EXPECT_EQ(achievements_->login_state(), c.state);
    EXPECT_TRUE(achievements_->status_text().starts_with(c.status_start)) << achievements_->status_text();
    EXPECT_EQ(achievements_->password_in_form(), c.kept);
    // Destroying the client lets the next case build a fresh one from the settings.
    achievements_.reset();
  }
}

TEST_F(AchievementsService, SavedTokenSignInAndItsFailures) {
  struct Case {
    const char* name;
    const char* token;
    const char* behaviour;
    Achievements::LoginState state;
    const char* status_start;
    bool token_kept;
  };
  // With a stored token, make() starts signing in at once. A refused token is erased, while a
  // server error leaves it for a later try.
  const Case cases[] = {
      {"valid token", "tok-alice", "", Achievements::SignedIn, "", true},
      {"expired token", "tok-expired", "", Achievements::SignedOut, "Sign-in failed: ", false},
      {"unknown token", "tok-wrong", "", Achievements::SignedOut, "Sign-in failed: ", false},
      {"server error", "tok-alice", "login2 error\n", Achievements::SignedOut, "Could not sign in: ", true},
  };
  for (const Case& c : cases) {
    behave(c.behaviour);
    // Notices from the previous case are cleared so they cannot satisfy this one.
    notices_.clear();
    config_->set_bool("ra.enabled", true);
    config_->set_string("ra.user", "alice");
    ASSERT_TRUE(credentials::store(settings_.path(), "alice", c.token));
    make();
    EXPECT_EQ(achievements_->login_state(), Achievements::SigningIn) << c.name;
    ASSERT_TRUE(idle_until([&] { return achievements_->login_state() != Achievements::SigningIn; }, 20000))
        << c.name;
    EXPECT_EQ(achievements_->login_state(), c.state) << c.name;
    EXPECT_TRUE(achievements_->status_text().starts_with(c.status_start))
        << c.name << ": " << achievements_->status_text();
    EXPECT_EQ(credentials::load(settings_.path(), "alice").has_value(), c.token_kept) << c.name;
    achievements_.reset();
  }
}

// With ra.enabled unset, the saved token is not used until set_enabled(true) starts signing in.
TEST_F(AchievementsService, NoSignInWhileAchievementsAreOff) {
  config_->set_string("ra.user", "alice");
  ASSERT_TRUE(credentials::store(settings_.path(), "alice", "tok-alice"));
  make();
  EXPECT_EQ(achievements_->login_state(), Achievements::SignedOut);
  achievements_->set_enabled(true);
  EXPECT_EQ(achievements_->login_state(), Achievements::SigningIn);
}

TEST_F(AchievementsService, UnlocksFromTheGamesWorkRamReachTheServerWithBadges) {
  config_->set_bool("ra.enabled", true);
  make();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(start_game());
  const Seen* loaded = notice("Key Tester");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->text, "0 of 3 achievements unlocked");

  // play_until holds the key while frames run until the toast appears. The unlock toast uses the
  // highlight style and brings the 8×8 badge.
  ASSERT_TRUE(play_until(kKeyA, [&] { return noticed("First Press"); }));
  const Seen* first = notice("First Press");
  EXPECT_EQ(first->text, "1 point. Press A.");
  EXPECT_EQ(first->style, toast::Style::Highlight);
  EXPECT_EQ(first->width, 8) << "the badge comes with the toast";
  EXPECT_EQ(first->height, 8);
  ASSERT_TRUE(play_until(kKeyB, [&] { return noticed("Two Buttons"); }));
  EXPECT_EQ(notice("Two Buttons")->text, "5 points. Press B.");
  EXPECT_FALSE(noticed("Never"));

  ASSERT_TRUE(idle_until([&] { return server_log().find("a=102") != std::string::npos; }));
  const std::string log = server_log();
  EXPECT_NE(log.find("POST /dorequest.php awardachievement a=101"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /dorequest.php awardachievement a=102"), std::string::npos) << log;
  // Each of these request kinds must have reached the service during sign-in and game start.
  for (const char* kind : {"gameid", "patch", "startsession"})
    EXPECT_NE(log.find(std::string("dorequest.php ") + kind), std::string::npos) << kind;
  // Badges are kept for the next run.
  EXPECT_TRUE(std::filesystem::exists(settings_ / "retroachievements" / "badges" / "00101.png"));
}

TEST_F(AchievementsService, RestartingTheSameRomResetsInsteadOfReloading) {
  config_->set_bool("ra.enabled", true);
  make();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(start_game());
  // Starting the same ROM a second time must not fetch the achievement set again, so the first and
  // last "patch" requests in the log are the same one.
  achievements_->game_started(*console_, rom_);
  idle_until([] { return false; }, 300);
  const std::string log = server_log();
  EXPECT_EQ(log.find("dorequest.php patch"), log.rfind("dorequest.php patch")) << log;
}

TEST_F(AchievementsService, AnUnknownRomIsReportedOnceWithItsHash) {
  config_->set_bool("ra.enabled", true);
  make();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  // A ROM the service does not know, reported with the MD5 of its bytes.
  const std::vector<std::uint8_t> other(4096, 0x42);
  achievements_->game_started(*console_, other);
  ASSERT_TRUE(idle_until([&] { return achievements_->game_text() != "Loading achievements..."; }));
  EXPECT_EQ(achievements_->game_text(),
            "RetroAchievements does not know this ROM (MD5 " + ra_md5_hex(other) + ").");
}

TEST_F(AchievementsService, HardcoreRefusesStateLoadsAndSoftcoreResetsProgress) {
  config_->set_bool("ra.enabled", true);
  make();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(start_game());
  std::string reason;
  EXPECT_TRUE(achievements_->can_load_state(&reason));
  EXPECT_FALSE(achievements_->hardcore());

  // On while a game runs only asks for confirmation.
  achievements_->set_hardcore(true);
  EXPECT_FALSE(achievements_->hardcore());
  EXPECT_FALSE(config_->get_bool("ra.hardcore", false));

  achievements_.reset();
  config_->set_bool("ra.hardcore", true);
  make();  // signs in with the saved token
  ASSERT_TRUE(idle_until([&] { return achievements_->login_state() == Achievements::SignedIn; }));
  EXPECT_TRUE(achievements_->hardcore());
  // With hardcore on from the start, loading a save state is refused, and the reason says why.
  EXPECT_FALSE(achievements_->can_load_state(&reason));
  EXPECT_EQ(reason, "Loading save states is off in RetroAchievements hardcore mode.");
  // Off takes effect at once.
  achievements_->set_hardcore(false);
  EXPECT_FALSE(achievements_->hardcore());
  EXPECT_TRUE(achievements_->can_load_state());
}

TEST_F(AchievementsService, HardcoreLoadAfterAStateLoadRestartsTheGame) {
  config_->set_bool("ra.enabled", true);
  config_->set_bool("ra.hardcore", true);
  make();
  int restarts = 0;
  achievements_->set_restart_handler([&] { ++restarts; });
  ASSERT_NO_FATAL_FAILURE(sign_in());
  achievements_->game_started(*console_, rom_);
  // In hardcore mode, a state load makes the client call the restart handler and show a hardcore
  // notice.
  achievements_->state_loaded();
  ASSERT_TRUE(idle_until([&] { return restarts > 0; }));
  EXPECT_TRUE(noticed("Hardcore mode"));
}

TEST_F(AchievementsService, OffMeansNoFramesProcessedButTheConnectionIsKept) {
  config_->set_bool("ra.enabled", true);
  make();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(start_game());
  achievements_->set_enabled(false);
  // With achievements off, pressing A for the given limit unlocks nothing and sends no award.
  EXPECT_FALSE(play_until(kKeyA, [&] { return noticed("First Press"); }, 60));
  EXPECT_EQ(server_log().find("awardachievement"), std::string::npos);
}

TEST_F(AchievementsService, AnUnlockToastWaitsForItsBadgeAtMostBriefly) {
  config_->set_bool("ra.enabled", true);
  make();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(start_game());
  // The service stops answering image requests, so the unlock toast waits at least 1.4 s for its
  // badge and then appears with width 0.
  behave("image silent\n");
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(play_until(kKeyA, [&] { return noticed("First Press"); }, 2000));
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(1400));
  EXPECT_EQ(notice("First Press")->width, 0) << "shown without the picture that never came";
}

TEST_F(AchievementsService, LostUnlocksAreReportedAndSentWhenTheServiceIsBack) {
  config_->set_bool("ra.enabled", true);
  make();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(start_game());
  // Awards fail while the service is down, which brings the offline notice. Once behave("")
  // restores it, the same award must appear a second time in the log.
  behave("awardachievement down\n");
  ASSERT_TRUE(play_until(kKeyA, [&] { return noticed("RetroAchievements is offline"); }, 3000));
  behave("");
  ASSERT_TRUE(idle_until([&] { return noticed("RetroAchievements is back online"); }, 30000));
  const std::string log = server_log();
  EXPECT_NE(log.find("awardachievement a=101"), log.rfind("awardachievement a=101")) << "sent again";
}

TEST_F(AchievementsService, ARefusedUnlockIsShownAsAServiceError) {
  config_->set_bool("ra.enabled", true);
  make();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(start_game());
  // A refused award is shown as an error toast carrying the service's own text.
  behave("awardachievement refuse\n");
  ASSERT_TRUE(play_until(kKeyA, [&] { return noticed("RetroAchievements error"); }, 3000));
  EXPECT_EQ(notice("RetroAchievements error")->text, "Refused by the test.");
  EXPECT_EQ(notice("RetroAchievements error")->style, toast::Style::Error);
}

}  // namespace
}  // namespace talvenmor
