/*
 * Moves the main camera between the marked pages of a wide level. After start, the opening routine
 * finds the buttons and camera and slides to the starting page; from then on clicks go through
 * turn, and level code through manualScene. Both set cPage before the slide begins, so page locks
 * and arrows already follow the new page. The global input lock is cleared by the callback given
 * to moveCamera.
 */
#include "game/interaction/SceneContainer.h"

#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

void SceneContainer::start() { startRoutine("opening", opening()); }

engine::Routine SceneContainer::opening() {
  co_await engine::endOfFrame();
  if (!btnLeft) btnLeft = world().findAny("GameUI/btnTurnLeft");
  if (!btnRight) btnRight = world().findAny("GameUI/btnTurnRight");
  // Keeps the listeners from being added a second time if the routine runs again.
  if (!buttonsHooked_) {
    buttonsHooked_ = true;
    engine::Ref<SceneContainer> self(this);
    if (auto* b = btnLeft ? btnLeft->getComponent<engine::Button>() : nullptr)
      b->addListener([self](engine::SceneObject*) { if (self) self->clickLeft(); });
    if (auto* b = btnRight ? btnRight->getComponent<engine::Button>() : nullptr)
      b->addListener([self](engine::SceneObject*) { if (self) self->clickRight(); });
  }
  cPage = startMarkNo;
  mainCam = world().find("Main Camera");
  checkArrow();
  auto& gd = GameData::getInstance();
  // The lock must be set before moveCamera, which may call its callback at once; the other order
  // would leave input locked.
  gd.islock = true;
  moveCamera(0.1f, [] { GameData::getInstance().islock = false; });
}

bool SceneContainer::markX(int index, float& x) const {
  // On failure x is left untouched, so callers must test the result first.
  if (index < 0 || index >= static_cast<int>(mapMarks.size()) || !mapMarks[index]) return false;
  x = mapMarks[index]->transform().position().x;
  return true;
}

void SceneContainer::moveCamera(float duration, std::function<void()> done) {
  float x = 0;
  if (!mainCam || !markX(cPage, x)) {
    if (done) done();  // nothing to move: arrive at once, so the lock never stays set
    return;
  }
  tw::moveX(mainCam.get(), x, duration).link(this).onComplete(std::move(done));
}

void SceneContainer::checkArrow() {
  int n = static_cast<int>(mapMarks.size());
  // With three markers, page 0 shows only the right button, page 1 both and page 2 only the left.
  // Without markers both are hidden.
  if (btnRight) btnRight->setActive(n > 0 && cPage < n - 1);
  if (btnLeft) btnLeft->setActive(n > 0 && cPage > 0);
}

void SceneContainer::turn(int delta) {
  auto& gd = GameData::getInstance();
  int target = cPage + delta;
  // A click during a slide or past either end changes no page; only the arrows are refreshed.
  if (!gd.islock && target >= 0 && target < static_cast<int>(mapMarks.size())) {
    GameManager::getInstance().playSfx("transition");
    cPage = target;
    engine::Ref<SceneContainer> self(this);
    gd.islock = true;
    moveCamera(0.1f, [self] {
      GameData::getInstance().islock = false;
      // Sent after the lock is cleared, so a handler that sets the lock again keeps it.
      if (self) self->object().sendMessage("indexChanged", self->cPage);
    });
  }
  checkArrow();
}

void SceneContainer::clickLeft() { turn(-1); }
void SceneContainer::clickRight() { turn(+1); }

void SceneContainer::manualScene(int index, bool keepLock) {
  cPage = index;
  // The lock is not set here: a caller that wants input blocked during the slide sets it
  // beforehand. An index without a marker leaves the camera in place and runs the callback at
  // once.
  moveCamera(0.3f, [keepLock] {
    if (!keepLock) GameData::getInstance().islock = false;
  });
  checkArrow();
}

LW_COMPONENT(SceneContainer) {
  t.field("mapMarks", &SceneContainer::mapMarks);
  t.field("startMarkNo", &SceneContainer::startMarkNo);
  t.field("btnLeft", &SceneContainer::btnLeft);
  t.field("btnRight", &SceneContainer::btnRight);
  t.field("cPage", &SceneContainer::cPage);
  t.message("clickLeft", &SceneContainer::clickLeft);
  t.message("clickRight", &SceneContainer::clickRight);
  t.message("checkArrow", &SceneContainer::checkArrow);
}

}  // namespace game
