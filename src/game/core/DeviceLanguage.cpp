#include <string>

#include "engine/play/play.h"
#include "game/core/GameData.h"

namespace game {

// The language override of the command line or a play script, else the desktop locale.
std::string deviceLanguageTag() { return engine::deviceLanguage(); }

}  // namespace game
