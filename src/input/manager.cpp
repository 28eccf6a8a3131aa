/*
 * Turns keyboard, mouse, gamepad and raw joystick input into a per-frame button mask and hotkey
 * actions, and runs interactive rebinding of both. Each SDL event goes through `use_event`, which
 * first tracks devices being added, removed or remapped. It then captures a pending hotkey remap,
 * otherwise fires hotkeys when no button remap is running, and otherwise captures the binding for
 * the button remap in progress. `config_` holds the bindings; it is loaded and stored through
 * `io_` and reloaded when a remap is cancelled. Pad buttons that completed a hotkey chord are kept
 * in `suppressed_` until released, so `poll` does not also report them as game buttons.
 */
#include "input/manager.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/text.h"

namespace talvenmor::input {
namespace {

// `axis_at_rest_` uses slots 0 to 5 for gamepad axes and the following 32 slots for raw joystick
// axes.
constexpr int kGamepadAxes = 6;
constexpr int kJoystickAxes = 32;

// Two bindings are in the same family when both are keyboard-side or both are controller-side,
// which decides what a new binding replaces.
bool same_family(const Binding& a, const Binding& b) {
  return in_source(a, Source::keyboard) == in_source(b, Source::keyboard);
}

bool is_pad_button(const Binding& b) { return b.kind == Binding::pad_button; }

// An index outside the vector reads as false, so a plain joystick, which has empty vectors, never
// reports an input as mapped.
bool bit(const std::vector<bool>& bits, int index) {
  return index >= 0 && index < static_cast<int>(bits.size()) && bits[index];
}

// Whether a raw or gamepad axis value lies beyond the threshold in the bound direction.
bool deflected(int value, int direction, int threshold) {
  // With a threshold of 8191, a value of -9000 counts for direction -1 but not +1, and a value of
  // 5000 counts for neither.
  return direction < 0 ? value < -threshold : value > threshold;
}

std::string join_names(const BindingList& list, const char* separator) {
  std::string out;
  for (const Binding& b : list) {
    if (!out.empty()) out += separator;
    out += display_name(b);
  }
  return out;
}

const char* source_prompt(Source source, bool hotkey) {
  switch (source) {
    case Source::keyboard: return "Press a key";
    case Source::controller: return "Press a controller button";
    default: return hotkey ? "Press a key or controller button(s)" : "Press a key or pad button";
  }
}

// F1 and F11 are never captured by a remap, so these keys keep reaching the rest of the program.
bool reserved_remap_key(SDL_Scancode code) { return code == SDL_SCANCODE_F1 || code == SDL_SCANCODE_F11; }

// A gamepad's joystick handle comes from `SDL_GetGamepadJoystick`, so only the gamepad handle is
// closed for it.
void close_handles(const Manager::Device& d) {
  if (d.gamepad) {
    SDL_CloseGamepad(d.gamepad);
  } else if (d.joystick) {
    SDL_CloseJoystick(d.joystick);
  }
}

}  // namespace

Manager::Manager(SettingsIO io) : io_(std::move(io)) {
  config_ = load(io_.get);
  // The settings are written back only when a setter exists and the stored settings lacked some
  // entries.
  if (io_.set && incomplete(io_.get)) save();

  int count = 0;
  SDL_JoystickID* ids = SDL_GetJoysticks(&count);
  for (int i = 0; ids && i < count; ++i) {
    if (SDL_IsGamepad(ids[i])) {
      open_gamepad(ids[i]);
    } else {
      open_joystick(ids[i]);
    }
  }
  SDL_free(ids);
}

Manager::~Manager() {
  for (const Device& d : devices_) close_handles(d);
}

// The dead zone is a percentage of full axis travel; for example, 25 gives 25 * 32767 / 100 =
// 8191.
int Manager::threshold() const { return config_.deadzone * 32767 / 100; }

bool Manager::held(const Binding& b, int threshold) const {
  switch (b.kind) {
    case Binding::key: {
      int count = 0;
      const bool* keys = SDL_GetKeyboardState(&count);
      // Scancodes are checked against the keyboard state length, capped at 512, before indexing.
      return keys && b.code >= 0 && b.code < std::min(count, 512) && keys[b.code];
    }
    case Binding::mouse:
      // Mouse button 1 is bit 0 of the state mask, so codes outside 1 to 32 would shift out of
      // range and are rejected.
      return b.code >= 1 && b.code <= 32 && (SDL_GetMouseState(nullptr, nullptr) & (1u << (b.code - 1))) != 0;
    case Binding::pad_button:
      if (b.code < 0 || b.code >= SDL_GAMEPAD_BUTTON_COUNT) return false;
      return std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) {
        return d.gamepad && SDL_GetGamepadButton(d.gamepad, static_cast<SDL_GamepadButton>(b.code));
      });
    case Binding::pad_axis:
      if (b.code < 0 || b.code >= SDL_GAMEPAD_AXIS_COUNT) return false;
      return std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) {
        return d.gamepad &&
               deflected(SDL_GetGamepadAxis(d.gamepad, static_cast<SDL_GamepadAxis>(b.code)), b.value, threshold);
      });
    case Binding::joy_button:
      // Raw inputs that a device's gamepad mapping already covers are ignored, so a single press
      // is not read as both a pad binding and a joystick binding.
      return std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) {
        return b.code >= 0 && b.code < SDL_GetNumJoystickButtons(d.joystick) && !bit(d.mapped_buttons, b.code) &&
               SDL_GetJoystickButton(d.joystick, b.code);
      });
    case Binding::joy_axis:
      return std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) {
        return b.code >= 0 && b.code < SDL_GetNumJoystickAxes(d.joystick) && !bit(d.mapped_axes, b.code) &&
               deflected(SDL_GetJoystickAxis(d.joystick, b.code), b.value, threshold);
      });
    case Binding::joy_hat:
      return std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) {
        return b.code >= 0 && b.code < SDL_GetNumJoystickHats(d.joystick) && !bit(d.mapped_hats, b.code) &&
               (SDL_GetJoystickHat(d.joystick, b.code) & b.value) != 0;
      });
  }
  return false;
}

