// level15Handler: "level15", poles into the window frame in the hinted order. The garden shed's
// window frame has five places for poles; the fourth (index 3) holds one from the start. The other
// four must be put in, one at a time, in an order drawn when the scene starts. Flocks of swallows
// fly past as the hint: the i-th flock has as many birds as the number of the place (index + 1)
// to fill i-th. One pole is stuck up in the tree until the player shakes the device (the space
// bar on the desktop). After the fourth placement the order decides: the right one wins, any
// other makes the poles fall out and fails. Touching the girl earns a slap.
//
// The stuck pole cannot be taken before a shake has brought it down, and once it is down (or in
// the frame) further shakes leave it be: a pole put in the frame stays there.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level15Handler : public LevelHandler {
 public:
  // Bound by name when the scene starts.
  engine::ObjectRef girlback;        // seen from behind while the player works
  engine::ObjectRef girlstandhappy;  // the win pose; the heart rises above her
  engine::ObjectRef girlUnhappy;     // the failure pose
  engine::ObjectRef girlslap1, girlslap2;
  engine::ObjectRef windowframeIn;   // parent of the five places, in child order
  engine::ObjectRef poles_;          // parent of the five poles, in child order
  engine::ObjectRef pole2;           // its sprite is every pole's item-bar icon
  engine::ObjectRef yanOri;          // template of one swallow of the hint
  engine::ObjectRef yanpos;          // parent of the four flocks; flies across the scene
  engine::ObjectRef shakeHint;       // the little "shake" sign by the tree, gone once the pole is down
  // Declared for the shared naming of the levels; this level does not use them.
  engine::ObjectRef girlNormal, girlangryback, girlbacktouch, girlUnHappy, girlstand, girlwalk, angrymark;

  std::vector<engine::ObjectRef> places;
  std::vector<engine::ObjectRef> poles;
  std::vector<int> placed{0, 0, 0, 1, 0};  // 1: the place is filled
  int posRemain = 4;
  std::string mySeq = "3";      // places in the order they were filled
  std::string OrderStr;         // the order to follow, drawn at start ("3" and four digits)
  bool poleStuck = true;        // pole 4 is still up in the tree

  // Shake detection, as DetectShake does it.
  float accelerometerUpdateInterval = 1.0f / 60.0f;
  float lowPassKernelWidthInSeconds = 1.0f;
  float shakeDetectionThreshold = 2.0f;
  float lowPassFilterFactor = 0;
  engine::Vec3 lowPassValue{};

  static constexpr int kStuckPole = 4;
  static constexpr int kFilledPlace = 3;

  void start() override;
  void update() override;
  double nextWake() const override;  // while the shake filter settles

  // "putPole_" + pole + "_" + place: a pole dropped from the item bar onto a place.
  void putPole(const std::string& param);
  void touchMe();
  void checkSeq(int cPos);
  void dropMe();

 private:
  engine::Routine waitaframe();
  engine::Routine dropSound();
  void arrange();
  void drawOrder();
};

}  // namespace game
