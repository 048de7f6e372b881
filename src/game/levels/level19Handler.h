// level19Handler: "level19", the earthquake. The flat trembles and every second a crack opens on
// one of four walls, never the same wall twice running. When one wall has five cracks the
// building starts to give way: within 5 s the player must strike that wall with the hammer. The
// girl runs to the hole and crawls through it while stones rain down, and the level is won.
// Striking another wall leaves her facing solid bricks (lost); doing nothing lets the building
// come down (lost). There is no slap.
//
// One ending only: after a strike or the collapse no later step clears the input lock, nothing
// strikes a second time, and the stones are made once. The thirty stones are plain falling
// bodies without colliders, so the rain costs the physics next to nothing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level19Handler : public LevelHandler {
 public:
  engine::ObjectRef girlNormal, girlScareDown, girlrun, girlback, girlcallout;
  engine::ObjectRef girlcouches;  // the crouching poses, in order
  engine::ObjectRef girlcouch1, girlcouch2, girlcouch3, angrymark;
  engine::ObjectRef crackers;     // the crack templates
  engine::ObjectRef bigBG;        // trembles; cracks and stones become its children
  engine::ObjectRef coverBG;
  engine::ObjectRef hammer, wallhole, wallholemask;
  engine::ObjectRef stone;        // template of a falling stone
  int radarParts = 0;

  std::vector<engine::ObjectRef> crackers_;
  std::vector<engine::ObjectRef> girlCouchs;
  std::array<int, 5> damage{};
  int lastDamager = -1;
  bool cantick = true;
  float strength = 0.03f;
  int nClimb = 0;
  bool struck = false;     // the hammer has been used
  bool collapsed = false;  // the building came down
  bool stonesMade = false;

  static constexpr int kWalls = 4;
  static constexpr int kCracksToBreak = 5;
  static constexpr int kStones = 30;

  void start() override;

  // The hammer dropped on wall `param` ("0" to "3").
  void hitWall(const std::string& param);
  void createStone();
  engine::SceneObject* wall(int w) const;

 private:
  engine::Routine waitaframe();
  engine::Routine tick();
  engine::Routine soonCallpse();
  engine::Routine climb();
  engine::Routine fadeWin();
  engine::Routine fadeFail();
  engine::Routine wrongWall();
  engine::Routine endWin();
  engine::Routine endFail();
  void strikeDone(int w, bool right);
};

}  // namespace game
