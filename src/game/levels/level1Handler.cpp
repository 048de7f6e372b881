/*
 * Drives a request-and-delivery level with one routine and a set of tap handlers. The routine
 * calls request(), which sets currentRequirement and shows the bubble; the give handlers all go
 * through give(), which checks the delivered index against that value and the bubble's visibility.
 * One index, 0 to 2, selects the entry in given, the bubble's child and the item, so the three
 * must keep the same order. Boolean flags let each tap handler act only once.
 */
#include "game/levels/level1Handler.h"

#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {
constexpr int kItems = 3;
constexpr int kRequestEvery = 3;           // ticks of 1 s between two requests
constexpr float kBubblePop = 0.3f;         // the bubble scales up in
constexpr float kItemFadeIn = 1.0f;        // the requested thing appears in the bubble in
constexpr engine::Vec3 kBubbleScale{0.5f, 0.5f, 1.0f};
constexpr float kPropMove = 0.4f;          // a prop slides aside in
constexpr float kSlapFrame = 0.04f;
constexpr float kRunTime = 0.7f;
}  // namespace

void level1Handler::start() {
  startRoutine("loop", loop());
  GameManager::getInstance().playMusic("bgmusic1", false);
}

// A request stands for three ticks: one left unanswered at 4 s is replaced at 7 s, possibly by the
// same item, since only delivered items are excluded. The loop has no exit of its own and runs
// until the routine named "loop" is stopped.
engine::Routine level1Handler::loop() {
  co_await engine::seconds(1.0f);
  for (;;) {
    if (n % kRequestEvery == 0) request();
    ++n;
    co_await engine::seconds(1.0f);
  }
}

// Picks a thing that has not been given yet and pops the bubble up showing it.
void level1Handler::request() {
  // This also protects the draw below, which would spin forever once all three entries are true.
  if (given[0] && given[1] && given[2]) return;  // nothing left to ask for
  auto& rnd = world().random();
  int i;
  // Redraws until the index is free: with only the cell given, a 0 is thrown away and a 1 or 2 is
  // kept.
  do i = rnd.range(0, kItems - 1);
  while (given[i]);
  currentRequirement = i;
  if (!bubble) return;
  for (int c = 0; c < kItems && c < int(bubble->childCount()); ++c)
    if (auto* r = bubble->child(c)->getComponent<engine::SpriteRenderer>()) r->setColor({1, 1, 1, 0});
  bubble->setActive(true);
  bubble->transform().setLocalScale({0, 0, 0});
  tw::scale(bubble.get(), kBubbleScale, kBubblePop);
  if (i < int(bubble->childCount())) tw::color(bubble->child(i), {1, 1, 1, 1}, kItemFadeIn);
}

// The flag is set before the prop is checked, so the hidden item is revealed even when the prop is
// absent. The offset is relative: a pillow at x = 2.0 moved by -0.4 ends at 1.6.
void level1Handler::moveProp(bool& movedFlag, engine::SceneObject* prop, engine::SceneObject* revealed, float dx) {
  if (movedFlag) return;
  movedFlag = true;
  setActive(revealed, true);
  if (!prop) return;
  lockFor(tw::moveBy(prop, {dx, 0, 0}, kPropMove));
}

void level1Handler::give(int index, bool& onceFlag) {
  if (onceFlag) return;
  // Locks first and lets the outcome decide: only a right answer that leaves something to ask for
  // unlocks again.
  lockInput(true);
  onceFlag = true;
  // The visibility test matters because currentRequirement keeps its old value after a delivery.
  // If the request of 4 s is answered at 5 s, the bubble stays hidden until 7 s, and an item given
  // at 6 s loses.
  const bool asked = bubble && bubble->activeInHierarchy() && currentRequirement == index;
  if (!asked) {
    playSound("wrong");
    playSound("sigh");
    setActive(girlSearch.get(), false);
    setActive(bubble.get(), false);
    setActive(girlUnHappy.get(), true);
    startGameFailed(Stop::Loop);
    return;
  }
  given[index] = true;
  setActive(bubble.get(), false);
  playSound("ding");
  if (given[0] && given[1] && given[2]) showHeart();
  else lockInput(false);
}

// The loop is stopped here by name, so the win is started with Stop::None. The qualified call
// reaches the base class version; without the qualifier this method would call itself.
void level1Handler::showHeart() {
  lockInput(true);
  stopRoutine("loop");
  setActive(bubble.get(), false);
  setActive(girlSearch.get(), false);
  setActive(girlHappy.get(), true);
  LevelHandler::showHeart();
  startGameWin(1.0f, Stop::None, false);
  playSound("giveheart");
  playSound("wow");
}

