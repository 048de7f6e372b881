// MainScript: the controller of a level scene, on the scene object "GameUI". It resets the shared
// state when the level starts, shows the title and the coins, counts the seconds played, fades the
// screen, runs the win sequence (score, stars, saved progress) and the fail sequence, and answers
// the interface buttons. Level handlers end the level through GameData::main.
//
// Child paths the panels must have:
//   win panel:  panel/Line/btnNext, panel/Line/btnEnd, panel/Bg/Text, panel/Panel/levelscore,
//               panel/Panel/txtTime, panel/starslot/star1..star3
//   fail panel: panel/failTitle, panel/btnMenu, panel/btnRetry (their child texts are set)
//   GameUI:     KestrelLinkPopup with its child Image
#pragma once

#include <string>

#include "engine/scene/scene.h"

namespace engine {
class UIText;
class UIImage;
}  // namespace engine

namespace game {

class MainScript : public engine::Component {
 public:
  int timeCount = 0;
  engine::Ref<engine::UIText> txtCoin;
  engine::Ref<engine::UIText> txtLevel;
  int clevel = 0;
  engine::ObjectRef panelTips;
  engine::ObjectRef gameContainer;
  engine::ObjectRef panelWin;
  engine::ObjectRef panelFail;
  engine::Ref<engine::UIImage> mask;

  static constexpr int kScoreBase = 600;
  static constexpr float kPanelY = 40.0f;

  void start() override;

  void initData();
  void initView();
  void initGameView();

  void gameWin(bool directWin);
  void gameFailed();

  void buttonHandler(engine::SceneObject* g);
  void OnClick(engine::SceneObject* g);

  void nextLevel();
  void loadMainScene();
  void loadLevelScene();

  void fadeOut();
  void fadeIn(const std::string& sceneName);
  void OnUpdateTween(float value);
  void fadeInOver(const std::string& sceneName);
  void fadeOutOver();

  void OpenKestrelLinkPopup();
  void OpenUrl();

  // What the win panel shows (read back from its objects).
  int shownStars() const;
  int shownScore() const;

 private:
  engine::Routine secondsCounter();
  engine::Routine winSequence();
  engine::Routine failSequence();
  void slideIn(engine::SceneObject* panel);
};

// The folder of the promotion popup's pictures for a LocaleNum of the device language.
std::string kestrelFolderFor(int localeNum);

}  // namespace game