void Manager::drop_released_suppressed() {
  // A threshold of 0 is passed because buttons ignore it; a button stays suppressed while any
  // gamepad still holds it.
  std::erase_if(suppressed_, [&](int32_t button) { return !held({Binding::pad_button, button, 0}, 0); });
}

bool Manager::is_suppressed(int32_t button) const {
  return std::find(suppressed_.begin(), suppressed_.end(), button) != suppressed_.end();
}

void Manager::suppress(int32_t button) {
  if (!is_suppressed(button)) suppressed_.push_back(button);
}

uint16_t Manager::poll() {
  drop_released_suppressed();
  // While a remap is running, the game sees no buttons at all.
  if (remapping()) return 0;

  const int t = threshold();
  uint16_t mask = 0;
  for (int i = 0; i < kButtonCount; ++i) {
    for (const Binding& b : config_.buttons[i]) {
      // A suppressed pad button is skipped, but another binding for the same game button can still
      // set it.
      if (is_pad_button(b) && is_suppressed(b.code)) continue;
      if (held(b, t)) {
        mask |= 1u << i;
        break;
      }
    }
  }
  // Opposite directions held together cancel out; for example, Right and Left both held clears
  // both bits.
  auto cancel = [&](Button a, Button b) {
    const uint16_t both = (1u << static_cast<int>(a)) | (1u << static_cast<int>(b));
    if ((mask & both) == both) mask &= ~both;
  };
  cancel(Button::Right, Button::Left);
  cancel(Button::Up, Button::Down);
  return mask;
}

