// The small helpers of the level handlers are members of LevelHandler now (lockInput, setActive,
// playSound, controller). This header only forwards to them for handlers still written against
// it; new code uses the members, and the header goes once no handler includes it.
#pragma once

#include "game/core/GameData.h"
#include "game/core/LevelHandler.h"
#include "game/core/MainScript.h"
#include "game/services/GameManager.h"

namespace game::levelkit {

inline void setActive(const engine::ObjectRef& o, bool v) { LevelHandler::setActive(o, v); }
inline void lockInput(bool v) { LevelHandler::lockInput(v); }
inline void playSound(const char* name) { LevelHandler::playSound(name); }
inline MainScript* controller() { return LevelHandler::controller(); }

}  // namespace game::levelkit
