// PanelAskSkip: asks whether to spend 60 coins to skip the level and go on to the next one; with
// fewer coins the not-enough-coins panel comes instead and nothing is taken. Skipping does not
// mark the level as passed. While it is shown the game is paused and locked. The level's skip
// button is refused while the level is locked, won or failed.
//
// Layout: PanelAskSkip / panel (the sliding part) with the texts "skiptitle" and "skiptip" and the
// buttons "btnYes" and "btnCancel" (captions as child texts), which send "OnClick".
#pragma once

#include "engine/scene/scene.h"

namespace game {

class PanelAskSkip : public engine::Component {
 public:
  engine::ObjectRef panel;
  engine::ObjectRef panelNotEnough;
  engine::ObjectRef panelDisplayTip;  // not used here
  engine::ObjectRef panelBuyCoin;     // not used here

  static constexpr float kShownY = 40.0f;
  static constexpr float kHiddenY = 460.0f;
  static constexpr float kSlideSeconds = 1.0f;

  void showMe();
  void OnClick(engine::SceneObject* g);
  void OnHideCompleted();

 private:
  void hide();
  bool answered_ = false;  // one answer per showing: a second tap on "yes" charges nothing
};

}  // namespace game
