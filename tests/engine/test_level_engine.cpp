// What level handlers lean on across the engine's modules: paths and stopping tweens, bodies
// switched and pushed, clones placed under a new parent, rigs that turn and let go, animators side
// by side, handlers added while playing, and sounds that end with their scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anim.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/path.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1 / 60.f;

class LevelEngineTest : public ::testing::Test {
 protected:
  LevelEngineTest() {
    w.makeCurrent();
    w.addSystem(&in);
    w.addSystem(&events);
  }
  void run(float seconds) {
    int n = int(std::lround(seconds * 60));
    for (int i = 0; i < n; ++i) w.frame(kFrame);
  }

  World w;
  Input in;
  EventSystem events;
  Physics2D physics{w};
  TweenSystem tweens{w};
};

// ---- tweens ---------------------------------------------------------------------------------

// A closed path at 1 unit a second: each leg's callback names the next leg, the object faces each
// leg as it begins, and the path goes round again without end.
TEST_F(LevelEngineTest, PathLegsCallBackFaceTheirWayAndLoop) {
  auto* spider = w.createObject("spider");
  std::vector<Vec3> square{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  std::vector<int> legs;
  tween::PathOptions o;
  o.loop = true;
  o.faceLegs = true;
  o.onLeg = [&](int next) { legs.push_back(next); };
  tween::Tween t = tween::path(spider, square, o);
  EXPECT_NEAR(spider->transform().rotation(), 0, 1e-3);  // faces the first leg at once

  run(1.0f);
  EXPECT_NEAR(spider->transform().position().x, 1, 0.03);
  EXPECT_TRUE(legs.empty());
  run(1.5f);  // 2.5 s: half way up the second leg
  EXPECT_EQ(legs, std::vector<int>{1});
  EXPECT_NEAR(spider->transform().position().x, 2, 1e-3);
  EXPECT_NEAR(spider->transform().position().y, 0.5, 0.03);
  EXPECT_NEAR(spider->transform().rotation(), 90, 1e-3);
  run(3.0f);  // 5.5 s: half way down the last leg, facing down
  EXPECT_EQ(legs, (std::vector<int>{1, 2, 3}));
  EXPECT_NEAR(spider->transform().position().y, 0.5, 0.03);
  EXPECT_NEAR(std::fmod(spider->transform().rotation() + 360.0f, 360.0f), 270, 1e-3);
  run(1.5f);  // 7 s: one unit along the first leg of the second round
  EXPECT_EQ(legs, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_NEAR(spider->transform().position().x, 1, 0.03);
  EXPECT_NEAR(spider->transform().position().y, 0, 1e-3);
  float angle = std::fmod(spider->transform().rotation() + 360.0f, 360.0f);
  EXPECT_NEAR(angle, 0, 1e-3);
  EXPECT_TRUE(t.isActive());

  // Killed, it stops where it is and calls back no more.
  t.kill();
  Vec3 at = spider->transform().position();
  run(2.0f);
  EXPECT_EQ(spider->transform().position(), at);
  EXPECT_EQ(legs.size(), 4u);
}


TEST_F(LevelEngineTest, PathWithoutLoopEndsOnItsLastPointAndFacesAPoint) {
  auto* bug = w.createObject("bug");
  bool done = false;
  tween::path(bug, {{0, 0, 0}, {0, 0, 0}, {3, 4, 0}}, {.speed = 5}).onComplete([&] { done = true; });
  run(1.05f);  // a leg of no length takes no time; 5 units at 5 a second
  EXPECT_TRUE(done);
  EXPECT_NEAR(bug->transform().position().x, 3, 1e-4);
  EXPECT_NEAR(bug->transform().position().y, 4, 1e-4);

  tween::face(bug, {3, 0});
  EXPECT_NEAR(bug->transform().rotation(), -90, 1e-3);
  tween::face(bug, {3, 4});  // standing on it: unchanged
  EXPECT_NEAR(bug->transform().rotation(), -90, 1e-3);
  EXPECT_NEAR(tween::angleOf({-1, 0}), 180, 1e-3);
  EXPECT_FALSE(tween::path(bug, {{1, 1, 0}}).isActive());  // one point is no path
}

// Stopping everything at once leaves each object where it was; one target's tweens can go alone.
TEST_F(LevelEngineTest, KillAllStopsEveryTweenWhereItIsAndKillTweensOfOnlyOne) {
  auto* tree = w.createObject("tree");
  auto* spider = w.createObject("spider");
  auto* root = w.createObject("root");
  auto* other = w.createObject("other");
  int completed = 0;
  tween::rotate(tree, 80, 1).ease(tween::Ease::OutBounce).onComplete([&] { ++completed; });
  tween::path(spider, {{0, 0, 0}, {4, 0, 0}, {0, 0, 0}}, {.loop = true}).onComplete([&] { ++completed; });
  tween::shakePosition(root, 0.5f, 0.3f);
  tween::scale(other, 2, 0.1f).loops(-1, tween::LoopType::Yoyo);
  run(0.25f);
  Vec3 spiderAt = spider->transform().position();
  float treeAt = tree->transform().rotation();
  EXPECT_GT(spiderAt.x, 0.1f);
  EXPECT_EQ(tween::killAll(), 4);
  run(1.0f);
  EXPECT_EQ(spider->transform().position(), spiderAt);
  EXPECT_EQ(tree->transform().rotation(), treeAt);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(tweens.count(), 0u);

  // A tween started after the stop runs as usual.
  tween::moveY(spider, -10, 1).ease(tween::Ease::Linear);
  tween::moveX(tree, 5, 1);
  tween::sequence().append(tween::moveX(other, 3, 1)).append(tween::moveY(spider, 2, 1));
  EXPECT_EQ(tween::killTweensOf(spider), 2);  // its own move and the sequence with a step on it
  run(0.5f);
  EXPECT_EQ(spider->transform().position(), spiderAt);
  EXPECT_GT(tree->transform().position().x, 0.5f);
  EXPECT_EQ(tweens.count(), 1u);
}

// A flame flickering on two axes at once, each looping back and forth with its own ease: neither
// tween undoes the other.
TEST_F(LevelEngineTest, TweensOnTwoScaleAxesOfOneObjectLoopSideBySide) {
  auto* fire = w.createObject("fireBig");
  tween::scaleX(fire, 1.5f, 1).ease(tween::Ease::Linear).loops(-1, tween::LoopType::Yoyo);
  tween::scaleY(fire, 1.2f, 1).loops(-1, tween::LoopType::Yoyo);
  run(0.5f);
  EXPECT_NEAR(fire->transform().localScale().x, 1.25f, 0.01f);
  EXPECT_NEAR(fire->transform().localScale().y, 1 + 0.2f * tween::evaluate(tween::defaultEase(), 0.5f), 0.01f);
  run(0.5f);
  EXPECT_NEAR(fire->transform().localScale().x, 1.5f, 0.01f);
  EXPECT_NEAR(fire->transform().localScale().y, 1.2f, 0.01f);
  run(1.0f);  // back again
  EXPECT_NEAR(fire->transform().localScale().x, 1.0f, 0.01f);
  EXPECT_NEAR(fire->transform().localScale().y, 1.0f, 0.01f);
  EXPECT_EQ(fire->transform().localScale().z, 1.0f);
}

// ---- bodies -----------------------------------------------------------------------------------

// A bulb bursting: every body overlapping a circle gets a push at the centre, and the shards fly
// apart; a body outside the circle and a collider without a body are left alone.
TEST_F(LevelEngineTest, BurstPushesTheBodiesInACircle) {
  physics.setGravity({0, 0});
  std::vector<Rigidbody2D*> shards;
  for (int i = 0; i < 4; ++i) {
    auto* s = w.createObject("shard");
    float a = float(i) * 1.5707963f;
    s->transform().setPosition({0.3f * std::cos(a), 0.3f * std::sin(a), 0});
    s->addComponent<CircleCollider2D>()->radius = 0.1f;
    shards.push_back(s->addComponent<Rigidbody2D>());
  }
  auto* far = w.createObject("far");
  far->transform().setPosition({5, 0, 0});
  far->addComponent<CircleCollider2D>()->radius = 0.1f;
  auto* farBody = far->addComponent<Rigidbody2D>();
  w.createObject("lamp")->addComponent<BoxCollider2D>()->size = {0.1f, 0.1f};
  w.random().seed(9);
  int pushed = 0;
  for (Collider2D* c : physics.overlapCircle({0, 0}, 1.0f))
    if (Rigidbody2D* rb = c->attachedRigidbody()) {
      rb->addForceAtPosition({float(w.random().range(-500, 499)), float(w.random().range(-500, 499))}, {0, 0});
      ++pushed;
    }
  EXPECT_EQ(pushed, 4);
  run(0.2f);
  for (auto* rb : shards) EXPECT_GT(rb->velocity().length(), 1.0f);
  EXPECT_EQ(farBody->velocity().length(), 0.0f);
}

// A pole held kinematic ignores gravity; made dynamic and pushed off-centre it falls and turns;
// made kinematic again it stays where it fell to.
TEST_F(LevelEngineTest, KinematicBodyMadeDynamicAndPushedAtAPoint) {
  auto* pole = w.createObject("pole");
  pole->transform().setPosition({0, 2, 0});
  pole->addComponent<BoxCollider2D>()->size = {0.2f, 2};
  auto* rb = pole->addComponent<Rigidbody2D>();
  rb->setBodyType(BodyType::Kinematic);
  run(0.5f);
  EXPECT_NEAR(pole->transform().position().y, 2, 1e-4);

  rb->setBodyType(BodyType::Dynamic);
  rb->addForceAtPosition({0, -20}, {0, 1});  // below its centre, straight down: no turn
  run(0.3f);  // gravity alone: 0.45 down; the push adds 20 N for one 0.02 s step to 1 kg
  EXPECT_LT(pole->transform().position().y, 2 - 0.45f - 0.1f);
  EXPECT_NEAR(pole->transform().rotation(), 0, 1e-2);

  rb->addForceAtPosition({200, 0}, {0, pole->transform().position().y + 1});  // sideways, above
  run(0.2f);
  EXPECT_GT(std::fabs(rb->angularVelocity()), 10.0f);
  EXPECT_GT(pole->transform().position().x, 0.05f);

  rb->setBodyType(BodyType::Kinematic);
  Vec3 at = pole->transform().position();
  run(0.5f);
  EXPECT_NEAR(pole->transform().position().y, at.y, 1e-4);
  EXPECT_NEAR(pole->transform().position().x, at.x, 1e-4);
}

// Thirty clones of a kinematic stone under a new parent, each made dynamic with its own gravity
// scale: they fall at their own rates.
TEST_F(LevelEngineTest, ClonedBodiesFallWithTheirOwnGravityScale) {
  auto* stone = w.createObject("stone");
  stone->addComponent<CircleCollider2D>()->radius = 0.05f;
  stone->addComponent<Rigidbody2D>()->bodyType = BodyType::Kinematic;
  auto* bg = w.createObject("bigBG");
  bg->transform().setPosition({1, 0, 0});
  std::vector<Rigidbody2D*> clones;
  std::vector<float> scales;
  for (int i = 0; i < 30; ++i) {
    SceneObject* c = w.instantiate(*stone, bg);
    ASSERT_EQ(c->parent(), bg);
    c->transform().setPosition({float(i), 4, 0});  // far enough apart not to touch
    auto* rb = c->getComponent<Rigidbody2D>();
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->type(), BodyType::Kinematic);  // copied from the template
    rb->setBodyType(BodyType::Dynamic);
    float s = w.random().range(0.8f, 1.3f);
    rb->setGravityScale(s);
    clones.push_back(rb);
    scales.push_back(s);
  }
  run(0.5f);
  for (std::size_t i = 0; i < clones.size(); ++i) {
    float fell = 4 - clones[i]->object().transform().position().y;
    float expected = 0.5f * 10 * scales[i] * 0.25f;  // s = g t^2 / 2 with g = 10 * scale
    EXPECT_NEAR(fell, expected, 0.08f * expected) << "clone " << i << " scale " << scales[i];
  }
  EXPECT_NEAR(stone->transform().position().y, 0, 1e-5);  // the template stays put
}

// Stones falling as children of a background that trembles (a tween shuffling it along x without
// end): the parent's moves carry them, and they fall as fast as free stones.
TEST_F(LevelEngineTest, BodiesUnderATremblingParentKeepFalling) {
  auto* bg = w.createObject("bigBG");
  tween::moveX(bg, 0.03f, 0.1f).loops(-1, tween::LoopType::Restart);
  auto* freeStone = w.createObject("free");
  freeStone->transform().setPosition({-3, 4, 0});
  freeStone->addComponent<CircleCollider2D>()->radius = 0.05f;
  freeStone->addComponent<Rigidbody2D>();
  std::vector<SceneObject*> stones;
  for (int i = 0; i < 5; ++i) {
    auto* st = w.createObject("stone", bg);
    st->transform().setPosition({float(i), 4, 0});
    st->addComponent<CircleCollider2D>()->radius = 0.05f;
    st->addComponent<Rigidbody2D>();
    stones.push_back(st);
  }
  run(0.5f);
  float freeFell = 4 - freeStone->transform().position().y;
  EXPECT_NEAR(freeFell, 1.25f, 0.1f);
  for (std::size_t i = 0; i < stones.size(); ++i) {
    Vec3 p = stones[i]->transform().position();
    EXPECT_NEAR(4 - p.y, freeFell, 0.02f) << stones[i]->path();
    EXPECT_NEAR(p.x - float(i), 0.015f, 0.02f) << "carried within the tremble";
  }
}

// A book resting on a shelf, slid sideways by code a little every frame, rests while the shelf
// holds it and falls once it has slid off.
TEST_F(LevelEngineTest, DynamicBodySlidByCodeFallsOffItsSupport) {
  auto* shelf = w.createObject("shelf");
  shelf->transform().setPosition({0, 0, 0});
  shelf->addComponent<BoxCollider2D>()->size = {2, 0.2f};
  auto* book = w.createObject("book");
  book->transform().setPosition({0, 0.35f, 0});
  book->addComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
  auto* rb = book->addComponent<Rigidbody2D>();
  rb->freezeRotation = true;
  run(0.5f);  // settles on the shelf
  float resting = book->transform().position().y;
  EXPECT_NEAR(resting, 0.35f, 0.03f);

  // 1.5 units a second to the right, in the book's own axes, as a tilt handler does.
  bool fell = false;
  for (int i = 0; i < 120 && !fell; ++i) {
    Vec3 p = book->transform().position();
    Vec2 step = book->transform().transformPoint({1.5f * kFrame, 0}) - p.xy();
    book->transform().setPosition({p.x + step.x, p.y + step.y, p.z});
    w.frame(kFrame);
    float x = book->transform().position().x;
    if (x < 1.0f) {
      EXPECT_NEAR(book->transform().position().y, resting, 0.03f) << "still on the shelf at x " << x;
    }
    fell = book->transform().position().y < resting - 0.3f;
  }
  EXPECT_TRUE(fell);
  EXPECT_GT(book->transform().position().x, 1.0f);
  EXPECT_LT(rb->velocity().y, -1.0f);
}

// ---- hierarchy --------------------------------------------------------------------------------

// A crack cloned under the background with a random turn: its world pose follows the new parent.
TEST_F(LevelEngineTest, CloneUnderANewParentWithARandomTurn) {
  auto* crack = w.createObject("crack");
  crack->transform().setPosition({5, 5, 0});
  w.createObject("line", crack)->transform().setLocalPosition({1, 0, 0});
  auto* bg = w.createObject("bigBG");
  bg->transform().setPosition({-2, 1, 0});
  bg->transform().setLocalRotation(30);
  w.random().seed(4);
  SceneObject* c = w.instantiate(*crack, bg);
  float turn = float(w.random().range(0, 359));
  c->transform().setLocalRotation(turn);
  EXPECT_EQ(c->parent(), bg);
  EXPECT_EQ(bg->childCount(), 1u);
  EXPECT_NEAR(std::fmod(c->transform().rotation() - 30 - turn + 720, 360), 0, 1e-3);
  c->transform().setLocalPosition({0, 0, 0});
  Vec2 line = c->findChild("line")->transform().position().xy();
  float a = (30 + turn) * 3.14159265f / 180;
  EXPECT_NEAR(line.x, -2 + std::cos(a), 1e-4);
  EXPECT_NEAR(line.y, 1 + std::sin(a), 1e-4);
  EXPECT_EQ(crack->parent(), nullptr);  // the template stays where it was
}

// A rig turned every frame carries its child round while the child's counter-turn keeps it
// upright; detached, the child keeps its world pose and the rig no longer moves it.
TEST_F(LevelEngineTest, TurningRigCounterTurnedChildAndDetachKeepingThePose) {
  auto* centre = w.createObject("mosCenter");
  centre->transform().setPosition({1, 1, 0});
  auto* mos = w.createObject("mosquito", centre);
  mos->transform().setLocalPosition({2, 0, 0});
  for (int i = 1; i <= 45; ++i) {
    centre->transform().setLocalRotation(centre->transform().localRotation() + 2);
    mos->transform().setLocalEulerAngles(centre->transform().localEulerAngles() * -1.0f);
    w.frame(kFrame);
  }
  EXPECT_NEAR(mos->transform().rotation(), 0, 1e-3);  // upright
  Vec3 p = mos->transform().position();
  EXPECT_NEAR(p.x, 1, 1e-4);  // a quarter turn: straight above the centre
  EXPECT_NEAR(p.y, 3, 1e-4);

  centre->transform().setLocalRotation(120);
  Vec3 before = mos->transform().position();
  float rotBefore = mos->transform().rotation();
  mos->setParent(nullptr);
  EXPECT_EQ(mos->parent(), nullptr);
  EXPECT_NEAR(mos->transform().position().x, before.x, 1e-4);
  EXPECT_NEAR(mos->transform().position().y, before.y, 1e-4);
  EXPECT_NEAR(mos->transform().rotation(), rotBefore, 1e-3);
  centre->transform().setLocalRotation(200);
  EXPECT_NEAR(mos->transform().position().x, before.x, 1e-4);
}

// ---- animators --------------------------------------------------------------------------------

SpriteAnimator* animator(World& w, SceneObject* on, const char* json) {
  auto* a = static_cast<SpriteAnimator*>(on->addComponent("SpriteAnimator"));
  std::vector<std::pair<const FieldInfo*, Json>> refs;
  FieldError err;
  EXPECT_TRUE(readFields(*a, Json::parse(json), refs, err)) << err.field << ": " << err.message;
  a->onFieldsLoaded();
  return a;
}

// Two animators on one object each drive their own frames; a trigger sent by name reaches both,
// and one that only one of them knows moves that one alone.
TEST_F(LevelEngineTest, TwoAnimatorsOnOneObjectTakeTheirOwnTriggers) {
  SceneObject* spider = nullptr;
  SpriteAnimator *walk = nullptr, *blink = nullptr;
  {
    BuildScope build(w);
    spider = w.createObject("spider");
    for (const char* n : {"w0", "w1", "dead", "eyes", "shut"}) w.createObject(n, spider);
    walk = animator(w, spider, R"({"states": [{"name": "walk", "frames": ["w0", "w1"], "fps": 10},
                                             {"name": "dead", "frames": ["dead"], "loop": false}],
                                  "transitions": [{"from": "*", "trigger": "die", "to": "dead"}]})");
    blink = animator(w, spider, R"({"states": [{"name": "open", "frames": ["eyes"]},
                                              {"name": "shut", "frames": ["shut"], "loop": false}],
                                   "transitions": [{"from": "*", "trigger": "die", "to": "shut"},
                                                   {"from": "open", "trigger": "blink", "to": "shut"}]})");
  }
  run(0.15f);
  EXPECT_EQ(spider->getComponents<SpriteAnimator>().size(), 2u);
  EXPECT_EQ(walk->currentFrame()->name(), "w1");
  EXPECT_EQ(blink->currentFrame()->name(), "eyes");
  EXPECT_TRUE(spider->findChild("eyes")->activeSelf());

  spider->sendMessage("setTrigger", std::string("blink"));
  w.frame(kFrame);
  EXPECT_EQ(blink->currentState(), "shut");
  EXPECT_EQ(walk->currentState(), "walk");
  EXPECT_TRUE(spider->findChild("w0")->activeSelf() || spider->findChild("w1")->activeSelf());

  spider->sendMessage("setTrigger", std::string("die"));
  w.frame(kFrame);
  EXPECT_EQ(walk->currentState(), "dead");
  EXPECT_TRUE(spider->findChild("dead")->activeSelf());
  EXPECT_FALSE(spider->findChild("w0")->activeSelf());
  EXPECT_FALSE(spider->findChild("w1")->activeSelf());
  EXPECT_TRUE(spider->findChild("shut")->activeSelf());

  // Removed while playing, an animator leaves its frames as they are and the other goes on.
  w.destroy(walk);
  w.frame(kFrame);
  EXPECT_EQ(spider->getComponents<SpriteAnimator>().size(), 1u);
  EXPECT_TRUE(spider->findChild("dead")->activeSelf());
}