uint16_t Manager::poll_frame() {
  uint16_t mask = poll();
  // A rate of 3 gives a period of 20 frames and an on-time of 10, so a held turbo button shows for
  // frames 0 to 9 of each cycle and is cleared for frames 10 to 19.
  const int period = 60 / std::clamp(config_.turbo_rate, 1, 5);
  const int on_time = (period + 1) / 2;
  for (int i = 0; i < 16; ++i) {
    const uint16_t bit_mask = 1u << i;
    if (!(mask & bit_mask)) {
      // Releasing a button resets its counter, so the next press starts in the on phase.
      turbo_counters_[i] = 0;
      continue;
    }
    const int c = turbo_counters_[i];
    turbo_counters_[i] = (c + 1) % period;
    if (config_.turbo && (config_.turbo_buttons & bit_mask) && c >= on_time) mask &= ~bit_mask;
  }
  return mask;
}

bool Manager::hotkey_held(Hotkey h) const {
  const int index = static_cast<int>(h);
  if (index < 0 || index >= kHotkeyCount || remapping() || !hotkeys_enabled) return false;
  const int t = threshold();
  return std::any_of(config_.hotkeys[index].begin(), config_.hotkeys[index].end(), [&](const Chord& chord) {
    // A chord is held only when every one of its bindings is held; empty chords never count.
    return !chord.empty() && std::all_of(chord.begin(), chord.end(), [&](const Binding& b) { return held(b, t); });
  });
}

EventResult Manager::handle_event(const SDL_Event& e) {
  EventResult result;
  result.used = use_event(e, result.fired);
  return result;
}

