// The level handler of the core test level (scenes/coretest.json). It shows every message it
// receives in the text "lastMessage" (and counts them in "messageCount"), so that play scripts
// can see what taps, drops and relays delivered, and it wins and fails through the shared
// closing sequences.
//
//   "win"        heart and gameWin          "touchMe"    the slap, then gameFailed
//   "caught"     the caught reaction        "anim"       locks input for 1 s (an animation)
//   "page2keep"  changeScenePos(2, true)    "page2free"  changeScenePos(2)
//   "takeApple"  removeItem(apple)          anything else: only shown
#pragma once

#include <string>

#include "engine/scene/scene.h"
#include "engine/ui/ui.h"
#include "game/core/LevelHandler.h"

namespace game {

class CoreTestHandler : public LevelHandler {
 public:
  // Bound by name when the scene starts.
  engine::ObjectRef girlNormal;
  engine::ObjectRef girlslap1;
  engine::ObjectRef girlslap2;
  engine::ObjectRef girlback;
  engine::ObjectRef girlangryback;
  engine::ObjectRef angrymark;
  engine::ObjectRef apple;
  engine::Ref<engine::UIText> lastMessage;
  engine::Ref<engine::UIText> messageCount;

  int received = 0;
  bool won = false;

  void start() override;
  void useItem(const std::string& param) override;
  void beCollided(engine::SceneObject* g);
  void boxPlaced();
  void indexChanged(int cPos);

 private:
  void show(const std::string& what);
};

}  // namespace game
