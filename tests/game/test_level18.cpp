// Level 18's fire glow on the real scene: the camera's fire filter gets the level's glow every
// frame; there is none before the flare, it grows with the fires that burn, it is gone once they
// are all out, and it is full when the room goes up.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/render/render.h"
#include "game/core/GameData.h"
#include "game/effects/Filters.h"
#include "game/levels/level18Handler.h"
#include "support/game/GameWorld.h"

using game::FilterFire;
using game::GameData;
using game::level18Handler;

namespace {

struct Level18 {
  lwtest::GameWorld g;
  level18Handler* handler = nullptr;
  FilterFire* fire = nullptr;

  // Seed and reset come before the load, so whatever the level draws while loading follows this
  // seed. A gtest ASSERT can't be used in a constructor; a failed lookup therefore leaves a null
  // pointer, which the tests check before use.
  explicit Level18(std::uint64_t seed = 1) {
    g.world.random().seed(seed);
    GameData::getInstance().resetData();
    EXPECT_TRUE(g.load("level18")) << g.world.lastSceneError();
    g.frames(1);
    if (auto* root = g.world.findAny("sceneContainer")) handler = root->getComponent<level18Handler>();
    if (auto* cam = engine::Camera::main(g.world)) fire = cam->object().getComponent<FilterFire>();
  }
  // Compares which fires are active with each row of the puzzle table and returns the first row
  // that agrees on every fire, or -1 when none does.
  int pattern() const {
    for (int r = 0; r < level18Handler::kPatterns; ++r) {
      bool same = true;
      for (int i = 0; i < level18Handler::kFires; ++i)
        same = same && handler->fires[i]->activeSelf() == (level18Handler::puzzles[r][i] == 1);
      if (same) return r;
    }
    return -1;
  }
  void sendGirlAway() {
    handler->useItem("tellLeave");
    g.seconds(1.1f);
  }
};

}  // namespace

TEST(Level18Glow, NoneBeforeTheFlareAndGrowsWithTheFires) {
  Level18 l;
  ASSERT_NE(l.handler, nullptr);
  ASSERT_NE(l.fire, nullptr);
  EXPECT_EQ(l.fire->Fade, 0.0f) << "no glow on the first frame";
  // The two waits straddle the flare: still no glow at 0.8 s, a glow by 1.6 s.
  l.g.seconds(0.8f);
  EXPECT_EQ(l.fire->Fade, 0.0f) << "the fireplace alone gives no glow";
  l.g.seconds(0.8f);
  ASSERT_GE(l.pattern(), 0);
  const float lit = l.fire->Fade;
  EXPECT_GT(lit, 0.2f);
  EXPECT_LT(lit, 1.0f);
  EXPECT_FLOAT_EQ(lit, l.handler->glowTarget());
  // Written every frame: a value set from elsewhere lasts one frame at most.
  l.fire->Fade = 0.95f;
  l.g.frames(1);
  EXPECT_FLOAT_EQ(l.fire->Fade, lit);
}

TEST(Level18Glow, GoneOnceEveryFireIsOut) {
  // Row r holds the touches that clear pattern r; pattern 2, for instance, takes fireIndex_3,
  // fireIndex_5, then fireIndex_7. The first row touches 3 twice, so the loop doesn't demand fewer
  // flames after each touch.
  static const std::vector<std::vector<int>> solutions = {{0, 3, 4, 3, 5}, {1, 0, 2, 6, 5, 7}, {3, 5, 7}, {0, 2, 5}};
  std::set<int> seen;
  for (int seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Level18 l(static_cast<std::uint64_t>(seed));
    ASSERT_NE(l.fire, nullptr);
    l.g.seconds(1.5f);
    const int r = l.pattern();
    ASSERT_GE(r, 0);
    seen.insert(r);
    l.sendGirlAway();
    for (int i : solutions[static_cast<std::size_t>(r)]) {
      l.handler->useItem("fireIndex_" + std::to_string(i));
      // The glow has to reach its target within this wait, since the comparison below leaves room
      // for rounding error alone.
      l.g.seconds(0.9f);
      const int n = l.handler->litFires();
      if (n > 0) {
        EXPECT_GT(l.fire->Fade, 0.2f);
      }
      EXPECT_FLOAT_EQ(l.fire->Fade, l.handler->glowTarget()) << "follows the flames, " << n << " lit";
    }
    EXPECT_EQ(l.handler->litFires(), 0);
    EXPECT_EQ(l.fire->Fade, 0.0f);
    l.g.seconds(4.0f);
    EXPECT_TRUE(GameData::getInstance().isWin);
    EXPECT_EQ(l.fire->Fade, 0.0f) << "still none on the win panel";
  }
  // Eight seeds must hit all four rows between them, so a change in the order of random draws can
  // fail here with the level still sound.
  EXPECT_EQ(seen.size(), 4u) << "the seeds draw every pattern";
}

TEST(Level18Glow, FullWhenTheRoomGoesUp) {
  Level18 l;
  ASSERT_NE(l.fire, nullptr);
  l.g.seconds(1.5f);
  l.handler->useItem("touchFire");
  // 0.2 s falls inside the rise and 0.2 + 0.3 = 0.5 s lies past it, hence a partial glow first and
  // exactly 1 afterwards.
  l.g.seconds(0.2f);
  EXPECT_GT(l.fire->Fade, 0.5f);
  EXPECT_LT(l.fire->Fade, 1.0f) << "it rises over 0.4 s";
  l.g.seconds(0.3f);
  EXPECT_EQ(l.fire->Fade, 1.0f);
  l.g.seconds(1.0f);
  EXPECT_TRUE(GameData::getInstance().isFail);
  EXPECT_EQ(l.fire->Fade, 1.0f);
}
