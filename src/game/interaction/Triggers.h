// Trigger relays and draggable props: physics and pointer events of scene objects reach the level
// logic through these.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/scene.h"

namespace engine {
class Camera;
class Collider2D;
}  // namespace engine

namespace game {

// On a 2D trigger area: tells the level handler (the root of its hierarchy) when a collider with
// one of a few known names enters.
//   "boxClose": snaps the box onto the relay in 0.3 s ("push") and switches the relay's box
//               collider off; the relay named "crosscircle" also stops the box's dragging and
//               sends "boxPlaced".
//   "mopCollider", "booklv12", "floorHeight": "beCollided" with this relay's object.
//   "packupon", "tree1": "beCollided" with the entering object.
class Trigger2D : public engine::Component {
 public:
  void onTriggerEnter2D(engine::Collider2D* other) override;
};

// The relay of the physics-driven props, keyed by the active scene's name: reports to
// "gameContainer" or wins or fails the level directly. Runs on the 2D physics world.
class Trigger : public engine::Component {
 public:
  engine::ObjectRef g;  // "gameContainer"
  void start() override;
  void onTriggerEnter2D(engine::Collider2D* other) override;
  // The reaction to `entering` in scene `sceneName` (separate so it can be driven directly).
  void entered(const std::string& sceneName, engine::SceneObject& entering);
};

// Lets the player drag its object with the pointer, optionally along one axis between limits
// (relative to the start position; both 0 means no limits).
class DragMove : public engine::Component, public engine::PointerHandler {
 public:
  engine::Ref<engine::Camera> mainCam;
  float min = 0;
  float max = 0;
  bool lockX = false;
  bool lockY = false;
  engine::Vec3 startPos{};
  bool canDrag = true;
  bool startDrag = false;
  engine::Vec3 offsetPos{};

  void start() override;
  void onPointerDown(const engine::PointerEvent& e) override { pressed(e.screen); }
  void onDrag(const engine::PointerEvent& e) override { dragged(e.screen); }
  void onPointerUp(const engine::PointerEvent&) override { released(); }

  // Screen points in pixels (origin bottom-left).
  void pressed(engine::Vec2 screen);
  void dragged(engine::Vec2 screen);
  void released() { startDrag = false; }

  // Where the object goes for the pointer at world point p (the drag rule, without side effects
  // other than the offset becoming 0 on a locked axis).
  engine::Vec3 placeFor(engine::Vec2 p);

 private:
  engine::Vec2 toWorld(engine::Vec2 screen) const;
};

}  // namespace game
