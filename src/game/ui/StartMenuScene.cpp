/*
 * Drives an endless chain of poses by switching scene objects on and off, each step starting the
 * next. The rests are routines, while the walks and the short sideways sit end in tween callbacks.
 * A random draw in startPlay leads either through standInRoom and leaveStand or straight to
 * comeBack, where both ways meet before sitDown starts the round again. `trnd` serves in turn as
 * the drawn choice and as the seconds to rest. Beside the chain, update only swaps the walk
 * pictures.
 */
#include "game/ui/StartMenuScene.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace game {

namespace {
void show(engine::ObjectRef& o, bool on) {
  if (o) o->setActive(on);
}
float xOf(const engine::ObjectRef& o) { return o ? o->transform().position().x : 0.0f; }
}  // namespace

// The cast drops the fraction: a draw of 5.8 rests 5 seconds.
int StartMenuScene::restTime() { return static_cast<int>(world().random().range(4.0f, 7.0f)); }

// Only x is taken from the marker; the pose keeps its own height, since the pictures may stand at
// different ones.
void StartMenuScene::place(engine::SceneObject* pose, engine::SceneObject* marker) {
  if (!pose || !marker) return;
  engine::Vec3 p = pose->transform().position();
  pose->transform().setPosition({marker->transform().position().x, p.y, 0});
}

void StartMenuScene::walkTo(engine::SceneObject* marker, void (StartMenuScene::*next)()) {
  if (!girlwalk) return;
  const float from = xOf(girlwalk);
  const float to = marker ? marker->transform().position().x : from;
  // She faces the way she walks (the picture faces right); the distance is in world units, the
  // speed in canvas units.
  engine::Vec3 s = girlwalk->transform().localScale();
  // The sign is put on the absolute scale, so the facing does not depend on the previous walk.
  girlwalk->transform().setLocalScale({to < from ? -std::abs(s.x) : std::abs(s.x), s.y, s.z});
  engine::Vec3 lossy = girlwalk->transform().lossyScale();
  // Dividing the world scale by her own scale leaves that of her parents. With 0.01 left, 240
  // canvas units a second are 2.4 world units, and a way of 12 units takes 5 seconds.
  const float unitsPerCanvas = std::abs(lossy.y) > 0 ? std::abs(lossy.y / s.y) : 1.0f;
  const float seconds = std::abs(to - from) / std::max(1.0f, walkSpeed * unitsPerCanvas);
  // The floor of 0.1 seconds also covers a missing marker, where the distance is 0: `next` still
  // follows and the chain goes on.
  engine::tween::moveX(girlwalk.get(), to, std::max(0.1f, seconds))
      .ease(engine::tween::Ease::Linear)
      .link(this)
      .onComplete([this, next] { (this->*next)(); });
}

void StartMenuScene::start() {
  engine::bindFieldsByName(*this);
  show(girlsitside, false);
  trnd = restTime();
  startRoutine("startPlay", startPlay());
}

engine::Routine StartMenuScene::startPlay() {
  co_await engine::seconds(static_cast<float>(trnd));
  show(girlsitside, false);
  show(girlsitfront, false);
  place(girlwalk.get(), girlsitside.get());
  show(girlwalk, true);
  trnd = world().random().range(0, 1);
  if (trnd == 1) walkTo(pos1.get(), &StartMenuScene::standInRoom);
  else walkTo(pos0.get(), &StartMenuScene::comeBack);
}

void StartMenuScene::standInRoom() {
  show(girlwalk, false);
  trnd = world().random().range(0, 1);
  engine::ObjectRef& pose = trnd == 1 ? girlstandease : girlhello;
  place(pose.get(), girlwalk.get());
  show(pose, true);
  trnd = restTime();
  startRoutine("leaveStand", leaveStand());
}

engine::Routine StartMenuScene::leaveStand() {
  co_await engine::seconds(static_cast<float>(trnd));
  // Both poses are hidden because `trnd` now holds the rest time and no longer tells which one was
  // drawn.
  show(girlhello, false);
  show(girlstandease, false);
  show(girlwalk, true);
  walkTo(pos0.get(), &StartMenuScene::comeBack);
}

void StartMenuScene::comeBack() {
  place(girlwalk.get(), pos0.get());
  walkTo(girlsitside.get(), &StartMenuScene::sitDown);
}

// The condition must match the one in update, or the walk pictures would stand still or frames
// would be spent on nothing.
double StartMenuScene::nextWake() const {
  return girlwalk && girlwalk->activeInHierarchy() && !walkFrames.empty() ? 0 : engine::kNoWake;
}

void StartMenuScene::update() {
  if (!girlwalk || !girlwalk->activeInHierarchy() || walkFrames.empty()) {
    walkClock_ = 0;
    return;
  }
  walkClock_ += world().time().deltaTime;
  // At 8 frames a second, 1.25 seconds give step 10, which is picture 4 of a cycle of six.
  const auto n = static_cast<std::size_t>(walkClock_ * walkFps) % walkFrames.size();
  if (auto* img = girlwalk->getComponent<engine::UIImage>(); img && img->sprite != walkFrames[n]) img->sprite = walkFrames[n];
}

void StartMenuScene::sitDown() {
  show(girlwalk, false);
  show(girlsitside, true);
  engine::tween::delayedCall(1.0f, [this] {
    show(girlsitside, false);
    show(girlsitfront, true);
    trnd = restTime();
    startRoutine("startPlay", startPlay());
  }).link(this);
}

LW_COMPONENT(StartMenuScene) {
  t.field("girlhello", &StartMenuScene::girlhello);
  t.field("girlsitfront", &StartMenuScene::girlsitfront);
  t.field("girlsitside", &StartMenuScene::girlsitside);
  t.field("girlwalk", &StartMenuScene::girlwalk);
  t.field("girlstandease", &StartMenuScene::girlstandease);
  t.field("pos0", &StartMenuScene::pos0);
  t.field("pos1", &StartMenuScene::pos1);
  t.field("pos2", &StartMenuScene::pos2);
  t.field("trnd", &StartMenuScene::trnd);
  t.field("walkFrames", &StartMenuScene::walkFrames);
  t.field("walkFps", &StartMenuScene::walkFps);
  t.field("walkSpeed", &StartMenuScene::walkSpeed);
}

}  // namespace game
