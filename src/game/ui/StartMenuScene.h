// StartMenuScene: the girl's little loop in the main-menu room. She sits on the sofa, gets up and
// walks away (to the middle of the room, where she waves or stands at ease, or straight out of the
// room by the left, so she never passes behind the buttons on the right), comes back from the left,
// sits down sideways and turns to the front; then it starts again. Rest times are whole seconds
// drawn from 4 to 7. While she walks, her picture steps through `walkFrames` at `walkFps` frames a
// second, at `walkSpeed` canvas units a second, facing the way she goes.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/scene.h"

namespace game {

class StartMenuScene : public engine::Component {
 public:
  engine::ObjectRef girlhello, girlsitfront, girlsitside, girlwalk, girlstandease;
  engine::ObjectRef pos0, pos1, pos2;
  int trnd = 0;
  std::vector<std::string> walkFrames;  // sprites of the walk cycle; none: the still picture
  float walkFps = 8;
  float walkSpeed = 240;

  void start() override;
  void update() override;
  double nextWake() const override;  // busy while the girl walks (her walk pictures)

 private:
  int restTime();
  void place(engine::SceneObject* pose, engine::SceneObject* marker);
  void walkTo(engine::SceneObject* marker, void (StartMenuScene::*next)());
  engine::Routine startPlay();
  engine::Routine leaveStand();
  void standInRoom();   // after the walk to pos1
  void comeBack();      // after leaving the room at pos2
  void sitDown();

  float walkClock_ = 0;
};

}  // namespace game
