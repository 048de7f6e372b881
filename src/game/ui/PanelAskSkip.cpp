#include "game/ui/PanelAskSkip.h"

#include "game/services/GameManager.h"
#include <algorithm>

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/core/Store.h"
#include "game/ui/PanelNotEnough.h"
#include "game/ui/PanelTips.h"

namespace game {

void PanelAskSkip::showMe() {
  if (!panels::levelAcceptsPanels()) return;
  auto& gd = GameData::getInstance();
  object().setActive(true);
  answered_ = false;
  engine::SceneObject* p = panel.get();
  panels::setTextKey(p, "skiptitle", "askSkipTitle");
  panels::setTextKey(p, "skiptip", "askSkipHit");
  panels::setCaptionKey(p, "btnYes", "btnYes");
  panels::setCaptionKey(p, "btnCancel", "btnCancel");
  if (gd.coin < panels::kSkipPrice) {
    if (auto* ne = panelNotEnough ? panelNotEnough->getComponent<PanelNotEnough>() : nullptr) ne->showMe();
    object().setActive(false);
  } else {
    if (panelNotEnough) panelNotEnough->setActive(false);
    panels::slideY(*this, p, kShownY, kSlideSeconds);
  }
  gd.lockGame(true, true);
}

void PanelAskSkip::OnClick(engine::SceneObject* g) {
  if (!g || answered_) return;
  GameManager::getInstance().playSfx("click");
  if (g->name() == "btnCancel") {
    answered_ = true;
    hide();
  } else if (g->name() == "btnYes") {
    auto& gd = GameData::getInstance();
    MainScript* main = gd.main.get();
    // The coins go only when the move to the next level can start: a level controller with its fade
    // mask is there and no fade is running (the controller ignores a fade asked for during one).
    if (!main || !main->mask || main->mask->object().activeSelf()) return;
    if (gd.coin < panels::kSkipPrice) return;
    answered_ = true;
    gd.coin -= panels::kSkipPrice;
    store::setInt("coin", gd.coin);
    // What was paid for is kept: the level skipped to opens in the level menu from now on. The
    // coins and the unlock are flushed together.
    const int next = gd.cLevel + 1;
    if (next <= GameData::totalLevel) {
      gd.levelPassed = std::max(gd.levelPassed, store::getInt("levelPassed", 0));
      if (gd.levelPassed < next) {
        gd.levelPassed = next;
        store::setInt("levelPassed", next);
      }
    }
    store::flush();
    hide();
    panels::showCoins();
    main->nextLevel();
  }
}

void PanelAskSkip::hide() {
  engine::Ref<PanelAskSkip> self(this);
  panels::slideY(*this, panel.get(), kHiddenY, kSlideSeconds, [self] { if (self) self->OnHideCompleted(); });
}

void PanelAskSkip::OnHideCompleted() {
  object().setActive(false);
  GameData::getInstance().lockGame(false, true);
}

LW_COMPONENT(PanelAskSkip) {
  t.field("panel", &PanelAskSkip::panel);
  t.field("panelNotEnough", &PanelAskSkip::panelNotEnough);
  t.field("panelDisplayTip", &PanelAskSkip::panelDisplayTip);
  t.field("panelBuyCoin", &PanelAskSkip::panelBuyCoin);
  t.message("showMe", &PanelAskSkip::showMe);
  t.message("OnClick", &PanelAskSkip::OnClick);
  t.message("OnHideCompleted", &PanelAskSkip::OnHideCompleted);
}

}  // namespace game
