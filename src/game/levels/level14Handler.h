// level14Handler: "level14", the girl with a cold. She stands in her usual dress by the open
// window, coughing. The player can shut (and open again) the window, change her clothes and give
// her a hot-water bag. Only the sweater is right, and within three seconds of it the hot bag must
// follow with the window shut: then she is warm and happy and the level is won. Pyjamas make her
// unhappy, the swimsuit shocks her, the sweater alone or the hot bag by an open window leave her
// cold: each fails the level. The sweater lies in the denim bag under another bag, which has to
// be dragged off first. Touching her earns a slap.
//
// One outcome only: once a change of clothes, the hot bag or the slap has settled the level, the
// sweater's countdown no longer runs, and each change shows exactly one pose of her.
// Poses are switched by their sprites (showHide).
#pragma once

#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level14Handler : public LevelHandler {
 public:
  // Bound by name when the scene starts.
  engine::ObjectRef girlCasualCough1;                 // her usual dress, coughing (shown at start)
  engine::ObjectRef girlsleepcough1, girlsleepunhappy;  // pyjamas: coughing, then unhappy
  engine::ObjectRef girlbikini, girlbikinisurpise;    // swimsuit: waving, then shocked
  engine::ObjectRef girlsweatcough;                   // the sweater, still coughing
  engine::ObjectRef girlsweathappy, girlsweatunhappy;
  engine::ObjectRef girlslap1, girlslap2;
  engine::ObjectRef girlsweatslap1, girlsweatslap2;  // the slap in the sweater
  engine::ObjectRef hotbagMask;    // the warm spot on the sweater, the hot bag's drop target
  engine::ObjectRef hotbagPlaced;  // the hot bag held on her
  engine::ObjectRef windowclose, windowOpenL, windowopenR;
  engine::ObjectRef jeanspack;     // the lower bag, holding the sweater; pickable once uncovered
  // Declared for the shared naming of the levels; this level does not use them.
  engine::ObjectRef girlNormal, girlback, girlangryback, girlbacktouch, girlstandhappy, girlUnHappy, girlstand,
      girlwalk, girlPlace, hotbag, packupon, angrymark;
  int radarParts = 0;

  bool isWindowClosed = false;
  bool sweaterOn = false;  // the sweater is on and its countdown may run
  // Where the upper bag comes to rest on the floor once dragged off (world units).
  float packRestX = 3.3f;
  float packRestY = -2.7f;

  static constexpr float kSweaterSeconds = 3.0f;  // from the sweater to her giving up without the bag
  static constexpr float kChangeSeconds = 1.0f;   // from a wrong change to her reaction
  static constexpr float kCoughEvery = 3.5f;

  void start() override;
  // From the relay beside the bags: the upper bag has been dragged off the lower one.
  void beCollided(engine::SceneObject* g);

  void touchMe();
  void closeWindow();
  void changeSleep();
  void changeBikini();
  void changeSweat();
  void giveHotBag();

 private:
  engine::Routine waitaframe();
  engine::Routine sweaterCountdown();
  engine::Routine wrongChange(engine::ObjectRef first, engine::ObjectRef then, const char* sound);
  engine::Routine coughs();
  // Ends the sweater's countdown and hides whichever pose she shows now.
  void settle();
};

}  // namespace game
