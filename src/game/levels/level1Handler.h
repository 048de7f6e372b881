// level1Handler: "level1", three requests and hidden items. A speech bubble over the searching
// girl asks for one of three things (the cell phone, the lipstick, the necklace), hidden behind
// two pillows and a tree; a tap moves each prop aside once and reveals its item. Giving all three,
// each while the bubble asks for it, wins. A give while no bubble shows or while it asks for
// something else, touching the girl, or touching the picture on the wall loses the level.
//
// The request sequence "loop" ticks every second from 1 s on; on every third tick (1 s, 4 s,
// 7 s...) it picks a thing not given yet and pops the bubble up with it.
#pragma once

#include <array>
#include <string>

#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level1Handler : public LevelHandler {
 public:
  engine::ObjectRef bubble;  // children 0, 1, 2 show the cell, the lipstick, the necklace
  engine::ObjectRef cell, lip, lace;
  engine::ObjectRef pillow1, pillow2, tree1;
  engine::ObjectRef draw;
  engine::ObjectRef girlSearch, girlHappy, girlUnHappy;
  engine::ObjectRef girlSlap1, girlSlap2;
  engine::ObjectRef girlRun, girlBack, girlBackAngry;
  engine::ObjectRef girlScare, heart;  // declared; the level does not use them

  std::array<bool, 3> given{};  // 0 cell, 1 lip, 2 lace
  int currentRequirement = 0;
  bool meTouched = false;
  bool treeMoved = false;
  bool pillow1Moved = false;
  bool pillow2Moved = false;
  bool drawTouched = false;
  bool giveCell = false;
  bool giveLip = false;
  bool giveLace = false;

  void start() override;
  // The answers to the scene's parameters.
  void moveTree();
  void movePillow1();
  void movePillow2();
  void giveCellPhone();
  void giveLipstick();
  void giveNecklace();
  void touchMe();
  void touchDraw();
  // The win step: happy girl, heart, then the level controller's win after 1 s.
  void showHeart();

 private:
  engine::Routine loop();
  void request();
  void give(int index, bool& onceFlag);
  void moveProp(bool& movedFlag, engine::SceneObject* prop, engine::SceneObject* revealed, float dx);
};

}  // namespace game
