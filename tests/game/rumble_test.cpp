/*
 * Tests the rumble logic in three stages: hit_pattern turns one brother's previous and current HP
 * into a pattern or none, stronger picks which of the two brothers' patterns plays, and Player
 * steps the chosen pattern frame by frame into motor commands. The cases fix the priorities 60, 65
 * and 100 for light hit, heavy hit and knock-out. They also fix which HP changes are not hits, the
 * order that breaks ties, and the timing and 0..65535 motor scaling of playback.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/rumble.h"

namespace talvenmor::game {
namespace {

using rumble::Hp;
using rumble::Pattern;

// A hit is a drop in HP with an unchanged maximum of at most 999; the expected strength is written
// as the pattern's base times a scale, e.g. losing 2 of 40 gives 0.65 × 0.875 and losing half of
// 40 gives 0.95 × 1.0.
TEST(Rumble, HitPatterns) {
  struct Case {
    const char* name;
    Hp prev, now;
    int priority;  // 0: no hit
    float strength;
  } cases[] = {
      {"light hit 20 of 40 to 18", {20, 40}, {18, 40}, 60, 0.65f * 0.875f},
      {"heavy hit 40 of 40 to 20", {40, 40}, {20, 40}, 65, 0.95f * 1.0f},
      {"heavy hit of a tenth", {40, 100}, {30, 100}, 65, 0.95f * 0.65f},
      {"knocked out from a scratch", {1, 999}, {0, 999}, 100, 1.0f},
      {"healing", {10, 40}, {20, 40}, 0, 0},
      {"unchanged", {10, 40}, {10, 40}, 0, 0},
      {"maximum changed (level up)", {20, 40}, {18, 42}, 0, 0},
      {"no save loaded", {0, 0}, {0, 0}, 0, 0},
      {"maximum beyond 999", {900, 1000}, {800, 1000}, 0, 0},
      {"previous above the maximum", {50, 40}, {30, 40}, 0, 0},
  };
  for (const Case& c : cases) {
    const Pattern p = rumble::hit_pattern(c.prev, c.now);
    // A case expecting no hit only checks that the pattern has no steps; priority and strength are
    // not compared.
    if (c.priority == 0) {
      EXPECT_EQ(p.count, 0) << c.name;
      continue;
    }
    EXPECT_EQ(p.priority, c.priority) << c.name;
    // The expected products are computed in float, so strength() is compared within a tolerance.
    EXPECT_NEAR(p.strength(), c.strength, 1e-5) << c.name;
  }
  // The knocked-out pattern plays at full strength however small the hit.
  EXPECT_EQ(rumble::hit_pattern({1, 999}, {0, 999}).steps[0].low, 1.0f);
}

// stronger returns a reference to one of its arguments, so the cases compare addresses: higher
// priority wins, then strength, then length, and a full tie goes to the first (Mario's) argument.
TEST(Rumble, WhichBrothersHitPlays) {
  const Pattern none;
  const Pattern light_weak = rumble::scaled(rumble::patterns::kLightHit, 0.8f);
  const Pattern light_strong = rumble::scaled(rumble::patterns::kLightHit, 1.0f);
  const Pattern heavy = rumble::scaled(rumble::patterns::kHeavyHit, 0.6f);
  const Pattern ko = rumble::knocked_out();
  // Differs from light_strong only in its first step lasting 200 ms.
  Pattern long_light = light_strong;
  long_light.steps[0].ms = 200;
  struct Case {
    const char* name;
    const Pattern& mario;
    const Pattern& luigi;
    const Pattern* winner;
  } cases[] = {
      {"only Luigi", none, heavy, &heavy},
      {"only Mario", light_weak, none, &light_weak},
      {"higher priority wins", heavy, ko, &ko},
      {"stronger wins at equal priority", light_weak, light_strong, &light_strong},
      {"longer wins at equal strength", light_strong, long_light, &long_light},
      {"full tie goes to Mario", light_strong, light_strong, &light_strong},
  };
  for (const Case& c : cases) EXPECT_EQ(&rumble::stronger(c.mario, c.luigi), c.winner) << c.name;
  EXPECT_EQ(&rumble::stronger(light_strong, light_strong), &light_strong);
}

// The heavy hit is offered only on frame 0, at strength setting 100; over 40 frames exactly three
// commands come out: the two steps, then a stop with zero length and zero strength.
TEST(Rumble, PlaybackStepsAndStrength) {
  rumble::Player player;
  const Pattern heavy = rumble::patterns::kHeavyHit;
  std::vector<rumble::Command> calls;
  std::vector<int> frames_of_calls;
  for (int frame = 0; frame < 40; ++frame) {
    const auto c = player.frame(frame == 0 ? heavy : Pattern{}, 100);
    if (c) {
      calls.push_back(*c);
      frames_of_calls.push_back(frame);
    }
  }
  ASSERT_EQ(calls.size(), 3u);
  // First step: full strength, its 150 ms plus the 40 ms overlap.
  EXPECT_EQ(calls[0].low, static_cast<std::uint16_t>(0.95f * 65535 + 0.5f));
  EXPECT_EQ(calls[0].ms, 190u);
  // Second step starts on the ninth frame (9 × 17 = 153 ms), 3 ms into it; it is the last.
  EXPECT_EQ(frames_of_calls[1], 9);
  EXPECT_EQ(calls[1].ms, 147u);
  EXPECT_EQ(calls[2].ms, 0u);
  EXPECT_EQ(calls[2].low, 0);
  // After the stop command the player no longer reports playing.
  EXPECT_FALSE(player.playing);

  // The strength setting scales the motors and is held to 10..100 percent.
  rumble::Player weak;
  // A setting of 5 is raised to 10 percent, so the high motor of the light hit gets 0.65 × 0.1 of
  // 65535, rounded by the added 0.5.
  const auto c = weak.frame(rumble::patterns::kLightHit, 5);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->high, static_cast<std::uint16_t>(0.65f * 0.1f * 65535 + 0.5f));

  // A silent step passes no duration; a lower priority does not interrupt.
  rumble::Player ko;
  ASSERT_TRUE(ko.frame(rumble::knocked_out(), 100));
  // The knock-out pattern holds the player; the heavy hit offered next has lower priority and
  // yields no command.
  EXPECT_FALSE(ko.frame(rumble::patterns::kHeavyHit, 100));
  std::optional<rumble::Command> silent;
  // Frames are stepped, at most 20, until the knock-out pattern reaches its silent step, whose
  // command has 0 ms while the player stays playing.
  for (int i = 0; i < 20 && !silent; ++i) silent = ko.frame({}, 100);
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->ms, 0u);
  EXPECT_TRUE(ko.playing);
  // stop returns true only when there is something to stop, so the second call returns false.
  EXPECT_TRUE(ko.stop());
  EXPECT_FALSE(ko.stop());
}

}  // namespace
}  // namespace talvenmor::game
