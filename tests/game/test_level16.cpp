// Level 16's mosquito buzz, which plays on the sound pool that outlives every scene: it must not
// sound on once the mosquito is dead, once the level has ended, or once the scene is left. Play
// scripts see when a clip starts; these tests look at what is still sounding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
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

namespace {

// The clock starts at a random time, each hand at a whole degree, under several seeds; the second
// hand steps 1 degree a frame, and the minute hand 6 degrees once a turn, when the second hand
// reads 90.
TEST(Level16Clock, StartsAtWholeDegreesAndStepsTheMinuteOnceATurn) {
  std::set<int> seconds;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    lwtest::GameWorld g;
    GameData::getInstance().resetData();
    g.world.random().seed(seed);
    ASSERT_TRUE(g.load("level16")) << g.world.lastSceneError();
    auto* h = g.find("sceneContainer")->getComponent<level16Handler>();
    ASSERT_NE(h, nullptr);
    auto read = [](const engine::ObjectRef& o) { return level16Handler::dialAngle(o->transform().localRotation()); };
    g.frames(1);  // set at the end of the first frame
    const float s0 = read(h->secondNeedle), m0 = read(h->minuteNeedle), hr0 = read(h->hourNeedle);
    for (float a : {s0, m0, hr0}) {
      EXPECT_EQ(a, std::trunc(a));
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
    seconds.insert(static_cast<int>(s0));
    g.frames(1);
    EXPECT_EQ(read(h->secondNeedle), level16Handler::dialAngle(s0 - 1));
    g.frames(359);  // a whole turn of the second hand
    EXPECT_EQ(read(h->secondNeedle), s0);
    EXPECT_EQ(read(h->minuteNeedle), level16Handler::dialAngle(m0 - 6));
    const bool hourStep = static_cast<int>(level16Handler::dialAngle(m0 - 6)) == 90;
    EXPECT_EQ(read(h->hourNeedle), hourStep ? level16Handler::dialAngle(hr0 - 6) : hr0);
    // once stopped it stays
    h->stopClock();
    g.frames(30);
    EXPECT_EQ(read(h->secondNeedle), s0);
  }
  EXPECT_GT(seconds.size(), 3u) << "the second hand does not start at random";
}

}  // namespace
