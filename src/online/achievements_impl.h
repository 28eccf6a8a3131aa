// The private state shared by the achievements client and its settings page.
#pragma once

#include <rc_client.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "online/achievements.h"
#include "online/settings.h"

struct SDL_Texture;

namespace talvenmor {

struct Achievements::Impl {
  struct Badge {
    enum State : int { Loading = 0, Ready = 1, Failed = 2 };
    int state = Loading;
    std::vector<std::uint8_t> pixels;  // RGBA, rows top to bottom
    int width = 0;
    int height = 0;
    SDL_Texture* texture = nullptr;  // made on first draw
  };
  struct PendingToast {
    Notice notice;
    std::string image;
    std::uint64_t deadline = 0;  // SDL_GetTicks milliseconds
  };

  Config& config;
  // Only this object writes them, so the copy stays current.
  AchievementSettings settings;
  SDL_Renderer* renderer = nullptr;
  rc_client_t* client = nullptr;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  const gba::Gba* console = nullptr;  // set only inside frame() and idle()
  std::function<void()> restart_handler;
  int login_state = SignedOut;
  rc_client_async_handle_t* login_request = nullptr;  // the sign-in in flight, for Cancel
  std::string status_text;
  std::string saved_token_note;  // why the saved sign-in was not used (drawn on the page)
  bool status_is_error = false;
  std::array<char, 128> username_input{};
  std::array<char, 256> password_input{};
  std::string game_hash;
  bool load_begun = false;
  std::string game_text;
  bool load_failed = false;
  bool frame_ran = false;
  bool state_was_loaded = false;
  bool confirm_hardcore = false;
  bool restart_requested = false;
  std::unordered_map<std::string, Badge> badges;
  std::vector<PendingToast> pending_toasts;
  std::map<std::uint32_t, std::uint64_t> progress_shown;
  NoticeSink sink;

  Impl(Config& config, SDL_Renderer* renderer);

  std::filesystem::path settings_dir() const;
  bool enabled() const;
  // Writes the changed options to the settings file.
  void store_settings();
  std::string web_host() const;

  void create_client();
  void maybe_load_game();
  void game_loaded(int result, const char* message);
  void event(const rc_client_event_t& event);
  void notify(const std::string& title, const std::string& text, const std::string& image, int ms,
              toast::Style style);
  void show(const Notice& notice);
  void flush_toasts();
  void request_badge(const std::string& address);

  void login_with_saved_token();
  void sign_in_with_password();
  void login_done(int result, const char* message);
  void wipe_password();
  void cancel_sign_in();
  void sign_out();
  void set_enabled(bool on);
  void set_hardcore(bool on);
};

}  // namespace talvenmor
