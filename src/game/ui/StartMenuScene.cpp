#include "game/ui/StartMenuScene.h"

#include "engine/scene/registry.h"
#include "engine/tween/tween.h"

namespace game {

namespace {
void show(engine::ObjectRef& o, bool on) {
  if (o) o->setActive(on);
}
float xOf(const engine::ObjectRef& o) { return o ? o->transform().position().x : 0.0f; }
}  // namespace

int StartMenuScene::restTime() { return static_cast<int>(world().random().range(4.0f, 7.0f)); }

void StartMenuScene::place(engine::SceneObject* pose, engine::SceneObject* marker) {
  if (!pose || !marker) return;
  engine::Vec3 p = pose->transform().position();
  pose->transform().setPosition({marker->transform().position().x, p.y, 0});
}

void StartMenuScene::walkTo(engine::SceneObject* marker, float seconds, void (StartMenuScene::*next)()) {
  if (!girlwalk) return;
  engine::tween::moveX(girlwalk.get(), marker ? marker->transform().position().x : xOf(girlwalk), seconds)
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
  if (trnd == 1) walkTo(pos1.get(), 1.0f, &StartMenuScene::standInRoom);
  else walkTo(pos2.get(), 5.0f, &StartMenuScene::comeBack);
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
  show(girlhello, false);
  show(girlstandease, false);
  show(girlwalk, true);
  walkTo(pos2.get(), 2.0f, &StartMenuScene::comeBack);
}

void StartMenuScene::comeBack() {
  place(girlwalk.get(), pos0.get());
  walkTo(girlsitside.get(), 2.5f, &StartMenuScene::sitDown);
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
}

}  // namespace game
