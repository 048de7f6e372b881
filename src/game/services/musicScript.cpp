#include "game/services/musicScript.h"

#include "engine/ui/ui.h"

#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "game/services/GameManager.h"
#include "game/services/PlatformInput.h"

namespace game {

void musicScript::awake() {
  if (instance && instance.get() != this) {
    isCopy_ = true;
    world().destroy(&object());
    return;
  }
  world().keepAlive(&object());
  asgroups.clear();
  instance = this;
}

// A recycling step every 0.1 s of game time while too many sources are listed; below that the loop
// ends (the next source over the limit starts it again), so a quiet scene keeps no timer running.
engine::Routine musicScript::recycleLoop() {
  while (asgroups.size() > kRecycleAbove) {
    co_await engine::seconds(0.1f);
    recycle();
  }
}

void musicScript::recycle() {
  if (asgroups.size() <= kRecycleAbove) return;
  for (std::size_t i = 0; i < kRecycleCount; ++i)
    if (auto* s = asgroups[i].get()) world().destroy(s);
  asgroups.erase(asgroups.begin(), asgroups.begin() + kRecycleCount);
}

engine::AudioSource* musicScript::PlayAudioClip(const engine::AudioClip* clip, bool isloop) {
  if (!clip) return nullptr;
  if (isloop) {
    for (auto* s : object().getComponentsInChildren<engine::AudioSource>(true)) {
      if (!s->clip.empty() && s->clipName() == clip->name) {
        s->play();
        return s;
      }
    }
  }
  auto* s = object().addComponent<engine::AudioSource>();
  s->clip = "sound\\" + clip->name;
  s->minDistance = 1;
  s->maxDistance = 50;
  s->rolloff = engine::AudioRolloff::Linear;
  s->loop = isloop;
  s->volume = GameManager::getInstance().volume_;
  s->play();
  if (!isloop) asgroups.push_back(s);
  if (asgroups.size() > kRecycleAbove && !isRoutineRunning("recycle")) startRoutine("recycle", recycleLoop());
  return s;
}

void musicScript::update() {
  if (isCopy_) return;
  if (platformBackKeyPressed()) onBackKey();
}

void musicScript::onBackKey() {
  engine::logInfo(world().sceneName());
  if (BackClose::closeTopmost(world())) return;
  std::string target = backKeyTarget(world().sceneName());
  if (target.empty()) {
    // Staying: a panel that paused the scene keeps it paused. A scene that can be left only by
    // quitting asks first.
    if (auto* quit = world().findAny("PanelQuit"); quit && !quit->activeSelf()) quit->setActive(true);
    return;
  }
  world().time().timeScale = 1.0f;
  world().loadScene(target);
}

bool BackClose::closeTopmost(engine::World& w) {
  BackClose* top = nullptr;
  w.forEachObject(
      [&](engine::SceneObject& o) {
        if (auto* b = o.getComponent<BackClose>(); b && b->isActiveAndEnabled() && b->button) top = b;
      },
      false);
  if (!top) return false;
  auto* button = top->button->getComponent<engine::Button>();
  if (!button || !button->isActiveAndEnabled() || !button->interactable) return true;  // open, closing itself
  button->click();
  return true;
}

LW_COMPONENT(musicScript) {}

LW_COMPONENT(BackClose) { t.field("button", &BackClose::button); }

}  // namespace game
