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
// Object paths inside the records are looked up in the item's own hierarchy first ("door",
// "sceneContainer/room/door"), then in the whole scene; one that names nothing is reported.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

class ItemInteractable : public engine::Component, public engine::PointerHandler {
 public:
  bool pickable = false;
  std::string Icon;   // sprite shown in the item bar
  std::string param;  // free value for level handlers
  std::vector<InteractiveTarget> interactiveTargets;
  std::optional<PickUpInteractive> pickUpInteractive;
  engine::Ref<SceneContainer> sceneContainer;

  static constexpr const char* kPageLockLine = "Object is interactive with this, but not allowed on this page.";

  void onFieldsLoaded() override;
  void start() override;
  void onPointerDown(const engine::PointerEvent&) override { press(); }
  void onPointerUp(const engine::PointerEvent&) override { release(); }

  void press();
  void release();
  void fakeClick() { press(); }
  void fakeUp() { release(); }

  // Record paths read from the scene, resolved in onFieldsLoaded.
  struct PendingPaths {
    std::string interactiveTarget, methodTarget;
  };
  std::vector<PendingPaths> pendingTargetPaths;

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
