/*
 * Runs a timing puzzle: a mosquito circles on a turning rig while clock hands step round, and a
 * slap hits only when the clock is stopped and the rig's angle is near the second hand's. Each
 * update turns the rig, aims the pupils, ticks the clock and then reads the shake filter.
 * stopClock sets stuck, which ends the ticking and lets checkMos succeed. slapMos asks checkMos
 * once and starts the winning or the losing sequence. silenceMosquito is called from each way out,
 * as the buzz plays from a sound pool that outlives the scene.
 */
#include "game/levels/level16Handler.h"

#include <cmath>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/interaction/Behaviours.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

constexpr float kCircleSpeed = 20.0f;  // degrees a second the mosquito's rig turns (clockwise)
constexpr float kSecondStep = 1.0f;    // degrees the second hand moves each frame
constexpr float kHandStep = 6.0f;      // degrees the minute and hour hands move when they step
constexpr int kStepMark = 90;          // a hand reaching this reading moves the next one on

// A missing object reads as 0 degrees, so callers need no test of their own.
float zOf(const engine::ObjectRef& o) { return o ? level16Handler::dialAngle(o->transform().localRotation()) : 0.0f; }

}  // namespace

// Brings any angle onto the dial: -10 becomes 350 and 725 becomes 5. The last test is for
// rounding: a tiny negative such as -0.000001 plus 360 rounds to exactly 360 as a float, which has
// to read as 0.
float level16Handler::dialAngle(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0) a += 360.0f;
  return a >= 360.0f ? 0.0f : a;
}

void level16Handler::start() {
  bindByName();
  startShakeFilter(shakeDetectionThreshold, lowPassFilterFactor, lowPassValue, accelerometerUpdateInterval,
                   lowPassKernelWidthInSeconds, deviceAcceleration());
  GameManager::getInstance().playMusic("bgmusic1", false);
  startRoutine("waitaframe", waitaframe());
}

// The clock shows a random time: each hand at a whole degree, hour, minute and second in turn.
engine::Routine level16Handler::waitaframe() {
  co_await engine::endOfFrame();
  auto& r = world().random();
  for (auto* hand : {hourNeedle.get(), minuteNeedle.get(), secondNeedle.get()}) {
    // Whole degrees let the one-degree steps of the second hand land on kStepMark itself. The
    // number is drawn even when a hand is missing, so the other hands still get the same draws.
    const float a = std::trunc(r.range(0.0f, 360.0f));
    if (hand) hand->transform().setLocalRotation(dialAngle(a));
  }
  engine::logDebug("The clock reads " + std::to_string(static_cast<int>(zOf(hourNeedle))) + " " +
                   std::to_string(static_cast<int>(zOf(minuteNeedle))) + " " +
                   std::to_string(static_cast<int>(zOf(secondNeedle))));
}

void level16Handler::update() {
  const float dt = world().time().deltaTime;
  // Subtracting makes the turn clockwise. At 20 degrees a second a full circle takes 18 seconds,
  // and with a deltaTime of 0 the rig stands still.
  if (mosCenter) mosCenter->transform().setLocalRotation(dialAngle(mosCenter->transform().localRotation() - kCircleSpeed * dt));
  if (auto* mos = mosquitoe.get()) {
    if (auto* sr = mos->getComponent<engine::SpriteRenderer>())
      sr->flipX = girlblind && mos->transform().position().x >= girlblind->transform().position().x;
    // upright while it circles
    if (mos->parent() && mosCenter) mos->transform().setLocalEulerAngles(-mosCenter->transform().localEulerAngles());
    // The pupils are aimed after the rig has turned, so they look at where the mosquito is in this
    // frame.
    lookIt(girleyeL.get(), eyeSocketL.get(), mos->transform().position());
    lookIt(girleyeR.get(), eyeSocketR.get(), mos->transform().position());
  }
  // The clock goes by frames, but stands still while the game is paused.
  if (!stuck && dt > 0) tickClock();
  // The shake is read after the tick, so the second hand has already made this frame's step when
  // it is stopped.
  detectShake();
  // However the level ended, the mosquito falls silent with it.
  auto& gd = GameData::getInstance();
  // ended_ makes this happen once, although the win or fail flag stays set on later frames.
  if (!ended_ && (gd.isWin || gd.isFail)) {
    ended_ = true;
    silenceMosquito();
  }
}

double level16Handler::nextWake() const {
  auto& gd = GameData::getInstance();
  // One more update is needed after the level ends, even if time is stopped, because update is
  // what silences the buzz.
  if (!ended_ && (gd.isWin || gd.isFail)) return 0;
  if (!world().time().stopped() && (mosCenter || (!stuck && secondNeedle))) return 0;
  // Paused, the mosquito stands still, and the pupils and its side follow it: nothing to do.
  return shakeFilterWake(lowPassValue, shakeDetectionThreshold);
}