void level1Handler::touchDraw() {
  if (drawTouched) return;
  lockInput(true);
  drawTouched = true;
  GameManager::getInstance().stopBGMusic();
  playSound("break");
  if (!draw) return;
  // The picture wobbles, tilts and drops; then the girl comes to see who did it.
  engine::Ref<level1Handler> self(this);
  // The steps run one after another, so the girl sets off 0.3 + 0.2 + 0.3 = 0.8 s after the tap.
  tw::sequence()
      .append(tw::shakeRotation(draw.get(), 0.3f, 30, 100, 90, true))
      .append(tw::localRotate(draw.get(), -5.0f, 0.2f))
      .append(tw::moveBy(draw.get(), {0, -1, 0}, 0.3f))
      .link(this)
      .onComplete([self] {
        if (!self) return;
        // She leaves her place: no more requests over the spot where she stood.
        self->stopRoutine("loop");
        setActive(self->bubble.get(), false);
        self->girlComeAngry(self->girlSearch.get(), self->girlRun.get(), self->girlBack.get(),
                            self->girlBackAngry.get(), {.runTime = kRunTime, .stop = Stop::Loop, .keepPose = true});
      });
}

// Each prop answers the tap the first time it moves: the pillows with a soft push, the tree with
// its leaves.
void level1Handler::moveTree() {
  // The flag has to be read before moveProp() sets it, or the sound would never play.
  if (!treeMoved) playSound("grass");
  moveProp(treeMoved, tree1.get(), lace.get(), 0.5f);
}
void level1Handler::movePillow1() {
  if (!pillow1Moved) playSound("push");
  moveProp(pillow1Moved, pillow1.get(), cell.get(), 0.7f);
}
void level1Handler::movePillow2() {
  if (!pillow2Moved) playSound("push");
  moveProp(pillow2Moved, pillow2.get(), lip.get(), -0.4f);
}
void level1Handler::giveCellPhone() { give(0, giveCell); }
void level1Handler::giveLipstick() { give(1, giveLip); }
void level1Handler::giveNecklace() { give(2, giveLace); }

// The slap leaves the input lock clear: other taps still count until the level fails.
void level1Handler::touchMe() {
  if (meTouched) return;
  meTouched = true;
  earlySlap(girlSearch.get(), girlSlap1.get(), girlSlap2.get(),
            {.frameDelay = kSlapFrame, .lock = false, .bubble = bubble.get(), .stopLoop = true});
}

// The strings are lookup names, separate from the C++ names: "giveCell" is both a bool field and
// the tap name that runs giveCellPhone().
LW_LEVEL_HANDLER(level1Handler) {
  t.field("bubble", &level1Handler::bubble);
  t.field("cell", &level1Handler::cell);
  t.field("lip", &level1Handler::lip);
  t.field("lace", &level1Handler::lace);
  t.field("pillow1", &level1Handler::pillow1);
  t.field("pillow2", &level1Handler::pillow2);
  t.field("tree1", &level1Handler::tree1);
  t.field("draw", &level1Handler::draw);
  t.field("girlSearch", &level1Handler::girlSearch);
  t.field("girlHappy", &level1Handler::girlHappy);
  t.field("girlUnHappy", &level1Handler::girlUnHappy);
  t.field("girlSlap1", &level1Handler::girlSlap1);
  t.field("girlSlap2", &level1Handler::girlSlap2);
  t.field("girlRun", &level1Handler::girlRun);
  t.field("girlBack", &level1Handler::girlBack);
  t.field("girlBackAngry", &level1Handler::girlBackAngry);
  t.field("girlScare", &level1Handler::girlScare);
  t.field("heart", &level1Handler::heart);
  t.field("currentRequirement", &level1Handler::currentRequirement);
  t.field("meTouched", &level1Handler::meTouched);
  t.field("treeMoved", &level1Handler::treeMoved);
  t.field("pillow1Moved", &level1Handler::pillow1Moved);
  t.field("pillow2Moved", &level1Handler::pillow2Moved);
  t.field("drawTouched", &level1Handler::drawTouched);
  t.field("giveCell", &level1Handler::giveCell);
  t.field("giveLip", &level1Handler::giveLip);
  t.field("giveLace", &level1Handler::giveLace);
  t.on("moveTree", &level1Handler::moveTree);
  t.on("movePillow1", &level1Handler::movePillow1);
  t.on("movePillow2", &level1Handler::movePillow2);
  t.on("giveCell", &level1Handler::giveCellPhone);
  t.on("giveLip", &level1Handler::giveLipstick);
  t.on("giveLace", &level1Handler::giveNecklace);
  t.on("touchMe", &level1Handler::touchMe);
  t.on("touchDraw", &level1Handler::touchDraw);
  t.message("showHeart", &level1Handler::showHeart);
}

}  // namespace game
