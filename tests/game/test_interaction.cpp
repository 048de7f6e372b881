// Scene interaction on the core test level and on small hand-made objects: page locks, the item
// bar (icons, folding, the drag picture), draggable props and their limits, the trigger relays,
// and the small behaviours.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/Behaviours.h"
#include "game/interaction/ItemInteractable.h"
#include "game/interaction/SceneContainer.h"
#include "game/interaction/Triggers.h"
#include "game/interaction/UIItemBar.h"
#include "game/interaction/Util.h"
#include "support/game/CoreTestHandler.h"
#include "support/game/GameWorld.h"

using namespace game;

namespace {

// Every test starts from a freshly loaded "coretest" scene and drives the objects directly through
// press(), slotDown() and the like instead of queued input. What happened is read from the
// handler's message label, from GameData and from the objects' own state. GameData is one instance
// for the whole process, reached by reference, so flags a test sets in it are the ones the game
// code reads.
class InteractionTest : public ::testing::Test {
 protected:
  // The scene runs for 1.2 s before the handler and the bar are looked up, so its opening steps
  // have had time to pass. A failed assertion here makes gtest skip the test body, which is why
  // the tests use both pointers unchecked.
  void SetUp() override {
    ASSERT_TRUE(g.load("coretest")) << g.world.lastSceneError();
    g.seconds(1.2f);
    handler = g.find("sceneContainer")->getComponent<CoreTestHandler>();
    bar = UIItemBar::find(g.world);
    ASSERT_TRUE(handler && bar);
  }
  // Like the other lookups here, this dereferences what find() returns at once, so the name has to
  // exist in the scene; a misspelt one crashes the run instead of failing an expectation.
  ItemInteractable* item(const std::string& name) { return g.find(name)->getComponent<ItemInteractable>(); }
  engine::UIImage* slotImage(int i) { return g.find("items/slot" + std::to_string(i))->getComponent<engine::UIImage>(); }
  engine::SpriteRenderer* picture() { return g.find("__specialSp")->getComponent<engine::SpriteRenderer>(); }
  // The result depends on where the main camera stands at that moment. After a page turn the same
  // object has another screen position, so call this anew rather than keeping the value.
  engine::Vec2 screenOf(const std::string& name) {
    return engine::Camera::main(g.world)->worldToScreen(g.find(name)->transform().position().xy());
  }
  // The label keeps its text until the next message replaces it. It starts as "ready", so reading
  // "ready" means nothing was sent; to prove silence after an earlier message, compare
  // handler->received instead.
  std::string last() { return handler->lastMessage->text; }

