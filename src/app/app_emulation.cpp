// Each emulated frame of the window application, the speed and rewind
// rules, and the sound stream.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>

#include "app/app_impl.h"
#include "app/settings.h"
#include "display/layout.h"
#include "online/achievements.h"
#include "ui/menu.h"

namespace talvenmor {

void App::reload_frame_settings() {
  // Reads speed, sound, rumble and cheat values through the config getter in one pass, and keeps
  // only the three cheat fields the frame code uses.
  const GetFunction get = settings_io(config).get;
  const CheatSettings cheats = load_cheats(get);
  frame_settings = {load_speed(get), load_sound(get), input::load_rumble(get), {cheats.hp, cheats.bp, cheats.coins}};
}

void App::update_refresh_rate() {
  double rate = 0;
  if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(main_window->window())))
    rate = pacing::refresh_rate(mode->refresh_rate_numerator, mode->refresh_rate_denominator, mode->refresh_rate);
  // The test rate overrides whatever the display reports, including 0 when no display mode could
  // be read.
  if (options.test.display_rate > 0) rate = options.test.display_rate;
  // Once presents were seen not to wait, they stay distrusted; otherwise a
  // new display is watched afresh.
  if (present_probe.waits) present_probe.restart(rate);
  // Until the probe has judged its window of passes, presents are assumed to wait, so vsync pacing
  // can be chosen from the first pass.
  const bool waits = !present_probe.decided || present_probe.waits;
  const pacing::Mode mode = pacing::choose_mode(vsync, rate, waits);
  refresh_hz = rate;
  one_per_refresh = mode == pacing::Mode::OnePerRefresh;
  // The pacer is reset only when the mode or rate actually changed.
  if (mode != pacer.mode || rate != pacer.rate_hz) pacer.set_mode(mode, rate);
  if (options.verbose)
    std::fprintf(stderr, "talvenmor: vsync %s, display %.3f Hz, %s\n", vsync ? "on" : "off", rate, pacing::name(mode));
}

bool App::rewind_allowed() const {
  return frame_settings.speed.rewind && !(achievements && achievements->hardcore());
}

void App::update_speed() {
  // The history holds states of one console, so when the session's console is replaced its
  // snapshots are dropped and the counter restarts.
  if (session.game_console.get() != session.history_console) {
    session.history.clear();
    session.snapshot_counter = 0;
    session.history_console = session.game_console.get();
  }
  const bool can_rewind_here =
      screen == Screen::InGame && session.game_console && !options.test_pattern && !menu.open;
  const bool rewind_held = input->hotkey_held(input::Hotkey::Rewind);
  const bool fast_forward_held = input->hotkey_held(input::Hotkey::FastForward) || input->fast_forward_toggled;

  bool fast_forward = false;
  if (!can_rewind_here) {
    session.rewinding = false;
    session.rewind_refused = false;
    fast_forward = fast_forward_held;
  } else if (rewind_held && rewind_allowed()) {
    // Starting a rewind empties the sound queue, because rewinding passes produce no sound for it.
    if (!session.rewinding) clear_audio();
    session.rewinding = true;
  } else {
    if (rewind_held) {
      session.rewinding = false;
      // The refusal message appears once per hold; the flag is reset only when the key is released
      // or rewinding is impossible here.
      if (!session.rewind_refused) {
        const bool hardcore = achievements && achievements->hardcore();
        presenter->show_message(
            hardcore ? "Rewind is off in RetroAchievements hardcore mode" : "Rewind is turned off (F1 > Controls)", 3);
        session.rewind_refused = true;
      }
    } else {
      session.rewinding = false;
      session.rewind_refused = false;
    }
    fast_forward = fast_forward_held;
  }

  if (fast_forward) {
    const int multiplier = pacing::fast_forward_speed(frame_settings.speed.fast_forward);
    // Rate control restarts only when the multiplier changes. The 0.2-second message is renewed
    // every pass, so it stays on screen while fast forward lasts.
    if (multiplier != session.speed) {
      session.speed = multiplier;
      audio_rate.restart();
    }
    presenter->show_message(session.speed == 4 ? ">> Fast forward 4x" : ">> Fast forward 2x", 0.2);
    return;
  }
  // Leaving fast forward flushes the sound queued at the higher speed.
  if (session.speed != 1) {
    clear_audio();
    session.speed = 1;
    audio_rate.restart();
  }
  if (session.rewinding)
    presenter->show_message(session.history.base.empty() ? "<< Rewind (no older history)" : "<< Rewind", 0.2);
}

void App::apply_wide_margin() {
  if (session.game_console)
    session.game_console->set_wide_margin((display::wide_width(display_settings.aspect) - gba::kScreenWidth) / 2);
}

