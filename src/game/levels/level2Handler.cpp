#include "game/levels/level2Handler.h"

#include <cmath>
#include <numbers>

#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

void level2Handler::start() {
  startRoutine("loop", loop());
  if (sleepBubble) {
    tw::keyed::scaleTo(sleepBubble.get(), {{"scale", 1.2}, {"time", 1.0}, {"looptype", "pingPong"}});
  }
  GameManager::getInstance().playMusic("bgmusic1", false);
}

// The cat's dreams: redrawn on every third tick, so a state holds for at least 3 s.
engine::Routine level2Handler::loop() {
  for (;;) {
    co_await engine::seconds(1.0f);
    if (n % 3 == 0) {
      int draw = world().random().range(0, 1);
      dreaming = draw == 1;
      setActive(sleepZZZ, draw == 1);
    }
    ++n;
  }
}

void level2Handler::openView(int index) {
  if (index < 0 || index >= static_cast<int>(closets.size())) return;
  auto& view = closets[static_cast<std::size_t>(index)];
  if (view && !view->activeSelf()) playSound("openCloset");
  for (auto& c : closets) setActive(c, false);
  setActive(view, true);
  if (index < static_cast<int>(closetOpen.size())) closetOpen[static_cast<std::size_t>(index)] = true;
}

void level2Handler::movePillow() {
  if (!pillow1) return;
  auto* p = pillow1.get();
  playSound("push");  // the pillow answers the tap both ways
  if (!pillow1Moved) {
    pillow1Moved = true;
    setActive(bra, true);
    if (!keyGetted) setActive(key, true);
    lockFor(tw::moveX(p, p->transform().position().x + 1.0f, 0.4f).link(this));
  } else {
    pillow1Moved = false;
    engine::Ref<level2Handler> self(this);
    lockFor(tw::moveX(p, p->transform().position().x - 1.0f, 0.4f).link(this)).onComplete([self] {
      if (!self) return;
      setActive(self->bra, false);
      setActive(self->key, false);
    });
  }
}

void level2Handler::touchCloset1() { openView(0); }
void level2Handler::touchCloset2() { openView(1); }
void level2Handler::openDrawer() { openView(2); }

// The locked closet only rattles, and the noise wakes the cat.
void level2Handler::touchCloset3() {
  lockInput(true);
  engine::SceneObject* wardrobe = !closets.empty() && closets[0] ? closets[0]->parent() : nullptr;
  playSound("openfail");
  if (!wardrobe) {
    catAwaken();
    return;
  }
  engine::Ref<level2Handler> self(this);
  tw::shakeRotation(wardrobe, 0.3f, 30, 100, 90, true).link(this).onComplete([self] {
    if (self) self->catAwaken();
  });
}

void level2Handler::getKey() { keyGetted = true; }

void level2Handler::touchBra() {
  lockInput(true);
  girlComeAngry();
}

void level2Handler::touchCat() {
  lockInput(true);
  catAwaken();
}

void level2Handler::touchIpod() {
  if (dreaming) return;
  lockInput(true);
  catAwaken();
}

// The slap leaves the input lock clear: other taps still count until the level fails.
void level2Handler::touchMe() {
  if (meTouched) return;
  meTouched = true;
  earlySlap(girlSearch.get(), girlSlap1.get(), girlSlap2.get(), {.lock = false, .stopLoop = true});
}

void level2Handler::giveIpod() {
  setActive(girlSearch, false);
  setActive(girlMusic, true);
  lockInput(true);
  if (pillow1Moved) startRoutine("catStartJump", catStartJump());
  else startRoutine("musicWin", musicWin());
}

void level2Handler::catAwaken() {
  playSound("catunhappy");
  shakeRoot();
  setActive(catSleep, false);
  setActive(catAwake, true);
  setActive(sleepBubble, false);
  setActive(sleepZZZ, false);
  stopRoutine("loop");
  startGameFailed(Stop::Loop);
}

// The girl runs in from the side (0.4 s) and turns round angrily.
void level2Handler::girlComeAngry() {
  LevelHandler::girlComeAngry(girlSearch.get(), girlrun.get(), girlBack.get(), girlBackAngry.get(),
                              {.runTime = 0.4f, .hideRunOnTurn = false, .stop = Stop::Loop, .keepPose = true});
}

engine::Routine level2Handler::musicWin() {
  co_await engine::seconds(1.0f);
  setActive(girlMusic, false);
  setActive(girlHappy, true);
  startGameWin(1.0f, Stop::Loop);
  playSound("wow");
}