  // handler and bar point at components inside this world and own nothing; they are good for as
  // long as the scene loaded in SetUp lives.
  lwtest::GameWorld g;
  GameData& gd = GameData::getInstance();
  CoreTestHandler* handler = nullptr;
  UIItemBar* bar = nullptr;
};

TEST_F(InteractionTest, PageLockedObjectsAndTargetsLogAndRefuse) {
  engine::LogCapture log;
  item("lockedOther")->press();
  EXPECT_TRUE(log.contains(ItemInteractable::kPageLockLine));
  EXPECT_EQ(last(), "ready");
  item("cup")->press();
  ASSERT_EQ(gd.pickedCount(), 1);
  // Emptied so that the line logged by the first refused press cannot satisfy the check on the
  // refused drop.
  log.lines.clear();
  bar->slotDown(g.find("items/slot0"), screenOf("box"));
  bar->slotUp(g.find("items/slot0"), screenOf("box"));
  EXPECT_TRUE(log.contains(ItemInteractable::kPageLockLine));
  EXPECT_EQ(gd.pickedCount(), 1);
  EXPECT_EQ(last(), "ready");
}

// No frame runs between the press and the first checks: the message, the hidden object and the
// isFolded flag all change within press() itself. Just the bar's slide takes time, which is why
// its height is checked after a further 0.25 s.
TEST_F(InteractionTest, PickUpSendsFirstThenFillsTheBarWhichUnfolds) {
  EXPECT_TRUE(bar->isFolded);
  EXPECT_NEAR(bar->object().transform().localPosition().y, bar->foldedY(), 1e-3f);
  item("key")->press();
  EXPECT_EQ(last(), "gotKey");
  EXPECT_FALSE(g.find("key")->activeSelf());
  EXPECT_FALSE(bar->isFolded);
  g.seconds(0.25f);
  EXPECT_NEAR(bar->object().transform().localPosition().y, bar->unfoldedY(), 1e-3f);
  EXPECT_NEAR(bar->unfoldedY(), -360.0f + 60.0f, 1e-3f);
  EXPECT_EQ(slotImage(0)->sprite, "level0/key");
  // the last item leaving folds the bar again
  handler->removeItem(g.find("key"));
  // The same split as on unfolding: the flag flips at once, the position follows. The bar rests at
  // y = -300 unfolded and at -420 folded, 120 apart.
  EXPECT_TRUE(bar->isFolded);
  g.seconds(0.25f);
  EXPECT_NEAR(bar->object().transform().localPosition().y, -360.0f - 60.0f, 1e-3f);
}

TEST_F(InteractionTest, IconsKeepTheirProportionsInTheSlot) {
  item("key")->press();   // 100 x 50: wide
  item("book")->press();  // 60 x 100: tall
  item("pen")->press();   // 48 x 48: square
  // Items fill the slots in the order they were picked. The longer side takes the slot's full
  // measure and the other follows the picture's proportions: 100 x 50 gives oriWidth by half of
  // it, 60 x 100 gives 0.6 of oriHeight by oriHeight. A square takes oriHeight on both sides.
  auto size = [&](int i) { return slotImage(i)->rectTransform()->size(); };
  EXPECT_NEAR(size(0).x, bar->oriWidth, 1e-3f);
  EXPECT_NEAR(size(0).y, bar->oriWidth * 0.5f, 1e-3f);
  EXPECT_NEAR(size(1).y, bar->oriHeight, 1e-3f);
  EXPECT_NEAR(size(1).x, bar->oriHeight * 0.6f, 1e-3f);
  EXPECT_NEAR(size(2).x, bar->oriHeight, 1e-3f);
  EXPECT_NEAR(size(2).y, bar->oriHeight, 1e-3f);
  EXPECT_EQ(bar->scales[0], 1.0f);
}

// Six items fill the bar. The seventh press is refused: the hat stays in the scene, the count
// stays at six, and the bar flashes while the game is locked.
TEST_F(InteractionTest, FullBarFlashesRedAndLocksForPointEightSeconds) {
  for (const char* n : {"key", "apple", "cup", "pen", "ball", "book"}) item(n)->press();
  ASSERT_EQ(gd.pickedCount(), 6);
  auto* img = bar->object().getComponent<engine::UIImage>();
  engine::Color before = img->color();
  item("hat")->press();
  EXPECT_TRUE(g.find("hat")->activeSelf());
  EXPECT_EQ(gd.pickedCount(), 6);
  EXPECT_TRUE(gd.islock);
  g.seconds(0.4f);
  EXPECT_NEAR(img->color().g, 0.0f, 0.05f);
  EXPECT_NEAR(img->color().a, 0.5f, 0.05f);
  // The checks fall at 0.4, 0.75 and 0.85 s after the press, so the lock has to end between the
  // last two. By then the bar must have its exact former colour back, not one near it.
  g.seconds(0.35f);
  EXPECT_TRUE(gd.islock);
  g.seconds(0.1f);
  EXPECT_FALSE(gd.islock);
  EXPECT_EQ(img->color(), before);
}

TEST_F(InteractionTest, DragPictureFollowsAndALockedReleaseLeavesItShown) {
  item("apple")->press();
  auto* slot = g.find("items/slot0");
  bar->slotDown(slot, {200, 300});
  EXPECT_FALSE(slotImage(0)->enabled());
  EXPECT_TRUE(picture()->enabled());
  EXPECT_EQ(picture()->sprite, "ui/coin");
  bar->slotDrag(slot, {640, 360});
  // The drag picture lives in the view of "specialCam", not of the main camera, so the expected
  // world point has to be computed with that camera.
  auto* cam = g.find("specialCam")->getComponent<engine::Camera>();
  engine::Vec2 w = cam->screenToWorld({640, 360});
  EXPECT_NEAR(g.find("__specialSp")->transform().position().x, w.x, 1e-3f);
  // A release during a lock is ignored as a whole: no message goes out, the slot stays empty and
  // the picture stays on screen. The drag is still open, so the same release after unlocking
  // finishes it. This drop does not use the apple up, hence the slot image returns and the count
  // stays at 1.
  gd.islock = true;
  bar->slotUp(slot, screenOf("table"));
  EXPECT_FALSE(slotImage(0)->enabled());
  EXPECT_TRUE(picture()->enabled());
  EXPECT_EQ(last(), "ready");
  gd.islock = false;
  bar->slotUp(slot, screenOf("table"));
  EXPECT_TRUE(slotImage(0)->enabled());
  EXPECT_FALSE(picture()->enabled());
  EXPECT_EQ(last(), "onTable");
  EXPECT_EQ(gd.pickedCount(), 1);
}

TEST_F(InteractionTest, ButtonTurnLocksAndReportsButManualSceneDoesNot) {
  auto* nav = g.find("sceneContainer")->getComponent<SceneContainer>();
  auto* cam = g.find("Main Camera");
  nav->clickRight();
  EXPECT_TRUE(gd.islock);
  // The lock set by the first press is what stops this one; without it cPage would move on to 2.
  nav->clickRight();  // a second press during the turn does nothing
  EXPECT_EQ(nav->cPage, 1);
  g.seconds(0.2f);
  EXPECT_FALSE(gd.islock);
  EXPECT_NEAR(cam->transform().position().x, 18.0f, 1e-3f);
  EXPECT_EQ(last(), "indexChanged:1");
  // The label still reads "indexChanged:1" from the button turn, so its text could not show
  // whether a new message came. The counter can.
  int received = handler->received;
  // Set by hand to show two things about manualScene: it turns the page although the game is
  // locked, and it clears the lock when the turn ends.
  gd.islock = true;
  nav->manualScene(0, false);
  g.seconds(0.35f);
  EXPECT_FALSE(gd.islock);
  EXPECT_NEAR(cam->transform().position().x, 0.0f, 1e-3f);
  EXPECT_EQ(handler->received, received);  // no "indexChanged"
}

TEST_F(InteractionTest, ArrowsFollowThePageCount) {
  auto* nav = g.find("sceneContainer")->getComponent<SceneContainer>();
  auto* left = g.find("btnTurnLeft");
  auto* right = g.find("btnTurnRight");
  auto marks = nav->mapMarks;
  // With one page there is nowhere to turn, and with an empty list not even a current page, so
  // both arrows must be hidden in either case. The marks are put back afterwards to check the last
  // page, where the left arrow alone remains.
  nav->mapMarks.resize(1);
  nav->checkArrow();
  EXPECT_FALSE(left->activeSelf() || right->activeSelf());
  nav->mapMarks.clear();
  nav->checkArrow();
  EXPECT_FALSE(left->activeSelf() || right->activeSelf());
  nav->mapMarks = marks;
  nav->cPage = 2;
  nav->checkArrow();
  EXPECT_TRUE(left->activeSelf());
  EXPECT_FALSE(right->activeSelf());
}

// ---- draggable props and relays (page 2) ----

class PropsTest : public InteractionTest {
 protected:
  // The base set-up comes first because it loads the scene and finds the handler. The 0.4 s let
  // the turn to page 2 finish, so the camera is at rest when the tests convert world points to
  // screen points.
  void SetUp() override {
    InteractionTest::SetUp();
    g.find("sceneContainer")->getComponent<SceneContainer>()->manualScene(2, false);
    g.seconds(0.4f);
  }
  // Drags `d` so that its pointer goes from the object to world offset (dx, dy).
  void dragBy(DragMove* d, float dx, float dy) {
    // Both screen points are taken before the press, while the object is still in place. Starting
    // at the object's own position means a grip offset of zero, so a free prop should move by
    // exactly (dx, dy).
    auto* cam = engine::Camera::main(g.world);
    engine::Vec2 from = cam->worldToScreen(d->transform().position().xy());
    engine::Vec2 to = cam->worldToScreen(d->transform().position().xy() + engine::Vec2{dx, dy});
    d->pressed(from);
    d->dragged(to);
    d->released();
  }
};

// The slider moves vertically between 1 below and 2 above its start position, and its x never
// changes. A drag of +5 therefore stops at +2, and the following -10 stops at -1.
TEST_F(PropsTest, SliderStaysInsideItsBand) {
  auto* slider = g.find("slider")->getComponent<DragMove>();
  const engine::Vec3 start = slider->startPos;
  dragBy(slider, 1.5f, 5);
  EXPECT_NEAR(slider->transform().position().y, start.y + 2, 1e-3f);
  EXPECT_NEAR(slider->transform().position().x, start.x, 1e-3f);
  dragBy(slider, 0, -10);
  EXPECT_NEAR(slider->transform().position().y, start.y - 1, 1e-3f);
  // Starts from the lower limit: -1 + 0.5 = -0.5. The distance by which the earlier drags overshot
  // must not be carried over, or the slider would lag behind the pointer.
  dragBy(slider, 0, 0.5f);
  EXPECT_NEAR(slider->transform().position().y, start.y - 0.5f, 1e-3f);
}

TEST_F(PropsTest, FreePropKeepsItsGripAndLockedPressesDoNothing) {
  auto* prop = g.find("freeProp")->getComponent<DragMove>();
  engine::Vec3 p0 = prop->transform().position();
  auto* cam = engine::Camera::main(g.world);
  // The pointer goes from 0.3 right of the centre to 1.3 right of it, so the prop moves by 1. If
  // it jumped to the pointer on being grabbed, it would end at 1.3.
  prop->pressed(cam->worldToScreen({p0.x + 0.3f, p0.y}));  // grabbed off-centre
  prop->dragged(cam->worldToScreen({p0.x + 1.3f, p0.y - 1}));
  EXPECT_NEAR(prop->transform().position().x, p0.x + 1, 2e-2f);
  EXPECT_NEAR(prop->transform().position().y, p0.y - 1, 2e-2f);
  prop->released();
  gd.islock = true;
  engine::Vec3 p1 = prop->transform().position();
  prop->pressed(cam->worldToScreen(p1.xy()));
  // Unlocked again before the drag, so a prop that stays put proves that the lock is tested on the
  // press and that a refused press leaves no drag behind.
  gd.islock = false;
  prop->dragged(cam->worldToScreen({p1.x + 2, p1.y}));  // the press was refused: no drag
  EXPECT_NEAR(prop->transform().position().x, p1.x, 1e-3f);
}

TEST_F(PropsTest, CrosscircleTakesOneBoxOtherRelaysJustSnap) {
  auto* boxes = g.find("boxes");
  auto* first = boxes->child(0);
  auto* second = boxes->child(1);
  auto* third = boxes->child(2);
  auto* circle = g.find("crosscircle");
  // Placed off-centre on purpose: the message, the drag ban and the disabled collider must come
  // with the contact, while the slide to the circle's centre is seen 0.35 s later.
  first->transform().setPosition(circle->transform().position() + engine::Vec3{0.3f, 0.2f, 0});
  g.frames(2);
  EXPECT_EQ(last(), "boxPlaced");
  EXPECT_FALSE(first->getComponent<DragMove>()->canDrag);
  EXPECT_FALSE(circle->getComponent<engine::BoxCollider2D>()->enabled());
  g.seconds(0.35f);
  EXPECT_NEAR(first->transform().position().x, circle->transform().position().x, 1e-3f);
  EXPECT_NEAR(first->transform().position().y, circle->transform().position().y, 1e-3f);
  engine::Vec3 placed = first->transform().position();
  dragBy(first->getComponent<DragMove>(), 2, 0);
  EXPECT_NEAR(first->transform().position().x, placed.x, 1e-3f);

  int received = handler->received;
  // With the circle's collider disabled by the first box, a second box on the same spot raises no
  // contact, so the count of messages must not move.
  second->transform().setPosition(circle->transform().position());  // passes: the relay is off
  g.frames(3);
  EXPECT_EQ(handler->received, received);

  auto* other = g.find("otherCircle");
  third->transform().setPosition(other->transform().position() + engine::Vec3{-0.4f, 0, 0});
  g.seconds(0.4f);
  EXPECT_EQ(handler->received, received);
  EXPECT_NEAR(third->transform().position().x, other->transform().position().x, 1e-3f);
  EXPECT_TRUE(third->getComponent<DragMove>()->canDrag);
  // One sound for each box that snapped, the first and the third; the second passed over a
  // disabled relay and made none.
  EXPECT_EQ(g.starts("push"), 2);
}

TEST_F(PropsTest, NamedCollidersReachTheHandler) {
  auto* mop = g.find("mopCollider");
  mop->transform().setPosition(g.find("floorSpot")->transform().position());
  g.frames(2);
  EXPECT_EQ(last(), "beCollided:floorSpot");
  // "tree1" reports itself rather than the relay
  mop->setName("tree1");
  // Taken far from the relays for two frames, so that arriving at the circle counts as a new
  // contact under the new name.
  mop->transform().setPosition({0, 20, 0});
  g.frames(2);
  mop->transform().setPosition(g.find("crosscircle")->transform().position());
  g.find("crosscircle")->getComponent<engine::BoxCollider2D>()->setEnabled(true);
  g.frames(2);
  EXPECT_EQ(last(), "beCollided:tree1");
}

// ---- the physics relay keyed by scene, on hand-made objects ----

TEST_F(InteractionTest, SceneKeyedRelay) {
  // entered() is called directly with the scene name as its key, so the level9 rule can be tried
  // without loading level9 or letting physics find the contact. The relay stands at y = 2: bread
  // at 3.5 is too high above it, bread at 2.5 is taken.
  auto* relayObj = g.world.createObject("relay");
  relayObj->transform().setPosition({0, 2, 0});
  auto* relay = relayObj->addComponent<Trigger>();
  auto* container = g.world.createObject("gameContainer");
  relay->g = container;
  auto* bread = g.world.createObject("bread");
  bread->addComponent<engine::Rigidbody2D>();

  bread->transform().setPosition({0, 3.5f, 0});
  relay->entered("level9", *bread);  // 1.5 above: ignored
  EXPECT_FALSE(gd.isWin);
  EXPECT_EQ(bread->parent(), nullptr);
  bread->transform().setPosition({0, 2.5f, 0});
  relay->entered("level9", *bread);
  // On acceptance the bread becomes the relay's child and kinematic, so falling can no longer move
  // it from the place it is given. The win is checked after 1.1 s, not at once.
  EXPECT_EQ(bread->parent(), relayObj);
  EXPECT_TRUE(bread->getComponent<engine::Rigidbody2D>()->isKinematic());
  EXPECT_NEAR(bread->transform().position().x, -0.2f, 1e-4f);
  EXPECT_NEAR(bread->transform().position().y, -0.8f, 1e-4f);
  g.seconds(1.1f);
  EXPECT_TRUE(gd.isWin);
}

// In level4 an object tagged "game" loses the level on contact. Both effects are checked before
// any frame runs, so they have to take place inside entered().
TEST_F(InteractionTest, SceneKeyedRelayFailsOnTaggedObjectsInLevel4) {
  auto* relay = g.world.createObject("relay")->addComponent<Trigger>();
  auto* thing = g.world.createObject("thing");
  thing->setTag("game");
  relay->entered("level4", *thing);
  EXPECT_TRUE(thing->destroyed());
  EXPECT_TRUE(gd.isFail);
}

// ---- small behaviours ----

TEST(SmallBehaviours, ShakeDetection) {
  engine::World w;
  w.makeCurrent();
  auto* d = w.createObject("d")->addComponent<DetectShake>();
  d->start();
  EXPECT_FLOAT_EQ(d->shakeDetectionThreshold, 4.0f);
  EXPECT_FLOAT_EQ(d->lowPassFilterFactor, 1.0f / 60.0f);
  d->lowPassValue = {0, 0, -1};
  // At rest the reading equals the smoothed value, so the deviation is zero however many steps
  // pass.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(d->step({0, 0, -1}));
  // a jolt whose deviation from the smoothed value reaches length 2 counts
  EXPECT_TRUE(d->step({2.04f, 0, -1}));
  // The jolt may have shifted the smoothed value, so it is put back to rest. From there 1.9 gives
  // at most 1.9 x 1.9 = 3.61, below 4.
  d->lowPassValue = {0, 0, -1};
  EXPECT_FALSE(d->step({1.9f, 0, -1}));
}

TEST_F(InteractionTest, FallenStoneComesBackAndStays) {
  auto* stone = g.world.createObject("stone");
  stone->addComponent<engine::CircleCollider2D>();
  auto* body = stone->addComponent<engine::Rigidbody2D>();
  auto* fall = stone->addComponent<StoneFall>();
  fall->startPos = {1, 4, 0};
  stone->transform().setPosition({1, 4, 0});
  g.frames(1);
  float s = stone->transform().localScale().x;
  EXPECT_GE(s, 0.5f);
  EXPECT_LE(s, 1.0f);
  // Far enough down to count as fallen. The stone returns to within about 0.3 of startPos on each
  // axis, not exactly onto it, and turns kinematic; otherwise gravity would pull it down again
  // during the second that follows.
  stone->transform().setPosition({1, -10.5f, 0});
  g.frames(1);
  EXPECT_NEAR(stone->transform().position().x, 1, 0.31f);
  EXPECT_NEAR(stone->transform().position().y, 4, 0.31f);
  EXPECT_TRUE(body->isKinematic());
  float y = stone->transform().position().y;
  g.seconds(1);
  EXPECT_NEAR(stone->transform().position().y, y, 1e-4f);
}

TEST_F(InteractionTest, CoughOnlyWhileVisible) {
  auto* girl = g.find("girlslap1");
  auto* cough = girl->addComponent<GirlCough>();
  cough->cough();
  EXPECT_EQ(g.starts("coughgirl"), 0);
  // The girl's sprite is hidden at first, so the earlier cough() made no sound. Turning on the
  // renderer is the one thing changed between the two calls.
  girl->getComponent<engine::SpriteRenderer>()->setEnabled(true);
  cough->cough();
  EXPECT_EQ(g.starts("coughgirl"), 1);
}

TEST_F(InteractionTest, ArrowFillsInFiftyStepsAndClickThroughElements) {
  auto* arrow = g.world.createObject("arrow", g.find("GameUI"));
  arrow->addComponent<engine::RectTransform>();
  auto* img = arrow->addComponent<engine::UIImage>();
  arrow->addComponent<ArrowPush>();
  EXPECT_EQ(img->fillAmount(), 0.0f);
  g.seconds(0.5f);  // 25 physics steps
  // 25 of 50 steps make 0.5, and the tolerance of 0.021 admits one step of 0.02 either way. After
  // the further second 75 steps have passed, so the exact 1 below also shows that filling stops
  // when full.
  EXPECT_NEAR(img->fillAmount(), 0.5f, 0.021f);
  g.seconds(1.0f);
  EXPECT_EQ(img->fillAmount(), 1.0f);

  auto* events = engine::EventSystem::current(g.world);
  engine::Vec2 centre = arrow->getComponent<engine::RectTransform>()->screenCenter();
  // First shows that the arrow is hit at this point; without that, the miss after UIIgnoreRaycast
  // is added would prove nothing.
  EXPECT_EQ(events->raycastUI(centre), arrow);
  arrow->addComponent<UIIgnoreRaycast>();
  EXPECT_NE(events->raycastUI(centre), arrow);
}

TEST_F(InteractionTest, WorldPointUnderTheScreenWithLockedAxes) {
  auto* cam = engine::Camera::main(g.world);
  auto* bell = g.find("bell");
  engine::Vec2 screen = cam->worldToScreen({2, -1});
  engine::Vec3 free = Util::GetWorldPos(screen, bell, false, false);
  EXPECT_NEAR(free.x, 2, 1e-3f);
  EXPECT_NEAR(free.y, -1, 1e-3f);
  EXPECT_EQ(free.z, 0);
  // Mind the order of the flags: the third argument holds y and the fourth holds x. A held axis
  // takes the object's own world coordinate, the other still follows the screen point.
  engine::Vec3 lockedX = Util::GetWorldPos(screen, bell, false, true);
  EXPECT_NEAR(lockedX.x, bell->transform().position().x, 1e-3f);
  EXPECT_NEAR(lockedX.y, -1, 1e-3f);
  engine::Vec3 lockedY = Util::GetWorldPos(screen, bell, true, false);
  EXPECT_NEAR(lockedY.y, bell->transform().position().y, 1e-3f);

  engine::Vec3 rest = bell->transform().localPosition();
  Util::shake(bell);
  g.seconds(0.2f);
  EXPECT_NEAR(bell->transform().localPosition().x, rest.x, 1e-4f);  // vertical only
  g.seconds(0.3f);
  EXPECT_NEAR(bell->transform().localPosition().y, rest.y, 1e-4f);  // back in place
}

TEST_F(InteractionTest, LoopingPropsAndTheMosquito) {
  auto* arrow = g.world.createObject("arrowMove");
  arrow->transform().setPosition({1, 1, 0});
  auto* move = arrow->addComponent<ArrowMove>();
  move->XOffset = 2;
  auto* wheel = g.world.createObject("wheel")->addComponent<CarWheel>();
  auto* pulse = g.world.createObject("pulse");
  pulse->transform().setLocalScale({2, 2, 1});
  pulse->addComponent<shrinkEffect>();
  auto* mos = g.world.createObject("mosquitoObj")->addComponent<Mosquito>();
  g.frames(3);
  EXPECT_EQ(g.starts("mosquito"), 1);
  // Three frames turn the wheel by 60 degrees, 20 a frame.
  EXPECT_NEAR(wheel->transform().localRotation(), 60.0f, 1e-3f);
  float lo = 9, hi = 0, far = 0;
  for (int i = 0; i < 48; ++i) {  // 0.8 s
    g.frames(1);
    lo = std::min(lo, pulse->transform().localScale().x);
    hi = std::max(hi, pulse->transform().localScale().x);
    far = std::max(far, arrow->transform().position().x);
  }
  EXPECT_NEAR(lo, 1.6f, 0.05f);  // 0.8 of its start scale and back
  EXPECT_NEAR(hi, 2.0f, 0.05f);
  EXPECT_GT(far, 2.5f);  // on its way to x + 2
  // The arrow travels from x = 1 to x = 3 in small steps, so a fall of more than 1 within a single
  // frame can only be the jump back to its start.
  bool restarted = false;
  for (int i = 0; i < 30; ++i) {
    float before = arrow->transform().position().x;
    g.frames(1);
    restarted = restarted || arrow->transform().position().x < before - 1.0f;
  }
  EXPECT_TRUE(restarted);  // back to the start point, and on again
  g.seconds(4.0f);
  // About 5.35 s have run by now, 0.05 + 0.8 + 0.5 + 4, and the sound has started a second time.
  // Five more seconds after stopFly() must add no third start.
  EXPECT_EQ(g.starts("mosquito"), 2);
  mos->stopFly();
  g.seconds(5);
  EXPECT_EQ(g.starts("mosquito"), 2);
}

}  // namespace

