/*
 * Answers the named messages that reach a level's handler and plays the sequences that end a
 * level. useItem finds the parameter table of the handler's own type, filled at registration, and
 * calls the declared method. The sequences are chains of named routines with short waits between
 * them: poses change, the room may shake, and at the end gameWin or gameFailed is called on the
 * MainScript that GameData holds. The input lock also lives in GameData, so these sequences,
 * useItem and MainScript all act on the same flag. Scene objects needed after a wait are passed as
 * ObjectRef and tested again before use.
 */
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
void LevelHandler::lockInput(bool lock) { GameData::getInstance().islock = lock; }
void LevelHandler::setActive(engine::SceneObject* o, bool active) {
  if (o) o->setActive(active);
}
void LevelHandler::setShown(engine::SceneObject* g, bool show, Show how) {
  if (how == Show::Sprite) showHide(g, show);
  else setActive(g, show);
}
void LevelHandler::playSound(const std::string& name) { GameManager::getInstance().playSfx(name); }
// Null until MainScript::initData has stored itself in GameData, so callers test the result each
// time they use it.
MainScript* LevelHandler::controller() { return GameData::getInstance().main.get(); }

namespace {
// A static inside a function is built on first call, so the map is ready for handlers that
// register during static initialisation, whichever source file comes first.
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

// byName keeps a plain pointer to the table. That holds because std::map does not move its
// elements when others are inserted; a vector or a flat map here would leave dangling pointers.
// Adding a type a second time returns its existing table.
LevelParams& LevelParams::add(std::string name, std::type_index type) {
  auto& p = paramsByType()[type];
  byName()[std::move(name)] = &p;
  return p;
}

// typeid(*this) gives the most derived type, so a class derived from a registered handler needs a
// registration of its own: without one no table is found and its parameters are dropped.
void LevelHandler::useItem(const std::string& param) {
  const LevelParams* table = LevelParams::find(std::type_index(typeid(*this)));
  if (!table) return;
  auto it = table->entries.find(param);
  if (it != table->entries.end()) {
    // A declared parameter held back by the lock ends here and does not fall through to
    // `otherwise`.
    if (locked() && !it->second.evenLocked) return;
    it->second.call(*this, param);
    return;
  }
  if (table->otherwise && !locked()) table->otherwise(*this, param);
}

// Switches only the renderer; the object's active state is left as it is. An object without a
// SpriteRenderer is left unchanged.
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
  // A button that is already bound is kept; only an empty reference is filled from the navigator
  // on this same object.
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
      // Items are matched by name, not by identity, and one call takes out one entry: with two
      // items of the same name the second stays. The break is needed too, since erase invalidates
      // `it`.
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
  // Placed before the tween starts, because the rise changes only y and begins from wherever the
  // heart stands.
  if (auto* heart = world().find("heart")) heart->transform().setPosition(placeAt);
  showHeart();
}

void LevelHandler::stopFor(Stop stop) {
  // The closing routines call this from inside themselves, and Stop::All covers every routine of
  // the handler. Nothing after the call in those routines waits again; keep it that way when
  // adding steps.
  if (stop == Stop::All) stopAllRoutines();
  else if (stop == Stop::Loop) stopRoutine("loop");
}

// Does not set the input lock, so taps still count during `wait` unless the caller has locked;
// MainScript::gameWin locks at the end. If the level fails in the meantime, gameWin returns
// without effect.
void LevelHandler::startGameWin(float wait, Stop stop, bool heart) {
  startRoutine("gameWin", gameWinRoutine(wait, stop, heart));
}

void LevelHandler::startGameFailed(Stop stop) { startRoutine("gameFailed", gameFailedRoutine(stop)); }

engine::Routine LevelHandler::gameWinRoutine(float wait, Stop stop, bool heart) {
  co_await engine::seconds(wait);
  stopFor(stop);
  if (heart) {
    showHeart();
    playSound("giveheart");
  }
  if (auto* m = controller()) m->gameWin(false);
}

// The fail panel appears about 2 s after startGameFailed: 1 s here and 1 s more in
// MainScript::failSequence.
engine::Routine LevelHandler::gameFailedRoutine(Stop stop) {
  co_await engine::seconds(1.0f);
  stopFor(stop);
  if (auto* m = controller()) m->gameFailed();
}

