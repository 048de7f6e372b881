// PanelAskTip: asks whether to spend 20 coins on the single tip of the level. With fewer coins the
// not-enough-coins panel comes instead; once the tip was bought in this attempt it is shown again
// without charge (as long as the player still holds the price: the coin check comes first).
// While it is shown the game is paused and locked. The level's button for it is refused while the
// level is locked, won or failed.
//
// Layout: PanelAskTip / panel (the sliding part) with the texts "tiptitle" and "tipcosttip" and the
// buttons "btnYes" and "btnCancel" (captions as child texts), which send "OnClick".
#pragma once

#include "engine/scene/scene.h"

namespace game {

class PanelAskTip : public engine::Component {
 public:
  engine::ObjectRef panel;
  engine::ObjectRef panelNotEnough;
  engine::ObjectRef panelDisplayTip;
  engine::ObjectRef panelBuyCoin;
  engine::ObjectRef locker;  // not used

  static constexpr float kShownY = 40.0f;
  static constexpr float kHiddenY = 460.0f;
  static constexpr float kShowSeconds = 0.7f;
  static constexpr float kHideSeconds = 1.0f;

  void showMe();
  void OnClick(engine::SceneObject* g);
  void OnHideCompleted();

 private:
  void hide();
  void showDisplayTip();
  bool answered_ = false;  // one answer per showing: a second tap on "yes" charges nothing
};

}  // namespace game