// ---- handlers added while playing -------------------------------------------------------------

class Holder : public Component, public PointerHandler {
 public:
  std::vector<std::string> got;
  void onPointerDown(const PointerEvent&) override { got.push_back("down"); }
  void onPointerUp(const PointerEvent&) override { got.push_back("up"); }
};

// A handler (and its collider) added to a live object takes the next press; the release after a
// long hold comes to it even when the pointer slid off; once removed it gets nothing.
TEST_F(LevelEngineTest, HandlerAddedWhilePlayingTakesAHeldPressAndRemovedTakesNothing) {
  auto* camObj = w.createObject("Main Camera");
  camObj->setTag("MainCamera");
  Camera* cam = camObj->addComponent<Camera>();
  camObj->addComponent<PhysicsRaycaster>();
  auto* window = w.createObject("window");
  run(0.1f);
  window->addComponent<BoxCollider2D>()->size = {2, 2};
  auto* h = window->addComponent<Holder>();
  Vec2 at = cam->worldToScreen({0, 0});
  in.injectPointer(TouchPhase::Began, in.screenToWindow(at));
  run(1.0f);
  in.injectPointer(TouchPhase::Moved, in.screenToWindow(at + Vec2{300, 0}));
  run(0.5f);
  EXPECT_EQ(h->got, std::vector<std::string>{"down"});
  in.injectPointer(TouchPhase::Ended, in.screenToWindow(at + Vec2{300, 0}));
  w.frame(kFrame);
  EXPECT_EQ(h->got, (std::vector<std::string>{"down", "up"}));

  w.destroy(h);
  auto* after = window->addComponent<Holder>();
  w.frame(kFrame);
  in.injectPointer(TouchPhase::Began, in.screenToWindow(at));
  w.frame(kFrame);
  in.injectPointer(TouchPhase::Ended, in.screenToWindow(at));
  w.frame(kFrame);
  EXPECT_EQ(after->got, (std::vector<std::string>{"down", "up"}));
  EXPECT_EQ(window->getComponents<Holder>().size(), 1u);
}

