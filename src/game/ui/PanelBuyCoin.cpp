#include "game/ui/PanelBuyCoin.h"

#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/services/GameManager.h"
#include "game/ui/PanelTips.h"

namespace game {

void PanelBuyCoin::showMe() {
  object().setActive(true);
  panel = object().findChild("panel");
  engine::SceneObject* p = panel.get();
  panels::setTextKey(p, "title", "titleShop");
  panels::setCaptionKey(p, "btnClose", "btnClose");
  panels::setTextKey(p, "watchAdsRow/lbDetail", "watchAdsDetail");
  panels::setTextKey(p, "watchAdsRow/lbPrice", "watchAdsPrice");
  // Without rewarded adverts on this platform the shop tells how coins are earned here.
  if (engine::SceneObject* earn = p ? p->findChild("lbEarn") : nullptr) {
    const bool byWinning = !GameManager::getInstance().ads().offersRewardedAds();
    earn->setActive(byWinning);
    if (byWinning) panels::setTextKey(p, "lbEarn", "coinsByWinning");
  }
  GameData::getInstance().lockGame(true, true);
  panels::slideY(*this, p, kShownY, kSlideSeconds);
}

void PanelBuyCoin::OnClick2(engine::SceneObject* g) {
  if (!g) return;
  if (g->name() == "btnWatchAds") {
    auto& gm = GameManager::getInstance();
    gm.playSfx("click");
    // Where no advert can play (always so on the desktop), the row says so instead of doing nothing
    // (an open tips panel also shows its notice).
    if (!gm.ads().isReady(gm.rewardPlacementId)) panels::setTextKey(panel.get(), "watchAdsRow/lbDetail", "noTipNow");
    gm.ShowRewardedAd();
  } else if (g->name() == "btnClose") {
    engine::Ref<PanelBuyCoin> self(this);
    panels::slideY(*this, panel.get(), kHiddenY, kSlideSeconds, [self] { if (self) self->OnHideCompleted("buyClose"); });
  }
}

void PanelBuyCoin::OnHideCompleted(const std::string& str) {
  if (str != "buyClose") return;
  object().setActive(false);
  GameData::getInstance().lockGame(false, true);
}

LW_COMPONENT(PanelBuyCoin) {
  t.field("panel", &PanelBuyCoin::panel);
  t.message("showMe", &PanelBuyCoin::showMe);
  t.message("OnClick2", &PanelBuyCoin::OnClick2);
  t.message("OnHideCompleted", &PanelBuyCoin::OnHideCompleted);
}

}  // namespace game