void LevelHandler::shakeRoot() {
  tw::shakePosition(object().root(), 0.5f, 0.3f, 10, 90, false, true);
  // The rooms are drawn to the view's edges: while the room shakes, the main camera looks a little
  // closer (8 %: more than the shake's reach on every side), so no edge of the room comes into view.
  auto* cam = engine::Camera::main(world());
  if (!cam) return;
  // When a second shake interrupts the first, the camera is still zoomed, so the remembered size
  // must serve as the base. With base 5 and the camera at 4.6, reading the size afresh would zoom
  // to 4.232 and then settle at 4.6 for good.
  if (shakeZoom_.isActive()) shakeZoom_.kill();
  else shakeBaseSize_ = cam->orthographicSize;
  const float base = shakeBaseSize_, close = base * 0.92f;
  engine::Ref<engine::Camera> camRef(cam);
  auto set = [camRef](float v) {
    if (camRef) camRef->orthographicSize = v;
  };
  // The zoom in and the hold last 0.04 + 0.46 = 0.5 s, the length of the shake; only then does the
  // camera ease back over 0.2 s. The first step starts from the current size, so an interrupted
  // zoom does not jump.
  shakeZoom_ = tw::sequence()
                   .append(tw::value(cam->orthographicSize, close, 0.04f, set).ease(tw::Ease::Linear))
                   .appendInterval(0.46f)
                   .append(tw::value(close, base, 0.2f, set))
                   .link(&cam->object())
                   .link(this);
}

void LevelHandler::slap(engine::SceneObject* girlslap1, engine::SceneObject* girlslap2, bool playSound, Stop stop) {
  GameData::getInstance().islock = true;
  showHide(girlslap1, true);
  // The bool parameter hides the member function playSound in this scope, hence the direct call to
  // the game manager.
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
  caught(girlBack, girlangryback, angrymark, CaughtOptions{.stop = stop});
}

void LevelHandler::caught(engine::SceneObject* girlBack, engine::SceneObject* girlangryback,
                          engine::SceneObject* angrymark, const CaughtOptions& o) {
  lockInput(true);
  setShown(girlBack, false, o.show);
  setShown(girlangryback, true, o.show);
  setShown(angrymark, true, o.show);
  if (o.sound) playSound("angrydoubt");
  startGameFailed(o.stop);
}

void LevelHandler::earlySlap(engine::SceneObject* currentPose, engine::SceneObject* girlSlap1,
                             engine::SceneObject* girlSlap2, float frameDelay, engine::SceneObject* bubble,
                             bool stopLoop) {
  // The positional form only fills in the options; fields not named here, such as `lock`, keep
  // their defaults.
  earlySlap(currentPose, girlSlap1, girlSlap2,
            EarlySlapOptions{.frameDelay = frameDelay, .bubble = bubble, .stopLoop = stopLoop});
}

void LevelHandler::earlySlap(engine::SceneObject* currentPose, engine::SceneObject* girlSlap1,
                             engine::SceneObject* girlSlap2, const EarlySlapOptions& o) {
  if (o.lock) lockInput(true);
  setActive(currentPose, false);
  if (o.stopLoop) stopRoutine("loop");
  setActive(o.bubble, false);
  setActive(girlSlap1, true);
  startRoutine("girlslap", girlslapRoutine(girlSlap1, girlSlap2, o.frameDelay));
  playSound("slap");
}

engine::Routine LevelHandler::girlslapRoutine(engine::ObjectRef s1, engine::ObjectRef s2, float frameDelay) {
  // Zero is not the one-frame case: it goes through seconds(0).
  if (frameDelay < 0) co_await engine::nextFrame();
  else co_await engine::seconds(frameDelay);
  if (s1) s1->setActive(false);
  if (s2) s2->setActive(true);
  shakeRoot();
  startRoutine("waitFailed", waitFailedRoutine());
}

// Unlike gameFailedRoutine this stops no routines before failing. With the default delay
// gameFailed comes 0.04 + 0.5 = 0.54 s after the tap.
engine::Routine LevelHandler::waitFailedRoutine() {
  co_await engine::seconds(0.5f);
  if (auto* m = controller()) m->gameFailed();
}

