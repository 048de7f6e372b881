/*
 * Writes the localized notice into the panel once, on awake, and hides the panel with a click
 * sound when closed.
 */
#include "game/ui/PanelNoTip.h"

#include "engine/scene/registry.h"
#include "game/services/GameManager.h"
#include "game/ui/PanelTips.h"

namespace game {

void PanelNoTip::awake() { panels::setTextKey(&object(), "bg/Text", "noTipNow"); }

void PanelNoTip::close() {
  GameManager::getInstance().playSfx("click");
  object().setActive(false);
}

LW_COMPONENT(PanelNoTip) { t.message("close", &PanelNoTip::close); }

}  // namespace game
