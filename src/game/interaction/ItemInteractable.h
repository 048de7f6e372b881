// ItemInteractable: a scene object the player can touch (it also needs a 2D collider). A press
// sends its message to the level handler at the root of the object's hierarchy and/or picks the
// object up into the item bar; the release sends the message again with "_up". Once picked up,
// the object's drop targets say what dropping it from the bar does.
//
// Scene data:
//   {"type": "ItemInteractable", "pickable": true, "Icon": "props/key",
//    "pickUpInteractive": {"methodName": "useItem", "param": "key", "isLock": true, "lockIndex": 1},
//    "interactiveTargets": [{"interactiveTarget": "door", "methodTarget": "sceneContainer",
//                            "methodName": "useItem", "param": "openDoor", "consumable": true,
//                            "isLock": false, "lockIndex": 0}]}
// The two kinds of record are record fields of the component registry: their object paths are
// scene paths like any other field's, and one that names nothing refuses the scene.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

namespace game {

class SceneContainer;

// The message an object sends when pressed and released.
struct PickUpInteractive {
  int lockIndex = 0;
  bool isLock = false;
  engine::ObjectRef methodTarget;  // overwritten at every press and release by the object's root
  std::string methodName;
  std::string param;
  int methodIndex = 0;                  // unused
  engine::ObjectRef interactiveTarget;  // unused
  bool consumable = false;              // unused
};
LW_DECLARE_RECORD(PickUpInteractive);

// One drop target of an item in the bar.
struct InteractiveTarget {
  engine::ObjectRef interactiveTarget;
  int lockIndex = 0;
  bool isLock = false;
  engine::ObjectRef methodTarget;
  std::string methodName;
  std::string param;
  bool consumable = false;
  int methodIndex = 0;  // unused
};
LW_DECLARE_RECORD(InteractiveTarget);

class ItemInteractable : public engine::Component, public engine::PointerHandler {
 public:
  bool pickable = false;
  std::string Icon;   // sprite shown in the item bar
  std::string param;  // free value for level handlers
  std::vector<InteractiveTarget> interactiveTargets;
  std::optional<PickUpInteractive> pickUpInteractive;
  engine::Ref<SceneContainer> sceneContainer;

  static constexpr const char* kPageLockLine = "Object is interactive with this, but not allowed on this page.";

  void start() override;
  void onPointerDown(const engine::PointerEvent&) override { press(); }
  void onPointerUp(const engine::PointerEvent&) override { release(); }

  void press();
  void release();
  void fakeClick() { press(); }
  void fakeUp() { release(); }

 private:
  bool hidden() const;
  bool pageAllows(bool isLock, int lockIndex) const;
};

// True when `s` has a character that is not white space.
bool hasText(const std::string& s);
// The current page of the level's navigator (0 when there is none).
int currentPage(const engine::Ref<SceneContainer>& nav);

// Sends `methodName` to `target`, with `param` as argument when it is not blank, else without one.
void sendRecordMessage(engine::SceneObject* target, const std::string& methodName, const std::string& param);

// Makes sure the main camera has a physics raycaster for pointer events on colliders.
void ensurePhysicsRaycaster(engine::World& world);

}  // namespace game
