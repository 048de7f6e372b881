/*
 * Builds one sequence that alternates a linear move for each leg with a callback that can turn the
 * object and report the next leg. The leg angles are computed once and shared with the callbacks,
 * which reach the object through a Ref.
 */
#include "engine/tween/path.h"

#include <cmath>
#include <memory>

#include "engine/core/log.h"

namespace engine::tween {

float angleOf(Vec2 d) {
  if (d.x == 0 && d.y == 0) return 0;
  return std::atan2(d.y, d.x) * 180.0f / 3.14159265358979f;
}

void face(SceneObject* obj, Vec2 worldPoint) {
  if (!obj) return;
  Vec2 d = worldPoint - obj->transform().position().xy();
  if (d.x == 0 && d.y == 0) return;
  obj->transform().setRotation(angleOf(d));
}

Tween path(SceneObject* obj, const std::vector<Vec3>& points, const PathOptions& options) {
  if (!obj || points.size() < 2) {
    logWarn("tween path: needs an object and at least two points");
    return Tween();
  }
  const int legs = static_cast<int>(points.size()) - 1;
  auto angles = std::make_shared<std::vector<float>>();
  for (int i = 0; i < legs; ++i) angles->push_back(angleOf((points[i + 1] - points[i]).xy()));
  // A zero or negative speed becomes 1, which keeps the division below valid.
  float speed = options.speed > 0 ? options.speed : 1;

  Ref<SceneObject> target(obj);
  Tween s = sequence();
  for (int i = 0; i < legs; ++i) {
    // Only x and y count: from (0, 0, 0) to (3, 4, 9) is 5 long and takes 2.5 at speed 2.
    float length = (points[i + 1] - points[i]).xy().length();
    s.append(move(obj, points[i + 1], length / speed).ease(Ease::Linear));
    int next = (i + 1) % legs;
    bool face = options.faceLegs;
    auto onLeg = options.onLeg;
    s.appendCallback([target, angles, next, face, onLeg] {
      if (face)
        if (SceneObject* o = target.get()) o->transform().setRotation((*angles)[static_cast<std::size_t>(next)]);
      if (onLeg) onLeg(next);
    });
  }
  if (options.faceLegs) obj->transform().setRotation(angles->front());
  if (options.loop) s.loops(-1, LoopType::Restart);
  s.link(obj);
  return s;
}

}  // namespace engine::tween
