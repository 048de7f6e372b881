// PanelBuyCoin: the coin shop of a level scene. Its one offer is a rewarded advert, which unlocks one
// more tip of the level when watched to the end (the game manager's reward road). The shop keeps the
// game paused and locked until it is closed.
//
// Layout: PanelBuyCoin / panel (the sliding part) with the text "title", the button "btnClose"
// (caption as a child text) and the row "watchAdsRow" holding the texts "lbDetail" and "lbPrice" and
// the button "btnWatchAds". The buttons send "OnClick2".
#pragma once

#include <string>

#include "engine/scene/scene.h"

namespace game {

class PanelBuyCoin : public engine::Component {
 public:
  engine::ObjectRef panel;

  static constexpr float kShownY = 40.0f;
  static constexpr float kHiddenY = 600.0f;
  static constexpr float kSlideSeconds = 1.0f;

  void showMe();
  void OnClick2(engine::SceneObject* g);
  // The end of a slide out: "buyClose" closes the shop and lets the game run; anything else does
  // nothing.
  void OnHideCompleted(const std::string& str);
};

}  // namespace game