// An object made interactive while playing, as the levels that hand out their things at the start
// do: its press and release reach the handler, a long hold included ("NAME", then "NAME_up"), and
// the drop record built in code sends its message when the thing is dragged from the bar onto its
// target.
TEST_F(InteractionTest, MadeInteractiveWhilePlayingHoldsAndDropsByItsRecords) {
  auto* root = g.find("sceneContainer");
  auto* window = g.world.createObject("heldWindow", g.find("sceneContainer/page0"));
  window->transform().setPosition({-5, 2, 0});
  window->addComponent<engine::BoxCollider2D>();
  auto* w = window->addComponent<ItemInteractable>();
  w->pickUpInteractive = PickUpInteractive{.methodName = "useItem", .param = "openWindow"};
  // A component added during play gets a frame to start up before it is pressed; its record is
  // filled in before that frame.
  g.frames(1);
  w->press();
  EXPECT_EQ(last(), "openWindow");
  g.seconds(1.0f);
  w->release();
  EXPECT_EQ(last(), "openWindow_up");

  auto* sponge = g.world.createObject("sponge", g.find("sceneContainer/page0"));
  sponge->transform().setPosition({-5, 3.2f, 0});
  sponge->addComponent<engine::BoxCollider2D>();
  auto* s = sponge->addComponent<ItemInteractable>();
  s->pickable = true;
  s->Icon = "props/key";
  // interactiveTarget is where the item must be dropped, methodTarget is the object that gets the
  // message. push_back stores a copy, so the record has to be complete before it is added to the
  // list.
  InteractiveTarget onTable;
  onTable.interactiveTarget = g.find("table");
  onTable.methodTarget = root;
  onTable.methodName = "useItem";
  onTable.param = "putSponge";
  onTable.consumable = true;
  s->interactiveTargets.push_back(onTable);
  g.frames(1);
  s->press();
  ASSERT_EQ(gd.pickedCount(), 1);
  EXPECT_FALSE(sponge->activeSelf());
  bar->slotDown(g.find("items/slot0"), screenOf("table"));
  bar->slotUp(g.find("items/slot0"), screenOf("table"));
  EXPECT_EQ(last(), "putSponge");
  EXPECT_EQ(gd.pickedCount(), 0);  // consumed

  // Taken off again while playing, it answers no more.
  g.world.destroy(w);
  g.frames(1);
  EXPECT_EQ(window->getComponent<ItemInteractable>(), nullptr);
}
namespace {

// The drop-target records are record fields: read with their defaults, and refused at load, with
// the file, the object and the record's place, when a path names nothing.
TEST(ItemInteractableRecords, AreReadFromTheSceneAndABadPathIsRefused) {
  lwtest::GameWorld g;
  std::string error;
  // The paths are resolved against the objects being built: "door" is found by its bare name
  // although it sits under sceneContainer. The file name passed along is what load errors are
  // prefixed with.
  ASSERT_TRUE(engine::SceneLoader::buildFromJson(g.world, R"({"objects": [
    {"name": "sceneContainer", "children": [
      {"name": "door"},
      {"name": "key", "components": [{"type": "ItemInteractable", "pickable": true,
         "pickUpInteractive": {"methodName": "useItem", "param": "getKey"},
         "interactiveTargets": [{"interactiveTarget": "door", "methodTarget": "sceneContainer",
                                 "methodName": "useItem", "param": "openDoor", "consumable": true}]}]}]}
  ]})", "scenes/records.json", error)) << error;
  auto* key = g.world.findAny("key")->getComponent<ItemInteractable>();
  ASSERT_TRUE(key->pickUpInteractive.has_value());
  EXPECT_EQ(key->pickUpInteractive->param, "getKey");
  // The record in the scene text leaves isLock out, so this reads the default.
  EXPECT_FALSE(key->pickUpInteractive->isLock);
  ASSERT_EQ(key->interactiveTargets.size(), 1u);
  EXPECT_EQ(key->interactiveTargets[0].interactiveTarget.get(), g.world.findAny("door"));
  EXPECT_EQ(key->interactiveTargets[0].methodTarget.get(), g.world.findAny("sceneContainer"));
  EXPECT_TRUE(key->interactiveTargets[0].consumable);

  EXPECT_FALSE(engine::SceneLoader::buildFromJson(g.world, R"({"objects": [
    {"name": "sceneContainer", "children": [
      {"name": "key", "components": [{"type": "ItemInteractable",
         "interactiveTargets": [{"interactiveTarget": "dor", "methodName": "useItem", "param": "openDoor"}]}]}]}
  ]})", "scenes/records.json", error));
  // The message leads from the file to the object's path, then the component, the field with its
  // index in the list and the field within the record, so a wrong name can be found in a long
  // scene file.
  EXPECT_NE(error.find("scenes/records.json: sceneContainer/key: ItemInteractable.interactiveTargets[0].interactiveTarget: "
                       "no object \"dor\" in the scene"),
            std::string::npos)
      << error;
}

}  // namespace
