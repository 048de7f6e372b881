// Singleton<T>: base of components of which a scene holds exactly one (the scene's Localization).
//
// `Instance()` returns the remembered live instance, or searches the loaded scene for a component of
// type T and remembers it; with none in the scene it logs a warning and returns nullptr.
// When a component of type T wakes while another live one is remembered, the newcomer's scene object
// is destroyed (a scene that was given two keeps the first). Nothing survives the scene: the
// remembered instance is a weak handle and reads as gone once its object is destroyed.
#pragma once

#include <string>

#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace game {

template <class T>
class Singleton : public engine::Component {
 public:
  static T* Instance() {
    if (T* live = instance_.get()) return live;
    auto* w = engine::World::currentOrNull();
    T* found = w ? w->findComponent<T>() : nullptr;
    if (!found) {
      engine::logWarn(std::string("An instance of ") + T::kTypeName + " is needed in the scene, but there is none.");
      return nullptr;
    }
    instance_ = engine::Ref<T>(found);
    return found;
  }
  static bool IsInstance() { return instance_.get() != nullptr; }

  void awake() override { onCreated(); }

 protected:
  // The creation step; subclasses that override it call this one first.
  virtual void onCreated() {
    T* self = static_cast<T*>(this);
    T* live = instance_.get();
    if (live && live != self) {
      world().destroy(&object());
      return;
    }
    instance_ = engine::Ref<T>(self);
  }

 private:
  static inline engine::Ref<T> instance_;
};

}  // namespace game
