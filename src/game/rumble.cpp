/*
 * Turns drops in the brothers' HP into rumble commands. hit_pattern compares each brother's HP
 * sample with the previous one, stronger picks one candidate when both were hit, and Player::frame
 * starts that candidate or advances the pattern already playing. It returns a Command only when
 * the motors must change.
 */
#include "game/rumble.h"

#include <algorithm>

#include "game/ram.h"
#include "gba/gba.h"

namespace talvenmor::game::rumble {
namespace {

Pattern make(std::int32_t priority, std::initializer_list<Step> steps) {
  Pattern p;
  p.priority = priority;
  for (const Step& s : steps) p.steps[static_cast<std::size_t>(p.count++)] = s;
  return p;
}

bool silent(const Step& s) { return s.low <= 0 && s.high <= 0; }

std::uint16_t motor(float value, int strength_percent) {
  const float v = std::clamp(value, 0.0f, 1.0f) * static_cast<float>(strength_percent) / 100.0f;
  return static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
}

}  // namespace

float Pattern::strength() const {
  float s = 0;
  for (std::int32_t i = 0; i < count; ++i) s = std::max({s, steps[i].low, steps[i].high});
  return s;
}

std::int32_t Pattern::total_ms() const {
  std::int32_t t = 0;
  for (std::int32_t i = 0; i < count; ++i) t += steps[i].ms;
  return t;
}

Pattern scaled(const Pattern& pattern, float factor) {
  Pattern p = pattern;
  for (std::int32_t i = 0; i < p.count; ++i) {
    p.steps[i].low = std::clamp(p.steps[i].low * factor, 0.0f, 1.0f);
    p.steps[i].high = std::clamp(p.steps[i].high * factor, 0.0f, 1.0f);
  }
  return p;
}

namespace patterns {
const Pattern kHeavyHit = make(65, {{0.95f, 0.55f, 150}, {0.4f, 0.1f, 150}});
const Pattern kLightHit = make(60, {{0.3f, 0.65f, 80}});
}  // namespace patterns

Pattern knocked_out() {
  return make(100, {{1.0f, 1.0f, 250},
                    {0, 0, 90},
                    {1.0f, 0.6f, 250},
                    {0, 0, 90},
                    {0.75f, 0.25f, 350},
                    {0.35f, 0, 350}});
}

PartyHp read_party_hp(const gba::Gba& console) {
  return {{console.peek16(ram::kMario.hp), console.peek16(ram::kMario.max_hp)},
          {console.peek16(ram::kLuigi.hp), console.peek16(ram::kLuigi.max_hp)}};
}

Pattern hit_pattern(Hp prev, Hp now) {
  // A max outside 1 to 999, or one that changed since the last sample, is not read as a hit;
  // neither is a rise, no change, or a previous value above the max.
  if (now.max < 1 || now.max > 999 || now.max != prev.max) return {};
  if (prev.cur > now.max || now.cur >= prev.cur) return {};
  if (now.cur == 0) return knocked_out();
  // v is the share of the max lost: with max 40, going from 30 to 28 gives 0.05, a light hit
  // scaled by 0.875; going from 30 to 20 gives 0.25, a heavy hit scaled by 0.8; a loss of 45% or
  // more plays the heavy hit unscaled.
  const float v = static_cast<float>(prev.cur - now.cur) / static_cast<float>(now.max);
  if (v < 0.1f) return scaled(patterns::kLightHit, 0.75f + 2.5f * v);
  return scaled(patterns::kHeavyHit, std::min(v + 0.55f, 1.0f));
}

// A silent side loses. Otherwise priority decides, then strength, then the longer pattern, and a
// full tie goes to Mario.
const Pattern& stronger(const Pattern& mario, const Pattern& luigi) {
  const float ms = mario.count > 0 ? mario.strength() : 0;
  const float ls = luigi.count > 0 ? luigi.strength() : 0;
  if (ls <= 0) return mario;
  if (ms <= 0) return luigi;
  if (mario.priority != luigi.priority) return mario.priority > luigi.priority ? mario : luigi;
  if (ms != ls) return ms > ls ? mario : luigi;
  return luigi.total_ms() > mario.total_ms() ? luigi : mario;
}

Command Player::start_step(int strength_percent) const {
  const Step& s = pattern.steps[static_cast<std::size_t>(step)];
  if (silent(s)) return {0, 0, 0};
  // Only the time left in the step is asked for; a fresh heavy hit asks for 150 + 40 = 190 ms.
  std::int32_t ms = s.ms - ms_in_step;
  if (step + 1 < pattern.count) ms += 40;  // overlap so the motors never pause between steps
  return {motor(s.low, strength_percent), motor(s.high, strength_percent), static_cast<std::uint32_t>(std::max(ms, 0))};
}

std::optional<Command> Player::frame(const Pattern& candidate, int strength_percent) {
  strength_percent = std::clamp(strength_percent, 10, 100);
  // A new hit replaces the one playing when its priority is equal or higher, and it restarts from
  // its first step.
  if (candidate.count > 0 && candidate.strength() > 0 && (!playing || candidate.priority >= pattern.priority)) {
    pattern = candidate;
    step = 0;
    ms_in_step = 0;
    playing = true;
    return start_step(strength_percent);
  }
  if (!playing) return std::nullopt;
  ms_in_step += kFrameMs;
  bool started = false;
  // One frame may cross more than one step and the overshoot is carried, so a 150 ms step left
  // after 153 ms starts the next step 3 ms in.
  while (step < pattern.count && ms_in_step >= pattern.steps[static_cast<std::size_t>(step)].ms) {
    ms_in_step -= pattern.steps[static_cast<std::size_t>(step)].ms;
    ++step;
    started = true;
  }
  if (step >= pattern.count) {
    playing = false;
    return Command{0, 0, 0};
  }
  if (started) return start_step(strength_percent);
  return std::nullopt;
}

std::optional<Command> Player::stop() {
  if (!playing) return std::nullopt;
  playing = false;
  return Command{0, 0, 0};
}

}  // namespace talvenmor::game::rumble
