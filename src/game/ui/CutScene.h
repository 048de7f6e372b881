// CutScene: the intro comic "startCutScene". Five pictures fade in one after the other with their
// speech bubbles and sounds, then the screen fades to black and the tutorial "Level0" starts (the
// first time) or the level menu opens (when the comic had been seen). "StartCutPlayed" is set to 1
// only at the very end. The player can skip it with "btnSkip", which closes it the same way.
#pragma once

#include <vector>

#include "engine/scene/scene.h"

namespace engine {
class UIImage;
}

namespace game {

class CutScene : public engine::Component {
 public:
  std::vector<engine::Ref<engine::UIImage>> pics;
  int n = 0;
  int ticks = 0;

  void start() override;
  void showText();
  void OnClick(engine::SceneObject* g);

 private:
  engine::Routine firstFrame();
  engine::Routine tick();
  engine::Routine timeline();
  engine::Routine secondBubble();
  void fadeInPicture(int index);
  void ringBell();
  void closing();
  bool closing_ = false;  // the closing fade has begun: it runs once
};

}  // namespace game