// Moves the second hand on every call and carries to the next hand. Going from 91 to 90 moves the
// minute hand 6 degrees, and the hour hand follows only if that step brings the minute hand to 90.
// The second hand passes 90 once in 360 ticks, so the carry happens once a turn.
void level16Handler::tickClock() {
  if (!secondNeedle) return;
  const float s = dialAngle(secondNeedle->transform().localRotation() - kSecondStep);
  secondNeedle->transform().setLocalRotation(s);
  if (static_cast<int>(s) != kStepMark || !minuteNeedle) return;
  const float m = dialAngle(minuteNeedle->transform().localRotation() - kHandStep);
  minuteNeedle->transform().setLocalRotation(m);
  if (static_cast<int>(m) != kStepMark || !hourNeedle) return;
  hourNeedle->transform().setLocalRotation(dialAngle(hourNeedle->transform().localRotation() - kHandStep));
}

void level16Handler::detectShake() {
  // The filter goes on stepping after the clock has stopped; a later shake calls stopClock again,
  // which then changes nothing.
  if (!shakeStep(lowPassValue, deviceAcceleration(), lowPassFilterFactor, shakeDetectionThreshold)) return;
  engine::logInfo("Shake event detected at time " + std::to_string(world().time().time));
  stopClock();
}

// Splits the direction to the target into a sideways and an upward part and scales both to
// kPupilReach. A target 3 left and 4 up is 5 away, so the pupil moves 0.0156 left and 0.0208 up in
// its own axes.
void level16Handler::lookIt(engine::SceneObject* eye, engine::SceneObject* eyeSocket, engine::Vec3 target) {
  if (!eye || !eyeSocket) return;
  const engine::Vec3 c = eyeSocket->transform().position();
  const float dx = target.x - c.x, dy = target.y - c.y;
  const float dist = std::sqrt(dx * dx + dy * dy);
  // Starting from the centre every time keeps the offset from adding up over the frames.
  eye->transform().setPosition(c);
  if (dist <= 0) return;  // right on the eye: the pupil stays in its middle
  // fmin keeps rounding from lifting the ratio above 1, where acos gives no number. The angle lies
  // between 0 and 90 degrees; sx and sy put the signs back.
  const float a = std::acos(std::fmin(1.0f, std::fabs(dx) / dist));
  const float sx = dx < 0 ? -1.0f : 1.0f, sy = dy < 0 ? -1.0f : 1.0f;
  // a move in the pupil's own axes (its turn, not its scale)
  const float ox = sx * std::fabs(std::cos(a) * kPupilReach), oy = sy * std::fabs(std::sin(a) * kPupilReach);
  // The offset is turned by the pupil's own rotation, which is in degrees while sin and cos take
  // radians.
  const float r = eye->transform().rotation() * 3.14159265f / 180.0f;
  eye->transform().setPosition({c.x + ox * std::cos(r) - oy * std::sin(r), c.y + ox * std::sin(r) + oy * std::cos(r), c.z});
}

// Compares the rig's angle, not the mosquito's position. Rig 350 and hand 4 differ by 346, so 14
// the short way, and that hits; with the hand at 5 the gap is exactly 15 and misses.
bool level16Handler::checkMos() const {
  if (!stuck) return false;
  float d = std::fabs(zOf(mosCenter) - zOf(secondNeedle));
  if (d > 180.0f) d = 360.0f - d;  // 359 and 2 degrees are 3 apart
  return d < kHitWindow;
}

void level16Handler::stopClock() {
  // The log line is written only for the first stop, as shakes and taps can both arrive later.
  if (!stuck) engine::logDebug("The clock stops with its second hand at " + std::to_string(static_cast<int>(zOf(secondNeedle))));
  stuck = true;
}

void level16Handler::hideBlind() {
  showHide(girlblind.get(), false);
  showHide(girleyeL.get(), false);
  showHide(girleyeR.get(), false);
}

void level16Handler::silenceMosquito() {
  // The replays are ended first, so that no new buzz starts after the sweep below has stopped the
  // current ones.
  if (auto* m = mosquitoe ? mosquitoe->getComponent<Mosquito>() : nullptr) m->stopFly();
  // Every buzz still sounding, not only the first: a replay may overlap the one before.
  auto& gm = GameManager::getInstance();
  if (auto* pool = gm.music.get())
    for (auto* s : pool->getComponentsInChildren<engine::AudioSource>(true))
      if (s->isPlaying() && s->clipName() == "mosquito") s->stop();
  gm.stopMusic("mosquito");
}

void level16Handler::onDestroy() {
  // The pool outlives the scene: leave no buzz behind.
  silenceMosquito();
}

void level16Handler::touchMe() {
  lockInput(true);
  hideBlind();
  // The slap can start before the silencing, which stops only the clip named "mosquito".
  playSound("slap");
  silenceMosquito();
  slap(girlslap1.get(), girlslap2.get(), false, Stop::All);
}