// The cat's spring at the bra: 1 s after the girl gets her music the smiling cat leaps over to
// her with the bra (0.6 s along a sine arc 3 units high), and 0.5 s after landing drops it.
engine::Routine level2Handler::catStartJump() {
  co_await engine::seconds(1.0f);
  // The leaping cat replaces the sleeping one, and it has snatched the bra from the bed.
  stopRoutine("loop");
  setActive(catSleep, false);
  setActive(bra, false);
  setActive(catSmile, true);
  playSound("cathappy");
  jumpTime = 0.6f;
  jumpHeight = 3.0f;
  startRoutine("catJump", catJump());
  if (catSmile && braDrop) {
    // The move carries the cat across; its height comes from the arc in catJump, which is why
    // only x is tweened (a height tween would fight the arc).
    float x = braDrop->transform().position().x;
    tw::moveX(catSmile.get(), x, 0.6f).link(this);
  }
}

engine::Routine level2Handler::catJump() {
  float timer = 0;
  while (timer <= jumpTime) {
    if (catSmile) {
      auto& t = catSmile->transform();
      float y = std::sin(std::numbers::pi_v<float> * timer / jumpTime) * jumpHeight;
      t.setLocalPosition({t.localPosition().x, y, 0});
    }
    timer += world().time().deltaTime;
    co_await nextPlayFrame();
  }
  startRoutine("catJumpOver", catJumpOver());
}

engine::Routine level2Handler::catJumpOver() {
  co_await engine::seconds(0.5f);
  if (catSmile && catSmile->childCount() > 0) catSmile->child(0)->setActive(false);
  if (!braDrop) co_return;
  braDrop->setActive(true);
  engine::Ref<level2Handler> self(this);
  tw::moveY(braDrop.get(), braDrop->transform().position().y - 0.8f, 0.3f).link(this).onComplete([self] {
    if (!self) return;
    setActive(self->girlMusic, false);
    setActive(self->girlUnHappy, true);
    self->startGameFailed(Stop::Loop);
  });
}

LW_LEVEL_HANDLER(level2Handler) {
  t.field("pillow1", &level2Handler::pillow1);
  t.field("key", &level2Handler::key);
  t.field("bra", &level2Handler::bra);
  t.field("girlSearch", &level2Handler::girlSearch);
  t.field("girlMusic", &level2Handler::girlMusic);
  t.field("girlHappy", &level2Handler::girlHappy);
  t.field("girlUnHappy", &level2Handler::girlUnHappy);
  t.field("girlSlap1", &level2Handler::girlSlap1);
  t.field("girlSlap2", &level2Handler::girlSlap2);
  t.field("girlrun", &level2Handler::girlrun);
  t.field("girlBack", &level2Handler::girlBack);
  t.field("girlBackAngry", &level2Handler::girlBackAngry);
  t.field("closets", &level2Handler::closets);
  t.field("catSleep", &level2Handler::catSleep);
  t.field("catAwake", &level2Handler::catAwake);
  t.field("sleepBubble", &level2Handler::sleepBubble);
  t.field("sleepZZZ", &level2Handler::sleepZZZ);
  t.field("catSmile", &level2Handler::catSmile);
  t.field("braDrop", &level2Handler::braDrop);
  t.field("ipod", &level2Handler::ipod);
  t.field("girlScare", &level2Handler::girlScare);
  t.field("heart", &level2Handler::heart);
  t.field("catTouched", &level2Handler::catTouched);
  t.field("jumping", &level2Handler::jumping);
  t.field("dreaming", &level2Handler::dreaming);
  t.field("meTouched", &level2Handler::meTouched);
  t.field("pillow1Moved", &level2Handler::pillow1Moved);
  t.field("keyGetted", &level2Handler::keyGetted);
  t.on("touchCloset1", &level2Handler::touchCloset1);
  t.on("touchCloset2", &level2Handler::touchCloset2);
  t.on("openDrawer", &level2Handler::openDrawer);
  t.on("touchCloset3", &level2Handler::touchCloset3);
  t.on("movePillow1", &level2Handler::movePillow);
  t.on("getKey", &level2Handler::getKey);
  t.on("touchBra", &level2Handler::touchBra);
  t.on("touchCat", &level2Handler::touchCat);
  t.on("touchIpod", &level2Handler::touchIpod);
  t.on("touchMe", &level2Handler::touchMe);
  t.on("giveIpod", &level2Handler::giveIpod);
  t.message("catAwaken", &level2Handler::catAwaken);
  t.message("girlComeAngry", &level2Handler::girlComeAngry);
}

}  // namespace game