bool Manager::use_event(const SDL_Event& e, Hotkey& fired) {
  // A released button is free again even before the next poll, so a quick
  // release and press between two frames acts normally.
  if (e.type == SDL_EVENT_GAMEPAD_BUTTON_UP) drop_released_suppressed();
  switch (e.type) {
    case SDL_EVENT_GAMEPAD_REMOVED:
    case SDL_EVENT_JOYSTICK_REMOVED:
      close_device(e.type == SDL_EVENT_GAMEPAD_REMOVED ? e.gdevice.which : e.jdevice.which);
      return false;
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_JOYSTICK_ADDED: {
      const SDL_JoystickID id = e.type == SDL_EVENT_GAMEPAD_ADDED ? e.gdevice.which : e.jdevice.which;
      // SDL reports a gamepad with both a gamepad and a joystick added event, and this check keeps
      // the second one from opening it again.
      if (device(id)) return false;
      if (SDL_IsGamepad(id)) {
        open_gamepad(id);
      } else if (e.type == SDL_EVENT_JOYSTICK_ADDED) {
        open_joystick(id);
      }
      if (const Device* d = device(id)) {
        const char* n = d->gamepad ? SDL_GetGamepadName(d->gamepad) : SDL_GetJoystickName(d->joystick);
        message_ = std::string("Controller connected: ") + (n && *n ? n : "gamepad");
      }
      return false;
    }
    case SDL_EVENT_GAMEPAD_REMAPPED: {
      const Device* d = device(e.gdevice.which);
      if (d && d->gamepad) {
        // Reopening rebuilds which raw inputs the new mapping covers.
        const SDL_JoystickID id = d->id;
        // The reopened device is appended at the end of `devices_`, so device order can change
        // after a remap.
        close_handles(*d);
        std::erase_if(devices_, [&](const Device& x) { return x.id == id; });
        open_gamepad(id);
      }
      return false;
    }
    default:
      break;
  }

  if (remap_hotkey_ != kNoHotkey) {
    switch (e.type) {
      case SDL_EVENT_GAMEPAD_BUTTON_DOWN: {
        const Binding b{Binding::pad_button, e.gbutton.button, 0};
        if (remap_source_ == Source::keyboard) {
          // The press ends a keyboard remap; it must not reach the game either.
          remap_hotkey_ = kNoHotkey;
          pending_chord_.clear();
          suppress(b.code);
        } else if (pending_chord_.size() < 2 && !(pending_chord_.size() == 1 && pending_chord_[0] == b)) {
          pending_chord_.push_back(b);
        }
        return true;
      }
      case SDL_EVENT_GAMEPAD_BUTTON_UP: {
        // A release with no chord pending, for example after a keyboard remap was ended by a pad
        // press, is passed on.
        if (pending_chord_.empty()) return false;
        // The chord is complete when the first of its buttons is let go.
        const Chord chord = pending_chord_;
        for (const Binding& b : chord) {
          suppress(b.code);
        }
        assign_hotkey(chord);
        return false;
      }
      case SDL_EVENT_KEY_DOWN: {
        if (e.key.repeat) return true;
        // Reserved keys pass through even during a hotkey remap.
        if (reserved_remap_key(e.key.scancode)) return false;
        // Escape, or any key during a controller-only remap, ends the hotkey remap without
        // changing its binding.
        if (e.key.scancode == SDL_SCANCODE_ESCAPE || remap_source_ == Source::controller) {
          remap_hotkey_ = kNoHotkey;
          pending_chord_.clear();
          return true;
        }
        assign_hotkey({{Binding::key, e.key.scancode, 0}});
        return true;
      }
      // Other controller motion is consumed so it cannot act in the game while a hotkey is being
      // captured.
      case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      case SDL_EVENT_JOYSTICK_AXIS_MOTION:
      case SDL_EVENT_JOYSTICK_HAT_MOTION:
      case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
        return true;
      default:
        return false;
    }
  }

  if (remap_index_ < 0) {
    if (!hotkeys_enabled) return false;
    if (e.type == SDL_EVENT_KEY_DOWN && !e.key.repeat) {
      const Binding key{Binding::key, e.key.scancode, 0};
      for (int h = 0; h < kHotkeyCount; ++h) {
        for (const Chord& chord : config_.hotkeys[h]) {
          // Key presses fire only chords made of that single key; chords with more than one
          // binding are read through `hotkey_held`.
          if (chord.size() == 1 && chord[0] == key) {
            fired = fire(static_cast<Hotkey>(h));
            return true;
          }
        }
      }
      return false;
    }
    if (e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
      // Already part of a chord that fired (both buttons pressed in one
      // batch of events): the chord must not fire again.
      if (is_suppressed(e.gbutton.button)) return true;
      SDL_Gamepad* pad = SDL_GetGamepadFromID(e.gbutton.which);
      const Binding pressed{Binding::pad_button, e.gbutton.button, 0};
      // The button in this event counts as down even when the polled pad state has not caught up
      // with it yet.
      auto down = [&](const Binding& b) {
        return b == pressed ||
               (pad && b.code >= 0 && b.code < SDL_GAMEPAD_BUTTON_COUNT &&
                SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(b.code)));
      };
      const Chord* best = nullptr;
      int best_hotkey = -1;
      for (int h = 0; h < kHotkeyCount; ++h) {
        for (const Chord& chord : config_.hotkeys[h]) {
          if (chord.empty() || !std::all_of(chord.begin(), chord.end(), is_pad_button)) continue;
          if (std::find(chord.begin(), chord.end(), pressed) == chord.end()) continue;
          if (!std::all_of(chord.begin(), chord.end(), down)) continue;
          // The longest matching chord wins, so A+B beats a hotkey on A alone; among equal
          // lengths, the first found is kept.
          if (!best || chord.size() > best->size()) {
            best = &chord;
            best_hotkey = h;
          }
        }
      }
      if (!best) return false;
      // Suppressing the chord's buttons stops `poll` from passing them to the game while they stay
      // held.
      for (const Binding& b : *best) suppress(b.code);
      fired = fire(static_cast<Hotkey>(best_hotkey));
      return true;
    }
    return false;
  }

  // A button remap is waiting for its binding.
  const int t = threshold();
  // Hysteresis: with t = 8191, an axis must fall below 4095 before it can be captured again once
  // it has gone past 8191, so one push yields one binding.
  auto axis_capture = [&](int slot, int value) {
    const int magnitude = std::abs(value);
    if (magnitude < t / 2) axis_at_rest_[slot] = true;
    if (magnitude > t && axis_at_rest_[slot]) {
      axis_at_rest_[slot] = false;
      return value < 0 ? -1 : 1;
    }
    return 0;
  };
  switch (e.type) {
    case SDL_EVENT_KEY_DOWN:
      if (e.key.repeat) return true;
      if (e.key.scancode == SDL_SCANCODE_ESCAPE) {
        advance();
        return true;
      }
      // F-keys are never bound; the reserved ones are passed on and the others are swallowed.
      if (e.key.scancode >= SDL_SCANCODE_F1 && e.key.scancode <= SDL_SCANCODE_F12) {
        return !reserved_remap_key(e.key.scancode);
      }
      assign({Binding::key, e.key.scancode, 0});
      return true;
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
      const int button = e.button.button;
      // Only middle and side mouse buttons can be bound, and not during a controller-only remap.
      if ((button == SDL_BUTTON_MIDDLE || button == SDL_BUTTON_X1 || button == SDL_BUTTON_X2) &&
          remap_source_ != Source::controller) {
        assign({Binding::mouse, button, 0});
        return true;
      }
      return false;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
      assign({Binding::pad_button, e.gbutton.button, 0});
      return true;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      // Axes beyond the six gamepad axes have no rest slot and are swallowed without being bound.
      if (e.gaxis.axis < kGamepadAxes) {
        if (const int dir = axis_capture(e.gaxis.axis, e.gaxis.value)) assign({Binding::pad_axis, e.gaxis.axis, dir});
      }
      return true;
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
      const Device* d = device(e.jaxis.which);
      if (d && e.jaxis.axis < kJoystickAxes && !bit(d->mapped_axes, e.jaxis.axis)) {
        // Raw joystick axes use the rest slots after the gamepad ones.
        if (const int dir = axis_capture(kGamepadAxes + e.jaxis.axis, e.jaxis.value)) {
          assign({Binding::joy_axis, e.jaxis.axis, dir});
        }
      }
      return true;
    }
    case SDL_EVENT_JOYSTICK_HAT_MOTION: {
      const Device* d = device(e.jhat.which);
      if (d && !bit(d->mapped_hats, e.jhat.hat)) {
        // For a diagonal hat value, the first direction in this order is bound, so up-left becomes
        // up.
        for (const int dir : {SDL_HAT_UP, SDL_HAT_DOWN, SDL_HAT_LEFT, SDL_HAT_RIGHT}) {
          if (e.jhat.value & dir) {
            assign({Binding::joy_hat, e.jhat.hat, dir});
            break;
          }
        }
      }
      return true;
    }
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN: {
      const Device* d = device(e.jbutton.which);
      if (d && !bit(d->mapped_buttons, e.jbutton.button)) assign({Binding::joy_button, e.jbutton.button, 0});
      return true;
    }
    case SDL_EVENT_JOYSTICK_BUTTON_UP:
      return true;
    default:
      return false;
  }
}

