// Routines: synchronous start, the wait kinds, stopping by name, ending with their object.
#include <gtest/gtest.h>

#include "engine/scene/scene.h"

using namespace engine;

namespace {

struct Runner : Component {
  std::vector<std::string> steps;
  Routine waitGame(float s) {
    steps.push_back("begin");
    co_await seconds(s);
    steps.push_back("after");
  }
  Routine waitReal(float s) {
    co_await unscaledSeconds(s);
    steps.push_back("real");
  }
  Routine frames() {
    steps.push_back("f0");
    co_await nextFrame();
    steps.push_back("f1");
    co_await nextFrame();
    steps.push_back("f2");
  }
  Routine endFrame() {
    co_await endOfFrame();
    steps.push_back("eof" + std::to_string(world().time().frameCount));
    co_await endOfFrame();
    steps.push_back("eof" + std::to_string(world().time().frameCount));
  }
  Routine loop() {
    for (;;) {
      co_await seconds(1);
      steps.push_back("tick");
    }
  }
  Routine selfStop() {
    steps.push_back("a");
    stopRoutine("self");
    co_await nextFrame();
    steps.push_back("never");
  }
  Routine deactivateOwn() {
    co_await nextFrame();
    object().setActive(false);
    co_await nextFrame();
    steps.push_back("never");
  }
  Routine throws() {
    co_await nextFrame();
    throw std::runtime_error("boom");
  }
};

struct RoutineTest : ::testing::Test {
  World w;
  Runner* r = nullptr;
  RoutineTest() {
    w.makeCurrent();
    r = w.createObject("runner")->addComponent<Runner>();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.frame(1 / 60.f);
  }
};

TEST_F(RoutineTest, StartRunsToFirstWaitThenResumesAfterGameSeconds) {
  r->startRoutine("w", r->waitGame(0.5f));
  EXPECT_EQ(r->steps, std::vector<std::string>{"begin"});
  frames(29);
  EXPECT_EQ(r->steps.size(), 1u);
  frames(1);
  EXPECT_EQ(r->steps.back(), "after");
  EXPECT_FALSE(r->isRoutineRunning("w"));
}

TEST_F(RoutineTest, GameWaitsStandStillAtTimeScaleZeroButUnscaledDoNot) {
  r->startRoutine("g", r->waitGame(0.2f));
  r->startRoutine("u", r->waitReal(0.2f));
  w.time().timeScale = 0;
  frames(30);
  EXPECT_EQ(r->steps, (std::vector<std::string>{"begin", "real"}));
  w.time().timeScale = 1;
  frames(13);
  EXPECT_EQ(r->steps.back(), "after");
}

TEST_F(RoutineTest, NextFrameAndEndOfFrame) {
  r->startRoutine("f", r->frames());
  EXPECT_EQ(r->steps.back(), "f0");
  frames(1);
  EXPECT_EQ(r->steps.back(), "f1");
  frames(1);
  EXPECT_EQ(r->steps.back(), "f2");
  r->steps.clear();
  r->startRoutine("e", r->endFrame());
  long long f = w.time().frameCount;
  frames(2);
  EXPECT_EQ(r->steps, (std::vector<std::string>{"eof" + std::to_string(f + 1), "eof" + std::to_string(f + 2)}));
}

TEST_F(RoutineTest, StopByNameAndStopAll) {
  r->startRoutine("loop", r->loop());
  r->startRoutine("loop", r->loop());
  r->startRoutine("other", r->waitGame(5));
  frames(61);
  EXPECT_EQ(std::count(r->steps.begin(), r->steps.end(), "tick"), 2);
  r->stopRoutine("loop");
  EXPECT_FALSE(r->isRoutineRunning("loop"));
  EXPECT_TRUE(r->isRoutineRunning("other"));
  r->stopAllRoutines();
  EXPECT_EQ(r->routineCount(), 0u);
  frames(120);
  EXPECT_EQ(std::count(r->steps.begin(), r->steps.end(), "tick"), 2);
}

TEST_F(RoutineTest, StoppingItselfAndDeactivatingItsObjectEndIt) {
  r->startRoutine("self", r->selfStop());
  frames(3);
  EXPECT_EQ(r->steps, std::vector<std::string>{"a"});
  r->startRoutine("d", r->deactivateOwn());
  frames(3);
  EXPECT_EQ(r->routineCount(), 0u);
  EXPECT_EQ(std::count(r->steps.begin(), r->steps.end(), "never"), 0);
  EXPECT_FALSE(r->startRoutine("x", r->frames())) << "no routine on an inactive object";
}

TEST_F(RoutineTest, DestroyedOwnerEndsRoutinesAndExceptionsAreContained) {
  r->startRoutine("loop", r->loop());
  r->startRoutine("t", r->throws());
  frames(2);
  EXPECT_FALSE(r->isRoutineRunning("t"));
  EXPECT_TRUE(r->isRoutineRunning("loop"));
  w.destroy(&r->object());
  frames(120);  // must not crash or tick
}

}  // namespace

// How soon the world needs a frame: what counts as busy, and the time to the next wait.
struct Busy : Component {
  void update() override {}
};

TEST_F(RoutineTest, NextWakeIsTheEarliestWaitAndBusyComponentsWakeAtOnce) {
  frames(3);  // every per-frame hook of the runner has been seen to be empty
  EXPECT_EQ(w.nextWake(), kNoWake);
  r->startRoutine("game", r->waitGame(2));
  EXPECT_NEAR(w.nextWake(), 2.0, 1e-6);
  w.time().timeScale = 0.5f;
  EXPECT_NEAR(w.nextWake(), 4.0, 1e-6);  // game seconds at half speed
  w.time().timeScale = 0;
  EXPECT_EQ(w.nextWake(), kNoWake);  // game waits stand still
  r->startRoutine("real", r->waitReal(1.5f));
  EXPECT_NEAR(w.nextWake(), 1.5, 1e-6);
  w.time().timeScale = 1;
  r->startRoutine("frames", r->frames());
  EXPECT_EQ(w.nextWake(), 0);
  r->stopRoutine("frames");
  EXPECT_NEAR(w.nextWake(), 1.5, 1e-6);
  r->object().setActive(false);  // an inactive object's routines end
  EXPECT_EQ(w.nextWake(), kNoWake);

  auto* busy = w.createObject("busy")->addComponent<Busy>();
  frames(3);
  EXPECT_EQ(w.nextWake(), 0);  // its update may move anything
  busy->setEnabled(false);
  EXPECT_EQ(w.nextWake(), kNoWake);
  w.destroy(&busy->object());
  EXPECT_EQ(w.nextWake(), 0);  // removed at the end of the next frame
}

// A loop that sleeps for the whole wait and then runs one long frame resumes the routine at the
// same game time as frames every 1/60 s would.
TEST_F(RoutineTest, ALongFrameAfterASleepResumesAWaitOnTime) {
  frames(3);
  r->startRoutine(r->waitGame(2));
  double due = w.time().time + 2;
  double wake = w.nextWake();
  w.frame(float(wake / 2));
  EXPECT_NEAR(w.nextWake(), wake / 2, 1e-4);
  EXPECT_EQ(r->steps.back(), "begin");
  w.frame(float(w.nextWake()));
  EXPECT_EQ(r->steps.back(), "after");
  EXPECT_NEAR(w.time().time, due, 1e-4);
}
