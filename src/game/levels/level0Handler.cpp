/*
 * Runs a scripted lesson as a chain of steps, where each player action hides one instruction box
 * and shows the next. start() launches a setup routine; after that, control arrives only through
 * the events and messages bound at the end of the file, and cStep records how far the lesson has
 * come. Two looping demonstrations run beside the steps, each a timed routine that starts a tween
 * whose completion starts the routine again. They share handMove1 and hand2StartPos, so one has to
 * be stopped before the other begins.
 */
#include "game/levels/level0Handler.h"

#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/ui/Localization.h"
#include "game/interaction/Triggers.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {
// One round of a demonstration is this pause plus one move, 2 seconds in all.
constexpr float kDemoPause = 1.0f;     // seconds between two demonstrations
constexpr float kDemoMove = 1.0f;      // seconds of one hand move
constexpr float kFadeToMenu = 2.0f;    // the last box's fade to black
}  // namespace

// Boxes are numbered from 1, so box(1) reads boxes[0] and box(8) reads boxes[7]. Numbers outside 1
// to 8 give nullptr, which showBox skips.
engine::SceneObject* level0Handler::box(int i) const {
  const engine::ObjectRef* boxes[kBoxes] = {&Intro1, &Intro2, &Intro3, &Intro4, &Intro5, &Intro6, &Intro7, &Intro8};
  return (i >= 1 && i <= kBoxes) ? boxes[i - 1]->get() : nullptr;
}

void level0Handler::showBox(int i, bool show) {
  if (auto* b = box(i)) b->setActive(show);
}

void level0Handler::start() { startRoutine("waitaframe", waitaframe()); }

engine::Routine level0Handler::waitaframe() {
  // The setup waits one frame, so it overrides whatever was set for the buttons, music and input
  // during the frame in which start() ran.
  co_await engine::nextFrame();
  showHideUI(false);
  GameManager::getInstance().playMusic("bgmusic1", false);
  lockInput(true);

  engine::Ref<engine::UIText>* texts[kBoxes] = {&txtIntro1, &txtIntro2, &txtIntro3, &txtIntro4,
                                                &txtIntro5, &txtIntro6, &txtIntro7, &txtIntro8};
  // The index counts from 0 but the text keys from 1: i = 0 fills txtIntro1 with the text of key
  // "txtIntro1".
  for (int i = 0; i < kBoxes; ++i)
    if (auto* t = texts[i]->get()) t->setText(Localization::Get("txtIntro" + std::to_string(i + 1)));
  if (txtNext1) txtNext1->setText(Localization::Get("txtNext1"));
  if (txtNext3) txtNext3->setText(Localization::Get("txtNext3"));
  if (txtNext8) txtNext8->setText(Localization::Get("txtNext8"));

  // Hiding all the boxes first makes the opening independent of which ones the scene left active.
  for (int i = 1; i <= kBoxes; ++i) showBox(i, false);
  cStep = 1;
  showBox(1, true);
}

// The buttons share this one handler and are told apart by object name; an object with another
// name only makes the click sound.
void level0Handler::stepOver(engine::SceneObject* g) {
  if (!g) return;
  playSound("click");
  auto& gd = GameData::getInstance();
  const std::string& name = g->name();
  if (name == "btnNext1") {
    cStep = 2;
    showBox(1, false);
    showBox(2, true);
    // Box 2 waits for a page turn, so the turn buttons and the input must be back before the
    // player can go on.
    showHideUI(true);
    lockInput(false);
  } else if (name == "btnNext3") {
    // Once the tree is in place the lesson has passed this point; going on would set cStep back to
    // 4 and start the drag demonstration again.
    if (isCollided) {
      stopDragDemo();
      return;
    }
    cStep = 4;
    showBox(3, false);
    showBox(4, true);
    lockInput(false);
    // Read before the first move, while the hand is still at its resting place; every round puts
    // it back here.
    if (hand4_2) hand2StartPos = hand4_2->transform().position();
    showHide(hand4_1.get(), true);
    showHide(hand4_2.get(), false);
    showHide(arrowPush1.get(), false);
    startRoutine("showhand2", showhand2());
  } else if (name == "btnNext8") {
    // The fade mask of the level controller on the root of the button's objects.
    MainScript* ms = g->root()->getComponent<MainScript>();
    // A button whose root carries no MainScript uses the running level's controller; with no mask
    // from either, the menu opens without a fade.
    if (!ms) ms = gd.main.get();
    engine::UIImage* mask = ms ? ms->mask.get() : nullptr;
    if (!mask) {
      world().loadScene("LevelMenu");
      return;
    }
    mask->object().setActive(true);
    // The callback captures nothing and asks for the world anew, so it does not depend on this
    // handler still existing when the fade ends.
    tw::fade(&mask->object(), 1.0f, kFadeToMenu).onComplete([] { engine::world().loadScene("LevelMenu"); });
    // Called while the fade is still running, so the preparation can use those 2 seconds.
    world().prepareScene("LevelMenu");
  }
}

