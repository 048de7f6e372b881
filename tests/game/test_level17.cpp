// Level 17's channel switching under several seeds, and the input lock whatever the player does
// with the remote: the police show never comes on before the boy stands in the open door, so its
// turn to the door never leaves the input locked for good.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/render/render.h"
#include "game/core/GameData.h"
#include "game/levels/level17Handler.h"
#include "support/game/GameWorld.h"

using namespace game;

namespace {

struct Level17 {
  lwtest::GameWorld g;
  level17Handler* h = nullptr;
  explicit Level17(std::uint64_t seed) {
    GameData::getInstance().resetData();
    g.world.random().seed(seed);
    if (!g.load("level17")) return;
    h = g.find("sceneContainer")->getComponent<level17Handler>();
  }
  bool locked() const { return GameData::getInstance().islock; }
};

// The first five switches never bring the police show, a switch never repeats the show on screen,
// and from the sixth switch on the police show does come.
TEST(Level17Shows, NoPoliceInTheFirstFiveAndNoRepeats) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    Level17 l(seed);
    ASSERT_NE(l.h, nullptr) << l.g.world.lastSceneError();
    l.g.seconds(9);  // the boy stands in the door
    ASSERT_FALSE(l.locked());
    ASSERT_EQ(l.h->lastShow, 4);
    int police = 0;
    for (int i = 1; i <= 40 && police == 0; ++i) {
      const int before = l.h->lastShow;
      l.h->useItem("touchTV");
      EXPECT_NE(l.h->lastShow, before);
      if (l.h->lastShow == 0) police = i;
    }
    EXPECT_GE(police, 6);
    l.g.seconds(1.2f);  // the view turns to the door; the boy looks away, input free
    EXPECT_FALSE(l.locked());
    EXPECT_FALSE(l.h->boyknife->activeInHierarchy());
  }
}

// Switching as fast as the remote allows from the moment it is within reach (the girl at the door,
// the door still shut), with the switch count far past five: no police show before the boy is in
// the door, and the input is free again every time the view has settled.
TEST(Level17Shows, NoPoliceBeforeTheBoyIsAtTheDoor) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    Level17 l(seed);
    ASSERT_NE(l.h, nullptr);
    l.g.seconds(4.6f);  // she has reached the door: the remote is active
    ASSERT_TRUE(l.h->remote->activeInHierarchy());
    l.h->nSwitched = 20;
    for (int i = 0; i < 60 && !l.h->dooropen->getComponent<engine::SpriteRenderer>()->enabled(); ++i) {
      l.h->useItem("touchTV");
      EXPECT_NE(l.h->lastShow, 0) << "the police show before the door opened";
      l.g.frames(2);
    }
    l.g.seconds(1.5f);
    EXPECT_FALSE(l.locked());
    EXPECT_TRUE(GameData::getInstance().isWin == false && GameData::getInstance().isFail == false);
  }
}

}  // namespace
