// Paths: an object moved along a list of points, one straight leg after another, at a steady
// speed, with a callback as each leg ends and, if asked, turned to face the way it goes.
//
//   engine::tween::PathOptions o;
//   o.speed = 1;                      // world units per second, measured in x and y
//   o.loop = true;                    // round and round without end (close the path yourself)
//   o.faceLegs = true;                // world z angle = the leg's direction as each leg begins
//   o.onLeg = [this](int next) { ... };   // after each leg; `next` wraps to 0 after the last
//   auto t = engine::tween::path(spider, {start, a, b, c, start}, o);
//
// The path is a tween sequence of linear moves "to" each point (so it can be killed, paused,
// looped, and it ends quietly with its object). A leg of no length takes no time. The first
// point is where the first leg starts: the object is not moved there first, so pass its own
// position to begin where it stands. With faceLegs the object is turned to the first leg at once.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/tween/tween.h"

namespace engine::tween {

struct PathOptions {
  float speed = 1;
  bool loop = false;
  bool faceLegs = false;
  std::function<void(int nextLeg)> onLeg;
};

// Needs at least two points; with fewer it logs a warning and returns a tween that does nothing.
Tween path(SceneObject* obj, const std::vector<Vec3>& points, const PathOptions& options = {});

// The angle in degrees (counter-clockwise from +x) of a direction; 0 for a zero vector.
float angleOf(Vec2 direction);
// Turns `obj` (its world z angle) so that its +x axis points at `worldPoint`; nothing when it
// stands on that point.
void face(SceneObject* obj, Vec2 worldPoint);

}  // namespace engine::tween
