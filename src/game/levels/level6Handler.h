// level6Handler: "level6", the phone call and the radar. The girl chats on the phone with a boy
// who is on his way to her with flowers: thirty seconds after the start he rings at the front
// door (page 3), a big heart swells and the level is lost. The three radar parts (one in the
// closet, one in the study, one behind the front door) join into a radar in the item bar; put
// into the box, it breaks up the call: the boy is puzzled, then angry, and hangs up, and the level
// is won. Pushing the box onto its mark makes the girl walk over to it and gives thirty seconds
// more. Touching the girl earns a slap.
//
// The story moves through phases, and every timed step checks that its phase is still on, so
// that a late box, a late countdown or a late assembly can never undo an ending:
//   calling  -> the visit (30 s ran out), the slap, or the jam (the radar is in the box);
//   jam      -> won, 9 s later.
// The box may still arrive during the jam (the relay answers even while input is locked): the
// girl then walks over, but the call is already breaking up, so no new countdown starts.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "game/core/LevelHandler.h"

namespace game {

class level6Handler : public LevelHandler {
 public:
  // The girl's poses (switched with showHide). girlCheckPhone's x, as placed in the scene, marks
  // the spot beside the box mark; boyphoneDoubt's position, the boy's call window once she stands there.
  engine::ObjectRef girlTalkPhone, girlCheckPhone, girlNoway, girlwalk, girlbacktouch;
  engine::ObjectRef girlslap1, girlslap2;
  engine::ObjectRef boyphoneHappy, boyphoneDoubt, boyphoneAnger, boyflower;
  engine::ObjectRef doorOpen;  // child of the closed front door, whose box collider takes the taps
  engine::ObjectRef closet;    // the closet shown open (child of the closed one)
  engine::ObjectRef radarComplete;  // the assembled radar; a simulated tap puts it in the item bar
  engine::ObjectRef radarInBox;     // the radar shown in the box (child of the box)

  int radarParts = 0;       // radar parts collected
  bool _boxPlaced = false;  // the box is on its mark

  enum class Phase { Calling, Visit, Slapped, Jam, Won };
  Phase phase = Phase::Calling;
  bool walking = false;  // the girl is walking over to the box

  void start() override;

  void openDoor();
  void openCloset();
  void getPart();  // "getUp", "getMiddle"
  void getBottom();
  void putRadar();
  void touchMe();
  // From the box mark's trigger relay; not gated by the input lock.
  void boxPlaced();
  // Assembles the radar once the third part is in.
  void checkRadarComplete();

 private:
  engine::Routine phoneOver();
  engine::Routine visitAtDoor();
  engine::Routine waitBoyLeave();
  engine::Routine assembleRadar();
  void restartCountdown();
  void walkArrived();
  void setGirlPose(engine::SceneObject* pose);
  void setBoyPose(engine::SceneObject* pose);
  void placeAt(engine::SceneObject* o, engine::Vec3 at);

  engine::ObjectRef girlPose_;  // the pose she shows when standing (null: none)
  engine::ObjectRef boyPose_;   // the boy's current call window (null: he hung up)
  engine::Vec3 girlSpot_{};     // where she stands
  engine::Vec3 boySpot_{};      // where the boy's call window is
  float boxSpotX_ = 0;          // x of the spot beside the box mark
  engine::Vec3 boyMovedSpot_{};  // the boy's call window once she stands beside the box
  engine::tween::Tween walk_;
};

}  // namespace game
