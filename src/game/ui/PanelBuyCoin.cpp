#include "game/ui/PanelBuyCoin.h"

#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/services/GameManager.h"
#include "game/ui/PanelTips.h"

namespace game {

namespace {

// Asks the game manager for a rewarded advert. Where the manager has no request of its own yet, the
// same two steps are taken here: play the reward placement when it is ready, otherwise tell an
// open tips panel that there is no tip to be had.
template <class Manager>
void requestRewardedAd(Manager& gm) {
  if constexpr (requires { gm.ShowRewardedAd(); }) {
    gm.ShowRewardedAd();
  } else {
    if (gm.ads().isReady(gm.rewardPlacementId)) {
      gm.ads().show(gm.rewardPlacementId);
      return;
    }
    if (auto* w = engine::World::currentOrNull())
      if (auto* tips = w->find("PanelTips")) tips->sendMessage("noReward");
  }
}

}  // namespace

void PanelBuyCoin::showMe() {
  object().setActive(true);
  panel = object().findChild("panel");
  engine::SceneObject* p = panel.get();
  panels::setTextKey(p, "title", "titleShop");
  panels::setCaptionKey(p, "btnClose", "btnClose");
  panels::setTextKey(p, "watchAdsRow/lbDetail", "watchAdsDetail");
  panels::setTextKey(p, "watchAdsRow/lbPrice", "watchAdsPrice");
  GameData::getInstance().lockGame(true, true);
  panels::slideY(*this, p, kShownY, kSlideSeconds);
}

void PanelBuyCoin::OnClick2(engine::SceneObject* g) {
  if (!g) return;
  if (g->name() == "btnWatchAds") {
    requestRewardedAd(GameManager::getInstance());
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
