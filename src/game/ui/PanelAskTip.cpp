/*
 * Sells the level's tip for coins and hands over to the panel that displays it. Opening takes one
 * of three ways: too few coins brings the not-enough panel, a tip not yet shown slides the
 * question in, and one already shown in this attempt goes straight to display. A yes takes the
 * price, stores the balance and starts this panel's slide out together with the tip.
 */
#include "game/ui/PanelAskTip.h"

#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/core/Store.h"
#include "game/services/GameManager.h"
#include "game/ui/PanelDisplayTip.h"
#include "game/ui/PanelNotEnough.h"
#include "game/ui/PanelTips.h"

namespace game {

void PanelAskTip::showMe() {
  if (!panels::levelAcceptsPanels()) return;
  auto& gd = GameData::getInstance();
  object().setActive(true);
  answered_ = false;
  engine::SceneObject* p = panel.get();
  panels::setTextKey(p, "tiptitle", "askTipTitle");
  panels::setTextKey(p, "tipcosttip", "askTipHit");
  panels::setCaptionKey(p, "btnYes", "btnYes");
  panels::setCaptionKey(p, "btnCancel", "btnCancel");
  if (gd.coin < panels::kTipPrice) {
    if (auto* ne = panelNotEnough ? panelNotEnough->getComponent<PanelNotEnough>() : nullptr) ne->showMe();
    object().setActive(false);
  } else if (!gd.cLvShowedTip) {
    if (panelNotEnough) panelNotEnough->setActive(false);
    panels::slideY(*this, p, kShownY, kShowSeconds);
  } else {
    // Already paid for in this attempt: straight to the tip.
    panels::slideY(*this, p, kHiddenY, kHideSeconds);
    showDisplayTip();
    object().setActive(false);
  }
  // Reached in all three cases: even when this panel has just switched itself off, the one that
  // took over needs the game held.
  gd.lockGame(true, true);
}

void PanelAskTip::OnClick(engine::SceneObject* g) {
  if (!g || answered_) return;
  GameManager::getInstance().playSfx("click");
  if (g->name() == "btnCancel") {
    answered_ = true;
    hide();
  } else if (g->name() == "btnYes") {
    auto& gd = GameData::getInstance();
    // The balance is read again at the tap. Holding exactly the price is enough and leaves 0; a
    // refusal leaves `answered_` false, so cancel still works.
    if (gd.coin < panels::kTipPrice) return;
    answered_ = true;
    gd.coin -= panels::kTipPrice;
    store::setInt("coin", gd.coin);
    hide();  // its slide ends in the same frame as the tip's, which locks the game again
    panels::showCoins();
    showDisplayTip();
  }
}

void PanelAskTip::hide() {
  engine::Ref<PanelAskTip> self(this);
  panels::slideY(*this, panel.get(), kHiddenY, kHideSeconds, [self] { if (self) self->OnHideCompleted(); });
}

void PanelAskTip::OnHideCompleted() {
  object().setActive(false);
  GameData::getInstance().lockGame(false, true);
}

void PanelAskTip::showDisplayTip() {
  if (auto* d = panelDisplayTip ? panelDisplayTip->getComponent<PanelDisplayTip>() : nullptr) {
    // PanelDisplayTip::showMe does not switch its own object on, so that has to happen here.
    d->object().setActive(true);
    d->showMe();
  }
}

LW_COMPONENT(PanelAskTip) {
  t.field("panel", &PanelAskTip::panel);
  t.field("panelNotEnough", &PanelAskTip::panelNotEnough);
  t.field("panelDisplayTip", &PanelAskTip::panelDisplayTip);
  t.field("panelBuyCoin", &PanelAskTip::panelBuyCoin);
  t.field("locker", &PanelAskTip::locker);
  t.message("showMe", &PanelAskTip::showMe);
  t.message("OnClick", &PanelAskTip::OnClick);
  t.message("OnHideCompleted", &PanelAskTip::OnHideCompleted);
}

}  // namespace game
