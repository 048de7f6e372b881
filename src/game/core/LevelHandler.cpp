#include "game/core/LevelHandler.h"

#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/SceneContainer.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

bool LevelHandler::locked() { return GameData::getInstance().islock; }

namespace {
std::map<std::type_index, LevelParams>& paramsByType() {
  static std::map<std::type_index, LevelParams> m;
  return m;
}
}  // namespace

std::map<std::string, const LevelParams*, std::less<>>& LevelParams::byName() {
  static std::map<std::string, const LevelParams*, std::less<>> m;
  return m;
}

const LevelParams* LevelParams::find(std::type_index type) {
  auto& m = paramsByType();
  auto it = m.find(type);
  return it == m.end() ? nullptr : &it->second;
}

LevelParams& LevelParams::add(std::string name, std::type_index type) {
  auto& p = paramsByType()[type];
  byName()[std::move(name)] = &p;
  return p;
}

void LevelHandler::useItem(const std::string& param) {
  const LevelParams* table = LevelParams::find(std::type_index(typeid(*this)));
  if (!table) return;
  auto it = table->entries.find(param);
  if (it != table->entries.end()) {
    if (locked() && !it->second.evenLocked) return;
    it->second.call(*this, param);
    return;
  }
  if (table->otherwise && !locked()) table->otherwise(*this, param);
}


static void setSpriteVisible(engine::SceneObject* g, bool v) {
  if (!g) return;
  if (auto* r = g->getComponent<engine::SpriteRenderer>()) r->setEnabled(v);
}

void LevelHandler::showHide(engine::SceneObject* g, bool showOrHide) {
  if (!g) return;
  setSpriteVisible(g, showOrHide);
  if (auto* shadow = g->findChild("shadow")) setSpriteVisible(shadow, showOrHide);
}

void LevelHandler::showHideUI(bool show) {
  if (!btnTurnLeft || !btnTurnRight) {
    if (auto* nav = object().getComponent<SceneContainer>()) {
      if (!btnTurnLeft) btnTurnLeft = nav->btnLeft;
      if (!btnTurnRight) btnTurnRight = nav->btnRight;
    }
  }
  if (btnTurnLeft) btnTurnLeft->setActive(show);
  if (btnTurnRight) btnTurnRight->setActive(show);
  if (show) object().sendMessage("checkArrow");
}

void LevelHandler::changeScenePos(int index, bool keeplock) {
  auto* sc = world().find("sceneContainer");
  if (auto* nav = sc ? sc->getComponent<SceneContainer>() : nullptr) nav->manualScene(index, keeplock);
}

void LevelHandler::removeItem(engine::SceneObject* g) {
  auto& items = GameData::getInstance().itemPicked;
  if (g) {
    for (auto it = items.begin(); it != items.end(); ++it) {
      if (*it && (*it)->name() == g->name()) {
        items.erase(it);
        break;
      }
    }
  }
  if (auto* bar = world().find("items")) bar->sendMessage("refreshUI");
}

void LevelHandler::showHeart() {
  auto* heart = world().find("heart");
  if (!heart) return;
  setSpriteVisible(heart, true);
  tw::moveY(heart, 1.0f, 2.0f);
  tw::fade(heart, 0.0f, 2.0f);
}

void LevelHandler::showHeartAt(engine::Vec3 placeAt) {
  if (auto* heart = world().find("heart")) heart->transform().setPosition(placeAt);
  showHeart();
}

void LevelHandler::stopFor(Stop stop) {
  if (stop == Stop::All) stopAllRoutines();
  else if (stop == Stop::Loop) stopRoutine("loop");
}

void LevelHandler::startGameWin(float wait, Stop stop, bool heart) {
  startRoutine("gameWin", gameWinRoutine(wait, stop, heart));
}

void LevelHandler::startGameFailed(Stop stop) { startRoutine("gameFailed", gameFailedRoutine(stop)); }

engine::Routine LevelHandler::gameWinRoutine(float wait, Stop stop, bool heart) {
  co_await engine::seconds(wait);
  stopFor(stop);
  if (heart) {
    showHeart();
    GameManager::getInstance().playSfx("giveheart");
  }
  if (auto* m = GameData::getInstance().main.get()) m->gameWin(false);
}

engine::Routine LevelHandler::gameFailedRoutine(Stop stop) {
  co_await engine::seconds(1.0f);
  stopFor(stop);
  if (auto* m = GameData::getInstance().main.get()) m->gameFailed();
}

void LevelHandler::shakeRoot() { tw::shakePosition(object().root(), 0.5f, 0.3f, 10, 90, false, true); }

