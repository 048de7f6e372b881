/*
 * Displays the tip of the current level and keeps the game locked until the player closes it.
 * Showing fills the texts, marks the tip as shown, slides the panel in and locks at once, then
 * again when the slide ends. Closing unlocks at the end of the slide out, not at the tap. The
 * caller switches the object on before calling showMe.
 */
#include "game/ui/PanelDisplayTip.h"

#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/services/GameManager.h"
#include "game/ui/PanelTips.h"

namespace game {

void PanelDisplayTip::showMe() {
  auto& gd = GameData::getInstance();
  panel = object().findChild("panel");
  panels::setTextKey(panel.get(), "txtDisplayTipTitle", "tipTitle");
  // The level number makes the text key: level 3 reads "level3tip".
  panels::setTextKey(panel.get(), "txtDisplayTipContent", "level" + std::to_string(gd.cLevel) + "tip");
  panels::setCaptionKey(panel.get(), "btnClose", "btnClose");
  // PanelAskTip reads this flag to skip the question and the charge.
  gd.cLvShowedTip = true;
  engine::Ref<PanelDisplayTip> self(this);
  panels::slideY(*this, panel.get(), kShownY, kSlideSeconds, [self] { if (self) self->OnShowCompleted(); });
  gd.lockGame(true, true);
}

// A panel that was leaving when this one came in unlocks the game as its slide ends; the lock is
// taken again here.
void PanelDisplayTip::OnShowCompleted() { GameData::getInstance().lockGame(true, true); }

void PanelDisplayTip::close() {
  GameManager::getInstance().playSfx("click");
  engine::Ref<PanelDisplayTip> self(this);
  panels::slideY(*this, panel.get(), kHiddenY, kSlideSeconds, [self] { if (self) self->OnHideCompleted(); });
}

void PanelDisplayTip::OnHideCompleted() {
  object().setActive(false);
  GameData::getInstance().lockGame(false, true);
}

LW_COMPONENT(PanelDisplayTip) {
  t.field("tipContextType", &PanelDisplayTip::tipContextType);
  t.field("panel", &PanelDisplayTip::panel);
  t.field("locker", &PanelDisplayTip::locker);
  t.message("showMe", &PanelDisplayTip::showMe);
  t.message("close", &PanelDisplayTip::close);
  t.message("OnShowCompleted", &PanelDisplayTip::OnShowCompleted);
  t.message("OnHideCompleted", &PanelDisplayTip::OnHideCompleted);
}

}  // namespace game
