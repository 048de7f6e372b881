// PanelNotEnough: the notice that the player holds too few coins (for a skip or a tip), offering the
// coin shop. Going on to the shop keeps the game paused and locked; cancelling gives it back.
//
// Layout: PanelNotEnough / panel (the sliding part) with the texts "tiptitle" and "tipcosttip" and
// the buttons "btnBuyCoin" and "btnCancel" (captions as child texts), which send "OnClick".
#pragma once

#include "engine/scene/scene.h"

namespace game {

class PanelNotEnough : public engine::Component {
 public:
  engine::ObjectRef panel;
  engine::ObjectRef panelBuyCoin;

  static constexpr float kShownY = 40.0f;
  static constexpr float kHiddenY = 460.0f;
  static constexpr float kSlideSeconds = 1.0f;

  void showMe();
  void OnClick(engine::SceneObject* g);
  // The slide out ended: the panel goes and the game runs again.
  void OnHideCompleted();
  // The slide out towards the shop ended: the panel goes, the game stays paused.
  void OnHideCompleted2();
};

}  // namespace game
