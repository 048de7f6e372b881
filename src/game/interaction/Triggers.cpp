/*
 * Connects physics and pointer events to level logic. Trigger2D reports named colliders to the
 * root of its own hierarchy, while Trigger picks a reaction from the scene name and the entering
 * object, then messages the game container or ends the level through GameData's main. DragMove
 * keeps the grab offset and start position, and computes each new place from them as the pointer
 * moves. Trigger2D also reaches into DragMove to end a box's dragging once it is placed.
 */
#include "game/interaction/Triggers.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

// ---- Trigger2D ----

void Trigger2D::onTriggerEnter2D(engine::Collider2D* other) {
  if (!other) return;
  engine::SceneObject& entering = other->object();
  const std::string& name = entering.name();
  engine::SceneObject* root = object().root();
  if (name == "boxClose") {
    if (object().name() == "crosscircle") {
      // Stops the drag before the box glides into place; otherwise a pointer still held down would
      // keep pulling it away.
      if (auto* drag = entering.getComponent<DragMove>()) drag->canDrag = false;
      root->sendMessage("boxPlaced");
    }
    // With its collider off, the relay does not react to another box.
    if (auto* box = object().getComponent<engine::BoxCollider2D>()) box->setEnabled(false);
    tw::move(&entering, transform().position(), 0.3f);
    GameManager::getInstance().playSfx("push");
  } else if (name == "mopCollider" || name == "booklv12" || name == "floorHeight") {
    root->sendMessage("beCollided", &object());
  } else if (name == "packupon" || name == "tree1") {
    root->sendMessage("beCollided", &entering);
  }
}

// ---- Trigger ----

void Trigger::start() { g = world().find("gameContainer"); }

void Trigger::onTriggerEnter2D(engine::Collider2D* other) {
  if (other) entered(world().sceneName(), other->object());
}

// The first matching branch wins, and the scene matters as much as the name: "bread" wins level 11
// but sends "mouseHitBread" in level 14.
void Trigger::entered(const std::string& scene, engine::SceneObject& o) {
  const std::string& name = o.name();
  auto send = [this](const char* msg) {
    if (g) g->sendMessage(msg);
  };
  auto win = [] {
    if (auto* m = GameData::getInstance().main.get()) m->gameWin(false);
  };
  if ((scene == "level2" && name == "mouse") || (scene == "level14" && name == "bread")) {
    send("mouseHitBread");
  } else if (scene == "level16" && name == "hole") {
    send("dropInHole");
  } else if (scene == "level16" && name == "holecover") {
    send("dropOnCover");
  } else if (scene == "level21" && (name == "lopen" || name == "ropen")) {
    send("sawed");
  } else if (scene == "level11" && name == "bread") {
    win();
    o.setActive(false);
  } else if (scene == "level20" && name == "breadcollider") {
    win();
    if (o.parent()) o.parent()->setActive(false);
  } else if (scene == "level9" && name == "bread") {
    // Only bread at nearly the same height counts. A gap of 0.9 wins the level, while 1.0 or more
    // is ignored and leaves the bread as it was.
    if (std::fabs(o.transform().position().y - transform().position().y) >= 1.0f) return;
    // Physics must let go of the bread before it is attached, or gravity would carry it off again.
    if (auto* body = o.getComponent<engine::Rigidbody2D>()) body->setKinematic(true);
    o.setParent(&object(), true);
    o.transform().setPosition({-0.2f, -0.8f, 0});
    win();
  } else if (scene == "level4" && o.tag() == "game") {
    world().destroy(&o);
    if (auto* m = GameData::getInstance().main.get()) m->gameFailed();
  } else if (scene == "level4" && name == "bread") {
    o.setActive(false);
    win();
  }
}

// ---- DragMove ----

void DragMove::start() {
  if (auto* cam = world().find("Main Camera")) mainCam = cam->getComponent<engine::Camera>();
  startPos = transform().position();
}

engine::Vec2 DragMove::toWorld(engine::Vec2 screen) const {
  engine::Camera* cam = mainCam ? mainCam.get() : engine::Camera::main(world());
  return cam ? cam->screenToWorld(screen) : screen;
}

void DragMove::pressed(engine::Vec2 screen) {
  if (GameData::getInstance().islock) return;
  startDrag = true;
  engine::Vec2 p = toWorld(screen);
  auto pos = transform().position();
  // Remembers where the object was grabbed so it does not jump to the pointer: a press at (3, 2)
  // on an object at (2.5, 2) stores (0.5, 0).
  offsetPos = {p.x - pos.x, p.y - pos.y, 0};
}

engine::Vec3 DragMove::placeFor(engine::Vec2 p) {
  float x = p.x, y = p.y;
  if (lockX) {
    x = startPos.x;
    // The free-drag branch below subtracts the offset on both axes, so a locked one needs 0 to
    // stay at its start.
    offsetPos.x = 0;
  }
  if (lockY) {
    y = startPos.y;
    offsetPos.y = 0;
  }
  if (min == 0 && max == 0) {
    x -= offsetPos.x;
    y -= offsetPos.y;
  } else if (lockX) {
    // std::clamp needs its bounds in order, so min and max may be given either way round. With
    // start y = 1 and limits -2 and 3 the range is -1 to 4: a pointer at 5 grabbed 0.5 above the
    // object gives 4.5, held at 4.
    y = std::clamp(y - offsetPos.y, startPos.y + std::min(min, max), startPos.y + std::max(min, max));
  } else if (lockY) {
    x = std::clamp(x - offsetPos.x, startPos.x + std::min(min, max), startPos.x + std::max(min, max));
  }
  offsetPos.z = 0;
  return {x, y, 0};
}

void DragMove::dragged(engine::Vec2 screen) {
  // startDrag rejects drags whose press was refused by the lock, and canDrag is read on every
  // move, so clearing it stops a drag already under way.
  if (GameData::getInstance().islock || !canDrag || !startDrag) return;
  transform().setPosition(placeFor(toWorld(screen)));
}

LW_COMPONENT(Trigger2D) {}
LW_COMPONENT(Trigger) {}
LW_COMPONENT(DragMove) {
  t.field("min", &DragMove::min);
  t.field("max", &DragMove::max);
  t.field("lockX", &DragMove::lockX);
  t.field("lockY", &DragMove::lockY);
  t.field("canDrag", &DragMove::canDrag);
}

}  // namespace game
