// level16Handler: "level16", the mosquito and the stopped clock. A mosquito circles the girl's
// head while her eyes follow it, and the wall clock ticks with its hands set at random. A shake
// (the space bar on a computer) or a tap on the clock stops the clock for good; after that an
// order to slap while the mosquito lines up with the stopped second hand kills it and the girl
// is relieved. A slap ordered at any other moment sends the mosquito onto her face: she slaps
// herself and the level is lost. Touching the girl earns the player a slap.
//
// The mosquito's buzz never outlives it: it stops when the mosquito dies, when the level ends
// however it ends, and when the scene is left.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level16Handler : public LevelHandler {
 public:
  engine::ObjectRef girlblind;                 // the girl, empty eyes; her pupils are separate
  engine::ObjectRef girleyeL, girleyeR;        // the pupils
  engine::ObjectRef eyeSocketL, eyeSocketR;    // the centres of her eyes
  engine::ObjectRef mosquitoe;                 // carries the Mosquito buzz; a child of mosCenter
  engine::ObjectRef mosCenter;                 // the centre the mosquito circles around
  engine::ObjectRef secondNeedle, minuteNeedle, hourNeedle;
  engine::ObjectRef girlrelease;               // the win pose
  engine::ObjectRef girlslapshelf1, girlslapshelf2, girlkillmos;  // kept out of view until moved in
  engine::ObjectRef girlslap1, girlslap2;
  // Declared for the shared naming of the levels; this level does not use them.
  engine::ObjectRef girlNormal, girlback, girlangryback, girlbacktouch, girlstandhappy, girlUnHappy, girlstand,
      girlwalk, bloodstain, angrymark;
  int radarParts = 0;

  bool stuck = false;  // the clock has stopped (for good)

  // Shake detection on the device acceleration, one filter step a frame.
  float accelerometerUpdateInterval = 1.0f / 60.0f;
  float lowPassKernelWidthInSeconds = 1.0f;
  float shakeDetectionThreshold = 2.0f;  // squared when the scene starts
  float lowPassFilterFactor = 0;
  engine::Vec3 lowPassValue{};

  // Degrees inside which the mosquito counts as lined up with the second hand.
  static constexpr float kHitWindow = 15.0f;
  // How far each pupil sits from its eye's centre, towards the mosquito.
  static constexpr float kPupilReach = 0.026f;

  void start() override;
  void update() override;
  // Every frame while the game runs (the mosquito circles, the clock ticks by frames); paused,
  // only while the shake filter settles.
  double nextWake() const override;
  void onDestroy() override;

  void touchMe();
  void slapMos();
  void stopClock();
  // Whether a slap now hits the mosquito: the clock is stopped and the circling rig's angle is
  // within kHitWindow degrees of the second hand's, the short way round the dial.
  bool checkMos() const;
  // Puts `eye` on its socket, then kPupilReach towards `target`.
  static void lookIt(engine::SceneObject* eye, engine::SceneObject* eyeSocket, engine::Vec3 target);

  // An angle as it reads on the dial: degrees in [0, 360).
  static float dialAngle(float degrees);

 private:
  engine::Routine waitaframe();
  engine::Routine missSequence();
  engine::Routine hitSequence();
  void tickClock();
  void detectShake();
  // The girl's blind pose gives way to another: her pupils go with it.
  void hideBlind();
  // Stops every buzz of the mosquito that is still sounding, and its replays.
  void silenceMosquito();
  bool ended_ = false;
};

}  // namespace game
