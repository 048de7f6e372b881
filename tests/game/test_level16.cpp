// Level 16's mosquito buzz, which plays on the sound pool that outlives every scene: it must not
// sound on once the mosquito is dead, once the level has ended, or once the scene is left. Play
// scripts see when a clip starts; these tests look at what is still sounding.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/audio/audio.h"
#include "game/core/GameData.h"
#include "game/levels/level16Handler.h"
#include "game/services/GameManager.h"
#include "support/game/GameWorld.h"

using namespace game;

namespace {

class Level16Buzz : public ::testing::Test {
 protected:
  void SetUp() override {
    g.world.random().seed(5);  // the second hand stops at 304 degrees after a shake at once
    ASSERT_TRUE(g.load("level16")) << g.world.lastSceneError();
    handler = g.find("sceneContainer")->getComponent<level16Handler>();
    ASSERT_NE(handler, nullptr);
    g.seconds(1.2f);  // the opening fade is over
  }
  // Mosquito sources still sounding on the pool.
  int buzzing() {
    auto* pool = GameManager::getInstance().music.get();
    if (!pool) return -1;
    int n = 0;
    for (auto* s : pool->getComponentsInChildren<engine::AudioSource>(true))
      n += s->isPlaying() && s->clipName() == "mosquito";
    return n;
  }
  void order(const std::string& param) { handler->useItem(param); }

  lwtest::GameWorld g;
  level16Handler* handler = nullptr;
  GameData& gd = GameData::getInstance();
};

TEST_F(Level16Buzz, SoundsWhileItFliesAndStopsWhenItDies) {
  EXPECT_EQ(buzzing(), 1);
  handler->stopClock();
  // the rig turns 20 degrees a second from the top: it reaches the hand, wherever it stopped
  const float hand = level16Handler::dialAngle(handler->secondNeedle->transform().localRotation());
  const float rig = level16Handler::dialAngle(handler->mosCenter->transform().localRotation());
  g.seconds(level16Handler::dialAngle(rig - hand) / 20.0f);
  ASSERT_TRUE(handler->checkMos());
  order("slapMos");
  EXPECT_EQ(buzzing(), 0);
  g.seconds(6);  // past the next replay
  EXPECT_TRUE(gd.isWin);
  EXPECT_EQ(buzzing(), 0);
}

TEST_F(Level16Buzz, StopsWithEveryWayTheLevelEnds) {
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"the slap at the player", [&] { order("touchMe"); }},
      {"a missed slap", [&] { order("slapMos"); }},
      // an ending that does not pass through the mosquito (the controller's own failure)
      {"a failure from elsewhere", [&] { gd.isFail = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(g.load("level16"));
    handler = g.find("sceneContainer")->getComponent<level16Handler>();
    g.seconds(1.2f);
    ASSERT_EQ(buzzing(), 1);
    c.end();
    g.seconds(4);
    EXPECT_TRUE(gd.isFail);
    EXPECT_EQ(buzzing(), 0);
    g.seconds(5);
    EXPECT_EQ(buzzing(), 0);
  }
}

TEST_F(Level16Buzz, StopsWhenTheSceneIsLeft) {
  ASSERT_EQ(buzzing(), 1);
  ASSERT_TRUE(g.load("LevelMenu")) << g.world.lastSceneError();
  g.frames(2);
  EXPECT_EQ(buzzing(), 0);
  g.seconds(5);
  EXPECT_EQ(buzzing(), 0);
}

}  // namespace
