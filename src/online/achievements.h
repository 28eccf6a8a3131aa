// The achievements service front end: one rcheevos client for the whole run,
// fed the console's memory once per frame, its traffic carried by the HTTP
// transport, its events shown as toasts, and the hardcore rules the rest of
// the program asks about. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "online/picture.h"
#include "online/settings.h"
#include "ui/toast.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace talvenmor {

class Config;
namespace gba {
class Gba;
}

class Achievements {
 public:
  enum LoginState : int { SignedOut = 0, SigningIn = 1, SignedIn = 2 };

  // One notice for the user; the application shows it as a toast.
  struct Notice {
    std::string title;
    std::string text;
    const std::uint8_t* pixels = nullptr;  // RGBA badge, valid during the call only
    int width = 0;
    int height = 0;
    int ms = 0;
    toast::Style style = toast::Style::Plain;
  };
  using NoticeSink = std::function<void(const Notice&)>;

  // Signs in with the saved token when achievements are on.
  Achievements(Config& config, SDL_Renderer* renderer);
  ~Achievements();
  Achievements(const Achievements&) = delete;
  Achievements& operator=(const Achievements&) = delete;

  // Once per emulated frame.
  void frame(const gba::Gba& console);
  // Once per main-loop pass, whether or not the game runs.
  void idle(const gba::Gba* console);
  // A game was started or restarted from its beginning.
  void game_started(const gba::Gba& console, std::span<const std::uint8_t> rom);
  // A save state was loaded into the console, or a load was undone.
  void state_loaded();
  // False, with the reason, when hardcore rules forbid loading states.
  bool can_load_state(std::string* reason = nullptr) const;
  // Hardcore rules are in force: no rewind, speed changes, cheats or undoing a load.
  bool hardcore() const;
  // Restarts the game from its beginning; called from idle() when needed.
  void set_restart_handler(std::function<void()> handler);

  // What the sign-in form does: signs in with a password. The caller's copy
  // is wiped at once; the form's copy once the service has answered.
  void sign_in(const std::string& account, std::string& password);
  void sign_out();
  // Gives up a sign-in still waiting for the service; the password stays in the form.
  void cancel_sign_in();
  // Whether the sign-in form still holds a password (kept for another try
  // after a network error, wiped once the service answered).
  bool password_in_form() const;
  // Turns achievements on or off as the page's master switch does.
  void set_enabled(bool on);
  // Hardcore as the options switch does; turning it on while a game is
  // loaded asks for confirmation instead (the page's dialog).
  void set_hardcore(bool on);

  LoginState login_state() const;
  const std::string& status_text() const;
  // Why the saved sign-in was not used, as the page shows it; empty when it
  // was, or when there is none.
  const std::string& saved_token_note() const;
  const std::string& game_text() const;

  // What the settings menu's Achievements page shows and does.
  bool enabled() const;
  // The options the page edits; store_settings writes the changed ones.
  AchievementSettings& settings();
  void store_settings();
  bool status_is_error() const;
  // The signed-in account: display name and scores.
  struct Account {
    std::string name;
    unsigned score = 0;
    unsigned softcore = 0;
  };
  Account account() const;
  // The account saved in the settings whose token can be tried again (empty
  // for none); refreshes saved_token_note().
  std::string saved_account();
  void retry_saved_sign_in();
  // The sign-in form's fields, edited in place by the page.
  std::span<char> username_field();
  std::span<char> password_field();
  void submit_sign_in();
  // Where "Create an account" and the password go.
  std::string web_host() const;
  bool game_loaded() const;
  // The set carries the service's note that it takes no hardcore unlocks
  // from this program.
  bool hardcore_unaccepted() const;
  // Turning hardcore on during play waits for the page's question; true
  // once, when it is to be asked.
  bool take_hardcore_question();
  // "Restart in hardcore".
  void confirm_hardcore();
  // A game was started (its achievements are shown or being fetched).
  bool game_known() const;
  bool game_load_failed() const;
  // "Try again" for a set that failed to load.
  bool can_retry_game_load() const;
  void retry_game_load();
  struct Progress {
    std::string title;  // empty without a title
    unsigned core = 0, unlocked = 0, points = 0, points_core = 0;
  };
  Progress progress() const;
  struct Entry {
    std::uint32_t id = 0;
    std::string title, description, measured;
    float percent = 0;
    unsigned points = 0;
    bool unlocked = false;
    SDL_Texture* badge = nullptr;  // while it loads: none
  };
  struct Group {
    std::string label;
    std::vector<Entry> entries;
  };
  // The game's achievements, recently unlocked first, then unlocked, then the
  // rest; nothing when the list cannot be made. Asks for the badges.
  std::optional<std::vector<Group>> achievement_list();

  // Where notices go; without a sink they are dropped.
  void set_notice_sink(NoticeSink sink);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Copies `count` bytes of the achievements address space (internal work RAM,
// external work RAM, then cartridge save memory) from `console` into `out`;
// zeros without a console. Returns the bytes delivered, fewer when the range
// runs past the end of the space.
std::uint32_t ra_read_memory(const gba::Gba* console, std::uint32_t address, std::uint8_t* out,
                             std::uint32_t count);

// 32 lower-case hex digits of the MD5 of `bytes`.
std::string ra_md5_hex(std::span<const std::uint8_t> bytes);

}  // namespace talvenmor
