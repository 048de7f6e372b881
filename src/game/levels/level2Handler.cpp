#include "game/levels/level2Handler.h"

#include <cmath>
#include <numbers>

#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/levels/LevelKit.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;
using namespace levelkit;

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
  lockInput(true);
  auto* p = pillow1.get();
  if (!pillow1Moved) {
    pillow1Moved = true;
    setActive(bra, true);
    if (!keyGetted) setActive(key, true);
    tw::moveX(p, p->transform().position().x + 1.0f, 0.4f).link(this).onComplete([] { lockInput(false); });
  } else {
    pillow1Moved = false;
    engine::Ref<level2Handler> self(this);
    tw::moveX(p, p->transform().position().x - 1.0f, 0.4f).link(this).onComplete([self] {
      lockInput(false);
      if (!self) return;
      setActive(self->bra, false);
      setActive(self->key, false);
    });
  }
}

void level2Handler::useItem(const std::string& param) {
  if (GameData::getInstance().islock) return;

  if (param == "touchCloset1") {
    openView(0);
  } else if (param == "touchCloset2") {
    openView(1);
  } else if (param == "openDrawer") {
    openView(2);
  } else if (param == "touchCloset3") {
    // The locked closet only rattles, and the noise wakes the cat.
    lockInput(true);
    engine::SceneObject* wardrobe = !closets.empty() && closets[0] ? closets[0]->parent() : nullptr;
    playSound("openfail");
    if (wardrobe) {
      engine::Ref<level2Handler> self(this);
      tw::shakeRotation(wardrobe, 0.3f, 30, 100, 90, true).link(this).onComplete([self] {
        if (self) self->catAwaken();
      });
    } else {
      catAwaken();
    }
  } else if (param == "movePillow1") {
    movePillow();
  } else if (param == "getKey") {
    keyGetted = true;
  } else if (param == "touchBra") {
    lockInput(true);
    girlComeAngry();
  } else if (param == "touchCat") {
    lockInput(true);
    catAwaken();
  } else if (param == "touchIpod") {
    if (!dreaming) {
      lockInput(true);
      catAwaken();
    }
  } else if (param == "touchMe") {
    if (meTouched) return;
    // The slap leaves the input lock clear: other taps still count until the level fails.
    meTouched = true;
    setActive(girlSearch, false);
    stopRoutine("loop");
    setActive(girlSlap1, true);
    startRoutine("girlslap", girlslap());
    playSound("slap");
  } else if (param == "giveIpod") {
    setActive(girlSearch, false);
    setActive(girlMusic, true);
    lockInput(true);
    if (pillow1Moved) startRoutine("catStartJump", catStartJump());
    else startRoutine("musicWin", musicWin());
  }
}

void level2Handler::catAwaken() {
  playSound("catunhappy");
  shakeRoot();
  setActive(catSleep, false);
  setActive(catAwake, true);
  setActive(sleepBubble, false);
  setActive(sleepZZZ, false);
  stopRoutine("loop");
  startRoutine("gameFailed", gameFailedSeq());
}

void level2Handler::girlComeAngry() {
  setActive(girlSearch, false);
  startRoutine("girlBlurCome", girlBlurCome());
}

// The girl runs in from the side to where she turns round (0.4 s, linear, on real time).
engine::Routine level2Handler::girlBlurCome() {
  co_await engine::seconds(1.0f);
  if (!girlrun) co_return;
  girlrun->setActive(true);
  float x = girlBackAngry ? girlBackAngry->transform().position().x : girlrun->transform().position().x;
  engine::Ref<level2Handler> self(this);
  tw::moveX(girlrun.get(), x, 0.4f).ease(tw::Ease::Linear).setUpdate(true).link(this).onComplete([self] {
    if (!self) return;
    setActive(self->girlrun, false);
    setActive(self->girlBack, true);
    self->startRoutine("girlTurnBack", self->girlTurnBack());
  });
}

engine::Routine level2Handler::girlTurnBack() {
  co_await engine::seconds(1.0f);
  setActive(girlBack, false);
  setActive(girlBackAngry, true);
  playSound("angrydoubt");
  startRoutine("gameFailed", gameFailedSeq());
}

engine::Routine level2Handler::girlslap() {
  co_await engine::seconds(0.04f);
  setActive(girlSlap1, false);
  setActive(girlSlap2, true);
  shakeRoot();
  startRoutine("waitFailed", waitFailed());
}

engine::Routine level2Handler::waitFailed() {
  co_await engine::seconds(0.5f);
  if (auto* m = controller()) m->gameFailed();
}

engine::Routine level2Handler::gameFailedSeq() {
  co_await engine::seconds(1.0f);
  stopRoutine("loop");
  if (auto* m = controller()) m->gameFailed();
}

engine::Routine level2Handler::musicWin() {
  co_await engine::seconds(1.0f);
  setActive(girlMusic, false);
  setActive(girlHappy, true);
  startRoutine("gameWin", gameWinSeq());
  playSound("wow");
}

engine::Routine level2Handler::gameWinSeq() {
  co_await engine::seconds(1.0f);
  stopRoutine("loop");
  setActive(girlSearch, false);
  setActive(girlHappy, true);
  showHeart();
  if (auto* m = controller()) m->gameWin(false);
  playSound("giveheart");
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
    co_await engine::nextFrame();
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
    self->startRoutine("gameFailed", self->gameFailedSeq());
  });
}

LW_COMPONENT(level2Handler) {
  t.base<LevelHandler>();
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
  t.message("useItem", &level2Handler::useItem);
  t.message("catAwaken", &level2Handler::catAwaken);
  t.message("girlComeAngry", &level2Handler::girlComeAngry);
}

}  // namespace game