void App::play_rumble(const std::optional<game::rumble::Command>& command) {
  if (command) input->rumble(command->low, command->high, static_cast<int>(command->ms));
}

void App::stop_rumble() { play_rumble(rumble_player.stop()); }

void App::fill_test_pattern() {
  // Each channel is five bits. r rises from 0 at x=0 to 31 at x=239, g does the same down the
  // rows, and the blue bands move one step every two loop frames: loop_frames 70 gives t=3.
  test_frame.resize(static_cast<std::size_t>(gba::kScreenWidth) * gba::kScreenHeight);
  const int t = static_cast<int>((loop_frames / 2) % 32);
  for (int y = 0; y < gba::kScreenHeight; ++y) {
    for (int x = 0; x < gba::kScreenWidth; ++x) {
      const int r = 31 * x / 239;
      const int g = 31 * y / 159;
      const int b = (t + x + y) % 32;
      test_frame[static_cast<std::size_t>(y) * gba::kScreenWidth + x] = static_cast<std::uint16_t>(r | g << 5 | b << 10);
    }
  }
}

void App::run_game_frame(gba::Gba& game) {
  apply_wide_margin();
  // Scripted keys are ORed onto live input and indexed by game_frames before it is incremented.
  const std::uint16_t keys = input->poll_frame() | key_script.keys_for_frame(game_frames);
  // Kept so look_ahead replays the same keys.
  frame_keys = keys;
  game.set_keys(keys);
  game.run_frame();

  const game::rumble::PartyHp hp = game::rumble::read_party_hp(game);
  game::rumble::Pattern candidate;
  // After a pause or rewind the sample is invalid, so the first frame only records HP and cannot
  // feel a hit from stale values.
  if (hp_sample.valid)
    candidate = game::rumble::stronger(game::rumble::hit_pattern(hp_sample.mario, hp.mario),
                                       game::rumble::hit_pattern(hp_sample.luigi, hp.luigi));
  hp_sample = {hp.mario, hp.luigi, true};
  // Rumble plays only at normal speed; otherwise any running rumble is stopped.
  if (frame_settings.rumble.on && session.speed == 1) {
    play_rumble(rumble_player.frame(candidate, frame_settings.rumble.strength));
  } else {
    stop_rumble();
  }

  // Cheats are applied after the frame ran, and never in hardcore mode.
  if (!achievements || !achievements->hardcore()) game::apply_cheats(game, frame_settings.cheats);
  if (achievements) achievements->frame(game);

  ++game_frames;
  // Script entries become due by the new frame count; each entry either saves or loads its slot.
  for (const StateScriptEntry& entry : due_state_entries(state_script, state_script_next, game_frames)) {
    if (entry.action == 's') save_slot(entry.number);
    if (entry.action == 'l') load_slot(entry.number);
  }

  // A load above may have replaced the console.
  if (!session.game_console) return;
  session.game_console->take_audio(sound);

  if (rewind_allowed()) {
    // A snapshot is pushed every second frame, with the limits set again before each push.
    if (++session.snapshot_counter % 2 == 0) {
      session.history.max_entries = rewind::kDefaultMaxEntries;
      session.history.max_bytes = rewind::kDefaultMaxBytes;
      session.history.push(session.game_console->save_state());
    }
  } else if (!session.history.base.empty() || !session.history.entries.empty()) {
    session.history.clear();
  }
}

// Runs the game on from the real frame with the same keys and keeps the
// last picture, then returns to the real frame: a game that answers a press
// a few frames late shows the answer that much sooner. Only the real frame
// reaches the sound, rumble, battery file, achievements, rewind and states.
void App::look_ahead() {
  // Cleared first so that any early return shows the real frame.
  ahead_shown = false;
  const int frames = frame_settings.speed.run_ahead;
  if (frames <= 0 || screen != Screen::InGame || !session.game_console || options.test_pattern || menu.open ||
      session.rewinding || session.speed != 1)
    return;
  gba::Gba& game = *session.game_console;
  const std::uint64_t start = SDL_GetTicksNS();
  game.save_checkpoint(ahead_point);
  // Look-ahead frames must not reach the battery file; writes are switched back on after the
  // restore.
  game.battery_writes = false;
  const bool cheats = !achievements || !achievements->hardcore();
  for (int i = 0; i < frames; ++i) {
    game.set_keys(frame_keys);
    game.run_frame();
    // The real frames will fill them too.
    if (cheats) game::apply_cheats(game, frame_settings.cheats);
  }
  const bool wide = game.wide_margin > 0;
  // A wide margin adds pixels on both sides: a margin of 8 widens the picture by 16.
  ahead_width = wide ? gba::kScreenWidth + 2 * game.wide_margin : gba::kScreenWidth;
  const std::uint16_t* picture = wide ? game.wide_framebuffer.data() : game.framebuffer.data();
  ahead_picture.assign(picture, picture + static_cast<std::size_t>(ahead_width) * gba::kScreenHeight);
  game.restore_checkpoint(ahead_point);
  game.battery_writes = true;
  ahead_shown = true;
  timings.emulation += SDL_GetTicksNS() - start;
}