// Resets only the remap state; `remap_source_`, `taken_note_` and `axis_at_rest_` keep their
// values.
void Manager::end_remap() {
  remap_index_ = -1;
  remap_single_ = false;
  remap_hotkey_ = kNoHotkey;
  pending_chord_.clear();
}

// Starts the full sequence, which walks `kRemapOrder` from the first entry, with each `assign` or
// Escape moving to the next.
void Manager::start_remap() {
  end_remap();
  taken_note_.clear();
  remap_index_ = 0;
  remap_source_ = Source::any;
  // Axes already deflected now (a pressed trigger, a drifting stick) are not
  // captured until they have come back to rest.
  const int t = threshold();
  axis_at_rest_.fill(true);
  for (const Device& d : devices_) {
    if (d.gamepad) {
      for (int a = 0; a < kGamepadAxes; ++a) {
        if (std::abs(SDL_GetGamepadAxis(d.gamepad, static_cast<SDL_GamepadAxis>(a))) > t) axis_at_rest_[a] = false;
      }
    }
    const int axes = std::min(SDL_GetNumJoystickAxes(d.joystick), kJoystickAxes);
    for (int a = 0; a < axes; ++a) {
      if (std::abs(SDL_GetJoystickAxis(d.joystick, a)) > t) axis_at_rest_[kGamepadAxes + a] = false;
    }
  }
  message_ = "Rebinding controls. Esc keeps the current binding.";
}