// Judges the slap at the moment it is ordered. Input is locked first, so no second order can start
// another sequence while this one plays.
void level16Handler::slapMos() {
  lockInput(true);
  showHideUI(false);
  if (checkMos()) {
    playSound("slap");
    silenceMosquito();
    if (mosquitoe) {
      mosquitoe->setActive(false);
      mosquitoe->setParent(nullptr);
    }
    startRoutine("hit", hitSequence());
    return;
  }
  if (auto* mos = mosquitoe.get()) {
    // Taken off the rig, the mosquito no longer circles and the flight below is not disturbed by
    // the turning. update also stops correcting its tilt, so the angle is set upright here.
    mos->setParent(nullptr);
    mos->transform().setLocalEulerAngles({0, 0, 0});
    if (eyeSocketL && eyeSocketR) {
      const engine::Vec3 l = eyeSocketL->transform().position(), r = eyeSocketR->transform().position();
      // The goal is the midpoint between her eyes; the mosquito keeps its own depth.
      tw::move(mos, {(l.x + r.x) * 0.5f, (l.y + r.y) * 0.5f, mos->transform().position().z}, 2.0f).link(this);
    }
  }
  startRoutine("miss", missSequence());
}

engine::Routine level16Handler::hitSequence() {
  co_await engine::seconds(1.0f);
  hideBlind();
  showHide(girlrelease.get(), true);
  startGameWin(1.0f, Stop::All, false);
  playSound("release");
}

// The mosquito lands on her face; she slaps herself.
engine::Routine level16Handler::missSequence() {
  co_await engine::seconds(1.5f);
  hideBlind();
  setActive(eyeSocketL, false);
  setActive(eyeSocketR, false);
  if (girlslapshelf1 && girlblind) girlslapshelf1->transform().setPosition(girlblind->transform().position());
  co_await engine::seconds(0.1f);
  showHide(girlslapshelf1.get(), false);
  playSound("slap");
  silenceMosquito();
  // At 1.6 seconds the mosquito vanishes, before its 2-second flight has run out.
  setActive(mosquitoe, false);
  if (girlslapshelf2 && girlslapshelf1) girlslapshelf2->transform().setPosition(girlslapshelf1->transform().position());
  co_await engine::seconds(1.0f);
  showHide(girlslapshelf2.get(), false);
  if (girlkillmos && girlslapshelf2) girlkillmos->transform().setPosition(girlslapshelf2->transform().position());
  startGameFailed(Stop::All);
  playSound("ah");
}

LW_LEVEL_HANDLER(level16Handler) {
  t.field("girlblind", &level16Handler::girlblind);
  t.field("girleyeL", &level16Handler::girleyeL);
  t.field("girleyeR", &level16Handler::girleyeR);
  t.field("eyeSocketL", &level16Handler::eyeSocketL);
  t.field("eyeSocketR", &level16Handler::eyeSocketR);
  t.field("mosquitoe", &level16Handler::mosquitoe);
  t.field("mosCenter", &level16Handler::mosCenter);
  t.field("secondNeedle", &level16Handler::secondNeedle);
  t.field("minuteNeedle", &level16Handler::minuteNeedle);
  t.field("hourNeedle", &level16Handler::hourNeedle);
  t.field("girlrelease", &level16Handler::girlrelease);
  t.field("girlslapshelf1", &level16Handler::girlslapshelf1);
  t.field("girlslapshelf2", &level16Handler::girlslapshelf2);
  t.field("girlkillmos", &level16Handler::girlkillmos);
  t.field("girlslap1", &level16Handler::girlslap1);
  t.field("girlslap2", &level16Handler::girlslap2);
  t.field("girlNormal", &level16Handler::girlNormal);
  t.field("girlback", &level16Handler::girlback);
  t.field("girlangryback", &level16Handler::girlangryback);
  t.field("girlbacktouch", &level16Handler::girlbacktouch);
  t.field("girlstandhappy", &level16Handler::girlstandhappy);
  t.field("girlUnHappy", &level16Handler::girlUnHappy);
  t.field("girlstand", &level16Handler::girlstand);
  t.field("girlwalk", &level16Handler::girlwalk);
  t.field("bloodstain", &level16Handler::bloodstain);
  t.field("angrymark", &level16Handler::angrymark);
  t.field("radarParts", &level16Handler::radarParts);
  t.field("stuck", &level16Handler::stuck);
  t.field("accelerometerUpdateInterval", &level16Handler::accelerometerUpdateInterval);
  t.field("lowPassKernelWidthInSeconds", &level16Handler::lowPassKernelWidthInSeconds);
  t.field("shakeDetectionThreshold", &level16Handler::shakeDetectionThreshold);
  t.unused({"girlNormal", "girlback", "girlangryback", "girlbacktouch", "girlstandhappy", "girlUnHappy", "girlstand",
            "girlwalk", "bloodstain", "angrymark"});  // declared for the shared naming
  t.on("touchMe", &level16Handler::touchMe);
  t.on("slapMos", &level16Handler::slapMos);
  // A tap on the clock comes in as this message and ends in the same method as a shake.
  t.message("stopClock", &level16Handler::stopClock);
}

}  // namespace game
