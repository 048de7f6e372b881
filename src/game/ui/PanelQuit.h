// PanelQuit: the question the back key asks where it would otherwise leave the game (the main
// menu). "btnYes" ends the game, "btnNo" closes the question; the back key closes it too (BackClose).
#pragma once

#include "engine/scene/scene.h"

namespace game {

class PanelQuit : public engine::Component {
 public:
  void onEnable() override;
  void OnClick(engine::SceneObject* g);
};

}  // namespace game
