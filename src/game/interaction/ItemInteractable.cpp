/*
 * Turns presses and releases on a scene object into messages for the root of its hierarchy, and
 * picks up pickable objects. Both paths first check the global input lock, the sprite's visibility
 * and the record's page lock. A pickup goes into GameData's picked list, from which the item bar
 * redraws itself and later reads the object's drop targets. The text, page and message helpers are
 * shared with the item bar, so that presses and drops follow the same rules.
 */
#include "game/interaction/ItemInteractable.h"

#include <cctype>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/interaction/SceneContainer.h"
#include "game/interaction/UIItemBar.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

bool hasText(const std::string& s) {
  // Read as unsigned char because std::isspace is undefined for negative values, which plain char
  // can give for non-ASCII text.
  for (unsigned char c : s)
    if (!std::isspace(c)) return true;
  return false;
}

int currentPage(const engine::Ref<SceneContainer>& nav) { return nav ? nav->cPage : 0; }

void sendRecordMessage(engine::SceneObject* target, const std::string& methodName, const std::string& param) {
  if (!target) return;
  // "useItem" with "key" sends useItem("key"); with a blank param it sends plain useItem, and with
  // both blank nothing is sent.
  if (hasText(param)) target->sendMessage(methodName, param);
  else if (hasText(methodName)) target->sendMessage(methodName);
}

// The scene keys of the records. methodTarget of PickUpInteractive is not among them: every press
// sets it to the object's root.
LW_RECORD(PickUpInteractive) {
  r.field("lockIndex", &PickUpInteractive::lockIndex);
  r.field("isLock", &PickUpInteractive::isLock);
  r.field("methodName", &PickUpInteractive::methodName);
  r.field("param", &PickUpInteractive::param);
  r.field("methodIndex", &PickUpInteractive::methodIndex);
  r.field("consumable", &PickUpInteractive::consumable);
}

LW_RECORD(InteractiveTarget) {
  r.field("interactiveTarget", &InteractiveTarget::interactiveTarget);
  r.field("lockIndex", &InteractiveTarget::lockIndex);
  r.field("isLock", &InteractiveTarget::isLock);
  r.field("methodTarget", &InteractiveTarget::methodTarget);
  r.field("methodName", &InteractiveTarget::methodName);
  r.field("param", &InteractiveTarget::param);
  r.field("consumable", &InteractiveTarget::consumable);
  r.field("methodIndex", &InteractiveTarget::methodIndex);
}

void ItemInteractable::start() {
  if (auto* sc = world().find("sceneContainer")) sceneContainer = sc->getComponent<SceneContainer>();
  ensurePhysicsRaycaster(world());
}

bool ItemInteractable::hidden() const {
  auto* r = object().getComponent<engine::SpriteRenderer>();
  // An object without a sprite renderer counts as visible, so bare collider areas can still be
  // pressed.
  return r && !r->enabled();
}

bool ItemInteractable::pageAllows(bool isLock, int lockIndex) const {
  // With isLock set and lockIndex 1, a press on page 0 is refused. Without isLock the index is
  // ignored.
  if (isLock && currentPage(sceneContainer) != lockIndex) {
    engine::logInfo(kPageLockLine);
    return false;
  }
  return true;
}

void ItemInteractable::press() {
  auto& gd = GameData::getInstance();
  if (gd.islock || hidden()) return;
  if (pickUpInteractive) {
    auto& p = *pickUpInteractive;
    // A refused page ends the whole press, so a pickable object is not picked up either.
    if (!pageAllows(p.isLock, p.lockIndex)) return;
    p.methodTarget = object().root();
    sendRecordMessage(p.methodTarget.get(), p.methodName, p.param);
  }
  // Tested after the message has gone out, so the handler runs while the object is still active
  // and not yet in the list.
  if (pickable) {
    if (gd.pickedCount() < UIItemBar::maxSlot) {
      // The object is switched off below, not destroyed, because the bar still needs its Icon and
      // interactiveTargets.
      gd.itemPicked.emplace_back(&object());
      // The bar draws from the picked list, so the item has to be added before this.
      if (auto* bar = UIItemBar::find(world())) bar->refreshUI();
      object().setActive(false);
      GameManager::getInstance().playSfx("pop");
    } else {
      UIItemBar::flashFull(world());
    }
  }
}

void ItemInteractable::release() {
  auto& gd = GameData::getInstance();
  if (gd.islock || hidden() || !pickUpInteractive) return;
  auto& p = *pickUpInteractive;
  if (!pageAllows(p.isLock, p.lockIndex)) return;
  p.methodTarget = object().root();
  // A press that sent "key" is released as "key_up". Without a param the release sends the same
  // bare message as the press, so the handler cannot tell them apart.
  if (hasText(p.param)) p.methodTarget->sendMessage(p.methodName, p.param + "_up");
  else if (hasText(p.methodName)) p.methodTarget->sendMessage(p.methodName);
}

LW_COMPONENT(ItemInteractable) {
  t.field("pickable", &ItemInteractable::pickable);
  t.field("Icon", &ItemInteractable::Icon);
  t.field("param", &ItemInteractable::param);
  t.field("sceneContainer", &ItemInteractable::sceneContainer);
  t.field("pickUpInteractive", &ItemInteractable::pickUpInteractive);
  t.field("interactiveTargets", &ItemInteractable::interactiveTargets);
  t.message("fakeClick", &ItemInteractable::fakeClick);
  t.message("fakeUp", &ItemInteractable::fakeUp);
}

}  // namespace game

namespace game {

void ensurePhysicsRaycaster(engine::World& world) {
  // Each ItemInteractable calls this from start; the check keeps a second raycaster from being
  // added.
  if (world.findComponent<engine::PhysicsRaycaster>()) return;
  if (auto* cam = world.find("Main Camera")) cam->addComponent<engine::PhysicsRaycaster>();
}

}  // namespace game
