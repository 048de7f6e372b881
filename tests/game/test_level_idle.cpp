// The window loop sleeps while nothing moves (World::nextWake). Every level, waiting for the
// player and behind the pause overlay, must let it; a level that reads a sensor keeps its frames
// while it plays.
#include <gtest/gtest.h>

#include <string>

#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/levels/level12Handler.h"
#include "game/levels/level15Handler.h"
#include "support/game/GameWorld.h"

using namespace game;

namespace {

// The active, enabled components that ask for a frame at once, for the failure message.
std::string busyComponents(const engine::World& w) {
  std::string out;
  w.forEachObject(
      [&](engine::SceneObject& o) {
        if (!o.activeInHierarchy()) return;
        for (const auto& c : o.components())
          if (c->enabled() && !c->destroyed() && c->nextWake() <= 0) out += " " + o.name() + ":" + c->typeName();
      },
      false);
  return out.empty() ? " (none: a routine or a system)" : out;
}

const char* const kLevels[] = {"Level0",  "level1",  "level2",  "level3",  "level4",  "level5",  "level6",
                               "level7",  "level8",  "level9",  "level10", "level11", "level12", "level13",
                               "level14", "level15", "level16", "level17", "level18", "level19", "level20"};

}  // namespace

TEST(LevelIdle, EveryLevelSleepsWhileWaitingAndBehindThePausePanel) {
  for (const char* scene : kLevels) {
    SCOPED_TRACE(scene);
    lwtest::GameWorld g;
    GameData::getInstance().resetData();
    g.world.random().seed(3);
    ASSERT_TRUE(g.load(scene)) << g.world.lastSceneError();
    g.seconds(1.5f);  // the opening fade and camera move are over
    auto* main = GameData::getInstance().main.get();
    ASSERT_NE(main, nullptr);
    auto* pause = g.find("btnPause");
    ASSERT_NE(pause, nullptr);

    main->buttonHandler(pause);
    g.seconds(0.5f);  // the click's sound has ended
    ASSERT_TRUE(g.find("PanelPause") && g.find("PanelPause")->activeInHierarchy());
    EXPECT_GT(g.world.nextWake(), 0.0) << "busy behind the pause panel:" << busyComponents(g.world);
  }
}

// Level 12 slides the book while the device is tilted, and level 15 watches its shake filter
// settle after a jolt: both need every frame then, and none once it is over.
TEST(LevelIdle, TiltAndShakeKeepTheirFramesOnlyWhileTheyMatter) {
  {
    lwtest::GameWorld g;
    GameData::getInstance().resetData();
    ASSERT_TRUE(g.load("level12")) << g.world.lastSceneError();
    g.seconds(1.5f);
    auto* h = g.find("sceneContainer")->getComponent<level12Handler>();
    auto* book = g.find("booklv12");
    ASSERT_TRUE(h && book);
    EXPECT_EQ(h->nextWake(), engine::kNoWake);
    g.input.setAcceleration({0.5f, 0, -0.87f});
    const float x = book->transform().position().x;
    g.frames(1);
    EXPECT_EQ(h->nextWake(), 0.0) << "the tilted book stops sliding when the window sleeps";
    g.frames(5);
    EXPECT_GT(book->transform().position().x, x);
    g.input.setAcceleration(engine::kRestingAcceleration);
    g.frames(2);  // the key's tint follows
    EXPECT_EQ(h->nextWake(), engine::kNoWake) << busyComponents(g.world);
  }
  {
    lwtest::GameWorld g;
    GameData::getInstance().resetData();
    ASSERT_TRUE(g.load("level15")) << g.world.lastSceneError();
    g.seconds(1.5f);
    auto* h = g.find("sceneContainer")->getComponent<level15Handler>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->nextWake(), engine::kNoWake);
    g.input.shake();
    g.seconds(0.2f);  // the jolt is over, the filter is still catching up
    EXPECT_FALSE(h->poleStuck);
    EXPECT_EQ(h->nextWake(), 0.0);
    g.seconds(8);
    EXPECT_EQ(h->nextWake(), engine::kNoWake);
  }
}
