// PanelSetting: the settings panel of the main menu, slid down from above when it opens. Its
// toggles "ToggleMusic" and "ToggleSfx" store "sound" and "sfx" (1 = muted), the slider "Slider"
// stores "volume", the language radios "Radio 0" to "Radio 4" (English, simplified Chinese,
// traditional Chinese, Japanese, Korean: the LocaleNum order) store "language", and "Radio Device"
// stores -1, so the game follows the device's language again. "btnNo" slides it back up and closes it; buttons are ignored while it slides.
//
// UIToggle_OnOff: the look of an on/off toggle: its target image shows the active sprite while the
// toggle is on, and a press overlay fades in while the toggle is held.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/scene.h"

namespace engine {
class UIImage;
class Toggle;
class Slider;
}  // namespace engine

namespace game {

class PanelMain;

class PanelSetting : public engine::Component {
 public:
  engine::ObjectRef bg;
  float startY = 0;
  engine::Ref<PanelMain> panelMain;
  bool islock = false;

  void onEnable() override;

  void OnClick(engine::SceneObject* g);
  void OnToggle(engine::SceneObject* toggle);
  void changeVolume(engine::SceneObject* slider);
  void refresh();
  void initText();

 private:
  void showRadios();
  bool opened_ = false;
  bool applying_ = false;  // the panel is setting its controls from the stored values
};

class UIToggle_OnOff : public engine::Component {
 public:
  engine::Ref<engine::UIImage> m_Target;
  std::string m_ActiveSprite;
  engine::ObjectRef m_PressOverlay;
  engine::Vec2 m_PressActivePos{0, 0};
  engine::Vec2 m_PressInactivePos{0, 0};
  bool m_InstaOut = true;

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;
  double nextWake() const override;  // busy while its toggle is held or was just let go
  void OnValueChanged(bool on);

 private:
  void fadeOverlay(float alpha, float seconds);
  engine::Toggle* toggle() const;
  std::string ownSprite_;
  bool listening_ = false;
  bool subscribed_ = false;
  bool wasPressed_ = false;
};

}  // namespace game
