/*
 * Gives scene objects their small behaviours through the engine's component callbacks: start sets
 * up tweens, routines or filter state, update and fixedUpdate advance it, and nextWake tells the
 * engine whether a frame is needed. The shake filter is kept as free functions working on state
 * passed by reference, so DetectShake and other callers apply one rule. startShakeFilter has to
 * run before the first step, because the steps use the squared threshold and the factor it
 * computes. The registrations at the end expose fields and messages by name.
 */
#include "game/interaction/Behaviours.h"

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

engine::Vec3 deviceAcceleration() { return engine::Input::get().acceleration(); }

// ---- ArrowMove ----
void ArrowMove::start() {
  auto p = transform().position();
  // The target is fixed from the position at start. With x = 2 and XOffset = 0.5 the arrow slides
  // from 2 to 2.5, then jumps back to 2 and repeats.
  tw::move(&object(), {p.x + XOffset, p.y + YOffset, 0}, 1.0f).loops(-1, tw::LoopType::Restart);
}

// ---- ArrowPush ----
void ArrowPush::onEnable() {
  if (auto* img = object().getComponent<engine::UIImage>()) img->setFillAmount(0);
}
void ArrowPush::fixedUpdate() {
  // At 0.02 a step, an empty image takes about 50 physics steps to fill.
  if (auto* img = object().getComponent<engine::UIImage>()) img->setFillAmount(img->fillAmount() + 0.02f);
}
double ArrowPush::nextWake() const {
  auto* img = object().getComponent<engine::UIImage>();
  if (!img || img->fillAmount() >= 1 || world().time().stopped()) return engine::kNoWake;  // full, or no fixed steps
  return 0;
}

// ---- CarWheel ----
void CarWheel::update() { transform().setLocalRotation(transform().localRotation() + 20.0f); }

// ---- shrinkEffect ----
void shrinkEffect::start() {
  // The object's own scale replaces any startScale set before this, so the pulse is relative to
  // how the object stands now.
  startScale = transform().localScale();
  tw::scale(&object(), startScale * 0.8f, 0.1f).loops(-1, tw::LoopType::Yoyo);
}

// ---- StoneFall ----
void StoneFall::randomLook() {
  auto& r = world().random();
  transform().setLocalRotation(r.range(0.0f, 360.0f));
  float s = r.range(0.5f, 1.0f);
  transform().setLocalScale({s, s, s});
}
void StoneFall::start() { randomLook(); }
// Uses the same limit as update, so a wake is asked for exactly when update would act; at y = -10
// neither does anything.
double StoneFall::nextWake() const { return transform().position().y < -10.0f ? 0 : engine::kNoWake; }
void StoneFall::update() {
  if (transform().position().y >= -10.0f) return;
  auto& r = world().random();
  // Lands up to 0.3 from startPos on x and y. With startPos above the limit, the next update
  // returns early and the stone needs no more wakes.
  transform().setPosition({startPos.x + r.range(-0.3f, 0.3f), startPos.y + r.range(-0.3f, 0.3f), startPos.z});
  // Without this the body would go on falling from the new place.
  if (auto* body = object().getComponent<engine::Rigidbody2D>()) body->setKinematic(true);
  randomLook();
}

// ---- Mosquito ----
void Mosquito::start() {
  GameManager::getInstance().stopMusic("mosquito");
  startRoutine("begin", begin());
}
engine::Routine Mosquito::begin() {
  co_await engine::nextFrame();
  GameManager::getInstance().playSfx("mosquito");
  // The repeat runs as a routine of its own name, which is why stopFly has to stop two.
  startRoutine("loopMosSound", loopMosSound());
}
engine::Routine Mosquito::loopMosSound() {
  for (;;) {
    // Waits before playing, since begin has already played the first buzz.
    co_await engine::seconds(4.545f);
    GameManager::getInstance().playSfx("mosquito");
  }
}
void Mosquito::stopFly() {
  GameManager::getInstance().stopMusic("mosquito");
  // Both names are stopped because the call may come while begin still waits for its frame, before
  // the loop exists.
  stopRoutine("begin");
  stopRoutine("loopMosSound");
}

// ---- GirlCough ----
void GirlCough::cough() {
  auto* r = object().getComponent<engine::SpriteRenderer>();
  if (r && r->enabled() && object().activeInHierarchy()) GameManager::getInstance().playSfx("coughgirl");
}