// Any page turn counts, whichever page it leads to, but only in steps 2 and 6. cStep moves on at
// once, so a second turn does not repeat the change; in other steps just cIndex is updated.
void level0Handler::indexChanged(int cPos) {
  cIndex = cPos;
  if (cStep == 2) {
    cStep = 3;
    showBox(2, false);
    showBox(3, true);
    showHideUI(false);
    lockInput(true);
  } else if (cStep == 6) {
    // Unlike step 3, the input is not locked here, because the player has to drag the key out of
    // the bar while box 7 is showing.
    cStep = 7;
    showBox(6, false);
    showHideUI(false);
    showBox(7, true);
    showHide(hand7_1.get(), true);
    showHide(hand7_2.get(), false);
    showHide(arrowPush2.get(), false);
    // The shared start position now belongs to hand7_2. The drag demonstration that used it before
    // was ended by beCollided.
    if (hand7_2) hand2StartPos = hand7_2->transform().position();
    startRoutine("giveGirl", giveGirl());
  }
}

// Reacts once, to the tree alone: isCollided turns away repeated reports, which would otherwise
// set cStep back to 5.
void level0Handler::beCollided(engine::SceneObject* g) {
  if (!g || g->name() != "tree1" || isCollided) return;
  playSound("grass");  // the tree bumps into its place
  // Without this the player could pull the tree out of its place again.
  if (auto* drag = g->getComponent<DragMove>()) drag->canDrag = false;
  showHide(tree1fake.get(), false);
  stopDragDemo();
  isCollided = true;
  cStep = 5;
  showBox(5, true);
  if (key)
    if (auto* c = key->getComponent<engine::Collider2D>()) c->setEnabled(true);
  showBox(4, false);
}

void level0Handler::pickKey() {
  // Step 6 makes indexChanged answer the next page turn, and the turn buttons return for that
  // purpose.
  cStep = 6;
  showBox(5, false);
  showHideUI(true);
  showBox(6, true);
}

void level0Handler::giveKey() {
  playSound("ding");
  showBox(7, false);
  // The flag also stops a move that completes later from starting another round of giveGirl.
  isGiven = true;
  stopGiveDemo();
  showHide(girlAwkard.get(), false);
  showHide(girlbow.get(), true);
  showHide(askKey.get(), false);
  playSound("xiexie");
  cStep = 8;
  showBox(8, true);
}

// The demonstration stops at once, even halfway through a move; its hand leaves with its box.
void level0Handler::stopDragDemo() {
  // Both calls are needed. During the pause only the routine exists; during the move the routine
  // has already ended and only the tween is left, and its completion would start the next round.
  stopRoutine("showhand2");
  handMove1.kill();
  showHide(hand4_1.get(), false);
  showHide(hand4_2.get(), false);
  showHide(arrowPush1.get(), false);
}

// Same pairing as stopDragDemo, for the routine and tween of box 7.
void level0Handler::stopGiveDemo() {
  stopRoutine("giveGirl");
  handMove1.kill();
  showHide(hand7_1.get(), false);
  showHide(hand7_2.get(), false);
  showHide(arrowPush2.get(), false);
}

// One round: the pressing hand shows during the pause, then the dragging hand and arrow replace it
// for the move. The routine ends as soon as the tween is started.
engine::Routine level0Handler::showhand2() {
  co_await engine::seconds(kDemoPause);
  if (isCollided || !hand4_2) co_return;
  showHide(hand4_2.get(), true);
  showHide(arrowPush1.get(), true);
  showHide(hand4_1.get(), false);
  hand4_2->transform().setPosition(hand2StartPos);
  // The callback may run after the handler is gone; the Ref lets it notice that, where a plain
  // this could not.
  engine::Ref<level0Handler> self(this);
  // One unit to the left at even speed: from x = 3 the hand reaches x = 2 after 1 second.
  handMove1 = tw::moveX(hand4_2.get(), hand2StartPos.x - 1.0f, kDemoMove)
                  .ease(tw::Ease::Linear)
                  .link(this)
                  .onComplete([self] {
                    if (!self) return;
                    if (self->hand4_2) self->hand4_2->transform().setPosition(self->hand2StartPos);
                    if (self->isCollided) return;
                    self->showHide(self->hand4_1.get(), true);
                    self->showHide(self->hand4_2.get(), false);
                    self->showHide(self->arrowPush1.get(), false);
                    // Starting the next round under the same name keeps it within reach of
                    // stopRoutine("showhand2").
                    self->startRoutine("showhand2", self->showhand2());
                  });
}

