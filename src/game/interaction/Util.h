// Static helpers shared by level handlers, menus and the intro comic.
#pragma once

#include <functional>

#include "engine/core/math.h"
#include "engine/scene/routine.h"
#include "engine/scene/scene.h"

namespace game {

struct Util {
  // A timed sequence that waits `delaySeconds` of game time (it stands still while the game is
  // paused) and then runs `action` once. Start it on the caller's own component:
  //   startRoutine("later", Util::DelayToInvokeDo([this] { ... }, 1.0f));
  // so that stopping the caller's routines cancels it.
  static engine::Routine DelayToInvokeDo(std::function<void()> action, float delaySeconds);

  // The point on the plane z = 0 under `screenPos` (pixels) seen by the main camera; with `lockx`
  // or `locky` that screen coordinate is taken from `dragobject`'s screen position instead.
  static engine::Vec3 GetWorldPos(engine::Vec2 screenPos, engine::SceneObject* dragobject, bool locky, bool lockx);

  // A short vertical shake of obj's local position (x 0, y 10) for 0.4 s.
  static void shake(engine::SceneObject* obj);
};

enum class MouseAxis { x = 0, y = 1 };

struct Helper {
  // The pointer's movement along an axis since the last frame, in pixels; 0 for any other value.
  static float GetMouseAxis(MouseAxis axis);
};

}  // namespace game
