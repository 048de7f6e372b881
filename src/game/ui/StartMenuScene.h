// StartMenuScene: the girl's little loop in the main-menu room. She sits on the sofa, gets up and
// walks away (to the middle of the room, where she waves or stands at ease, or straight out of the
// room), comes back from the left, sits down sideways and turns to the front; then it starts again.
// Rest times are whole seconds drawn from 4 to 7.
#pragma once

#include "engine/scene/scene.h"

namespace game {

class StartMenuScene : public engine::Component {
 public:
  engine::ObjectRef girlhello, girlsitfront, girlsitside, girlwalk, girlstandease;
  engine::ObjectRef pos0, pos1, pos2;
  int trnd = 0;

  void start() override;

 private:
  int restTime();
  void place(engine::SceneObject* pose, engine::SceneObject* marker);
  void walkTo(engine::SceneObject* marker, float seconds, void (StartMenuScene::*next)());
  engine::Routine startPlay();
  engine::Routine leaveStand();
  void standInRoom();   // after the walk to pos1
  void comeBack();      // after leaving the room at pos2
  void sitDown();
};

}  // namespace game
