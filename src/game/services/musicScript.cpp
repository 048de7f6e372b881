#include "game/services/musicScript.h"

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
  startRoutine("recycle", recycleLoop());
}

engine::Routine musicScript::recycleLoop() {
  for (;;) {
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
  return s;
}

void musicScript::update() {
  if (isCopy_) return;
  if (platformBackKeyPressed()) onBackKey();
}

void musicScript::onBackKey() {
  engine::logInfo(world().sceneName());
  std::string target = backKeyTarget(world().sceneName());
  if (target.empty()) return;  // staying: a panel that paused the scene keeps it paused
  world().time().timeScale = 1.0f;
  world().loadScene(target);
}

LW_COMPONENT(musicScript) {}

}  // namespace game
