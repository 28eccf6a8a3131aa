/*
 * Connects the rc_client achievements library to the emulator. The code supplies the library's
 * memory reader, sends its server requests through the program's asynchronous HTTP layer, and
 * turns library events into toast notices. Impl holds the state the static callbacks share, and
 * each callback finds it through the client's userdata; a shared alive flag lets HTTP answers that
 * arrive after destruction be dropped. Memory is readable only while frame() or idle() has set
 * Impl::console. Sign-in tries a saved token before a password, a game loads only once a hash is
 * known and the user is signed in, and notices with a picture wait briefly for their badge.
 */
#include "online/achievements.h"

#include <SDL3/SDL.h>
#include <rc_consoles.h>
#include <rc_hash.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "base/paths.h"
#include "gba/gba.h"
#include "online/achievements_impl.h"
#include "online/answer_check.h"
#include "online/credentials.h"
#include "online/http.h"
#include "platform/settings.h"

namespace talvenmor {

namespace {

// Achievement the service adds to a set to say it takes no hardcore unlocks
// from this program.
constexpr std::uint32_t kHardcoreWarningId = 101000001;

// Rank of a bucket in the list: recently unlocked, unlocked, then the rest.
int bucket_rank(std::uint8_t type) {
  // Unknown bucket types all rank 2. The stable sort keeps the library's order among buckets of
  // equal rank.
  if (type == RC_CLIENT_ACHIEVEMENT_BUCKET_RECENTLY_UNLOCKED) return 0;
  if (type == RC_CLIENT_ACHIEVEMENT_BUCKET_UNLOCKED) return 1;
  return 2;
}

// The achievements address space of the console.
constexpr std::uint32_t kIwramEnd = 0x8000;
// The reader below maps 0x0000-0x7FFF to IWRAM, 0x8000-0x47FFF to EWRAM and 0x48000-0x57FFF to
// save memory. A read stops at the first address from 0x58000 on.
constexpr std::uint32_t kEwramEnd = 0x48000;
constexpr std::uint32_t kSaveEnd = 0x58000;

// How long a notice with a picture waits for its badge before it is shown without one.
constexpr std::uint64_t kBadgeWaitMs = 1500;
// Minimum spacing between two progress toasts for the same achievement.
constexpr std::uint64_t kProgressGapMs = 3000;
// Upper bound on how long the destructor waits for HTTP requests that are still running.
constexpr int kShutdownDrainMs = 2000;

// A null client yields null, and every callback checks for null before using Impl.
Achievements::Impl* impl_of(const rc_client_t* client) {
  return client ? static_cast<Achievements::Impl*>(rc_client_get_userdata(client)) : nullptr;
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

// With no console set, every byte reads as 0 but the full count is still delivered.
std::uint32_t RC_CCONV read_memory(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count,
                                   rc_client_t* client) {
  Achievements::Impl* impl = impl_of(client);
  return ra_read_memory(impl ? impl->console : nullptr, address, buffer, count);
}

// Adapts a library request to http::request. The answer callback captures the shared alive flag,
// so an answer that arrives after the destructor has cleared it is dropped without touching Impl.
void RC_CCONV server_call(const rc_api_request_t* request, rc_client_server_callback_t callback,
                          void* callback_data, rc_client_t* client) {
  Achievements::Impl* impl = impl_of(client);
  if (!impl || !request->url) return;
  std::shared_ptr<bool> alive = impl->alive;
  http::request(request->url, text_or_empty(request->post_data), text_or_empty(request->content_type),
                [callback, callback_data, alive](http::Response response) {
                  if (!*alive) return;
                  std::string body = response.body;
                  // On a transport failure the error text becomes the body, so the library has
                  // something to report.
                  if (body.empty() && !response.error.empty()) body = response.error;
                  if (response.error.empty() && !json_escapes_sound(body)) {
                    // The library would read past the answer; treat it like a failed transfer.
                    response.status = 0;
                    body = "The server's answer was malformed";
                  }
                  rc_api_server_response_t answer{};
                  answer.body = body.c_str();
                  answer.body_length = body.size();
                  answer.http_status_code =
                      response.status == 0 ? RC_API_SERVER_RESPONSE_RETRYABLE_CLIENT_ERROR : response.status;
                  // answer only points into body, so body must still be alive during this call.
                  callback(&answer, callback_data);
                });
}

void RC_CCONV on_event(const rc_client_event_t* event, rc_client_t* client) {
  if (Achievements::Impl* impl = impl_of(client)) impl->event(*event);
}

void RC_CCONV on_login(int result, const char* message, rc_client_t* client, void*) {
  if (Achievements::Impl* impl = impl_of(client)) impl->login_done(result, message);
}

void RC_CCONV on_game_loaded(int result, const char* message, rc_client_t* client, void*) {
  if (Achievements::Impl* impl = impl_of(client)) impl->game_loaded(result, message);
}

void RC_CCONV log_message(const char* message, const rc_client_t*) {
  std::fprintf(stderr, "talvenmor: retroachievements: %s\n", message);
}

// Milliseconds since SDL started. Badge deadlines and progress spacing are measured with it.
std::uint64_t now_ms() { return SDL_GetTicks(); }

// The cache file name of a picture address: its last part, in safe characters.
std::string badge_file_name(const std::string& address) {
  const std::size_t slash = address.rfind('/');
  const std::string last = slash == std::string::npos ? address : address.substr(slash + 1);
  std::string name;
  for (char c : last) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    if (safe) name += c;
  }
  return name.empty() ? "badge.png" : name;
}

// On failure the badge is left untouched, so the caller decides whether it becomes Failed.
bool decode_into(const std::vector<std::uint8_t>& bytes, Achievements::Impl::Badge& badge) {
  Picture picture = decode_picture(bytes);
  if (picture.rgba.empty()) return false;
  badge.pixels = std::move(picture.rgba);
  badge.width = picture.width;
  badge.height = picture.height;
  badge.state = Achievements::Impl::Badge::Ready;
  return true;
}

std::string game_image(const rc_client_game_t* game) {
  // Returns an empty string when there is no game or when the library returns anything but RC_OK
  // for the 512-byte buffer.
  char url[512] = {};
  if (!game || rc_client_game_get_image_url(game, url, sizeof url) != RC_OK) return {};
  return url;
}

std::string achievement_image(const rc_client_achievement_t* achievement, int state) {
  char url[512] = {};
  if (!achievement || rc_client_achievement_get_image_url(achievement, state, url, sizeof url) != RC_OK) return {};
  return url;
}

}  // namespace

// Copies bytes one at a time from address upward and returns how many it wrote, stopping at
// kSaveEnd. Example: address 0x57FFE with count 4 writes two bytes and returns 2. Save addresses
// past the save size read as 0, and so does every address when console is null.
std::uint32_t ra_read_memory(const gba::Gba* console, std::uint32_t address, std::uint8_t* out,
                             std::uint32_t count) {
  std::uint32_t delivered = 0;
  // The save size is the EEPROM size when the cartridge has one, and kSaveRamSize otherwise.
  const std::uint32_t save_size = console && console->has_eeprom ? console->eeprom_size : gba::kSaveRamSize;
  for (; delivered < count; ++delivered, ++address) {
    if (address >= kSaveEnd) break;
    std::uint8_t value = 0;
    if (console) {
      if (address < kIwramEnd) {
        value = console->iwram[address];
      } else if (address < kEwramEnd) {
        value = console->ewram[address - kIwramEnd];
      } else if (address - kEwramEnd < save_size) {
        value = console->save_ram[address - kEwramEnd];
      }
    }
    out[delivered] = value;
  }
  return delivered;
}

std::string ra_md5_hex(std::span<const std::uint8_t> bytes) {
  // For this console the library's hash is the MD5 of the whole ROM.
  char hash[33] = {};
  // Returns an empty string if hashing fails. The 33-byte buffer holds 32 hex digits plus the
  // terminator.
  if (!rc_hash_generate_from_buffer(hash, RC_CONSOLE_GAMEBOY_ADVANCE, bytes.data(), bytes.size())) return {};
  return hash;
}

// ------------------------------------------------------------------ Impl

Achievements::Impl::Impl(Config& config_in, SDL_Renderer* renderer_in)
    : config(config_in), settings(load_achievements(settings_io(config_in).get)), renderer(renderer_in) {}

std::filesystem::path Achievements::Impl::settings_dir() const { return config.dir; }

bool Achievements::Impl::enabled() const { return settings.enabled; }

void Achievements::Impl::store_settings() {
  store_changes(settings, settings_io(config), load_achievements, store_achievements);
}

std::string Achievements::Impl::web_host() const {
  const char* host = std::getenv("TALVENMOR_RA_HOST");
  std::string text = host && *host ? host : "retroachievements.org";
  if (const std::size_t scheme = text.find("://"); scheme != std::string::npos) text = text.substr(scheme + 3);
  return text;
}

// Userdata is set right after creation, because every callback finds Impl through it.
void Achievements::Impl::create_client() {
  client = rc_client_create(read_memory, server_call);
  rc_client_set_userdata(client, this);
  rc_client_set_event_handler(client, on_event);
  rc_client_enable_logging(client, RC_CLIENT_LOG_LEVEL_WARN, log_message);
#if TALVENMOR_RC_BACKGROUND_READS
  rc_client_set_allow_background_memory_reads(client, 0);
#endif
  // Without that call memory is still read only inside frame() and idle():
  // `console` is null at every other time and reads then deliver zeros.
  rc_client_set_hardcore_enabled(client, settings.hardcore ? 1 : 0);
  // The same environment override as web_host, here passed to the library with its scheme intact.
  if (const char* host = std::getenv("TALVENMOR_RA_HOST"); host && *host) rc_client_set_host(client, host);
  char clause[64] = {};
  rc_client_get_user_agent_clause(client, clause, sizeof clause);
  // The user agent carries the program version, the platform and the library's own clause, which
  // the 64-byte buffer bounds.
  http::set_user_agent(std::string("Talvenmor/") + TALVENMOR_VERSION + " (" + SDL_GetPlatform() + ") " + clause);
}

void Achievements::Impl::maybe_load_game() {
  // Callers can invoke this after every sign-in or game start. Only a call made with a hash,
  // achievements enabled, a signed-in user and no load already begun starts a load.
  if (game_hash.empty() || load_begun || !enabled() || login_state != SignedIn) return;
  load_begun = true;
  game_text = "Loading achievements...";
  load_failed = false;
  rc_client_begin_load_game(client, game_hash.c_str(), on_game_loaded, nullptr);
}

void Achievements::Impl::game_loaded(int result, const char* message) {
  if (result != RC_OK) {
    load_failed = true;
    // For an unknown ROM, load_begun stays set, so no automatic reload is tried for this hash.
    // Other failures clear it, so retry_game_load can start again.
    if (result == RC_NO_GAME_LOADED) {
      game_text = "RetroAchievements does not know this ROM (MD5 " + game_hash + ").";
    } else {
      load_begun = false;
      game_text = "Could not load achievements: " + text_or_empty(message);
    }
  } else {
    game_text.clear();
    const rc_client_game_t* game = rc_client_get_game_info(client);
    rc_client_user_game_summary_t summary{};
    rc_client_get_user_game_summary(client, &summary);
    std::string text;
    if (summary.num_core_achievements > 0) {
      text = std::to_string(summary.num_unlocked_achievements) + " of " +
             std::to_string(summary.num_core_achievements) + " achievements unlocked";
      if (rc_client_get_hardcore_enabled(client)) text += " (hardcore)";
    } else {
      text = "This game has no achievements yet.";
    }
    const std::string title = game && game->title && *game->title ? game->title : "RetroAchievements";
    notify(title, text, game_image(game), 4500, toast::Style::Plain);
  }
  // Runs after success and failure alike. If hardcore is on and a save state was loaded since the
  // game started, a restart is requested, and idle() later passes it to restart_handler.
  if (rc_client_get_hardcore_enabled(client) && state_was_loaded && restart_handler) {
    notify("Hardcore mode", "Restarting the game so achievements can be earned.", {}, 4000, toast::Style::Error);
    restart_requested = true;
  }
}

void Achievements::Impl::event(const rc_client_event_t& e) {
  // Read once, so the leaderboard cases all use the same setting.
  const bool leaderboards = settings.notify_leaderboards;
  const rc_client_achievement_t* a = e.achievement;
  const rc_client_leaderboard_t* lb = e.leaderboard;
  switch (e.type) {
    case RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED:
      if (a && settings.notify_unlocks) {
        // For example, 1 gives "1 point. " and 3 gives "3 points. ".
        const std::string points = std::to_string(a->points) + (a->points == 1 ? " point. " : " points. ");
        notify(text_or_empty(a->title), points + text_or_empty(a->description),
               achievement_image(a, RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED), 5000, toast::Style::Highlight);
      }
      break;
    case RC_CLIENT_EVENT_LEADERBOARD_STARTED:
      if (lb && leaderboards)
        notify("Leaderboard attempt started", text_or_empty(lb->title), {}, 2500, toast::Style::Plain);
      break;
    case RC_CLIENT_EVENT_LEADERBOARD_FAILED:
      if (lb && leaderboards)
        notify("Leaderboard attempt failed", text_or_empty(lb->title), {}, 2500, toast::Style::Plain);
      break;
    case RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED:
      if (lb && leaderboards) {
        notify("Submitted " + text_or_empty(lb->tracker_value), text_or_empty(lb->title), {}, 3500,
               toast::Style::Success);
      }
      break;
    case RC_CLIENT_EVENT_LEADERBOARD_SCOREBOARD:
      if (lb && e.leaderboard_scoreboard && leaderboards) {
        notify("Rank " + std::to_string(e.leaderboard_scoreboard->new_rank) + " of " +
                   std::to_string(e.leaderboard_scoreboard->num_entries),
               text_or_empty(lb->title), {}, 3500, toast::Style::Plain);
      }
      break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_SHOW:
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_UPDATE: {
      if (!a || !settings.notify_progress) break;
      // A new entry starts at 0, which counts as never shown. Example: updates at 1000, 2500 and
      // 4100 ms show only the first and the last, because 2500 - 1000 falls within the 3000 ms
      // gap.
      std::uint64_t& shown = progress_shown[a->id];
      const std::uint64_t now = now_ms();
      if (shown != 0 && now - shown <= kProgressGapMs) break;
      shown = now;
      notify(text_or_empty(a->title), std::string("Progress: ") + a->measured_progress,
             achievement_image(a, RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED), 2000, toast::Style::Plain);
      break;
    }
    case RC_CLIENT_EVENT_RESET:
      // The reset is carried out later by idle(), not inside this library callback.
      restart_requested = true;
      break;
    case RC_CLIENT_EVENT_GAME_COMPLETED: {
      const rc_client_game_t* game = rc_client_get_game_info(client);
      const std::string title = game && game->title && *game->title ? game->title : "the game";
      notify((rc_client_get_hardcore_enabled(client) ? "Mastered " : "Completed ") + title,
             "Every achievement unlocked. Congratulations!", game_image(game), 7000, toast::Style::Highlight);
      break;
    }
    case RC_CLIENT_EVENT_SERVER_ERROR:
      if (e.server_error) {
        const std::string message = text_or_empty(e.server_error->error_message);
        notify("RetroAchievements error", message.empty() ? "The server refused a request." : message, {}, 5000,
               toast::Style::Error);
      }
      break;
    case RC_CLIENT_EVENT_DISCONNECTED:
      notify("RetroAchievements is offline", "Unlocks are kept and sent when the connection is back.", {}, 5000,
             toast::Style::Error);
      break;
    case RC_CLIENT_EVENT_RECONNECTED:
      notify("RetroAchievements is back online", "Pending unlocks were sent.", {}, 3500, toast::Style::Success);
      break;
#if TALVENMOR_RC_SUBSET_COMPLETED
    case RC_CLIENT_EVENT_SUBSET_COMPLETED:
      if (e.subset) {
        char url[512] = {};
        const bool has_image = rc_client_subset_get_image_url(e.subset, url, sizeof url) == RC_OK;
        const std::string title = e.subset->title && *e.subset->title ? e.subset->title : "a set";
        notify("Completed " + title, "Every achievement in this set unlocked.", has_image ? url : "", 6000,
               toast::Style::Highlight);
      }
      break;
#endif
    default:
      break;
  }
}

void Achievements::Impl::show(const Notice& notice) {
  if (sink) sink(notice);
}

// Notices without a picture go out at once. Others start or reuse the badge fetch, wait in
// pending_toasts, and flush_toasts runs immediately in case the badge is already decoded.
void Achievements::Impl::notify(const std::string& title, const std::string& text, const std::string& image, int ms,
                                toast::Style style) {
  Notice notice{title, text, nullptr, 0, 0, ms, style};
  if (image.empty()) {
    show(notice);
    return;
  }
  request_badge(image);
  pending_toasts.push_back({notice, image, now_ms() + kBadgeWaitMs});
  flush_toasts();
}

// A toast waits only while its badge is Loading and its deadline lies ahead. A Ready badge lends
// its pixels, and a Failed or missing badge sends the notice without a picture. i does not advance
// after an erase, because the next toast moves into slot i.
void Achievements::Impl::flush_toasts() {
  const std::uint64_t now = now_ms();
  for (std::size_t i = 0; i < pending_toasts.size();) {
    PendingToast& pending = pending_toasts[i];
    auto found = badges.find(pending.image);
    const bool loading = found != badges.end() && found->second.state == Badge::Loading;
    if (loading && now < pending.deadline) {
      ++i;
      continue;
    }
    Notice notice = pending.notice;
    if (found != badges.end() && found->second.state == Badge::Ready) {
      notice.pixels = found->second.pixels.data();
      notice.width = found->second.width;
      notice.height = found->second.height;
    }
    // Taken out before showing: a sink may call back into this object.
    pending_toasts.erase(pending_toasts.begin() + static_cast<std::ptrdiff_t>(i));
    show(notice);
  }
}

// The map entry is created before anything else, so each address is fetched at most once and later
// calls return whatever its state. The disk cache is tried first, and only a cache miss or an
// undecodable file leads to a download.
void Achievements::Impl::request_badge(const std::string& address) {
  if (badges.count(address)) return;
  Badge& badge = badges[address];
  const std::filesystem::path cache = settings_dir() / "retroachievements" / "badges" / badge_file_name(address);
  std::vector<std::uint8_t> bytes;
  if (read_file(cache, bytes, kMaxPictureBytes) && decode_into(bytes, badge)) return;
  std::shared_ptr<bool> alive = this->alive;
  http::request(address, {}, {}, [this, alive, address, cache](http::Response response) {
    // Drops answers that arrive after destruction, and answers for a badge that is no longer in
    // the map.
    if (!*alive) return;
    auto found = badges.find(address);
    if (found == badges.end()) return;
    std::vector<std::uint8_t> body(response.body.begin(), response.body.end());
    // Only a 200 answer that decodes is written to the cache. Anything else marks the badge
    // Failed, and it is not fetched again.
    if (response.status == 200 && decode_into(body, found->second)) {
      std::error_code ignored;
      std::filesystem::create_directories(cache.parent_path(), ignored);
      write_file_atomic(cache, std::span<const std::uint8_t>(body));
    } else {
      found->second.state = Badge::Failed;
    }
    // Waiting toasts are rechecked now that this badge has settled.
    flush_toasts();
  }, kMaxPictureBytes);
}

// ------------------------------------------------------------------ sign-in

void Achievements::Impl::login_with_saved_token() {
  const std::string account = settings.user;
  // Runs only from SignedOut, so calling it on every game start is harmless. A missing or empty
  // saved token leaves the state SignedOut without a message.
  if (account.empty() || !enabled() || login_state != SignedOut) return;
  const std::optional<std::string> token = credentials::load(settings_dir(), account);
  if (!token || token->empty()) return;
  login_state = SigningIn;
  login_request = rc_client_begin_login_with_token(client, account.c_str(), token->c_str(), on_login, nullptr);
}

void Achievements::Impl::sign_in_with_password() {
  // Trims only spaces and tabs at both ends. For example, "  player1\t" gives "player1".
  std::string account(username_input.data());
  const std::size_t first = account.find_first_not_of(" \t");
  const std::size_t last = account.find_last_not_of(" \t");
  account = first == std::string::npos ? std::string() : account.substr(first, last - first + 1);
  if (account.empty() || password_input[0] == '\0') {
    status_text = "Enter your RetroAchievements username and password.";
    status_is_error = true;
    return;
  }
  login_state = SigningIn;
  status_text.clear();
  // Forces a terminator at the end of the buffer before the library reads it as a C string.
  password_input.back() = '\0';
  // The password stays in the form until the service answers: a network
  // error keeps it for another try, an answer wipes it (login_done).
  login_request =
      rc_client_begin_login_with_password(client, account.c_str(), password_input.data(), on_login, nullptr);
}

void Achievements::Impl::wipe_password() {
  // The volatile writes keep the compiler from dropping the wipe as a dead store.
  volatile char* wipe = password_input.data();
  for (std::size_t i = 0; i < password_input.size(); ++i) wipe[i] = 0;
}

void Achievements::Impl::cancel_sign_in() {
  if (login_state != SigningIn) return;
  // The library is told to abort the request, so on_login is not expected for it afterwards.
  if (login_request) rc_client_abort_async(client, login_request);
  login_request = nullptr;
  login_state = SignedOut;
  status_text = "Sign-in cancelled.";
  status_is_error = false;
}

void Achievements::Impl::login_done(int result, const char* message) {
  login_request = nullptr;
  if (result != RC_OK) {
    login_state = SignedOut;
    std::string reason = text_or_empty(message);
    if (reason.empty()) reason = rc_error_str(result);
    // Credential rejections wipe both the typed password and the saved token, so neither is tried
    // again. Other failures keep the password in the form for another attempt.
    if (result == RC_ACCESS_DENIED || result == RC_INVALID_CREDENTIALS || result == RC_EXPIRED_TOKEN) {
      wipe_password();
      credentials::erase(settings_dir());
      status_text = "Sign-in failed: " + reason;
    } else {
      status_text = "Could not sign in: " + reason;
    }
    status_is_error = true;
    return;
  }
  const rc_client_user_t* user = rc_client_get_user_info(client);
  login_state = SignedIn;
  wipe_password();
  status_text.clear();
  // Prefers the name the service returns and falls back to what was typed.
  const std::string account = user && user->username && *user->username ? user->username : username_input.data();
  // A failed token save still leaves the session signed in; only the status text warns about it.
  if (user && user->token && *user->token && !credentials::store(settings_dir(), account, user->token)) {
    status_text = "Signed in, but the login could not be saved; you will be asked again next time.";
    status_is_error = true;
  }
  settings.user = account;
  store_settings();
  std::string text = user && user->display_name && *user->display_name ? user->display_name : account;
  std::string avatar;
  if (user) {
    text += ", " + std::to_string(user->score) + " points";
    char url[512] = {};
    if (rc_client_user_get_image_url(user, url, sizeof url) == RC_OK) avatar = url;
  }
  notify("Signed in to RetroAchievements", text, avatar, 3500, toast::Style::Success);
  // A game that started before sign-in finished loads now.
  maybe_load_game();
}

void Achievements::Impl::sign_out() {
  // Clearing load_begun lets the next sign-in load the current game again. game_hash is kept.
  load_begun = false;
  rc_client_logout(client);
  std::string why;
  const bool erased = credentials::erase(settings_dir(), &why);
  game_text.clear();
  login_state = SignedOut;
  status_text = erased ? "Signed out." : "Signed out, but the saved sign-in could not be deleted: " + why + ".";
  status_is_error = !erased;
}

// Turning achievements on tries the saved token and then a game load. Turning them off unloads the
// game but leaves login_state unchanged.
void Achievements::Impl::set_enabled(bool on) {
  settings.enabled = on;
  store_settings();
  if (on) {
    login_with_saved_token();
    if (!game_hash.empty() && !load_begun && login_state == SignedIn) maybe_load_game();
  } else {
    load_begun = false;
    rc_client_unload_game(client);
    game_text.clear();
  }
}

void Achievements::Impl::set_hardcore(bool on) {
  // With a game loaded, switching hardcore on only raises confirm_hardcore. The page reads it
  // through take_hardcore_question and applies it with confirm_hardcore. Switching hardcore off,
  // or on with no game loaded, takes effect at once.
  if (on && rc_client_is_game_loaded(client)) {
    confirm_hardcore = true;
    return;
  }
  settings.hardcore = on;
  store_settings();
  rc_client_set_hardcore_enabled(client, on ? 1 : 0);
}

// ------------------------------------------------------------------ Achievements

Achievements::Achievements(Config& config, SDL_Renderer* renderer) : impl_(std::make_unique<Impl>(config, renderer)) {
  impl_->create_client();
  impl_->login_with_saved_token();
}

Achievements::~Achievements() {
  // Dropped first, so nothing during shutdown can restart the game.
  impl_->restart_handler = nullptr;
  // Unlocks still in flight reach the library before it goes.
  const std::uint64_t start = now_ms();
  // Pumps HTTP for at most 2000 ms. After that, alive goes false so any later answer is ignored,
  // and only then is the client destroyed.
  while (http::pending() > 0 && now_ms() - start < static_cast<std::uint64_t>(kShutdownDrainMs)) {
    http::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *impl_->alive = false;
  rc_client_destroy(impl_->client);
  for (auto& [address, badge] : impl_->badges) {
    if (badge.texture) SDL_DestroyTexture(badge.texture);
  }
}

void Achievements::frame(const gba::Gba& console) {
  // console is set only around rc_client_do_frame, so reads at other times give zeros. frame_ran
  // tells the next idle() to skip rc_client_idle.
  impl_->console = &console;
  impl_->frame_ran = true;
  if (impl_->enabled() && rc_client_is_game_loaded(impl_->client)) rc_client_do_frame(impl_->client);
  impl_->console = nullptr;
}

void Achievements::idle(const gba::Gba* console) {
  impl_->console = console;
  // Pumping runs the server and badge answer callbacks here, on the calling thread.
  http::pump();
  if (!impl_->frame_ran) rc_client_idle(impl_->client);
  impl_->console = nullptr;
  impl_->frame_ran = false;
  impl_->flush_toasts();
  // Carries out a restart requested by a library reset or by the hardcore check in game_loaded.
  if (impl_->restart_requested) {
    impl_->restart_requested = false;
    if (impl_->restart_handler) impl_->restart_handler();
  }
}

void Achievements::game_started(const gba::Gba&, std::span<const std::uint8_t> rom) {
  impl_->state_was_loaded = false;
  const std::string hash = ra_md5_hex(rom);
  // The same ROM with a game already loaded resets the library's session instead of reloading it.
  // A different ROM unloads the old game and clears load_begun so that maybe_load_game loads the
  // new hash.
  if (hash == impl_->game_hash && rc_client_is_game_loaded(impl_->client)) {
    rc_client_reset(impl_->client);
  } else {
    if (rc_client_is_game_loaded(impl_->client)) rc_client_unload_game(impl_->client);
    impl_->game_hash = hash;
    impl_->load_begun = false;
  }
  impl_->login_with_saved_token();
  impl_->maybe_load_game();
}

void Achievements::state_loaded() {
  // game_loaded reads this flag to decide whether a hardcore restart is needed.
  impl_->state_was_loaded = true;
  if (rc_client_is_game_loaded(impl_->client)) rc_client_deserialize_progress(impl_->client, nullptr);
}

bool Achievements::can_load_state(std::string* reason) const {
  if (!hardcore()) return true;
  if (reason) *reason = "Loading save states is off in RetroAchievements hardcore mode.";
  return false;
}

bool Achievements::hardcore() const {
  // Hardcore counts only while achievements are enabled and the user is signed in, whatever the
  // library flag says.
  return impl_->enabled() && impl_->login_state == SignedIn && rc_client_get_hardcore_enabled(impl_->client);
}


void Achievements::set_restart_handler(std::function<void()> handler) { impl_->restart_handler = std::move(handler); }

void Achievements::sign_in(const std::string& account, std::string& password) {
  // snprintf truncates input longer than the field to the field size minus one.
  std::snprintf(impl_->username_input.data(), impl_->username_input.size(), "%s", account.c_str());
  std::snprintf(impl_->password_input.data(), impl_->password_input.size(), "%s", password.c_str());
  // Once copied, the caller's password is zeroed with volatile writes and then cleared.
  volatile char* wipe = password.data();
  for (std::size_t i = 0; i < password.size(); ++i) wipe[i] = 0;
  password.clear();
  impl_->sign_in_with_password();
}

void Achievements::sign_out() { impl_->sign_out(); }
void Achievements::cancel_sign_in() { impl_->cancel_sign_in(); }
bool Achievements::password_in_form() const { return impl_->password_input[0] != '\0'; }
void Achievements::set_enabled(bool on) { impl_->set_enabled(on); }
void Achievements::set_hardcore(bool on) { impl_->set_hardcore(on); }
Achievements::LoginState Achievements::login_state() const { return static_cast<LoginState>(impl_->login_state); }
const std::string& Achievements::status_text() const { return impl_->status_text; }
const std::string& Achievements::saved_token_note() const { return impl_->saved_token_note; }
const std::string& Achievements::game_text() const { return impl_->game_text; }
void Achievements::set_notice_sink(NoticeSink sink) { impl_->sink = std::move(sink); }

// ------------------------------------------------------------------ the page

bool Achievements::enabled() const { return impl_->enabled(); }
AchievementSettings& Achievements::settings() { return impl_->settings; }
void Achievements::store_settings() { impl_->store_settings(); }
bool Achievements::status_is_error() const { return impl_->status_is_error; }

Achievements::Account Achievements::account() const {
  const rc_client_user_t* user = rc_client_get_user_info(impl_->client);
  return {user && user->display_name ? user->display_name : "", user ? user->score : 0u,
          user ? user->score_softcore : 0u};
}

std::string Achievements::saved_account() {
  // Returns the account only when its saved token loads. Any reason credentials::load gives for
  // not using the file becomes saved_token_note, and the note is cleared otherwise. When there is
  // no usable token, the account name fills an empty username field.
  const std::string account = impl_->settings.user;
  std::string ignored;
  const bool saved = !account.empty() && credentials::load(impl_->settings_dir(), account, &ignored);
  impl_->saved_token_note = ignored.empty() ? std::string()
                                            : "The saved sign-in in " +
                                                  path_utf8(credentials::token_file(impl_->settings_dir()).filename()) +
                                                  " was not used: " + ignored + ".";
  if (saved) return account;
  if (impl_->username_input[0] == '\0' && !account.empty()) {
    std::snprintf(impl_->username_input.data(), impl_->username_input.size(), "%s", account.c_str());
  }
  return {};
}

void Achievements::retry_saved_sign_in() { impl_->login_with_saved_token(); }
std::span<char> Achievements::username_field() { return impl_->username_input; }
std::span<char> Achievements::password_field() { return impl_->password_input; }
void Achievements::submit_sign_in() { impl_->sign_in_with_password(); }
std::string Achievements::web_host() const { return impl_->web_host(); }
bool Achievements::game_loaded() const { return rc_client_is_game_loaded(impl_->client); }

bool Achievements::hardcore_unaccepted() const {
  return rc_client_get_achievement_info(impl_->client, kHardcoreWarningId) != nullptr;
}

// Reports a pending hardcore question once, then clears it.
bool Achievements::take_hardcore_question() { return std::exchange(impl_->confirm_hardcore, false); }

// Applies hardcore without the loaded-game check that set_hardcore makes.
void Achievements::confirm_hardcore() {
  impl_->settings.hardcore = true;
  impl_->store_settings();
  rc_client_set_hardcore_enabled(impl_->client, 1);
}

bool Achievements::game_known() const { return !impl_->game_hash.empty(); }
bool Achievements::game_load_failed() const { return impl_->load_failed; }

// Retry is offered only after a failure that cleared load_begun, which excludes an unknown ROM.
bool Achievements::can_retry_game_load() const {
  return impl_->load_failed && !impl_->load_begun && impl_->login_state == SignedIn;
}

void Achievements::retry_game_load() { impl_->maybe_load_game(); }

Achievements::Progress Achievements::progress() const {
  Progress progress;
  const rc_client_game_t* game = rc_client_get_game_info(impl_->client);
  if (game && game->title) progress.title = game->title;
  rc_client_user_game_summary_t summary{};
  rc_client_get_user_game_summary(impl_->client, &summary);
  progress.core = summary.num_core_achievements;
  progress.unlocked = summary.num_unlocked_achievements;
  progress.points = summary.points_unlocked;
  progress.points_core = summary.points_core;
  return progress;
}

// A null list from the library gives nullopt. Buckets are reordered by bucket_rank, a bucket
// holding only the warning achievement is dropped, and the warning is skipped in all other
// buckets.
std::optional<std::vector<Achievements::Group>> Achievements::achievement_list() {
  rc_client_achievement_list_t* list = rc_client_create_achievement_list(
      impl_->client, RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE, RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_PROGRESS);
  if (!list) return std::nullopt;
  std::vector<const rc_client_achievement_bucket_t*> buckets;
  for (std::uint32_t i = 0; i < list->num_buckets; ++i) buckets.push_back(&list->buckets[i]);
  std::stable_sort(buckets.begin(), buckets.end(), [](auto* a, auto* b) {
    return bucket_rank(a->bucket_type) < bucket_rank(b->bucket_type);
  });
  std::vector<Group> groups;
  for (const rc_client_achievement_bucket_t* bucket : buckets) {
    const bool only_warning = bucket->num_achievements == 1 && bucket->achievements[0]->id == kHardcoreWarningId;
    if (only_warning) continue;
    Group& group = groups.emplace_back();
    group.label = bucket->label ? bucket->label : "";
    for (std::uint32_t i = 0; i < bucket->num_achievements; ++i) {
      const rc_client_achievement_t* a = bucket->achievements[i];
      if (a->id == kHardcoreWarningId) continue;
      Entry& entry = group.entries.emplace_back();
      entry.id = a->id;
      entry.unlocked = a->unlocked != RC_CLIENT_ACHIEVEMENT_UNLOCKED_NONE;
      entry.title = a->title ? a->title : "";
      entry.description = a->description ? a->description : "";
      entry.measured = a->measured_progress;
      entry.percent = a->measured_percent;
      entry.points = a->points;
      char url[512] = {};
      // Locked achievements use their active-state picture, and unlocked ones their unlocked
      // picture.
      rc_client_achievement_get_image_url(
          a, entry.unlocked ? RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED : RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE, url,
          sizeof url);
      // An achievement without a picture address keeps its entry but gets no badge.
      if (!*url) continue;
      impl_->request_badge(url);
      Impl::Badge& badge = impl_->badges[url];
      // The texture is created once per badge and kept in the badge map until the destructor frees
      // it. The pitch is width * 4 bytes, four bytes per pixel.
      if (badge.state == Impl::Badge::Ready && impl_->renderer && !badge.texture) {
        badge.texture = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                          badge.width, badge.height);
        if (badge.texture) {
          SDL_SetTextureBlendMode(badge.texture, SDL_BLENDMODE_BLEND);
          SDL_SetTextureScaleMode(badge.texture, SDL_SCALEMODE_LINEAR);
          SDL_UpdateTexture(badge.texture, nullptr, badge.pixels.data(), badge.width * 4);
        }
      }
      // Stays null while the badge is not Ready or when there is no renderer, so the page can show
      // the entry without a picture.
      entry.badge = badge.texture;
    }
  }
  rc_client_destroy_achievement_list(list);
  return groups;
}

}  // namespace talvenmor
