// Small helpers every level handler uses, so that each handler reads as its puzzle.
#pragma once

#include "engine/scene/scene.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/services/GameManager.h"

namespace game::levelkit {

inline void setActive(const engine::ObjectRef& o, bool v) {
  if (o) o->setActive(v);
}

// The global input lock (GameData.islock).
inline void lockInput(bool v) { GameData::getInstance().islock = v; }

// A sound effect by name, through the game manager (its clip names are checked by tools/check-assets).
inline void playSound(const char* name) { GameManager::getInstance().playSfx(name); }

// The level controller of the running scene; null outside a level.
inline MainScript* controller() { return GameData::getInstance().main.get(); }

}  // namespace game::levelkit