// Works like showhand2, but the hand is put back at the end of a round instead of also at its
// beginning.
engine::Routine level0Handler::giveGirl() {
  co_await engine::seconds(kDemoPause);
  if (!hand7_2) co_return;
  showHide(hand7_2.get(), true);
  showHide(arrowPush2.get(), true);
  showHide(hand7_1.get(), false);
  engine::Ref<level0Handler> self(this);
  // Diagonal, from the bar up towards the girl: a start of (1, -3) leads to (3, -1). The target z
  // is 0 whatever the start had; the reset to hand2StartPos restores it.
  handMove1 = tw::move(hand7_2.get(), {hand2StartPos.x + 2.0f, hand2StartPos.y + 2.0f, 0.0f}, kDemoMove)
                  .ease(tw::Ease::Linear)
                  .link(this)
                  .onComplete([self] {
                    if (!self || self->isGiven) return;
                    self->showHide(self->hand7_1.get(), true);
                    self->showHide(self->hand7_2.get(), false);
                    self->showHide(self->arrowPush2.get(), false);
                    if (self->hand7_2) self->hand7_2->transform().setPosition(self->hand2StartPos);
                    self->startRoutine("giveGirl", self->giveGirl());
                  });
}

// Ties names to members. The strings are what the fields, events and messages are known by
// outside, so renaming a C++ member must leave its string as it is.
LW_LEVEL_HANDLER(level0Handler) {
  t.field("Intro1", &level0Handler::Intro1);
  t.field("Intro2", &level0Handler::Intro2);
  t.field("Intro3", &level0Handler::Intro3);
  t.field("Intro4", &level0Handler::Intro4);
  t.field("Intro5", &level0Handler::Intro5);
  t.field("Intro6", &level0Handler::Intro6);
  t.field("Intro7", &level0Handler::Intro7);
  t.field("Intro8", &level0Handler::Intro8);
  t.field("txtIntro1", &level0Handler::txtIntro1);
  t.field("txtIntro2", &level0Handler::txtIntro2);
  t.field("txtIntro3", &level0Handler::txtIntro3);
  t.field("txtIntro4", &level0Handler::txtIntro4);
  t.field("txtIntro5", &level0Handler::txtIntro5);
  t.field("txtIntro6", &level0Handler::txtIntro6);
  t.field("txtIntro7", &level0Handler::txtIntro7);
  t.field("txtIntro8", &level0Handler::txtIntro8);
  t.field("txtNext1", &level0Handler::txtNext1);
  t.field("txtNext2", &level0Handler::txtNext2);
  t.field("txtNext3", &level0Handler::txtNext3);
  t.field("txtNext4", &level0Handler::txtNext4);
  t.field("txtNext5", &level0Handler::txtNext5);
  t.field("txtNext6", &level0Handler::txtNext6);
  t.field("txtNext7", &level0Handler::txtNext7);
  t.field("txtNext8", &level0Handler::txtNext8);
  t.unused({"txtNext2", "txtNext4", "txtNext5", "txtNext6", "txtNext7"});  // only boxes 1, 3 and 8 have a button
  t.field("hand4_1", &level0Handler::hand4_1);
  t.field("hand4_2", &level0Handler::hand4_2);
  t.field("arrowPush1", &level0Handler::arrowPush1);
  t.field("hand7_1", &level0Handler::hand7_1);
  t.field("hand7_2", &level0Handler::hand7_2);
  t.field("arrowPush2", &level0Handler::arrowPush2);
  t.field("tree1", &level0Handler::tree1);
  t.field("tree1fake", &level0Handler::tree1fake);
  t.field("key", &level0Handler::key);
  t.field("askKey", &level0Handler::askKey);
  t.field("girlAwkard", &level0Handler::girlAwkard);
  t.field("girlbow", &level0Handler::girlbow);
  // Progress values are registered as well; hand2StartPos and handMove1 are not, since they are
  // set while the demonstrations run.
  t.field("cStep", &level0Handler::cStep);
  t.field("isCollided", &level0Handler::isCollided);
  t.field("isGiven", &level0Handler::isGiven);
  t.field("cIndex", &level0Handler::cIndex);
  t.on("pickKey", &level0Handler::pickKey);
  t.on("giveKey", &level0Handler::giveKey);
  t.ignore("touchMe");  // the girl can be tapped, but the tutorial does not answer it
  t.message("stepOver", &level0Handler::stepOver);
  t.message("beCollided", &level0Handler::beCollided);
  t.message("indexChanged", &level0Handler::indexChanged);
}

}  // namespace game