void Manager::start_remap(Button b, Source source) {
  const auto* pos = std::find(std::begin(kRemapOrder), std::end(kRemapOrder), b);
  // A button not listed in the remap order cannot be remapped, and the call does nothing.
  if (pos == std::end(kRemapOrder)) return;
  start_remap();
  remap_index_ = static_cast<int>(pos - std::begin(kRemapOrder));
  remap_source_ = source;
  remap_single_ = true;
  message_.clear();
}

// A hotkey remap does not refresh `axis_at_rest_`, because axis motion is swallowed rather than
// captured in that mode.
void Manager::start_remap(Hotkey h, Source source) {
  const int index = static_cast<int>(h);
  if (index < 0 || index >= kHotkeyCount) return;
  end_remap();
  taken_note_.clear();
  remap_hotkey_ = h;
  remap_source_ = source;
  message_.clear();
}

void Manager::cancel_remap() {
  if (!remapping()) return;
  end_remap();
  // Bindings assigned during the sequence are not saved until it ends, so reloading drops them.
  config_ = load(io_.get);
  message_ = "Remap cancelled";
}

void Manager::advance() {
  if (remap_index_ < 0) return;
  ++remap_index_;
  // A single-button remap ends after one step, and the full sequence ends after the last button;
  // both save.
  if (remap_single_ || remap_index_ >= kButtonCount) {
    end_remap();
    save();
    message_ = "Controls saved";
  }
}

Button Manager::remap_target() const { return remap_index_ >= 0 ? kRemapOrder[remap_index_] : kNoButton; }

std::string Manager::remap_prompt() const {
  if (remap_index_ >= 0) {
    const Button b = remap_target();
    return std::string(source_prompt(remap_source_, false)) + " for " + name(b) + "  (now: " +
           describe(b, remap_source_) + ")";
  }
  if (remap_hotkey_ != kNoHotkey) {
    return std::string(source_prompt(remap_source_, true)) + " for " + name(remap_hotkey_) + "  (now: " +
           describe(remap_hotkey_, remap_source_) + ")";
  }
  return {};
}

void Manager::assign(const Binding& b) {
  if (remap_index_ < 0) return;
  // A binding from a source other than the one asked for skips this step and keeps the current
  // binding.
  if (!in_source(b, remap_source_)) {
    advance();
    return;
  }
  const Button target_button = remap_target();
  std::vector<std::string> taken;
  for (int i = 0; i < kButtonCount; ++i) {
    const Button other = static_cast<Button>(i);
    // The new binding is removed from every game button; a note is recorded only for buttons other
    // than the target.
    if (std::erase(config_.buttons[i], b) > 0 && other != target_button) taken.push_back(taken_note(b, other));
  }
  for (int i = 0; i < kHotkeyCount; ++i) {
    // A hotkey chord consisting of just this binding loses it as well.
    if (std::erase(config_.hotkeys[i], Chord{b}) > 0) taken.push_back(taken_note(b, static_cast<Hotkey>(i)));
  }
  BindingList& target = config_[target_button];
  // The new binding replaces the target's bindings of the same family and goes first, so the other
  // family's bindings are kept.
  std::erase_if(target, [&](const Binding& x) { return same_family(x, b); });
  target.insert(target.begin(), b);
  taken_note_ = join_notes(taken);
  advance();
}

