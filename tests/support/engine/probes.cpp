// Test-only components for the engine test scene (assets/scenes/enginetest.json). They turn
// pointer events, routines, tweens and triggers into objects that appear, so play scripts can see
// each engine path with `expect active`.
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/play/play.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"

namespace enginetest {

using namespace engine;

// A click toggles `target` and plays the AudioSource on this object, if any; with an `error` text
// it also logs that as an error.
class ProbeTap : public Component, public PointerHandler {
 public:
  ObjectRef target;
  std::string error;
  int clicks = 0;
  void onPointerClick(const PointerEvent&) override { toggle(); }
  // Also a named message (buttons send it).
  void toggle() {
    ++clicks;
    if (!error.empty()) logError(error);
    if (target) target->setActive(!target->activeSelf());
    if (auto* a = object().getComponent<AudioSource>()) a->play();
  }
};

// Follows the pointer while dragged; when released within `radius` of `goal` (world), activates
// `target`.
class ProbeDrag : public Component, public PointerHandler {
 public:
  Vec2 goal;
  float radius = 0.5f;
  ObjectRef target;

  void onPointerDown(const PointerEvent& e) override {
    if (Camera* cam = Camera::main(world())) grab_ = transform().position().xy() - cam->screenToWorld(e.screen);
  }
  void onDrag(const PointerEvent& e) override {
    Camera* cam = Camera::main(world());
    if (!cam) return;
    Vec2 p = cam->screenToWorld(e.screen) + grab_;
    transform().setPosition({p.x, p.y, transform().position().z});
  }
  void onPointerUp(const PointerEvent&) override {
    if (target && Vec2::distance(transform().position().xy(), goal) <= radius) target->setActive(true);
  }

 private:
  Vec2 grab_;
};

// Activates `target` when a touch that is already down moves over the rectangle of `size` (world
// units) centred on this object: a stroke that passes over it before it is released.
class ProbeHover : public Component {
 public:
  Vec2 size{1, 1};
  ObjectRef target;
  void update() override {
    Input& in = Input::get();
    Camera* cam = Camera::main(world());
    if (!cam || in.touchCount() != 1 || in.touch().phase != TouchPhase::Moved) return;
    Vec2 p = cam->screenToWorld(in.touch().position) - transform().position().xy();
    if (std::abs(p.x) <= size.x / 2 && std::abs(p.y) <= size.y / 2 && target) target->setActive(true);
  }
};

// After `seconds` of game time, activates `target` (a routine started in start()).
class ProbeDelay : public Component {
 public:
  float seconds = 1;
  ObjectRef target;
  void start() override { startRoutine("reveal", reveal()); }

 private:
  Routine reveal() {
    co_await engine::seconds(seconds);
    if (target) target->setActive(true);
  }
};

// Moves this object to `to` over `duration` seconds from start(), then activates `target`.
class ProbeTween : public Component {
 public:
  Vec3 to;
  float duration = 1;
  ObjectRef target;
  void start() override {
    Ref<SceneObject> t = target;
    tween::move(&object(), to, duration).ease(tween::Ease::Linear).onComplete([t] {
      if (t) t->setActive(true);
    });
  }
};

// Activates `target` when a collider enters this object's trigger.
class ProbeTrigger : public Component {
 public:
  ObjectRef target;
  void onTriggerEnter2D(Collider2D*) override {
    if (target) target->setActive(true);
  }
};

// Watches the device sensors and keys every frame: a tilt to the left (x below -0.5 g), a shake
// (more than 2 g), the back key and a touch swipe of more than 200 pixels to the right each
// activate their object.
class ProbeSensors : public Component {
 public:
  ObjectRef tiltMark, shakeMark, backMark, swipeMark;
  void update() override {
    Input& in = Input::get();
    Vec3 a = in.acceleration();
    if (a.x < -0.5f && tiltMark) tiltMark->setActive(true);
    if (a.length() > 2.0f && shakeMark) shakeMark->setActive(true);
    if (in.backPressed() && backMark) backMark->setActive(true);
    if (in.touchCount() == 1) {
      Touch t = in.touch();
      if (t.phase == TouchPhase::Began) swipeStart_ = t.position.x;
      if (t.phase == TouchPhase::Ended && t.position.x - swipeStart_ > 200 && swipeMark) swipeMark->setActive(true);
    }
  }

 private:
  float swipeStart_ = 0;
};

LW_COMPONENT(ProbeSensors) {
  t.field("tiltMark", &ProbeSensors::tiltMark);
  t.field("shakeMark", &ProbeSensors::shakeMark);
  t.field("backMark", &ProbeSensors::backMark);
  t.field("swipeMark", &ProbeSensors::swipeMark);
}

LW_COMPONENT(ProbeTap) {
  t.field("target", &ProbeTap::target);
  t.field("error", &ProbeTap::error);
  t.message("toggle", &ProbeTap::toggle);
}
LW_COMPONENT(ProbeDrag) {
  t.field("goal", &ProbeDrag::goal);
  t.field("radius", &ProbeDrag::radius);
  t.field("target", &ProbeDrag::target);
}
LW_COMPONENT(ProbeHover) {
  t.field("size", &ProbeHover::size);
  t.field("target", &ProbeHover::target);
}
LW_COMPONENT(ProbeDelay) {
  t.field("seconds", &ProbeDelay::seconds);
  t.field("target", &ProbeDelay::target);
}
LW_COMPONENT(ProbeTween) {
  t.field("to", &ProbeTween::to);
  t.field("duration", &ProbeTween::duration);
  t.field("target", &ProbeTween::target);
}
LW_COMPONENT(ProbeTrigger) { t.field("target", &ProbeTrigger::target); }

// The engine test scene's "item bar": the slot of item X is the active object "slot_X".
[[maybe_unused]] static const bool slotFinderSet = [] {
  play::setItemSlotFinder([](SceneObject* item) -> SceneObject* {
    return item ? item->world().find("slot_" + item->name()) : nullptr;
  });
  return true;
}();

}  // namespace enginetest