void LevelHandler::slap(engine::SceneObject* girlslap1, engine::SceneObject* girlslap2, bool playSound, Stop stop) {
  GameData::getInstance().islock = true;
  showHide(girlslap1, true);
  if (playSound) GameManager::getInstance().playSfx("slap");
  shakeRoot();
  startRoutine("slap", slapRoutine(girlslap1, girlslap2, stop));
}

engine::Routine LevelHandler::slapRoutine(engine::ObjectRef s1, engine::ObjectRef s2, Stop stop) {
  co_await engine::seconds(0.1f);
  showHide(s2.get(), true);
  showHide(s1.get(), false);
  startGameFailed(stop);
}

void LevelHandler::caught(engine::SceneObject* girlBack, engine::SceneObject* girlangryback,
                          engine::SceneObject* angrymark, Stop stop) {
  GameData::getInstance().islock = true;
  showHide(girlBack, false);
  showHide(girlangryback, true);
  showHide(angrymark, true);
  GameManager::getInstance().playSfx("angrydoubt");
  startGameFailed(stop);
}

void LevelHandler::earlySlap(engine::SceneObject* currentPose, engine::SceneObject* girlSlap1,
                             engine::SceneObject* girlSlap2, float frameDelay, engine::SceneObject* bubble,
                             bool stopLoop) {
  GameData::getInstance().islock = true;
  if (currentPose) currentPose->setActive(false);
  if (bubble) bubble->setActive(false);
  if (stopLoop) stopRoutine("loop");
  if (girlSlap1) girlSlap1->setActive(true);
  GameManager::getInstance().playSfx("slap");
  startRoutine("girlslap", girlslapRoutine(girlSlap1, girlSlap2, frameDelay));
}

engine::Routine LevelHandler::girlslapRoutine(engine::ObjectRef s1, engine::ObjectRef s2, float frameDelay) {
  if (frameDelay < 0) co_await engine::nextFrame();
  else co_await engine::seconds(frameDelay);
  if (s1) s1->setActive(false);
  if (s2) s2->setActive(true);
  shakeRoot();
  startRoutine("waitFailed", waitFailedRoutine());
}

engine::Routine LevelHandler::waitFailedRoutine() {
  co_await engine::seconds(0.5f);
  if (auto* m = GameData::getInstance().main.get()) m->gameFailed();
}

void LevelHandler::girlComeAngry(engine::SceneObject* currentPose, engine::SceneObject* girlRun,
                                 engine::SceneObject* girlBack, engine::SceneObject* girlBackAngry, float runTime,
                                 bool hideRunOnTurn) {
  if (currentPose) currentPose->setActive(false);
  startRoutine("girlBlurCome", girlBlurComeRoutine(girlRun, girlBack, girlBackAngry, runTime, hideRunOnTurn));
}

engine::Routine LevelHandler::girlBlurComeRoutine(engine::ObjectRef run, engine::ObjectRef back,
                                                  engine::ObjectRef angry, float runTime, bool hideRunOnTurn) {
  co_await engine::seconds(1.0f);
  if (!run) co_return;
  run->setActive(true);
  float x = angry ? angry->transform().position().x : run->transform().position().x;
  engine::Ref<LevelHandler> self(this);
  tw::moveX(run.get(), x, runTime)
      .ease(tw::Ease::Linear)
      .setUpdate(true)
      .link(this)
      .onComplete([self, run, back, angry, hideRunOnTurn] {
        if (!self) return;
        if (back) back->setActive(true);
        if (run) run->setActive(false);
        self->startRoutine("girlTurnBack", self->girlTurnBackRoutine(run, back, angry, hideRunOnTurn));
      });
}

engine::Routine LevelHandler::girlTurnBackRoutine(engine::ObjectRef run, engine::ObjectRef back,
                                                  engine::ObjectRef angry, bool hideRunOnTurn) {
  co_await engine::seconds(1.0f);
  if (hideRunOnTurn && run) run->setActive(false);
  if (back) back->setActive(false);
  if (angry) angry->setActive(true);
  GameManager::getInstance().playSfx("angrydoubt");
  startGameFailed();
}

int LevelHandler::bindByName() { return engine::bindFieldsByName(*this); }

LW_COMPONENT(LevelHandler) {
  t.field("btnTurnLeft", &LevelHandler::btnTurnLeft);
  t.field("btnTurnRight", &LevelHandler::btnTurnRight);
  t.field("n", &LevelHandler::n);
  t.message("useItem", &LevelHandler::useItem);
  t.message("showHeart", &LevelHandler::showHeart);
}

}  // namespace game
