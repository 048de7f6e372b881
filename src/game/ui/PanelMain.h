// The main menu ("mainMenu", also loaded as "MainMenu"): StartSplash hands over to it; PanelMain
// answers its buttons, shows the title picture of the player's language and fades the screen.
//
// Buttons send "OnClick" with their own object: "btnStart" (the intro comic the first time, the
// level menu once it was seen), "btnSetting", "btnShop", "btnGC" (leaderboard), "btnReview" and
// "btnMore" (store links from the configuration: nothing opens while a link is empty), "btnRate".
#pragma once

#include <string>
#include <vector>

#include "engine/scene/scene.h"

namespace engine {
class UIImage;
}

namespace game {

// The splash scene: loads "mainMenu" as soon as it starts.
class StartSplash : public engine::Component {
 public:
  void start() override;
};

class PanelMain : public engine::Component {
 public:
  engine::ObjectRef btnStart, btnMore, btnReview, btnRate;
  std::vector<engine::ObjectRef> titles;  // one title picture per language index
  engine::ObjectRef toggleMusic, toggleSFX;
  engine::Ref<engine::UIImage> mask;
  engine::ObjectRef panelShop, panelFade, panelSetting;
  bool canPop = true;

  void start() override;

  void OnClick(engine::SceneObject* g);
  void PopupClosedMethod() { canPop = true; }
  void initView();
  // The store buttons show only when their address is configured; the buttons of the bottom row
  // close up to the right so that no gap is left.
  void arrangeStoreButtons();

  void fadeIn(const std::string& sceneName);
  void fadeOut();
  void OnUpdateTween(float value);
  void fadeOutOver();
  void fadeInOver(const std::string& sceneName);
};

}  // namespace game