// ---- sounds -------------------------------------------------------------------------------------

void writeWav(const fs::path& file, double seconds) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t rate = 22050, samples = static_cast<std::uint32_t>(seconds * rate);
  out.write("RIFF", 4); u32(36 + samples * 2); out.write("WAVE", 4);
  out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  out.write("data", 4); u32(samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 50 < 25) ? 700 : -700));
}

// A loop played by a pool that survives scene loads: stoppable by hand, and stopped with its scene
// when marked so; the music beside it plays on.
TEST(LevelEngineSound, LoopOnASurvivingPoolStopsByHandOrWithItsScene) {
  fs::path root = fs::temp_directory_path() / ("lw_level_sound_" + std::to_string(::getpid()));
  writeWav(root / "sound" / "mosquito.wav", 0.3);
  writeWav(root / "sound" / "bgmusic1.wav", 0.3);
  {
    World w;
    w.makeCurrent();
    AudioSystem audio(w, AudioConfig{.assetRoot = root.string(), .silent = true});
    w.setSceneBuilder([](World& world, const std::string&, std::string&) {
      world.createObject("scenery");
      return true;
    });
    ASSERT_TRUE(w.loadSceneNow("level16"));
    auto* pool = w.createObject("music");
    w.keepAlive(pool);
    auto* music = pool->addComponent<AudioSource>();
    music->clip = "sound\\bgmusic1";
    music->loop = true;
    auto* buzz = pool->addComponent<AudioSource>();
    buzz->clip = "sound\\mosquito";
    buzz->loop = true;
    buzz->stopWithScene = true;
    music->play();
    buzz->play();
    for (int i = 0; i < 60; ++i) w.frame(kFrame);  // a second: both loops go round
    EXPECT_TRUE(buzz->isPlaying());
    buzz->stop();
    EXPECT_FALSE(buzz->isPlaying());
    buzz->play();

    ASSERT_TRUE(w.loadSceneNow("LevelMenu"));
    w.frame(kFrame);
    EXPECT_FALSE(buzz->isPlaying());
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(audio.playingCount(), 1);
    buzz->play();  // played again in the new scene, it plays
    w.frame(kFrame);
    EXPECT_TRUE(buzz->isPlaying());
  }
  fs::remove_all(root);
}

}  // namespace

LW_COMPONENT(Holder) {}

}  // namespace engine
