// Level 19's random draws and its stones, on the real scene under several seeds: a wall is never
// cracked twice running (so five cracks take at least nine ticks), the cracks stop at five, and
// the rain is thirty falling stones, made once, each starting where its index allows.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>

#include "engine/physics/physics.h"
#include "game/core/GameData.h"
#include "game/interaction/Behaviours.h"
#include "game/levels/level19Handler.h"
#include "support/game/GameWorld.h"

using game::GameData;
using game::level19Handler;

namespace {

struct Level19 {
  lwtest::GameWorld g;
  level19Handler* handler = nullptr;

  explicit Level19(std::uint64_t seed) {
    g.world.random().seed(seed);
    GameData::getInstance().resetData();
    EXPECT_TRUE(g.load("level19")) << g.world.lastSceneError();
    g.frames(1);
    if (auto* root = g.world.findAny("sceneContainer")) handler = root->getComponent<level19Handler>();
  }
  // Each tick adds one crack to one wall, so the sum over the walls counts the ticks: damage of 5
  // and 4 means nine.
  int ticks() const { return std::accumulate(handler->damage.begin(), handler->damage.end(), 0); }
};

}  // namespace

TEST(Level19Cracks, NeverTheSameWallTwiceRunningAndStopAtFive) {
  for (int seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Level19 l(static_cast<std::uint64_t>(seed));
    ASSERT_NE(l.handler, nullptr);
    // No wall has index -1, so the first crack passes the comparison whichever wall it hits.
    int last = -1;
    int seen = 0;
    // The limit of 1200 frames ends the loop if the cracks never stop; the check on cantick after
    // it then fails instead of the test hanging.
    for (int frame = 0; frame < 60 * 20 && l.handler->cantick; ++frame) {
      l.g.frames(1);
      // Stepping a single frame at a time lets two cracks in one frame show up as a jump of two.
      if (l.ticks() == seen) continue;
      ASSERT_EQ(l.ticks(), seen + 1) << "one crack a tick";
      seen = l.ticks();
      EXPECT_NE(l.handler->lastDamager, last) << "tick " << seen;
      last = l.handler->lastDamager;
    }
    EXPECT_FALSE(l.handler->cantick);
    int ready = 0;
    for (int w = 0; w < level19Handler::kWalls; ++w) ready += l.handler->damage[static_cast<std::size_t>(w)] == 5;
    EXPECT_EQ(ready, 1);
    // Without repeats, another wall's crack must separate each pair of cracks on the finished
    // wall: five of its own plus four between them make nine.
    EXPECT_GE(l.ticks(), 9);
    // The tick that brings a wall to five is the last one, so the wall hit last is the finished
    // one.
    EXPECT_EQ(l.handler->damage[static_cast<std::size_t>(l.handler->lastDamager)], 5);
    l.g.seconds(3.0f);
    EXPECT_EQ(l.ticks(), seen) << "no crack after the fifth";
  }
}

TEST(Level19Stones, ThirtyFallingStonesMadeOnce) {
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Level19 l(static_cast<std::uint64_t>(seed));
    ASSERT_NE(l.handler, nullptr);
    auto* bg = l.handler->bigBG.get();
    ASSERT_NE(bg, nullptr);
    l.handler->createStone();
    // The second call must add nothing; stones made twice would break the count below.
    l.handler->createStone();
    const float x0 = l.handler->wall(0)->transform().position().x;
    int i = 0;
    for (auto& child : bg->children()) {
      auto* fall = child->getComponent<game::StoneFall>();
      // The background has other children too. Skipping them keeps i equal to the stone's index,
      // provided the children stay in the order they were made.
      if (!fall) continue;
      const engine::Vec3 p = child->transform().localPosition();
      // The range widens with the index: stone 0 sits at x0 - 1 exactly, stone 10 anywhere from x0
      // + 2 to x0 + 9. The 1e-4 absorbs float rounding.
      EXPECT_GE(p.x, x0 + 0.3f * static_cast<float>(i) - 1.0f - 1e-4f) << "stone " << i;
      EXPECT_LE(p.x, x0 + static_cast<float>(i) - 1.0f + 1e-4f) << "stone " << i;
      EXPECT_GE(p.y, 3.0f);
      EXPECT_LE(p.y, 4.0f);
      EXPECT_TRUE(fall->enabled());
      auto* body = child->getComponent<engine::Rigidbody2D>();
      ASSERT_NE(body, nullptr);
      EXPECT_EQ(child->getComponent<engine::Collider2D>(), nullptr) << "the stones only fall";
      ++i;
    }
    EXPECT_EQ(i, level19Handler::kStones);
    // They fall.
    std::vector<float> before;
    // Heights are stored in child order and matched by position in the second pass, so no stone
    // may be added, removed or reordered in between.
    for (auto& child : bg->children())
      if (child->getComponent<game::StoneFall>()) before.push_back(child->transform().position().y);
    l.g.seconds(0.5f);
    std::size_t k = 0;
    for (auto& child : bg->children())
      if (child->getComponent<game::StoneFall>()) {
        EXPECT_LT(child->transform().position().y, before[k++] - 0.5f);
      }
  }
}
