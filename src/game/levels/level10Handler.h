// level10Handler: "level10", the ghost at the window. The girl relaxes on the sofa; outside the big
// window a ghost drifts to and fro, and after two turns it comes to the window and bumps against
// the glass. A quick tap opens the window, and an open window lets the ghost in: it attacks and
// the level is lost. To keep it out the player drags the chair in front of the window and holds
// the window shut with a finger: if both hold at the fifth bump the ghost gives up, drifts away
// and the level is won. Otherwise the window bursts open at the fifth bump (knocking the chair
// over when it stood near and nobody held the window) and the ghost gets in. Touching the girl
// while the window is shut earns a slap. The old-film filter on the camera is switched off on the win.
//
// One ending only: once the ghost is getting in, has given up, or the girl has slapped, the bumps
// stop and every later step leaves the level alone; a release opens the window at most once, and
// page turns after that keep the input locked.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "game/core/LevelHandler.h"

namespace game {

class level10Handler : public LevelHandler {
 public:
  engine::ObjectRef girlchill, girlsitground, girlsign, girlslap1, girlslap2;
  engine::ObjectRef ghostidle, ghostattack, ghostfail;
  engine::ObjectRef windowframe;  // its x is the centre of the ghost's drift and its goal
  engine::ObjectRef windowClosed, windowOpenL, windowOpenR;
  engine::ObjectRef chair;  // dragged by the player; pivot at its foot, so it can fall over

  bool ghostMoving = true;   // the ghost drifts under the handler's control
  float ghostspd = 0.01f;    // drift per physics step along x; its sign is the direction
  int nRound = 0;            // turns of the drift
  bool ghoststoped = false;  // the ghost has reached the window
  bool isBlocking = false;   // the chair stands in front of the window
  bool windowOpen = false;
  bool startOpen = false;    // for 0.5 s after a press on the window
  bool isHoldingOn = false;  // the window is pressed
  int nBump = 0;
  bool isBumping = false;    // the ghost bumps against the shut window
  bool ghostFailed = false;  // the ghost has given up
  bool ended = false;        // an ending is under way (the ghost gets in, gives up, or the slap)

  void start() override;
  void fixedUpdate() override;
  double nextWake() const override;  // while the ghost drifts, or the chair's place is to be seen

  void openWindow();
  void openWindowUp();
  void touchMe();
  // The ghost at the window: it gets in when the window is open, else it bumps once more.
  void checkWindow();

 private:
  engine::Routine pressWindow();
  void headForWindow(float d);
  bool blocking() const;  // the chair stands in front of the window now
  void showWindowOpen();
  void bumpDone();
  void ghostGivesUp();
  void ghostGetsIn();
  void turnToWindow();

  engine::tween::Tween bumpWindow;
  engine::Vec3 ghostScale_{1, 1, 1};
};

}  // namespace game
