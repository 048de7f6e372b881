/*
 * Steps a world frame by frame and checks what tweens do to transforms, colours and callbacks. The
 * free functions in tween:: create tweens in the current world's TweenSystem, so the fixture owns
 * both a world and a system and makes that world current. Time moves only through run(), which
 * makes each result repeatable down to the frame. Exact comparisons are used where a tween must
 * land on its end value, and tolerances where a value is sampled on the way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/colored.h"
#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"

namespace engine {

using tween::Ease;
using tween::LoopType;

// A coloured thing for fades, and a receiver of named messages for the keyed form.
class Tint : public Component, public Colored {
 public:
  Color c = Color::white();
  Color color() const override { return c; }
  void setColor(Color v) override { c = v; }
};

class Listener : public Component {
 public:
  std::vector<std::string> got;
  std::vector<float> values;
  void arrived() { got.push_back("arrived"); }
  void arrivedWith(const std::string& s) { got.push_back("arrivedWith:" + s); }
  void onValue(float v) { values.push_back(v); }
};

// Keyed tweens name their callbacks as text, and these are the names they can reach on this
// component. The methods cover the three shapes used: no argument, a string, and the current
// value.
LW_COMPONENT(Listener) {
  t.message("arrived", &Listener::arrived);
  t.message("arrivedWith", &Listener::arrivedWith);
  t.message("onValue", &Listener::onValue);
}

namespace {

constexpr float kFrame = 1 / 60.f;

// Each test gets its own world and tween system, so counts such as tweens.count() start from zero.
class TweenTest : public ::testing::Test {
 protected:
  TweenTest() { w.makeCurrent(); }
  // Rounds up to whole frames, so at least the asked time passes. The small subtraction absorbs
  // float noise: a product of 18.000002 still gives 18 frames instead of 19, while 0.6 gives 1.
  void run(float seconds) {
    int frames = int(std::ceil(seconds * 60 - 1e-3));
    for (int i = 0; i < frames; ++i) w.frame(kFrame);
  }
  SceneObject* make(const char* name = "obj") { return w.createObject(name); }

  World w;
  // Declared after the world it is built on, so it is created after w and destroyed before it.
  TweenSystem tweens{w};
};

TEST(TweenEase, MatchesClosedFormsAndEndpoints) {
  struct Case {
    Ease ease;
    float at[3];  // at t = 0.25, 0.5, 0.8
  };
  // The values follow from each curve's formula. OutQuad at 0.25 is 1 - 0.75 * 0.75 = 0.4375, and
  // InOutQuad at 0.8 is 1 - 2 * 0.2 * 0.2 = 0.92. Back and elastic curves leave the range 0 to 1
  // on the way, so nothing may clamp them.
  const Case cases[] = {
      {Ease::Linear, {0.250000f, 0.500000f, 0.800000f}},
      {Ease::InSine, {0.076120f, 0.292893f, 0.690983f}},
      {Ease::OutSine, {0.382683f, 0.707107f, 0.951057f}},
      {Ease::InOutSine, {0.146447f, 0.500000f, 0.904508f}},
      {Ease::InQuad, {0.062500f, 0.250000f, 0.640000f}},
      {Ease::OutQuad, {0.437500f, 0.750000f, 0.960000f}},
      {Ease::InOutQuad, {0.125000f, 0.500000f, 0.920000f}},
      {Ease::InCubic, {0.015625f, 0.125000f, 0.512000f}},
      {Ease::OutCubic, {0.578125f, 0.875000f, 0.992000f}},
      {Ease::InOutCubic, {0.062500f, 0.500000f, 0.968000f}},
      {Ease::InQuart, {0.003906f, 0.062500f, 0.409600f}},
      {Ease::OutQuart, {0.683594f, 0.937500f, 0.998400f}},
      {Ease::InOutQuart, {0.031250f, 0.500000f, 0.987200f}},
      {Ease::InQuint, {0.000977f, 0.031250f, 0.327680f}},
      {Ease::OutQuint, {0.762695f, 0.968750f, 0.999680f}},
      {Ease::InOutQuint, {0.015625f, 0.500000f, 0.994880f}},
      {Ease::InExpo, {0.005524f, 0.031250f, 0.250000f}},
      {Ease::OutExpo, {0.823223f, 0.968750f, 0.996094f}},
      {Ease::InOutExpo, {0.015625f, 0.500000f, 0.992188f}},
      {Ease::InCirc, {0.031754f, 0.133975f, 0.400000f}},
      {Ease::OutCirc, {0.661438f, 0.866025f, 0.979796f}},
      {Ease::InOutCirc, {0.066987f, 0.500000f, 0.958258f}},
      {Ease::InBack, {-0.064137f, -0.087698f, 0.294198f}},
      {Ease::OutBack, {0.817410f, 1.087697f, 1.046451f}},
      {Ease::InOutBack, {-0.099682f, 0.500000f, 1.092556f}},
      {Ease::InElastic, {-0.005524f, -0.015625f, -0.125000f}},
      {Ease::OutElastic, {0.911612f, 1.015625f, 1.001953f}},
      {Ease::InOutElastic, {0.011969f, 0.500000f, 1.003906f}},
      {Ease::InBounce, {0.027344f, 0.234375f, 0.697500f}},
      {Ease::OutBounce, {0.472656f, 0.765625f, 0.940000f}},
      {Ease::InOutBounce, {0.117188f, 0.500000f, 0.886250f}},
  };
  // Relies on the enum counting from 0 with InOutBounce last. An ease inserted before it without a
  // row here stops the build.
  static_assert(std::size(cases) == std::size_t(Ease::InOutBounce) + 1, "every ease is in the table");
  const float ts[3] = {0.25f, 0.5f, 0.8f};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(tween::easeName(c.ease)));
    // The ends are compared exactly because tweens have to finish on their precise target. The
    // samples between get a tolerance, as the table is rounded to six decimals.
    EXPECT_EQ(tween::evaluate(c.ease, 0), 0.0f);
    EXPECT_EQ(tween::evaluate(c.ease, 1), 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(tween::evaluate(c.ease, ts[i]), c.at[i], 2e-5f) << "t=" << ts[i];
  }
}

// The "ease" prefix may be left out and the first letter may be of either case. The bare word
// "ease" names no curve and gives no value, just like an unknown name.
TEST(TweenEase, NamesInEveryForm) {
  EXPECT_EQ(tween::easeFromName("easeOutExpo"), Ease::OutExpo);
  EXPECT_EQ(tween::easeFromName("OutExpo"), Ease::OutExpo);
  EXPECT_EQ(tween::easeFromName("outExpo"), Ease::OutExpo);
  EXPECT_EQ(tween::easeFromName("linear"), Ease::Linear);
  EXPECT_EQ(tween::easeFromName("easeInBack"), Ease::InBack);
  EXPECT_EQ(tween::easeFromName("InBack"), Ease::InBack);
  EXPECT_EQ(tween::easeFromName("easeOutBounce"), Ease::OutBounce);
  EXPECT_EQ(tween::easeFromName("easeInOutQuad"), Ease::InOutQuad);
  EXPECT_FALSE(tween::easeFromName("bouncy").has_value());
  EXPECT_FALSE(tween::easeFromName("ease").has_value());
  // Each name that easeName() gives must lead back to the same ease.
  for (int i = 0; i <= int(Ease::InOutBounce); ++i)
    EXPECT_EQ(tween::easeFromName(tween::easeName(Ease(i))), Ease(i));
}

// While a tween runs the world is busy; one in its delay is due when the delay ends.
TEST_F(TweenTest, NextWakeIsBusyWhileRunningAndDueAtTheEndOfADelay) {
  auto* a = make("a");
  EXPECT_EQ(tweens.nextWake(), kNoWake);
  auto t = tween::moveX(a, 1.0f, 1.0f).delay(2.0f);
  EXPECT_EQ(tweens.nextWake(), 0);  // not advanced yet: its start is due
  run(0.5f);
  // Half of a second has passed from the two-second delay, which leaves 1.5.
  EXPECT_NEAR(tweens.nextWake(), 1.5, 1e-3);
  w.time().timeScale = 0.5f;
  // The answer is in real seconds: at half speed, the 1.5 seconds of game time still to wait take
  // 3.
  EXPECT_NEAR(tweens.nextWake(), 3.0, 1e-3);
  w.time().timeScale = 0;
  EXPECT_EQ(tweens.nextWake(), kNoWake);  // stands still
  w.time().timeScale = 1;
  // Brings the total to 2.1 seconds, just past the delay, so the move itself is now running and
  // needs each frame.
  run(1.6f);
  EXPECT_EQ(tweens.nextWake(), 0);  // moving
  t.pause();
  EXPECT_EQ(tweens.nextWake(), kNoWake);
  t.play();
  run(1.1f);
  EXPECT_EQ(tweens.nextWake(), kNoWake);  // done
  tween::fade(a, 0.0f, 1.0f).setUpdate(true);
  run(0.1f);
  w.time().timeScale = 0;
  EXPECT_EQ(tweens.nextWake(), 0);  // real-time tweens run at time scale 0
}

// Runs four tweens of different length side by side and demands exact end values, including one
// with InBack, which first swings away from its target.
TEST_F(TweenTest, TransformTweensReachExactEndValues) {
  auto* a = make("a");
  auto* b = make("b");
  auto* c = make("c");
  auto* d = make("d");
  a->transform().setPosition({0.1f, 0.7f, 3});
  b->transform().setLocalScale({1, 1, 1});
  int done = 0;
  tween::moveY(a, 1.3f, 2.0f).ease(Ease::OutExpo).onComplete([&] { ++done; });
  tween::scale(b, {0.5f, 0.5f, 1}, 0.3f).onComplete([&] { ++done; });
  tween::rotate(c, -5.0f, 0.2f).onComplete([&] { ++done; });
  tween::localMove(d, {2.7f, -1.1f, 0}, 0.4f).ease(Ease::InBack).onComplete([&] { ++done; });
  run(1.0f);
  EXPECT_EQ(a->transform().position().x, 0.1f);  // other axes untouched
  EXPECT_EQ(a->transform().position().z, 3.0f);
  // Halfway through, out-expo has covered 0.96875 of the way from 0.7 to 1.3, so y is near 1.28:
  // close, but not yet there.
  EXPECT_GT(a->transform().position().y, 0.7f);
  EXPECT_LT(a->transform().position().y, 1.3f);
  run(1.05f);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(a->transform().position(), (Vec3{0.1f, 1.3f, 3}));
  EXPECT_EQ(b->transform().localScale(), (Vec3{0.5f, 0.5f, 1}));
  // The angle must come back as -5 and not as an equivalent such as 355.
  EXPECT_EQ(c->transform().rotation(), -5.0f);
  EXPECT_EQ(d->transform().localPosition(), (Vec3{2.7f, -1.1f, 0}));
  EXPECT_EQ(tweens.count(), 0u);
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndRelativeMovesStartWhereTheObjectIs) {
  auto* a = make();
  auto* b = make();
  b->transform().setPosition({1, 2, 0});
  tween::moveX(a, 10, 1.0f);
  auto by = tween::moveBy(b, {0, -1, 0}, 1.0f).ease(Ease::Linear).delay(0.5f);
  b->transform().setPosition({5, 5, 0});  // moved again before the move begins
  run(0.5f);
  // OutQuad at half time gives 0.75 of the way. Being a single frame late would be off by about
  // 0.17, so the tolerance also checks that the tween moves in its first frame.
  EXPECT_NEAR(a->transform().position().x, 10 * 0.75f, 0.05f);
  run(1.0f);
  EXPECT_FALSE(by.isActive());
  // Five minus one in y. Had the start been read when the tween was created, the object would have
  // ended at (1, 1).
  EXPECT_EQ(b->transform().position(), (Vec3{5, 4, 0}));
}

TEST_F(TweenTest, DelayHoldsTheStartAndOnStartFiresAfterIt) {
  auto* a = make();
  bool started = false;
  tween::localMoveX(a, 4, 1.0f).ease(Ease::Linear).delay(0.5f).onStart([&] { started = true; });
  run(0.45f);
  EXPECT_FALSE(started);
  EXPECT_EQ(a->transform().localPosition().x, 0.0f);
  // One second in total: half a second of delay and half of the move, so x should be about 2 of 4.
  run(0.55f);
  EXPECT_TRUE(started);
  EXPECT_NEAR(a->transform().localPosition().x, 2.0f, 0.1f);
  run(0.55f);
  EXPECT_EQ(a->transform().localPosition().x, 4.0f);
}

TEST_F(TweenTest, LoopsOfEachKind) {
  struct Case {
    LoopType type;
    int loops;
    float midX;  // halfway through the second pass
    float endX;
  };
  const Case cases[] = {
      {LoopType::Restart, 3, 0.5f, 1.0f},      // jumps back each pass, ends on the end value
      {LoopType::Yoyo, 2, 0.5f, 0.0f},         // there and back
      {LoopType::Yoyo, 5, 0.5f, 1.0f},         // odd count ends away from home
      {LoopType::Incremental, 3, 1.5f, 3.0f},  // each pass continues from the last
  };
  for (const Case& c : cases) {
    // Packs the loop type and the count into one number, so a failure tells which row it came
    // from.
    SCOPED_TRACE(int(c.type) * 10 + c.loops);
    auto* a = make();
    int passes = 0, completes = 0;
    tween::moveX(a, 1, 0.5f).ease(Ease::Linear).loops(c.loops, c.type).onStepComplete([&] { ++passes; }).onComplete([&] {
      ++completes;
    });
    // One pass takes half a second, so this stops in the middle of the second one. The incremental
    // loop has added a whole pass by then and stands at 1.5.
    run(0.75f);
    EXPECT_NEAR(a->transform().position().x, c.midX, 0.05f);
    EXPECT_EQ(passes, 1);
    // Runs out the remaining passes with a little to spare; for 3 loops that is another 0.8
    // seconds.
    run(0.5f * c.loops - 0.75f + 0.05f);
    // The last pass also reports a step, so the steps equal the loop count while completion is
    // reported once.
    EXPECT_EQ(passes, c.loops);
    EXPECT_EQ(completes, 1);
    EXPECT_NEAR(a->transform().position().x, c.endX, 1e-5f);
  }
}

TEST_F(TweenTest, YoyoPlaysTheEaseBackwards) {
  auto* a = make();
  tween::moveX(a, 1, 1.0f).ease(Ease::InQuad).loops(2, LoopType::Yoyo);
  run(1.25f);  // a quarter into the way back: the mirror of t = 0.75
  // Expects 0.5625. Applying the ease afresh to the way back would give 1 - 0.25 * 0.25 = 0.9375
  // instead.
  EXPECT_NEAR(a->transform().position().x, 0.75f * 0.75f, 0.03f);
}

TEST_F(TweenTest, EndlessLoopsNeverComplete) {
  auto* a = make();
  bool completed = false;
  auto t = tween::scale(a, 1.2f, 1.0f).loops(-1, LoopType::Yoyo).onComplete([&] { completed = true; });
  // Twenty full passes and a half, and the loop count of -1 must still leave it running.
  run(20.5f);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(t.isActive());
  EXPECT_TRUE(tween::isTweening(a));
  t.kill();
  EXPECT_FALSE(tween::isTweening(a));
}

TEST_F(TweenTest, SequenceRunsStepsInOrderAndJoinsInParallel) {
  auto* bird = make("bird");
  auto* other = make("other");
  std::vector<std::string> log;
  // Stamps each event with the world's time in tenths of a second, so "up@3" means 0.3 seconds.
  // Rounding keeps a difference of one frame from changing the text.
  auto at = [&](const char* what) { log.push_back(what + std::string("@") + std::to_string(int(std::lround(w.time().time * 10)))); };
  auto s = tween::sequence();
  // The up move takes 0 to 0.3. The right move and the joined scale share 0.3 to 0.6, the pause
  // lasts until 0.8 where the callback fires, and the last move ends at 1.0.
  s.append(tween::moveY(bird, 0.4f, 0.3f).onComplete([&] { at("up"); }))
      .append(tween::moveX(bird, 0.5f, 0.3f).onComplete([&] { at("right"); }))
      .join(tween::scale(other, 2.0f, 0.3f).onComplete([&] { at("joined"); }))
      .appendInterval(0.2f)
      .appendCallback([&] { at("callback"); })
      .append(tween::moveX(bird, 5.0f, 0.2f))
      .onComplete([&] { at("done"); });
  EXPECT_NEAR(s.duration(), 1.0f, 1e-5f);
  // While the first move runs, the second has not begun (its start is read when it begins).
  run(0.15f);
  EXPECT_EQ(bird->transform().position().x, 0.0f);
  EXPECT_GT(bird->transform().position().y, 0.0f);
  run(1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"up@3", "right@6", "joined@6", "callback@8", "done@10"}));
  EXPECT_EQ(bird->transform().position(), (Vec3{5, 0.4f, 0}));
  // A single number scales all three axes, z included.
  EXPECT_EQ(other->transform().localScale(), (Vec3{2, 2, 2}));
}

TEST_F(TweenTest, SequenceInsertPrependAndLoops) {
  auto* a = make();
  std::vector<int> order;
  auto s = tween::sequence();
  // The prepended move pushes the first one back by half a second, so y runs from 0 to 0.5 and x
  // from 0.5 to 1.0. The callback at 0.25 is placed after that shift, and the appended one sits at
  // the very end, at 1.0.
  s.append(tween::moveX(a, 1, 0.5f).ease(Ease::Linear))
      .prepend(tween::moveY(a, 1, 0.5f).ease(Ease::Linear))
      .insertCallback(0.25f, [&] { order.push_back(1); })
      .appendCallback([&] { order.push_back(2); })
      .loops(2, LoopType::Restart);
  run(0.5f);
  EXPECT_EQ(a->transform().position().y, 1.0f);  // the prepended step ran first
  EXPECT_EQ(a->transform().position().x, 0.0f);
  run(0.75f);  // second pass, after its first step: restarted from the start values
  // At 1.25 seconds the second pass is a quarter second old: y is halfway again, and x, which had
  // reached 1, is back at its start.
  EXPECT_NEAR(a->transform().position().y, 0.5f, 0.05f);
  EXPECT_EQ(a->transform().position().x, 0.0f);
  run(0.8f);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(a->transform().position(), (Vec3{1, 1, 0}));
}

TEST_F(TweenTest, DelayedCallWaitsInGameTime) {
  int calls = 0;
  tween::delayedCall(0.5f, [&] { ++calls; });
  run(0.45f);
  w.time().timeScale = 0;
  // A full second of frames at time scale 0 must not use up the 0.05 seconds still to wait.
  run(1.0f);
  EXPECT_EQ(calls, 0);
  w.time().timeScale = 1;
  run(0.1f);
  EXPECT_EQ(calls, 1);
  run(1.0f);
  EXPECT_EQ(calls, 1);
}

TEST_F(TweenTest, KillStopsQuietlyOrCompletes) {
  auto* a = make("a");
  auto* b = make("b");
  auto* c = make("c");
  int done = 0;
  auto ta = tween::moveX(a, 1, 1).onComplete([&] { ++done; });
  auto tb = tween::moveX(b, 1, 1).onComplete([&] { ++done; });
  tween::moveX(c, 1, 1).onComplete([&] { ++done; });
  tween::scale(c, 2.0f, 1).onComplete([&] { ++done; });
  run(0.2f);
  float ax = a->transform().position().x;
  ta.kill();
  // With true, the tween jumps to its end value and runs onComplete at once, before the call
  // returns. The plain kill above leaves the object where it is and runs no completion.
  tb.kill(true);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(b->transform().position().x, 1.0f);
  // The result is the number of tweens ended, here the move and the scale on the same object.
  EXPECT_EQ(tween::killTweensOf(c), 2);
  EXPECT_FALSE(tween::isTweening(c));
  run(1.0f);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(a->transform().position().x, ax);
  EXPECT_LT(c->transform().position().x, 1.0f);

  tween::moveX(a, 3, 1);
  tween::value(0.f, 1.f, 1, [](float) {});
  // Counts the value tween as well, although it has no target object.
  EXPECT_EQ(tween::killAll(), 2);
  EXPECT_EQ(tweens.count(), 0u);
}

// Changes the set of tweens from inside callbacks, while the system is in the middle of stepping
// them.
TEST_F(TweenTest, CallbacksMayKillAndStartTweens) {
  auto* a = make();
  int second = 0;
  tween::moveX(a, 1, 0.2f).onComplete([&] {
    tween::killTweensOf(a, true);  // itself, already completing: harmless
    tween::moveX(a, 2, 0.2f).onComplete([&] { ++second; });
  });
  // The callback needs the handle of its own tween, which exists only after the call that takes
  // the callback. A shared handle filled in afterwards solves this, but the two then keep each
  // other alive until the handle is reset at the end.
  auto self = std::make_shared<tween::Tween>();
  *self = tween::value(0.f, 1.f, 1.0f, [self](float v) {
    if (v > 0.2f) self->kill(true);
  });
  bool selfCompleted = false;
  self->onComplete([&] { selfCompleted = true; });
  run(0.6f);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(a->transform().position().x, 2.0f);
  EXPECT_TRUE(selfCompleted);
  EXPECT_FALSE(self->isActive());
  *self = {};  // break the cycle
}

// Three kinds of tween lose their object midway: a plain move, a sequence already in its second
// step, and a value tween tied to a component. None may complete or stay in the system.
TEST_F(TweenTest, DestroyedTargetEndsQuietly) {
  auto* a = make("a");
  auto* b = make("b");
  auto* owner = make("owner");
  auto* listener = owner->addComponent<Listener>();
  int done = 0;
  tween::moveX(a, 1, 1).onComplete([&] { ++done; });
  auto s = tween::sequence();
  s.append(tween::moveX(b, 1, 0.2f)).append(tween::moveY(b, 1, 0.5f)).onComplete([&] { ++done; });
  // A value tween has no target of its own. The link ends it with the listener, whose pointer the
  // callback would otherwise go on using after the destroy.
  tween::value(0.f, 1.f, 1, [&](float v) { listener->values.push_back(v); }).link(listener);
  run(0.3f);
  w.destroy(a);
  w.destroy(b);
  w.destroy(owner);
  run(1.5f);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tweens.count(), 0u);
}

// onKill runs once for every way a tween ends without completing; onEnd once for every way it ends.
TEST_F(TweenTest, OnKillAndOnEndRunOnceForEveryWayOfEnding) {
  struct Log {
    int complete = 0, kill = 0, end = 0;
  };
  // Takes the tween by value and still reaches the original, since a handle refers to the tween
  // and does not contain it.
  auto watch = [](tween::Tween t, Log& l) {
    t.onComplete([&l] { ++l.complete; }).onKill([&l] { ++l.kill; }).onEnd([&l] { ++l.end; });
  };
  auto* a = make("a");
  auto* b = make("b");
  auto* c = make("c");
  auto* d = make("d");
  auto* e = make("e");
  Log completes, killed, killedComplete, byTarget, gone, endless, withScene, inSequence, selfKill;
  watch(tween::moveX(a, 1, 0.2f), completes);
  auto k = tween::moveX(b, 1, 1);
  watch(k, killed);
  auto kc = tween::moveY(b, 1, 1);
  watch(kc, killedComplete);
  watch(tween::scale(c, 2.0f, 1), byTarget);
  watch(tween::moveX(d, 1, 1), gone);
  auto loop = tween::moveY(e, 1, 0.1f).loops(-1);
  watch(loop, endless);
  watch(tween::value(0.f, 1.f, 5, [](float) {}), withScene);
  auto step = tween::moveX(e, 2, 5);
  step.onKill([&inSequence] { ++inSequence.kill; });
  auto seq = tween::sequence().append(step);
  auto self = std::make_shared<tween::Tween>();
  *self = tween::value(0.f, 1.f, 1.0f, [self](float v) {
    if (v > 0.1f) self->kill();
  });
  watch(*self, selfKill);

  // By now the 0.2 second move has completed and the self-killing tween has ended itself; the rest
  // are still going and are ended below, one way each.
  run(0.5f);
  k.kill();
  kc.kill(true);
  EXPECT_EQ(tween::killTweensOf(c), 1);
  w.destroy(d);
  loop.kill();
  seq.kill();
  // Runs a frame so that the tween whose object was destroyed can end.
  run(0.1f);
  k.kill();  // again: nothing more
  w.unloadScene();
  run(0.1f);
  *self = {};

  // Ending with kill(true) counts as a completion and not as a kill. In each row complete and kill
  // add up to 1, and the end count is checked to be 1 as well.
  struct Want {
    const char* what;
    const Log& got;
    int complete, kill;
  } want[] = {{"completes", completes, 1, 0},   {"killed", killed, 0, 1},   {"kill(true)", killedComplete, 1, 0},
              {"killTweensOf", byTarget, 0, 1}, {"target gone", gone, 0, 1}, {"endless", endless, 0, 1},
              {"with the scene", withScene, 0, 1}, {"itself", selfKill, 0, 1}};
  for (auto& x : want) {
    EXPECT_EQ(x.got.complete, x.complete) << x.what;
    EXPECT_EQ(x.got.kill, x.kill) << x.what;
    EXPECT_EQ(x.got.end, 1) << x.what;
  }
  EXPECT_EQ(inSequence.kill, 1) << "an unfinished step of a killed sequence";
}

// Two equal moves differ only in setUpdate(true). With the game frozen, that one finishes in real
// time while the other waits at its start and then needs its whole second once time runs again.
TEST_F(TweenTest, GameTimeStandsStillAtTimeScaleZeroUnscaledMoves) {
  auto* game = make("game");
  auto* ui = make("ui");
  w.time().timeScale = 0;
  tween::localMoveY(game, 40, 1).ease(Ease::OutExpo);
  bool slid = false;
  tween::localMoveY(ui, 40, 1).ease(Ease::OutExpo).setUpdate(true).onComplete([&] { slid = true; });
  run(1.05f);
  EXPECT_EQ(game->transform().localPosition().y, 0.0f);
  EXPECT_TRUE(slid);
  EXPECT_EQ(ui->transform().localPosition().y, 40.0f);
  w.time().timeScale = 1;
  run(1.05f);
  EXPECT_EQ(game->transform().localPosition().y, 40.0f);
}

TEST_F(TweenTest, ColourFadesAndValueTweens) {
  auto* heart = make("heart");
  auto* tint = heart->addComponent<Tint>();
  tint->c = {1, 0.5f, 0.25f, 1};
  tween::fade(heart, 0, 2);
  auto* bar = make("items");
  auto* barTint = bar->addComponent<Tint>();
  tween::color(bar, {1, 0, 0, 0.5f}, 0.4f).ease(Ease::Linear);
  std::vector<float> steps;
  tween::value(1.f, 0.f, 1.f, [&](float v) { steps.push_back(v); }).setUpdate(true).ease(Ease::Linear);
  run(0.2f);
  // Halfway through the linear change from white, green has gone from 1 to 0.5.
  EXPECT_NEAR(barTint->c.g, 0.5f, 0.05f);
  run(2.0f);
  EXPECT_EQ(tint->c, (Color{1, 0.5f, 0.25f, 0}));  // only the alpha moved
  EXPECT_EQ(barTint->c, (Color{1, 0, 0, 0.5f}));
  // One second at 60 frames gives about 60 updates, with room for one fewer. Read backwards the
  // values must be sorted, so none of them may rise.
  ASSERT_GE(steps.size(), 59u);
  EXPECT_TRUE(std::is_sorted(steps.rbegin(), steps.rend()));
  EXPECT_EQ(steps.back(), 0.0f);

  LogCapture log;
  auto* plain = make("plain");
  bool done = false;
  // No coloured component is attached, so the fade logs the object's name.
  tween::fade(plain, 0, 0.1f).onComplete([&] { done = true; });
  EXPECT_TRUE(log.contains("plain"));
  run(0.2f);
  EXPECT_TRUE(done);  // keeps time even with nothing to colour
}

TEST_F(TweenTest, ShakesAreBoundedFadeOutReturnHomeAndRepeatWithTheSeed) {
  // Runs a shake on a new object after seeding the world's random source, and returns the position
  // at each step. The same seed must give the same path, which holds only if the shake draws from
  // that source alone.
  auto shakeRun = [&](std::uint64_t seed) {
    w.random().seed(seed);
    auto* root = make("root");
    root->transform().setLocalPosition({2, 3, 0});
    std::vector<Vec3> path;
    bool done = false;
    tween::shakePosition(root, 0.5f, 0.3f, 10, 90, false, true).onStep([&] { path.push_back(root->transform().localPosition()); }).onComplete([&] {
      done = true;
    });
    run(0.6f);
    EXPECT_TRUE(done);
    // The end must be exactly the starting position, or repeated shakes would slowly carry the
    // object away.
    EXPECT_EQ(root->transform().localPosition(), (Vec3{2, 3, 0}));
    return path;
  };
  auto p1 = shakeRun(7);
  auto p2 = shakeRun(7);
  auto p3 = shakeRun(8);
  EXPECT_EQ(p1, p2);
  EXPECT_NE(p1, p3);
  float firstHalf = 0, secondHalf = 0;
  for (std::size_t i = 0; i < p1.size(); ++i) {
    float d = Vec3::distance(p1[i], {2, 3, 0});
    // The strength of 0.3 limits the distance from home, not each axis by itself.
    EXPECT_LE(d, 0.3f + 1e-4f);
    (i < p1.size() / 2 ? firstHalf : secondHalf) = std::max(i < p1.size() / 2 ? firstHalf : secondHalf, d);
  }
  // Guards against a shake that passes the limit by hardly moving at all.
  EXPECT_GT(firstHalf, 0.1f);
  EXPECT_LT(secondHalf, firstHalf);  // fading out

  auto* draw = make("draw");
  float maxAngle = 0;
  tween::shakeRotation(draw, 0.3f, 30, 100, 90).onStep([&] { maxAngle = std::max(maxAngle, std::fabs(draw->transform().localRotation())); });
  run(0.35f);
  EXPECT_GT(maxAngle, 5.0f);
  EXPECT_LE(maxAngle, 30.0f + 1e-3f);
  EXPECT_EQ(draw->transform().localRotation(), 0.0f);
}

// Keyed tweens take their settings as name and value pairs and report by message. Both "easeType"
// and "easetype" are used here, so the case of a key must not matter.
TEST_F(TweenTest, KeyedCallsSendTheirMessages) {
  auto* heart = make("heart");
  auto* handler = make("handler");
  auto* own = heart->addComponent<Listener>();
  auto* other = handler->addComponent<Listener>();
  namespace k = tween::keyed;
  k::moveTo(heart, {{"y", 1.0}, {"time", 2.0}, {"easeType", "easeOutExpo"}, {"oncomplete", "arrived"}});
  // The completion message goes to heart, although handler is the object being scaled. Without
  // such a target, as in the call above, the tweened object gets the message itself.
  k::scaleTo(handler, {{"scale", 1.2}, {"time", 1}, {"looptype", "pingPong"}, {"oncomplete", "arrivedWith"},
                       {"oncompleteparams", "bubble"}, {"oncompletetarget", heart}});
  k::valueTo(handler, {{"from", 0}, {"to", 1}, {"time", 0.5}, {"onupdate", "onValue"}, {"onupdatetarget", handler},
                       {"ignoretimescale", true}, {"easetype", "linear"}});
  run(1.0f);
  EXPECT_NEAR(heart->transform().position().y, 0.96875f, 0.02f);  // out-expo halfway
  EXPECT_FALSE(other->values.empty());
  EXPECT_EQ(other->values.back(), 1.0f);
  // The total is now 2.05 seconds. The scale finished a pass at 1 and at 2 seconds and the move
  // ended at 2, where the move reports first, having been created first.
  run(1.05f);
  EXPECT_EQ(heart->transform().position().y, 1.0f);
  // The ping-pong scale reports every pass to its completion target.
  EXPECT_EQ(own->got, (std::vector<std::string>{"arrivedWith:bubble", "arrived", "arrivedWith:bubble"}));
  EXPECT_TRUE(other->got.empty());
}

TEST_F(TweenTest, KeyedDelayAndBadKeysAreReported) {
  auto* a = make("a");
  auto* l = a->addComponent<Listener>();
  LogCapture log;
  // The ease is given as a number instead of a name, and "speeed" is unknown. Both are logged, and
  // the tween still runs with the keys that remain.
  tween::keyed::moveBy(a, {{"x", 1}, {"time", 0.5}, {"delay", 0.5}, {"oncomplete", "arrived"}, {"easetype", 3},
                           {"speeed", 2}});
  EXPECT_TRUE(log.contains("speeed"));
  EXPECT_TRUE(log.contains("easetype"));
  run(0.45f);
  EXPECT_EQ(a->transform().position().x, 0.0f);
  // The total of 1.05 seconds covers the half-second delay and the half-second move.
  run(0.6f);
  EXPECT_EQ(a->transform().position().x, 1.0f);
  EXPECT_EQ(l->got, (std::vector<std::string>{"arrived"}));
}

TEST_F(TweenTest, TargetlessTweensEndWithTheScene) {
  auto* keep = make("keep");
  int steps = 0;
  tween::value(0.f, 1.f, 5, [&](float) { ++steps; });
  tween::moveX(keep, 1, 5);
  w.keepAlive(keep);
  w.unloadScene();
  // The value tween belongs to no object and ends with the scene, while the move stays because
  // keepAlive() carries its object over.
  EXPECT_EQ(tweens.count(), 1u);
  EXPECT_TRUE(tween::isTweening(keep));
}

// Uses no fixture, because the fixture would create the tween system that has to be absent here.
// The call must return an inactive handle and name the missing system in the log.
TEST(TweenNoSystem, LogsAndDoesNothing) {
  World w;
  w.makeCurrent();
  LogCapture log;
  auto t = tween::moveX(w.createObject("a"), 1, 1);
  EXPECT_FALSE(t.isActive());
  EXPECT_TRUE(log.contains("TweenSystem"));
}

}  // namespace
}  // namespace engine
