// level12Handler: "level12", the book on the shelf. The girl's book lies on a wall shelf above her
// head and she stands below, looking up at it. Tilting the device slides the book along the shelf
// while it is higher than her head; once it slides off an end it falls. Landing on her head hurts
// her and the level is lost; landing on the floor makes it pickable, and handing it to her wins.
// A book that falls out of the room is lost too, and touching the girl earns a slap.
//
// Tilt comes from the device: a phone's accelerometer, a game controller's motion sensor, or the
// arrow keys in the desktop window (0.6 g). The hint in the top-left corner says so, lights the key
// of the side the book is being tilted to, and its two keys are themselves held with the mouse or a
// finger, so the level can be played without any sensor at all.
//
// One ending only: after a slap, a hit or a lost book, tilting no longer moves the book and
// neither a trigger nor the floor changes the level any more.
#pragma once

#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

// One of the hint's two on-screen keys: held down with the pointer it tilts the device that way,
// like the arrow key it shows.
class TiltKey : public engine::Component, public engine::PointerHandler {
 public:
  float direction = 1;  // -1 left, +1 right
  bool held = false;

  void onPointerDown(const engine::PointerEvent&) override { held = true; }
  void onPointerUp(const engine::PointerEvent&) override { held = false; }
  void onDisable() override { held = false; }
};

class level12Handler : public LevelHandler {
 public:
  engine::ObjectRef booklv12;      // the book: a dynamic body with its collider "booklv12"
  engine::ObjectRef girllookside;  // standing, looking at the book; carries a trigger relay
  engine::ObjectRef girlhead;      // marker: its height is the top of her head
  engine::ObjectRef floorHeight;   // trigger area on the floor, with a trigger relay
  engine::ObjectRef girlbehitup, girlcallout, girlstandhappy, girlslap1, girlslap2;
  engine::ObjectRef tiltHint;      // the on-screen hint; children "keyLeft" and "keyRight" (TiltKey)
  // Declared for the shared pose names; this level does not use them.
  engine::ObjectRef girlNormal, girlBack, girlangryback, girlbacktouch, girlUnHappy, girlcook, girlstand,
      girlwalk, floor2, angrymark;
  int radarParts = 0;

  float speed = 2;          // sliding speed factor
  bool bookPicked = false;  // the per-frame work has stopped (picked up, or lost out of the room)
  bool grounded = false;    // the book has reached the floor
  bool hitted = false;      // the book has hit the girl
  bool ended = false;       // an ending is under way: slap, hit or lost book

  static constexpr float kDeadZone = 0.1f;   // sideways tilt (g) that moves nothing
  static constexpr float kKeyTilt = 0.6f;    // an on-screen key tilts like an arrow key
  static constexpr float kLostBelow = -10.0f;

  void start() override;
  void update() override;
  // A frame only while the book is to move or turn, or the hint is to change: the book falls and
  // is dragged in frames its body and the input ask for anyway.
  double nextWake() const override;

  // A trigger relay reports the book entering it: g is the relay's object.
  void beCollided(engine::SceneObject* g);
  void touchMe();
  void getBook();
  void giveBook();

  // This frame's sideways tilt in g: the device's, plus the on-screen keys held; 0 inside the dead
  // zone, at most 1 either way.
  float sidewaysTilt() const;

 private:
  engine::Routine slapLater();
  engine::Routine hurtLater();
  void lostBook();
  void updateHint(float tilt, bool canSlide);
  bool hintSettled(float tilt, bool canSlide) const;  // updateHint would change nothing
  float heldKeys() const;
};

}  // namespace game
