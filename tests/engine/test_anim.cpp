#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/anim.h"
#include "engine/core/log.h"
#include "engine/scene/registry.h"

namespace engine {
namespace {

// A bird with three poses: "idle" loops two frames at 8 fps, "eat" plays three frames once and
// returns to "idle", "fly" is reachable from anywhere.
const char* kBird = R"({
  "states": [
    {"name": "idle", "frames": ["pose/a", "pose/b"], "fps": 8, "loop": true},
    {"name": "eat", "frames": ["eat0", "eat1", "eat2"], "fps": 10, "loop": false, "next": "idle"},
    {"name": "fly", "frames": ["fly0"], "loop": false}
  ],
  "transitions": [
    {"from": "idle", "trigger": "eat", "to": "eat"},
    {"from": "*", "trigger": "fly", "to": "fly"}
  ],
  "initial": "idle"
})";

class AnimTest : public ::testing::Test {
 protected:
  AnimTest() {
    w.makeCurrent();
    BuildScope build(w);
    bird = w.createObject("bird");
    auto* pose = w.createObject("pose", bird);
    for (const char* n : {"a", "b"}) w.createObject(n, pose);
    for (const char* n : {"eat0", "eat1", "eat2", "fly0"}) w.createObject(n, bird);
    anim = static_cast<SpriteAnimator*>(bird->addComponent("SpriteAnimator"));
    std::vector<std::pair<const FieldInfo*, Json>> refs;
    FieldError err;
    EXPECT_TRUE(readFields(*anim, Json::parse(kBird), refs, err)) << err.field << ": " << err.message;
    anim->onFieldsLoaded();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.frame(1 / 60.f);
  }
  std::string shown() {
    std::string out;
    w.forEachObject([&](SceneObject& o) {
      if (&o != bird && o.childCount() == 0 && o.activeSelf()) out += (out.empty() ? "" : ",") + o.name();
    });
    return out;
  }

  World w;
  SceneObject* bird = nullptr;
  SpriteAnimator* anim = nullptr;
};

TEST_F(AnimTest, FramesAdvanceAtTheirRateInGameTime) {
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_EQ(shown(), "a");  // every other frame object is hidden
  frames(7);                // 7/60 s < 1/8 s
  EXPECT_EQ(shown(), "a");
  frames(1);
  EXPECT_EQ(shown(), "b");
  frames(8);
  EXPECT_EQ(shown(), "a");  // looped
  w.time().timeScale = 0;
  frames(30);
  EXPECT_EQ(shown(), "a");
}

// An animation is due when its next picture is; one holding its last picture is not due at all.
TEST_F(AnimTest, NextWakeIsTheNextPicture) {
  frames(1);
  EXPECT_GT(anim->nextWake(), 0.0);
  EXPECT_LE(anim->nextWake(), 1 / 8.0 + 1e-6);
  double wake = anim->nextWake();
  w.frame(float(wake));  // one frame spanning the wait shows the next picture
  EXPECT_EQ(anim->frameIndex(), 1);
  w.time().timeScale = 0;
  EXPECT_EQ(anim->nextWake(), kNoWake);
  w.time().timeScale = 1;
  anim->setTrigger("fly");
  frames(2);
  EXPECT_EQ(anim->nextWake(), kNoWake);  // one picture, no loop: nothing more to show
}

TEST_F(AnimTest, TriggersMoveStatesAndOneShotsReturn) {
  anim->setTrigger("eat");
  EXPECT_EQ(anim->currentState(), "eat");
  EXPECT_EQ(shown(), "eat0");
  frames(6);
  EXPECT_EQ(shown(), "eat1");
  anim->setTrigger("eat");  // no transition from "eat": nothing happens
  EXPECT_EQ(shown(), "eat1");
  frames(12);  // 0.3 s: the last frame has had its time
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_EQ(shown(), "a");

  bird->sendMessage("setTrigger", std::string("fly"));  // "*" matches any state
  EXPECT_EQ(anim->currentState(), "fly");
  frames(60);
  EXPECT_EQ(shown(), "fly0");  // no "next": the last frame stays

  anim->setTrigger("nonsense");
  EXPECT_EQ(anim->currentState(), "fly");
}

TEST_F(AnimTest, ReenablingStartsFromTheInitialState) {
  anim->setTrigger("fly");
  bird->setActive(false);
  bird->setActive(true);
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_EQ(shown(), "a");
}

TEST(AnimFields, BadEntriesAreNamed) {
  World w;
  w.makeCurrent();
  SpriteAnimator a;
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"([{"frames": []}])", "states[0]: missing \"name\""},
      {R"([{"name": "a", "fps": 0}])", "states[0].fps"},
      {R"([{"name": "a"}, {"name": "a"}])", "states[1].name"},
      {R"([{"name": "a", "frames": [3]}])", "states[0].frames[0]"},
      {R"([{"name": "a", "speed": 2}])", "unknown key \"speed\""},
  };
  for (auto& c : cases) {
    try {
      a.loadStates(Json::parse(c.json));
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(a.loadTransitions(Json::parse(R"([{"from": "a", "to": "b"}])")), std::runtime_error);

  auto* o = w.createObject("cat");
  LogCapture log;
  auto* anim = o->addComponent<SpriteAnimator>();
  anim->loadStates(Json::parse(R"([{"name": "sleep", "frames": ["zzz"]}])"));
  anim->loadTransitions(Json::parse(R"([{"from": "sleep", "trigger": "wake", "to": "awake"}])"));
  anim->onFieldsLoaded();
  EXPECT_TRUE(log.contains("cat: SpriteAnimator state \"sleep\" names a frame \"zzz\""));
  EXPECT_TRUE(log.contains("unknown state \"awake\""));
  anim->restart();
  anim->setTrigger("wake");  // leads nowhere: stays
  EXPECT_EQ(anim->currentState(), "sleep");
}

}  // namespace
}  // namespace engine