void LevelHandler::girlComeAngry(engine::SceneObject* currentPose, engine::SceneObject* girlRun,
                                 engine::SceneObject* girlBack, engine::SceneObject* girlBackAngry, float runTime,
                                 bool hideRunOnTurn) {
  girlComeAngry(currentPose, girlRun, girlBack, girlBackAngry,
                AngryApproachOptions{.runTime = runTime, .hideRunOnTurn = hideRunOnTurn});
}

void LevelHandler::girlComeAngry(engine::SceneObject* currentPose, engine::SceneObject* girlRun,
                                 engine::SceneObject* girlBack, engine::SceneObject* girlBackAngry,
                                 const AngryApproachOptions& o) {
  if (!o.keepPose) setActive(currentPose, false);
  startRoutine("girlBlurCome", girlBlurComeRoutine(currentPose, girlRun, girlBack, girlBackAngry, o));
}

// The options are taken by value because the routine outlives the call that started it, and
// callers pass temporaries; a reference would dangle after the first wait. With the defaults and
// normal time scale, gameFailed follows after 1 + 0.7 + 1 + 1 = 3.7 s.
engine::Routine LevelHandler::girlBlurComeRoutine(engine::ObjectRef pose, engine::ObjectRef run, engine::ObjectRef back,
                                                  engine::ObjectRef angry, AngryApproachOptions o) {
  co_await engine::seconds(1.0f);
  if (!run) co_return;
  if (o.keepPose && pose) {  // she sets off: the run takes her place
    // Only x comes from the standing pose; the run keeps its own height and depth.
    engine::Vec3 at = run->transform().position();
    run->transform().setPosition({pose->transform().position().x, at.y, at.z});
    pose->setActive(false);
  }
  run->setActive(true);
  // Without an angry pose the target is the run's own x: she stays in place for `runTime`, and the
  // completion still carries the sequence on.
  float x = angry ? angry->transform().position().x : run->transform().position().x;
  engine::Ref<LevelHandler> self(this);
  tw::moveX(run.get(), x, o.runTime)
      .ease(tw::Ease::Linear)
      .setUpdate(true)
      .link(this)
      .onComplete([self, run, back, angry, o] {
        if (!self) return;
        setActive(back, true);
        setActive(run, false);
        self->startRoutine("girlTurnBack", self->girlTurnBackRoutine(run, back, angry, o));
      });
}

engine::Routine LevelHandler::girlTurnBackRoutine(engine::ObjectRef run, engine::ObjectRef back,
                                                  engine::ObjectRef angry, AngryApproachOptions o) {
  co_await engine::seconds(1.0f);
  if (o.hideRunOnTurn) setActive(run, false);
  setActive(back, false);
  setActive(angry, true);
  playSound("angrydoubt");
  startGameFailed(o.stop);
}

engine::WaitAwaiter LevelHandler::nextPlayFrame() {
  auto* w = engine::World::currentOrNull();
  // Any game time at all: the first frame in which the clock moves again.
  if (w && w->time().stopped()) return engine::seconds(1e-4f);
  return engine::nextFrame();
}

engine::tween::Tween LevelHandler::lockFor(engine::tween::Tween t) {
  // An inactive tween is handed back before the lock is set, since the lock is released only by
  // the tween's end.
  if (!t.isActive()) return t;
  lockInput(true);
  engine::Ref<LevelHandler> self(this);
  t.onEnd([self] {
    auto& gd = GameData::getInstance();
    // The lock is cleared, not restored to its earlier state. Of two overlapping tweens the first
    // to end opens the input: with 0.4 s and 1 s started together, it opens at 0.4 s. After a win
    // or a fail the lock has to stay, so the flags are tested first.
    if (self && !gd.isWin && !gd.isFail) gd.islock = false;
  });
  return t;
}

int LevelHandler::bindByName() { return engine::bindFieldsByName(*this); }

// Concrete handlers inherit these entries through the base<LevelHandler>() call in
// LevelTypeBuilder. useItem is virtual, so the message reaches an override if a handler has one.
LW_COMPONENT(LevelHandler) {
  t.field("btnTurnLeft", &LevelHandler::btnTurnLeft);
  t.field("btnTurnRight", &LevelHandler::btnTurnRight);
  t.field("n", &LevelHandler::n);
  t.message("useItem", &LevelHandler::useItem);
  t.message("showHeart", &LevelHandler::showHeart);
}

}  // namespace game
