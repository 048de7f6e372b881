/*
 * Tells the player that coins are short and leads either back to the game or on to the shop.
 * Showing fills the texts, starts the slide in and locks the game. Both buttons start the same
 * slide out, but with different endings: cancelling unlocks the game, while going to the shop
 * leaves the lock alone.
 */
#include "game/ui/PanelNotEnough.h"

#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/services/GameManager.h"
#include "game/ui/PanelBuyCoin.h"
#include "game/ui/PanelTips.h"

namespace game {

void PanelNotEnough::showMe() {
  object().setActive(true);
  engine::SceneObject* p = panel.get();
  panels::setTextKey(p, "tiptitle", "notEnoughTitle");
  panels::setTextKey(p, "tipcosttip", "notEnoughHit");
  panels::setCaptionKey(p, "btnBuyCoin", "btnBuy");
  panels::setCaptionKey(p, "btnCancel", "btnCancel");
  panels::slideY(*this, p, kShownY, kSlideSeconds);
  GameData::getInstance().lockGame(true, true);
}

void PanelNotEnough::OnClick(engine::SceneObject* g) {
  if (!g) return;
  GameManager::getInstance().playSfx("click");
  engine::Ref<PanelNotEnough> self(this);
  if (g->name() == "btnBuyCoin") {
    // The shop locks the game in its showMe, at the start of this slide and not again at its end.
    // An unlock in this callback would let the game run beneath the open shop.
    panels::slideY(*this, panel.get(), kHiddenY, kSlideSeconds, [self] { if (self) self->OnHideCompleted2(); });
    if (auto* shop = panelBuyCoin ? panelBuyCoin->getComponent<PanelBuyCoin>() : nullptr) shop->showMe();
  } else if (g->name() == "btnCancel") {
    panels::slideY(*this, panel.get(), kHiddenY, kSlideSeconds, [self] { if (self) self->OnHideCompleted(); });
  }
}

void PanelNotEnough::OnHideCompleted() {
  object().setActive(false);
  GameData::getInstance().lockGame(false, true);
}

void PanelNotEnough::OnHideCompleted2() { object().setActive(false); }

LW_COMPONENT(PanelNotEnough) {
  t.field("panel", &PanelNotEnough::panel);
  t.field("panelBuyCoin", &PanelNotEnough::panelBuyCoin);
  t.message("showMe", &PanelNotEnough::showMe);
  t.message("OnClick", &PanelNotEnough::OnClick);
  t.message("OnHideCompleted", &PanelNotEnough::OnHideCompleted);
  t.message("OnHideCompleted2", &PanelNotEnough::OnHideCompleted2);
}

}  // namespace game
