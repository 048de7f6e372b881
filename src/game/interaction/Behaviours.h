// Small components that each give one scene object one behaviour: looping arrows, a turning
// wheel, a pulsing picture, a falling stone, a buzzing mosquito, a coughing girl, shake
// detection, click transparency, and the seat records of the memory puzzle.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace game {

// Moves back and forth: to (x + XOffset, y + YOffset, 0) over 1 s, restarting from the start.
class ArrowMove : public engine::Component {
 public:
  float XOffset = 0;
  float YOffset = 0;
  void start() override;
};

// Fills its UI image: 0 when enabled, +0.02 each physics step up to full.
class ArrowPush : public engine::Component {
 public:
  void onEnable() override;
  void fixedUpdate() override;
  double nextWake() const override;  // until it is full
};

// Turns 20 degrees about z every frame.
class CarWheel : public engine::Component {
 public:
  void update() override;
};

// Pulses between its start scale and 0.8 of it, 0.1 s each way, for ever.
class shrinkEffect : public engine::Component {
 public:
  engine::Vec3 startScale{1, 1, 1};
  void start() override;
};

// A stone of the earthquake: random turn and size, and back near startPos (held still) when it
// falls below y = -10.
class StoneFall : public engine::Component {
 public:
  engine::Vec3 startPos{};
  void start() override;
  void update() override;
  double nextWake() const override;  // once it has fallen out of the room (it falls in physics frames)

 private:
  void randomLook();
};

// The buzzing mosquito: "mosquito" every 4.545 s until stopFly.
class Mosquito : public engine::Component {
 public:
  void start() override;
  void stopFly();

 private:
  engine::Routine begin();
  engine::Routine loopMosSound();
};

// Plays "coughgirl", only while its sprite is visible.
class GirlCough : public engine::Component {
 public:
  void cough();
};

// Shake detection from the device acceleration: sends "shake" to its own object on every physics
// step whose deviation from the smoothed acceleration reaches the threshold.
class DetectShake : public engine::Component {
 public:
  float accelerometerUpdateInterval = 1.0f / 60.0f;
  float lowPassKernelWidthInSeconds = 1.0f;
  float shakeDetectionThreshold = 2.0f;
  float lowPassFilterFactor = 0;
  engine::Vec3 lowPassValue{};
  engine::Vec3 acceleration{};
  engine::Vec3 deltaAcceleration{};

  void start() override;
  void fixedUpdate() override;
  double nextWake() const override;  // while the filter settles, and only in play (fixed steps)

  // One filter step on acceleration `a`; true when it counts as a shake.
  bool step(engine::Vec3 a);
};

// Lets pointer presses pass through its UI element.
class UIIgnoreRaycast : public engine::Component, public engine::RaycastFilter {
 public:
  bool isRaycastLocationValid(engine::Vec2) const override { return false; }
};

// Seat records of the memory puzzle (level 13).
class Level13Items : public engine::Component {
 public:
  int Occupy = 0;
  int seatIndex = 0;
  int seatPos = 0;
  int myIndex = 0;
  int cSeatIndex = 0;
  int cSeatPos = 0;
  void start() override;
};

class PositionInfo : public engine::Component {
 public:
  int seats = 0;
  int occupied = 0;
  int myIndex = 0;
  void start() override;
};

// The device acceleration in g (from the input module).
engine::Vec3 deviceAcceleration();

// The shake test of DetectShake and of the levels that watch for shakes themselves: readings are
// low-pass filtered into `smoothed`, and a reading that strays from it by the threshold is a shake.
// Squares `threshold` in place, sets the filter factor and starts the smoothed value at `now`.
void startShakeFilter(float& threshold, float& factor, engine::Vec3& smoothed, float updateInterval,
                      float kernelSeconds, engine::Vec3 now);
// One filter step on reading `a`; true when it counts as a shake. `deviation`, when given, gets
// the reading's distance from the smoothed value.
bool shakeStep(engine::Vec3& smoothed, engine::Vec3 a, float factor, float thresholdSquared,
               engine::Vec3* deviation = nullptr);
// True once the smoothed value has caught up with reading `a` (within a hundredth of the
// threshold): more steps on the same reading can find no shake, so the filter needs no frames
// until the reading changes, and readings change only with input events, which wake the window.
bool shakeFilterSettled(engine::Vec3 smoothed, engine::Vec3 a, float thresholdSquared);
// A shake filter's answer to nextWake: a frame at once while it settles, none once it has.
double shakeFilterWake(engine::Vec3 smoothed, float thresholdSquared);

}  // namespace game