// "Z was also B; B now has no key": what a new binding took from another action.
template <typename Action>
std::string Manager::taken_note(const Binding& b, Action other) const {
  const Source source = in_source(b, Source::keyboard) ? Source::keyboard : Source::controller;
  const std::string left = describe(other, source);
  const char* what = source == Source::keyboard ? "key" : "button";
  // A result of "None" means the new binding took the other action's last binding of this kind.
  return display_name(b) + " was also " + name(other) + "; " + name(other) +
         (left == "None" ? std::string(" now has no ") + what : " keeps " + left);
}

std::string Manager::join_notes(const std::vector<std::string>& notes) {
  std::string out;
  // For example, notes "a" and "b" become "a. b.", and no notes give an empty string.
  for (const std::string& n : notes) out += (out.empty() ? "" : ". ") + n;
  return out.empty() ? out : out + ".";
}

// The remap state is cleared before the checks, so an empty chord or a missing target still ends
// the remap.
void Manager::assign_hotkey(const Chord& chord) {
  const Hotkey target = remap_hotkey_;
  remap_hotkey_ = kNoHotkey;
  pending_chord_.clear();
  if (target == kNoHotkey || chord.empty()) return;
  std::vector<std::string> taken;
  for (int i = 0; i < kHotkeyCount; ++i) {
    const Hotkey other = static_cast<Hotkey>(i);
    // The chord is removed from every hotkey, but only a single-binding chord produces a note.
    if (std::erase(config_.hotkeys[i], chord) > 0 && other != target && chord.size() == 1)
      taken.push_back(taken_note(chord[0], other));
  }
  const bool is_key = chord[0].kind == Binding::key;
  // Only keys are taken from game buttons; a pad chord can share buttons with game bindings, and
  // suppression keeps them apart.
  if (is_key) {
    for (int i = 0; i < kButtonCount; ++i) {
      if (std::erase(config_.buttons[i], chord[0]) > 0) taken.push_back(taken_note(chord[0], static_cast<Button>(i)));
    }
  }
  taken_note_ = join_notes(taken);
  ChordList& chords = config_[target];
  // The new chord replaces the target's key chords or its controller chords, judged by each
  // chord's first binding.
  std::erase_if(chords, [&](const Chord& c) { return !c.empty() && (c[0].kind == Binding::key) == is_key; });
  chords.insert(chords.begin(), chord);
  save();
  message_ = std::string(name(target)) + ": " + describe(target, Source::any);
}

void Manager::clear(Button b, Source source) {
  const int index = static_cast<int>(b);
  if (index < 0 || index >= kButtonCount) return;
  std::erase_if(config_[b], [&](const Binding& x) { return in_source(x, source); });
  save();
  message_ = std::string(name(b)) + ": " + describe(b, Source::any);
}

void Manager::clear(Hotkey h, Source source) {
  const int index = static_cast<int>(h);
  if (index < 0 || index >= kHotkeyCount) return;
  // Empty chords are always dropped here, whatever source is asked for.
  std::erase_if(config_[h], [&](const Chord& c) { return c.empty() || in_source(c[0], source); });
  save();
  message_ = std::string(name(h)) + " unbound";
}

std::string Manager::describe(Button b, Source source) const {
  const int index = static_cast<int>(b);
  if (index < 0 || index >= kButtonCount) return "None";
  BindingList shown;
  for (const Binding& x : config_[b]) {
    if (in_source(x, source)) shown.push_back(x);
  }
  return shown.empty() ? "None" : join_names(shown, ", ");
}

std::string Manager::describe(Hotkey h, Source source) const {
  const int index = static_cast<int>(h);
  if (index < 0 || index >= kHotkeyCount) return "None";
  std::string out;
  for (const Chord& c : config_[h]) {
    if (c.empty() || !in_source(c[0], source)) continue;
    if (!out.empty()) out += ", ";
    out += join_names(c, " + ");
  }
  return out.empty() ? "None" : out;
}

void Manager::reset_to_defaults() {
  end_remap();
  config_ = default_settings();
  save();
  message_ = "Controls reset to defaults";
}

void Manager::reload() {
  if (!remapping()) config_ = load(io_.get);
}

