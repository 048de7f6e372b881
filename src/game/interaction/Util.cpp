/*
 * Stateless helpers: a delayed call, a screen-to-world conversion, a shake and a pointer delta;
 * the camera and the input are looked up on every call.
 */
#include "game/interaction/Util.h"

#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"

namespace game {

// The parameters are taken by value so that they live in the coroutine's frame across the wait.
engine::Routine Util::DelayToInvokeDo(std::function<void()> action, float delaySeconds) {
  co_await engine::seconds(delaySeconds);
  if (action) action();
}

engine::Vec3 Util::GetWorldPos(engine::Vec2 screenPos, engine::SceneObject* dragobject, bool locky, bool lockx) {
  auto* cam = engine::Camera::main();
  if (!cam) return {};
  // Locks apply in pixels, before the conversion: pointer (300, 200) with lockx and the object at
  // screen x 120 converts (120, 200).
  if (dragobject) {
    engine::Vec2 own = cam->worldToScreen(dragobject->transform().position().xy());
    if (lockx) screenPos.x = own.x;
    if (locky) screenPos.y = own.y;
  }
  // The camera is orthographic and looks along -z: the ray through a screen point crosses z = 0
  // at the point screenToWorld gives.
  engine::Vec2 w = cam->screenToWorld(screenPos);
  return {w.x, w.y, 0};
}

void Util::shake(engine::SceneObject* obj) {
  if (!obj) return;
  engine::tween::keyed::shakePosition(obj, {{"amount", engine::Vec3{0, 10, 0}}, {"time", 0.4}});
}

float Helper::GetMouseAxis(MouseAxis axis) {
  auto& in = engine::Input::get();
  // Two fingers at once count as no movement.
  if (in.touchCount() != 1) return 0;
  auto d = in.touch().deltaPosition;
  switch (axis) {
    case MouseAxis::x: return d.x;
    case MouseAxis::y: return d.y;
  }
  return 0;
}

}  // namespace game