// ---- shake detection ----
void startShakeFilter(float& threshold, float& factor, engine::Vec3& smoothed, float updateInterval,
                      float kernelSeconds, engine::Vec3 now) {
  // Lets shakeStep compare squared lengths without a square root. It must run once per threshold:
  // 2 becomes 4, but a second run would make it 16.
  threshold *= threshold;
  factor = updateInterval / kernelSeconds;
  // Starting at the current reading keeps gravity from counting as a sudden change on the first
  // step.
  smoothed = now;
}
bool shakeStep(engine::Vec3& smoothed, engine::Vec3 a, float factor, float thresholdSquared, engine::Vec3* deviation) {
  // The smoothed value moves first, so the deviation is slightly less than the jump. With factor
  // 1/60 and threshold 2 (squared 4), a jump of 2 leaves about 1.97 and is no shake, while 2.04
  // leaves about 2.006 and is one.
  smoothed = engine::lerp(smoothed, a, factor);
  const engine::Vec3 d = a - smoothed;
  if (deviation) *deviation = d;
  return d.x * d.x + d.y * d.y + d.z * d.z >= thresholdSquared;
}

bool shakeFilterSettled(engine::Vec3 smoothed, engine::Vec3 a, float thresholdSquared) {
  const engine::Vec3 d = a - smoothed;
  // A factor of 1e-4 on squares is 0.01 on lengths: for threshold 2 the readings must be within
  // 0.02.
  return d.x * d.x + d.y * d.y + d.z * d.z <= thresholdSquared * 1e-4f;
}
double shakeFilterWake(engine::Vec3 smoothed, float thresholdSquared) {
  return shakeFilterSettled(smoothed, deviceAcceleration(), thresholdSquared) ? engine::kNoWake : 0.0;
}

void DetectShake::start() {
  // From here on shakeDetectionThreshold holds the squared value, which step and nextWake pass on
  // as such.
  startShakeFilter(shakeDetectionThreshold, lowPassFilterFactor, lowPassValue, accelerometerUpdateInterval,
                   lowPassKernelWidthInSeconds, deviceAcceleration());
}
bool DetectShake::step(engine::Vec3 a) {
  acceleration = a;
  return shakeStep(lowPassValue, a, lowPassFilterFactor, shakeDetectionThreshold, &deltaAcceleration);
}
void DetectShake::fixedUpdate() {
  if (step(deviceAcceleration())) object().sendMessage("shake");
}
double DetectShake::nextWake() const {
  if (world().time().stopped()) return engine::kNoWake;  // no fixed steps
  return shakeFilterWake(lowPassValue, shakeDetectionThreshold);
}

// ---- Level 13 seat records ----
void Level13Items::start() { myIndex = object().siblingIndex(); }
void PositionInfo::start() { myIndex = object().siblingIndex(); }

LW_COMPONENT(ArrowMove) {
  t.field("XOffset", &ArrowMove::XOffset);
  t.field("YOffset", &ArrowMove::YOffset);
}
LW_COMPONENT(ArrowPush) {}
LW_COMPONENT(CarWheel) {}
LW_COMPONENT(shrinkEffect) { t.field("startScale", &shrinkEffect::startScale); }
LW_COMPONENT(StoneFall) { t.field("startPos", &StoneFall::startPos); }
LW_COMPONENT(Mosquito) { t.message("stopFly", &Mosquito::stopFly); }
LW_COMPONENT(GirlCough) { t.message("cough", &GirlCough::cough); }
LW_COMPONENT(DetectShake) {
  t.field("accelerometerUpdateInterval", &DetectShake::accelerometerUpdateInterval);
  t.field("lowPassKernelWidthInSeconds", &DetectShake::lowPassKernelWidthInSeconds);
  t.field("shakeDetectionThreshold", &DetectShake::shakeDetectionThreshold);
}
LW_COMPONENT(UIIgnoreRaycast) {}
LW_COMPONENT(Level13Items) {
  t.field("Occupy", &Level13Items::Occupy);
  t.field("seatIndex", &Level13Items::seatIndex);
  t.field("seatPos", &Level13Items::seatPos);
  t.field("myIndex", &Level13Items::myIndex);
  t.field("cSeatIndex", &Level13Items::cSeatIndex);
  t.field("cSeatPos", &Level13Items::cSeatPos);
}
LW_COMPONENT(PositionInfo) {
  t.field("seats", &PositionInfo::seats);
  t.field("occupied", &PositionInfo::occupied);
  t.field("myIndex", &PositionInfo::myIndex);
}

}  // namespace game