void Manager::save() {
  store(config_, io_.set);
  if (io_.flush) io_.flush();
}

std::string Manager::take_message() { return std::exchange(message_, {}); }

int Manager::rumble(uint16_t low, uint16_t high, int milliseconds) {
  // A negative duration becomes 0; the result counts the devices that accepted the rumble.
  const Uint32 ms = static_cast<Uint32>(std::max(milliseconds, 0));
  int accepted = 0;
  for (const Device& d : devices_) {
    const bool ok =
        d.gamepad ? SDL_RumbleGamepad(d.gamepad, low, high, ms) : SDL_RumbleJoystick(d.joystick, low, high, ms);
    if (ok) ++accepted;
  }
  return accepted;
}

const Manager::Device* Manager::device(SDL_JoystickID id) const {
  for (const Device& d : devices_) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

// Records which raw buttons, axes and hats the gamepad mapping covers, so `held` and remap capture
// skip those raw inputs.
void Manager::open_gamepad(SDL_JoystickID id) {
  if (device(id)) return;
  SDL_Gamepad* pad = SDL_OpenGamepad(id);
  if (!pad) return;
  Device d;
  d.gamepad = pad;
  d.joystick = SDL_GetGamepadJoystick(pad);
  d.id = id;
  // SDL's negative error counts become empty vectors, so that device reports nothing as mapped.
  d.mapped_buttons.assign(std::max(SDL_GetNumJoystickButtons(d.joystick), 0), false);
  d.mapped_axes.assign(std::max(SDL_GetNumJoystickAxes(d.joystick), 0), false);
  d.mapped_hats.assign(std::max(SDL_GetNumJoystickHats(d.joystick), 0), false);
  auto mark = [](std::vector<bool>& bits, int index) {
    if (index >= 0 && index < static_cast<int>(bits.size())) bits[index] = true;
  };
  int count = 0;
  SDL_GamepadBinding** bindings = SDL_GetGamepadBindings(pad, &count);
  for (int i = 0; bindings && i < count; ++i) {
    const SDL_GamepadBinding& b = *bindings[i];
    switch (b.input_type) {
      case SDL_GAMEPAD_BINDTYPE_BUTTON: mark(d.mapped_buttons, b.input.button); break;
      case SDL_GAMEPAD_BINDTYPE_AXIS: mark(d.mapped_axes, b.input.axis.axis); break;
      case SDL_GAMEPAD_BINDTYPE_HAT: mark(d.mapped_hats, b.input.hat.hat); break;
      default: break;
    }
  }
  SDL_free(bindings);
  devices_.push_back(std::move(d));
}

void Manager::open_joystick(SDL_JoystickID id) {
  if (device(id)) return;
  SDL_Joystick* joystick = SDL_OpenJoystick(id);
  if (!joystick) return;
  Device d;
  d.joystick = joystick;
  d.id = id;
  devices_.push_back(std::move(d));
}

void Manager::close_device(SDL_JoystickID id) {
  const auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.id == id; });
  if (it == devices_.end()) return;
  close_handles(*it);
  devices_.erase(it);
  message_ = "Controller disconnected";
}

// Hotkeys that need the caller to act are returned; toggles change state here, and hold hotkeys
// return `kNoHotkey`.
Hotkey Manager::fire(Hotkey h) {
  switch (h) {
    case Hotkey::SaveState:
    case Hotkey::SaveNewSlot:
    case Hotkey::LoadState:
    case Hotkey::SlotPrev:
    case Hotkey::SlotNext:
      return h;
    case Hotkey::FastForwardToggle:
      fast_forward_toggled = !fast_forward_toggled;
      message_ = fast_forward_toggled ? "Fast forward on" : "Fast forward off";
      return h;
    case Hotkey::Screenshot:
      screenshot_requested = true;
      return h;
    case Hotkey::FastForward:
    case Hotkey::Rewind:
      break;  // hold hotkeys are read through hotkey_held
  }
  return kNoHotkey;
}

}  // namespace talvenmor::input
