/*
 * Builds a small World with Physics2D attached and checks what bodies, triggers, solid contacts
 * and spatial queries do as frames pass. Tests create objects with box(), advance time with run(),
 * then read poses back or look at the shared Calls log. Listener components write to that log
 * through a pointer, which a test must set before the first frame that can report a meeting.
 * Several queries are made with no frame after a change, to show that it is visible at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/registry.h"

namespace engine {
namespace {

// Records trigger-enter calls as "self<-other".
struct Calls {
  std::vector<std::string> log;
};

class TriggerLog : public Component {
 public:
  Calls* calls = nullptr;
  bool destroyOther = false;
  void onTriggerEnter2D(Collider2D* other) override {
    calls->log.push_back(object().name() + "<-" + other->object().name());
    // Destroyed only after the line above has logged, so the name is read while the other object
    // is still whole.
    if (destroyOther) world().destroy(&other->object());
  }
};

class CollisionLog : public Component {
 public:
  Calls* calls = nullptr;
  void hit(SceneObject* other) { calls->log.push_back(object().name() + "|" + other->name()); }
};

}  // namespace

// hit is reached by message name, while TriggerLog overrides a virtual function. It receives the
// other SceneObject, not its collider.
LW_COMPONENT(CollisionLog) { t.message("onCollisionEnter2D", &CollisionLog::hit); }

namespace {

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() { w.makeCurrent(); }
  void run(float seconds) {
    // Rounds up to whole frames. Taking off 1e-3 first means that a product a hair above 6 still
    // gives 6 frames, not 7.
    int frames = int(std::ceil(seconds * 60 - 1e-3));
    for (int i = 0; i < frames; ++i) w.frame(1 / 60.f);
  }
  SceneObject* box(const char* name, Vec2 at, Vec2 size = {1, 1}, bool trigger = false) {
    auto* o = w.createObject(name);
    o->transform().setPosition({at, 0});
    auto* c = o->addComponent<BoxCollider2D>();
    c->size = size;
    c->isTrigger = trigger;
    return o;
  }
  TriggerLog* listen(SceneObject* o) {
    auto* l = o->addComponent<TriggerLog>();
    l->calls = &calls;
    return l;
  }
  std::vector<std::string> names(const std::vector<Collider2D*>& cs) {
    std::vector<std::string> out;
    for (auto* c : cs) out.push_back(c->object().name());
    return out;
  }

  World w;
  // Declared after w, so it is built on a live world and destroyed before it.
  Physics2D physics{w};
  Calls calls;
};

// Busy while a body moves; still once everything rests (or time stands still).
TEST_F(PhysicsTest, NextWakeIsBusyWhileABodyMoves) {
  box("floor", {0, -1}, {10, 1});
  EXPECT_EQ(physics.nextWake(), kNoWake);
  auto* b = box("ball", {0, 2}, {0.5f, 0.5f});
  b->addComponent<Rigidbody2D>();
  run(0.1f);
  EXPECT_EQ(physics.nextWake(), 0);
  w.time().timeScale = 0;
  // Stopped time outweighs motion: the ball is still in mid-air, yet no wake is asked for.
  EXPECT_EQ(physics.nextWake(), kNoWake);
  w.time().timeScale = 1;
  // The ball rests with its centre at -0.25 (floor top -0.5 plus half of 0.5). That drop of 2.25
  // takes about 0.67 s, which leaves plenty of time to settle.
  run(3.0f);  // landed and fell asleep
  EXPECT_EQ(physics.nextWake(), kNoWake);
  b->getComponent<Rigidbody2D>()->addForce({0, 50}, ForceMode::Impulse);
  EXPECT_EQ(physics.nextWake(), 0);
}

TEST_F(PhysicsTest, FallingBodyWritesItsPoseBack) {
  auto* key = box("key", {0, 0});
  // A z of 2.5 shows that writing the 2D pose back leaves the depth alone.
  key->transform().setPosition({0, 0, 2.5f});
  auto* rb = key->addComponent<Rigidbody2D>();
  EXPECT_EQ(physics.gravity(), (Vec2{0, -10}));
  run(1.0f);
  Vec3 p = key->transform().position();
  EXPECT_NEAR(p.y, -5.0f, 0.3f);  // half g t squared
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.z, 2.5f);
  EXPECT_NEAR(rb->velocity().y, -10.0f, 0.3f);

  physics.setGravity({0, 0});
  rb->setVelocity({0, 0});
  rb->addForce({120, 0});  // one step of force: 120 N * 0.02 s on 1 kg
  run(2 / 60.f);           // two frames hold exactly one fixed step here
  EXPECT_NEAR(rb->velocity().x, 2.4f, 1e-3f);
  // An impulse changes the velocity in the call itself, with no step needed: 3 N s on 1 kg gives
  // 3.
  rb->addForce({0, 3}, ForceMode::Impulse);
  EXPECT_NEAR(rb->velocity().y, 3.0f, 1e-3f);
}

TEST_F(PhysicsTest, KinematicFollowsItsTransformAndIgnoresGravity) {
  auto* lift = box("lift", {0, 0});
  auto* rb = lift->addComponent<Rigidbody2D>();
  rb->bodyType = BodyType::Kinematic;
  run(0.5f);
  EXPECT_EQ(lift->transform().position(), (Vec3{0, 0, 0}));
  // For a kinematic body the transform leads and the body follows when frames run. A dynamic body
  // does the reverse and writes its pose to the transform.
  lift->transform().setPosition({3, 1, 0});
  run(0.05f);
  EXPECT_NEAR(rb->position().x, 3.0f, 1e-5f);
  EXPECT_NEAR(rb->position().y, 1.0f, 1e-5f);
  rb->addForce({0, 500});
  run(0.2f);
  EXPECT_EQ(lift->transform().position(), (Vec3{3, 1, 0}));
}

TEST_F(PhysicsTest, SwitchingBetweenDynamicAndKinematicKeepsThePose) {
  auto* crate = box("crate", {0, 0});
  auto* rb = crate->addComponent<Rigidbody2D>();
  run(0.5f);
  Vec3 fell = crate->transform().position();
  // Half a second of fall covers about 1.25 units. If the crate had not moved, the equal poses
  // below would prove nothing.
  ASSERT_LT(fell.y, -0.5f);
  rb->setKinematic(true);
  EXPECT_EQ(crate->transform().position(), fell);
  EXPECT_EQ(rb->velocity(), (Vec2{0, 0}));
  run(0.5f);
  EXPECT_EQ(crate->transform().position(), fell);
  crate->transform().setPosition({1, 1, 0});  // moved by code while kinematic, then released
  rb->setKinematic(false);
  EXPECT_NEAR(rb->position().y, 1.0f, 1e-5f);
  run(0.1f);
  EXPECT_LT(crate->transform().position().y, 1.0f);
  // A fall from rest covers about 0.05 in 0.1 s. Had the earlier speed of about -5 come back, the
  // crate would be near 0.45 and miss this bound.
  EXPECT_GT(crate->transform().position().y, 0.8f);  // starts from rest there
}

TEST_F(PhysicsTest, TriggerEnterReachesBothSidesOncePerMeeting) {
  auto* area = box("area", {0, 0}, {2, 2}, true);
  listen(area);
  auto* prop = box("prop", {5, 0});
  listen(prop);
  auto* rb = prop->addComponent<Rigidbody2D>();
  rb->bodyType = BodyType::Kinematic;
  auto* wall = box("wall", {0, 0.5f});  // overlapping from the start: reported on the first step
  listen(wall);
  run(0.1f);
  // Neither object has a Rigidbody2D, so a trigger meeting is reported between two plain colliders
  // too. The trigger's own call comes first.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"area<-wall", "wall<-area"}));
  calls.log.clear();
  prop->transform().setPosition({0.5f, 0, 0});  // dragged in by code
  run(0.5f);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"area<-prop", "prop<-area"}));
  prop->transform().setPosition({5, 0, 0});
  run(0.1f);
  prop->transform().setPosition({-0.5f, 0, 0});
  run(0.1f);
  // Leaving and coming back is a new meeting, so two more calls join the two already logged.
  EXPECT_EQ(calls.log.size(), 4u);

  // A body-less prop moved by its transform into the area reports too.
  auto* tree = box("tree1", {5, 5});
  listen(tree);
  calls.log.clear();
  tree->transform().setPosition({0, -0.5f, 0});
  run(0.05f);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"area<-tree1", "tree1<-area"}));
}

TEST_F(PhysicsTest, TriggerCallbacksMayDestroyObjects) {
  auto* area = box("area", {0, 0}, {2, 2}, true);
  listen(area)->destroyOther = true;
  auto* a = box("a", {0, 0.2f});
  auto* b = box("b", {0, -0.2f});
  listen(a);
  listen(b);
  a->addComponent<Rigidbody2D>()->gravityScale = 0;
  b->addComponent<Rigidbody2D>()->gravityScale = 0;
  run(0.1f);
  // The area hears both; the destroyed props hear nothing after their destruction.
  EXPECT_EQ(std::count(calls.log.begin(), calls.log.end(), "area<-a"), 1);
  EXPECT_EQ(std::count(calls.log.begin(), calls.log.end(), "area<-b"), 1);
  // The area hears of a first and destroys it, so a's own half of the meeting must be dropped.
  EXPECT_EQ(std::count(calls.log.begin(), calls.log.end(), "a<-area"), 0);
  EXPECT_TRUE(physics.overlapPoint({0, 0.2f}, false).empty());
}

TEST_F(PhysicsTest, SolidContactsReportOnceWhenTheyBegin) {
  auto* floor = box("floor", {0, -2}, {10, 1});
  auto* book = box("book", {0, 0}, {1, 0.5f});
  book->addComponent<Rigidbody2D>();
  for (auto* o : {floor, book}) o->addComponent<CollisionLog>()->calls = &calls;
  // The book falls 1.25 units before it touches (floor top -1.5 plus half its height, 0.25). That
  // takes 0.5 s, so 0.4 s ends in the air.
  run(0.4f);
  EXPECT_TRUE(calls.log.empty());
  run(1.0f);  // lands and rests
  std::sort(calls.log.begin(), calls.log.end());
  EXPECT_EQ(calls.log, (std::vector<std::string>{"book|floor", "floor|book"}));
  EXPECT_NEAR(book->transform().position().y, -1.25f, 0.03f);
}

TEST_F(PhysicsTest, DisabledOrInactiveCollidersLeaveQueriesAndTriggers) {
  auto* area = box("area", {0, 0}, {2, 2}, true);
  listen(area);
  auto* btn = box("btn", {0, 0});
  auto* rb = btn->addComponent<Rigidbody2D>();
  rb->gravityScale = 0;
  auto* col = btn->getComponent<BoxCollider2D>();
  col->setEnabled(false);
  run(0.1f);
  EXPECT_TRUE(calls.log.empty());
  EXPECT_EQ(names(physics.overlapPoint({0, 0})), (std::vector<std::string>{"area"}));

  col->setEnabled(true);
  // Enabling counts before any step. Both centres lie on the point, so creation order puts area
  // first.
  EXPECT_EQ(names(physics.overlapPoint({0, 0})), (std::vector<std::string>{"area", "btn"}));
  run(0.05f);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"area<-btn"}));

  btn->setActive(false);
  area->setActive(false);
  EXPECT_TRUE(physics.overlapPoint({0, 0}).empty());
  EXPECT_FALSE(rb->simulated());
  area->setActive(true);
  btn->setActive(true);
  EXPECT_TRUE(rb->simulated());
  run(0.05f);
  // Switching both off ended their meeting, so the log grows from 1 call to 2.
  EXPECT_EQ(calls.log.size(), 2u);  // they met again

  w.destroy(btn);
  run(1 / 60.f);
  EXPECT_EQ(names(physics.overlapPoint({0, 0})), (std::vector<std::string>{"area"}));
}

TEST_F(PhysicsTest, QueriesOrderByDistanceThenCreation) {
  box("far", {0.8f, 0}, {2, 2});
  box("tieFirst", {0, 0.3f}, {2, 2});
  box("tieSecond", {0, -0.3f}, {2, 2});
  box("trigger", {0, 0}, {2, 2}, true);
  box("hidden", {0, 0}, {2, 2})->getComponent<BoxCollider2D>()->hitByQueries = false;
  auto* round = w.createObject("round");
  round->transform().setPosition({3, 0, 0});
  round->addComponent<CircleCollider2D>()->radius = 0.5f;

  EXPECT_EQ(names(physics.overlapPoint({0, 0})), (std::vector<std::string>{"trigger", "tieFirst", "tieSecond", "far"}));
  EXPECT_EQ(names(physics.overlapPoint({0, 0}, false)), (std::vector<std::string>{"tieFirst", "tieSecond", "far"}));
  // Order goes by centre: round is 0.85 away, far 1.35. Their nearest edges are both 0.35 away and
  // could not decide it.
  EXPECT_EQ(names(physics.overlapCircle({2.15f, 0}, 0.4f)), (std::vector<std::string>{"round", "far"}));
  EXPECT_TRUE(physics.overlapPoint({2.55f, 0.45f}).empty());  // inside the circle's box, outside the circle
}

TEST_F(PhysicsTest, MovingAParentMovesChildCollidersBeforeTheNextStep) {
  auto* room = w.createObject("room");
  auto* shelf = box("shelf", {1, 0}, {1, 0.5f});
  shelf->setParent(room);
  auto* area = box("area", {12, 0}, {1, 1}, true);
  listen(area);
  auto* ball = w.createObject("ball");
  // Parented with false, the ball keeps its local origin and sits at the shelf's centre. Moving
  // and scaling the room takes both to x = 10 + 2 * 1 = 12.
  ball->setParent(shelf, false);
  ball->addComponent<CircleCollider2D>()->radius = 0.1f;
  ball->addComponent<Rigidbody2D>()->bodyType = BodyType::Kinematic;
  listen(ball);
  run(0.05f);
  room->transform().setPosition({10, 0, 0});
  room->transform().setLocalScale({2, 2, 1});
  EXPECT_TRUE(physics.overlapPoint({1, 0}).empty());
  // Unscaled, the shelf would span only 11.5 to 12.5 and reach 0.25 up, so this point tests the
  // scale as well as the move.
  EXPECT_EQ(names(physics.overlapPoint({11.2f, 0.45f}, false)), (std::vector<std::string>{"shelf"}));  // scaled too
  Rect r = shelf->getComponent<BoxCollider2D>()->bounds();
  EXPECT_NEAR(r.w, 2.0f, 1e-4f);
  EXPECT_NEAR(r.h, 1.0f, 1e-4f);
  EXPECT_NEAR(r.center().x, 12.0f, 1e-4f);
  run(0.05f);  // the grown shelf now reaches the area as well
  // The shelf has no listener, so its side of the meeting leaves no line.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"area<-shelf", "area<-ball", "ball<-area"}));

  room->transform().setRotation(90);
  Rect rotated = shelf->getComponent<BoxCollider2D>()->bounds();
  EXPECT_NEAR(rotated.w, 1.0f, 1e-4f);
  EXPECT_NEAR(rotated.h, 2.0f, 1e-4f);
}

// Does without the fixture, because PhysicsTest attaches physics before a test adds objects. Here
// the collider and body come first and installPhysics has to find them.
TEST(PhysicsLateInstall, PicksUpCollidersThatExistAlready) {
  World w;
  w.makeCurrent();
  auto* o = w.createObject("early");
  o->addComponent<BoxCollider2D>();
  auto* rb = o->addComponent<Rigidbody2D>();
  auto physics = installPhysics(w);
  EXPECT_EQ(physics->overlapPoint({0, 0}).size(), 1u);
  EXPECT_TRUE(rb->simulated());
}

}  // namespace
}  // namespace engine
