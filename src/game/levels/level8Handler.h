// level8Handler: "level8", knocking at the toilet door. The man inside has run out of paper. Only
// a quick triple knock is understood: three knocks within half a second of the first and he opens
// the door a crack, through which the roll of paper is passed; he thanks the player and the level
// is won. One or two knocks and he flings the door open, shouts and the level is lost. There is no
// girl in this level. Pictures are switched by their sprites (showHide).
#pragma once

#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level8Handler : public LevelHandler {
 public:
  // Bound by name when the scene starts.
  engine::ObjectRef doorclose;      // the door shut (shown at start)
  engine::ObjectRef doorOpenSmall;  // the door open a crack; the paper is passed through it
  engine::ObjectRef doorOpenBig;    // the door flung open
  engine::ObjectRef tolietNormal;   // the man inside, calm
  engine::ObjectRef tolietAngry;    // the man inside, angry
  engine::ObjectRef aghh;           // the shout sign; pulses when shown
  engine::ObjectRef placedpaper;    // the paper held in the crack
  engine::ObjectRef thankyou;       // the thank-you sign; wobbles, then hides
  engine::ObjectRef paper;          // the roll of paper, a pickable item
  engine::ObjectRef paperplace, closet;  // declared; the level does not use them

  int nKnock = 0;          // knocks so far; never reset
  bool doorAjar = false;   // the door stands open a crack: the paper can be passed

  void start() override;

  void knockDoor();
  void putPaper();

 private:
  engine::Routine waitNextKnock();
  engine::Routine thanks();
};

}  // namespace game