void App::update_emulation() {
  const std::uint64_t start = SDL_GetTicksNS();
  sound.clear();
  const bool in_game = screen == Screen::InGame;
  const std::uint16_t* shown = nullptr;

  // In game, the test pattern stands in when it is requested or when there is no console.
  if (in_game && (options.test_pattern || !session.game_console)) {
    fill_test_pattern();
    shown = test_frame.data();
  } else if (in_game) {
    gba::Gba& game = *session.game_console;
    // An open menu freezes the game, and the HP sample is dropped so rumble restarts cleanly
    // afterwards.
    if (menu.open) {
      stop_rumble();
      hp_sample.valid = false;
    } else if (session.rewinding) {
      stop_rumble();
      hp_sample.valid = false;
      // Each rewind pass loads history.base, then steps the history back; when pop fails the
      // history is cleared, so the next pass reports no older history.
      if (!session.history.base.empty()) {
        game.load_state(session.history.base);
        if (!session.history.pop()) session.history.clear();
      } else {
        session.history.clear();
      }
    } else {
      run_game_frame(game);
    }
    // Read again because a state load inside run_game_frame may have replaced the console.
    if (session.game_console) shown = session.game_console->framebuffer.data();
  } else if (session.game_console && session.parked) {
    stop_rumble();
    shown = session.game_console->framebuffer.data();
  } else if (session.launcher_console) {
    session.launcher_console->run_frame();
    session.launcher_console->take_audio(sound);
    // The launcher's audio is still taken each frame, then dropped when its music is off.
    if (!frame_settings.sound.launcher_music) sound.clear();
    shown = session.launcher_console->framebuffer.data();
  }

  // The pitch is in bytes: two per 16-bit pixel.
  if (shown && game_texture) SDL_UpdateTexture(game_texture, nullptr, shown, gba::kScreenWidth * 2);
  const std::uint64_t emulated = SDL_GetTicksNS();
  timings.emulation += emulated - start;
  // The test hook sees each frame's sound even when queue_audio then skips it.
  if (options.test.on_sound) options.test.on_sound(sound);
  queue_audio(in_game);
  timings.audio += SDL_GetTicksNS() - emulated;
}

void App::queue_audio(bool in_game) {
  if (!session.audio || sound.empty()) return;
  const int queued = SDL_GetAudioStreamQueued(session.audio);
  // A negative count is an SDL failure; may_queue caps the queue depending on speed.
  if (queued < 0 || !pacing::may_queue(static_cast<std::size_t>(queued), session.speed)) return;
  const float gain = pacing::sound_gain(frame_settings.sound.volume, options.silent_audio, session.speed,
                                        frame_settings.speed.fast_forward_sound, in_game);
  // The gain is sent to SDL only when it changed.
  if (gain != session.audio_gain) {
    SDL_SetAudioStreamGain(session.audio, gain);
    session.audio_gain = gain;
  }
  // SDL takes a byte count: two bytes per sample.
  SDL_PutAudioStreamData(session.audio, sound.data(), static_cast<int>(sound.size() * sizeof(std::int16_t)));
}

void App::control_audio_rate() {
  if (!session.audio) return;
  // A failed query counts as an empty queue.
  const int queued = std::max(SDL_GetAudioStreamQueued(session.audio), 0);
  const double ratio = audio_rate.update(static_cast<std::size_t>(queued), session.speed, pacer.mode, refresh_hz);
  SDL_SetAudioStreamFrequencyRatio(session.audio, static_cast<float>(ratio));
  if (options.verbose) {
    const std::uint64_t now = SDL_GetTicksNS();
    // The log line is written at most once per second.
    if (now >= next_audio_log) {
      next_audio_log = now + 1'000'000'000;
      std::fprintf(stderr, "talvenmor: audio queue %.2f frames (avg %.2f), rate ratio %.5f\n", audio_rate.last_queue,
                   audio_rate.average, ratio);
    }
  }
}

void App::clear_audio() {
  if (session.audio) SDL_ClearAudioStream(session.audio);
  // Rate control restarts together with the emptied queue, so it does not react to the drop.
  audio_rate.restart();
}

}  // namespace talvenmor
