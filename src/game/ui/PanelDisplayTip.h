// PanelDisplayTip: shows the single tip of the level, "level" + N + "tip", bought for coins through
// PanelAskTip. Showing it marks the tip as seen in this attempt (GameData::cLvShowedTip), so that
// asking again before the level restarts shows it without charge. While shown the game is paused
// and locked.
//
// Layout: PanelDisplayTip / panel (the sliding part) with the texts "txtDisplayTipTitle" and
// "txtDisplayTipContent" and the button "btnClose" (its caption a child text), which sends "close".
#pragma once

#include <string>

#include "engine/scene/scene.h"

namespace game {

class PanelDisplayTip : public engine::Component {
 public:
  std::string tipContextType;
  engine::ObjectRef panel;
  engine::ObjectRef locker;  // not used

  static constexpr float kShownY = 40.0f;
  static constexpr float kHiddenY = 500.0f;
  static constexpr float kSlideSeconds = 1.0f;

  void showMe();
  void close();
  void OnShowCompleted();
  void OnHideCompleted();
};

}  // namespace game
