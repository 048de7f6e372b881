/*
 * Passes the back key query on to the engine's input object.
 */
#include "game/services/PlatformInput.h"

#include "engine/input/input.h"

namespace game {

bool platformBackKeyPressed() { return engine::Input::get().backPressed(); }

}  // namespace game
