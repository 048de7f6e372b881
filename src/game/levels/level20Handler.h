// level20Handler: "level20", the last level, a dream. The whole picture sways in a heat wave. The
// girl, seen from behind, stands at one of three places, each on its own page ("loc0" to "loc2").
// Whenever the player turns to her page a voice speaks: a kind one (three times in ten) or an evil
// one. The player pushes her on the back five times, each time right after a kind voice; after each
// push she walks off into the dream and turns up at another place. After the fifth push the level
// is lost if any push followed an evil voice (or no voice at all); otherwise the wave fades away
// and a tap on the way out darkens the dream and brings the dizzy girl, whom the player wakes by
// shaking the device (the space bar on the desktop). She cries, hugs the player, and the level is
// won, without a heart. Touching her head (or the dizzy girl) earns a slap.
//
// One ending only: pushes after the fifth are not answered (they would start another walk-off and
// leave the input locked), the walk-off of the fifth push never unlocks input, and only shakes
// while the girl is dizzy count, so shaking early cannot spoil the waking; the third one wakes her.
#pragma once

#include <array>
#include <string>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "game/core/LevelHandler.h"

namespace game {

class level20Handler : public LevelHandler {
 public:
  // Bound by name when the scene starts.
  engine::ObjectRef girlback;          // the girl from behind at her place; her back is pushed
  engine::ObjectRef girlslap1, girlslap2;
  engine::ObjectRef nextArea;          // the way out of the dream; tappable once the dream ends
  engine::ObjectRef cover;             // black over the whole dream
  engine::ObjectRef girldizzy;         // after the dream, waiting to be woken
  engine::ObjectRef newBG;             // her bedroom in the morning, behind the waking scene
  engine::ObjectRef girlcry, girlcryOver, girlhug;
  engine::ObjectRef shakeHint;         // the "shake" hint in the corner; pulses while she is dizzy
  // Declared for the shared contract; this level does not use them.
  engine::ObjectRef girlNormal, girlangryback, girlbacktouch, girlstandhappy, girlUnHappy, girlstand, girlwalk,
      angrymark;
  int girlFate = 0;
  int radarParts = 0;

  engine::Vec3 startScale{1, 1, 1};  // girlback's local scale after the first frame
  int cGirl = 0;                      // the place where she stands
  int cIndex = 0;                     // the page last reached with a turn button
  bool isCorrect = false;             // the last voice heard at her page was kind
  bool isWrong = false;               // a push followed an evil voice, or none
  int nPush = 0;
  int nFw = 0;                        // step of the walk-off
  bool stopDistort = false;           // the dream is ending
  float distort = 0;                  // the wave intensity while it fades
  bool isDizzy = false;
  int shakeTime = 0;                  // shake frames detected while she is dizzy
  bool endCutScene = false;           // the waking scene has begun
  bool ended = false;                 // the level is being won or lost: input stays locked

  // Shake detection on the device acceleration (low-pass filter; a jolt beyond the threshold).
  float accelerometerUpdateInterval = 1.0f / 60.0f;
  float lowPassKernelWidthInSeconds = 1.0f;
  float shakeDetectionThreshold = 2.0f;  // squared when the scene starts
  float lowPassFilterFactor = 0;
  engine::Vec3 lowPassValue{};

  void start() override;
  void update() override;
  double nextWake() const override;  // while the wave is to follow `distort`, or the shake filter settles

  void touchMe();
  void pushMe();
  void nextScene();
  void indexChanged(int cPos);
  void randomGirlPos();
  void girlForward();

 private:
  engine::Routine waitaframe();
  engine::Routine girlFwRepeat();
  engine::Routine afterFifthPush();
  engine::Routine wakeUp();
  void fadeOutIn(float scaleBy, float up, bool last);
  void endDream();
  engine::Vec3 placePos(int index) const;
  engine::SceneObject* shownGirl() const;

  const std::array<std::string, 3> correctSounds{"kind0", "kind1", "kind2"};
  const std::array<std::string, 3> badSounds{"evil0", "evil1", "evil2"};
  bool pushesDone_ = false;  // the fifth push has been made
  engine::tween::Tween distortTween_;
  engine::tween::Tween hintPulse_;
};

}  // namespace game
