// SceneContainer: the page navigator of a level wider than the screen. Each page is marked by a
// scene object at its horizontal centre; the camera shows one page at a time and slides sideways
// between them, with the input lock set while it moves. Lives on "sceneContainer".
#pragma once

#include <vector>

#include "engine/scene/scene.h"

namespace game {

class SceneContainer : public engine::Component {
 public:
  std::vector<engine::ObjectRef> mapMarks;  // page markers, page 0 first
  int startMarkNo = 0;
  engine::ObjectRef btnLeft;   // default "GameUI/btnTurnLeft"
  engine::ObjectRef btnRight;  // default "GameUI/btnTurnRight"
  int cPage = 0;
  engine::ObjectRef mainCam;   // "Main Camera"

  void start() override;

  void clickLeft();
  void clickRight();
  // Moves to page `index` for the level handler: 0.3 s, no sound, no "indexChanged"; the input
  // lock is cleared on arrival unless keepLock.
  void manualScene(int index, bool keepLock);
  // Shows the buttons that lead to an existing page.
  void checkArrow();

  // World x of the marker of page `index` (the camera's x for that page); nothing when out of range.
  bool markX(int index, float& x) const;

 private:
  engine::Routine opening();
  void turn(int delta);
  void moveCamera(float duration, std::function<void()> done);
  bool buttonsHooked_ = false;
};

}  // namespace game
