/*
 * Plays a level as a chain of stages held in flags: five pushes, a fading wave, a blackout, a
 * shake-to-wake scene and the win. Pushes collect a verdict in isWrong, which afterFifthPush()
 * reads once to choose between failure and endDream(). From there stopDistort opens nextScene(),
 * and isDizzy lets update() count shakes until wakeUp() runs. Timed steps are routines and tween
 * callbacks, so input stays locked between stages and `ended` keeps a second ending from starting.
 * cIndex, the page in view, decides where the later scenes are placed.
 */
#include "game/levels/level20Handler.h"

#include <string>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "game/effects/Filters.h"
#include "game/interaction/Behaviours.h"
#include "game/interaction/SceneContainer.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

constexpr int kPushes = 5;
constexpr int kShakesToWake = 3;
constexpr float kGirlY = -0.5f;      // the girl's height at every place
constexpr float kDizzyBelow = 2.0f;  // the dizzy girl stands this far below her place marker
constexpr float kHugBelow = 0.2f;

// Switches the object's own collider and those of its direct children; deeper descendants keep
// their state.
void setCollider(const engine::ObjectRef& o, bool on) {
  if (!o) return;
  if (auto* c = o->getComponent<engine::BoxCollider2D>()) c->setEnabled(on);
  for (const auto& child : o->children())
    if (auto* c = child->getComponent<engine::BoxCollider2D>()) c->setEnabled(on);
}

void setTint(engine::SceneObject* o, engine::Color c) {
  if (!o) return;
  if (auto* r = o->getComponent<engine::SpriteRenderer>()) r->setColor(c);
}

// Only x and y are taken from the target. The object keeps its own z, so moving it does not change
// its depth, and callers can pass 0.
void placeAt(engine::SceneObject* o, engine::Vec3 at) {
  if (o) o->transform().setPosition({at.x, at.y, o->transform().position().z});
}

// Gives null both without a main camera and without the filter on it, so each caller has to check.
FilterWave* waveFilter(engine::World& w) {
  auto* cam = engine::Camera::main(w);
  return cam ? cam->object().getComponent<FilterWave>() : nullptr;
}

}  // namespace

void level20Handler::start() {
  bindByName();
  startShakeFilter(shakeDetectionThreshold, lowPassFilterFactor, lowPassValue, accelerometerUpdateInterval,
                   lowPassKernelWidthInSeconds, deviceAcceleration());
  startRoutine("waitaframe", waitaframe());
  GameManager::getInstance().playMusic("bgcalmloop", false);
}

// The scale is saved before any push can shrink her; fadeOutIn() puts it back after each walk.
// With cGirl at its default of 0, the first draw can only give place 1 or 2.
engine::Routine level20Handler::waitaframe() {
  co_await engine::endOfFrame();
  if (girlback) startScale = girlback->transform().localScale();
  randomGirlPos();
}

// A missing marker yields the origin instead of an error.
engine::Vec3 level20Handler::placePos(int index) const {
  auto* loc = const_cast<level20Handler*>(this)->world().find("loc" + std::to_string(index));
  return loc ? loc->transform().position() : engine::Vec3{};
}

// She never stays where she was: the draw repeats until it differs from her last place.
void level20Handler::randomGirlPos() {
  auto& rnd = world().random();
  // Starting equal to cGirl forces at least one draw. From place 1, a drawn 1 is repeated, and 0
  // or 2 is accepted.
  int next = cGirl;
  while (next == cGirl) next = rnd.range(0, 2);
  cGirl = next;
  if (girlback) placeAt(girlback.get(), {placePos(cGirl).x, kGirlY, 0});
  engine::logInfo("level20: the girl stands at place " + std::to_string(cGirl));
}

// A voice speaks whenever a turn brings the player to her page; a turn elsewhere only notes the page.
void level20Handler::indexChanged(int cPos) {
  // Each arrival draws afresh, so turning away and back can change the verdict. A draw of 0, 1 or
  // 2 out of 0 to 9 is kind. isCorrect then holds until the next voice, and its initial false
  // makes a push before any voice count as wrong.
  if (cPos == cGirl && !pushesDone_) {
    auto& rnd = world().random();
    const int a = rnd.range(0, 9);
    isCorrect = a < 3;
    const auto& voices = isCorrect ? correctSounds : badSounds;
    const std::string& voice = voices[static_cast<size_t>(rnd.range(0, 2))];
    playSound(voice);
    engine::logInfo("level20: voice " + voice);
  }
  cIndex = cPos;
}

// The dizzy girl, or the girl of the dream while she stands in view.
engine::SceneObject* level20Handler::shownGirl() const {
  if (isDizzy && girldizzy) return girldizzy.get();
  return girlback.get();
}

void level20Handler::touchMe() {
  if (ended || (pushesDone_ && !isDizzy)) return;  // she has faded into the dream
  // Set before the slap starts, so later pushes, shakes and exit taps are turned away by their own
  // checks.
  ended = true;
  engine::SceneObject* pose = shownGirl();
  if (pose) {
    // The slap poses take over her current position because she changes places during the level.
    const engine::Vec3 at = pose->transform().position();
    placeAt(girlslap1.get(), at);
    placeAt(girlslap2.get(), at);
    showHide(pose, false);
  }
  showHideUI(false);
  slap(girlslap1.get(), girlslap2.get(), true, Stop::All);
}

void level20Handler::pushMe() {
  // After the fifth push she is gone into the dream; her outcome stands.
  if (pushesDone_ || ended) return;
  // isWrong is never cleared: kind, kind, evil, kind, kind still loses, but the player learns it
  // only after the fifth push.
  if (!isCorrect) isWrong = true;
  ++nPush;
  lockInput(true);
  showHideUI(false);
  girlForward();
  playSound("push");
  if (nPush >= kPushes) {
    // Has to be set before the walk's last fade completes, about 2.4 s from now, because that
    // callback reads it to decide whether to bring her back and unlock input.
    pushesDone_ = true;
    startRoutine("fifthPush", afterFifthPush());
  }
}

engine::Routine level20Handler::afterFifthPush() {
  co_await engine::seconds(2.0f);
  if (ended) co_return;
  if (isWrong) {
    ended = true;
    playSound("evil0");
    startGameFailed(Stop::All);
  } else {
    endDream();
  }
}

// The walk-off: she fades out, steps further into the dream (smaller, higher) and fades in, twice;
// the third fade ends the walk and she turns up at another place.
void level20Handler::girlForward() {
  nFw = 0;
  // Ends the steps still pending from an earlier walk, so that two walks never shrink and lift her
  // together.
  stopRoutine("girlFwRepeat");
  fadeOutIn(0.6f, 0.4f, false);
  startRoutine("girlFwRepeat", girlFwRepeat());
}

void level20Handler::fadeOutIn(float scaleBy, float up, bool last) {
  if (!girlback) return;
  engine::Ref<level20Handler> self(this);
  // Size and height change in the callback, when she is fully transparent, so the jump is not
  // seen. Fading out and in takes 0.8 s, which fits into the 1 s between two steps.
  tw::fade(girlback.get(), 0.0f, 0.4f).link(this).onComplete([self, scaleBy, up, last] {
    if (!self || !self->girlback) return;
    auto& t = self->girlback->transform();
    if (last) {
      self->stopRoutine("girlFwRepeat");
      // The fifth push's walk leaves her gone and input locked: its outcome decides what follows.
      if (self->stopDistort || self->pushesDone_ || self->ended) return;
      // Undoes the walk while she is invisible: white restores her opacity, startScale her size,
      // and randomGirlPos() sets the height back to kGirlY along with the new place.
      self->showHideUI(true);
      lockInput(false);
      setTint(self->girlback.get(), engine::Color::white());
      t.setLocalScale(self->startScale);
      self->randomGirlPos();
      return;
    }
    // The factors multiply: after 0.6 and 0.9 she is at 0.54 of her starting scale, and 0.4 + 0.03
    // = 0.43 higher.
    t.setLocalScale(t.localScale() * scaleBy);
    engine::Vec3 p = t.localPosition();
    t.setLocalPosition({p.x, p.y + up, p.z});
    tw::fade(self->girlback.get(), 1.0f, 0.4f).link(self.get());
  });
}

// With the step made directly by girlForward(), the fades start at 0, 1 and 2 s. The last one
// ignores its scale and height arguments.
engine::Routine level20Handler::girlFwRepeat() {
  co_await engine::seconds(1.0f);
  nFw = 1;
  fadeOutIn(0.9f, 0.03f, false);
  co_await engine::seconds(1.0f);
  nFw = 2;
  fadeOutIn(1.0f, 0.0f, true);
}

// Five kind pushes: the heat wave fades out over 3 s, then the way out of the dream can be tapped.
void level20Handler::endDream() {
  // From here update() copies `distort` into the filter, so it must be seeded with the current
  // intensity at once, or the wave would jump. Without a filter the tween runs from 0 to 0 and
  // still opens the way out after 3 s.
  stopDistort = true;
  auto* wave = waveFilter(world());
  distort = wave ? wave->WaveIntensity : 0.0f;
  if (nextArea) {
    float x = 0;
    // Moves the way out to the x of the page in view and keeps its height. If no mark is found, it
    // stays where the scene put it.
    if (auto* nav = object().getComponent<SceneContainer>(); nav && nav->markX(cIndex, x)) {
      const engine::Vec3 p = nextArea->transform().position();
      placeAt(nextArea.get(), {x, p.y, 0});
    }
    setTint(nextArea.get(), {1, 1, 1, 0});
    showHide(nextArea.get(), true);
    tw::fade(nextArea.get(), 1.0f, 3.0f).link(this);
  }
  engine::Ref<level20Handler> self(this);
  distortTween_ = tw::value(distort, 0.0f, 3.0f, [self](float v) {
                    if (self) self->distort = v;
                  })
                      .ease(tw::Ease::Linear)
                      .link(this)
                      .onComplete([self] {
                        if (!self) return;
                        self->distort = 0;
                        // Disabling the filter also ends the copying in update() and nextWake(),
                        // as both test enabled().
                        if (auto* w = waveFilter(self->world())) {
                          w->WaveIntensity = 0;
                          w->setEnabled(false);
                        }
                        // The way out becomes tappable only now, and the input lock held since the
                        // fifth push is released.
                        setCollider(self->nextArea, true);
                        if (!self->ended) lockInput(false);
                      });
}


// Out of the dream: the picture goes black, and the dizzy girl appears below the page in view.
void level20Handler::nextScene() {
  if (ended || !stopDistort) return;
  lockInput(true);
  setCollider(girlback, false);
  setCollider(nextArea, false);
  if (!cover) return;
  showHide(cover.get(), true);
  setTint(cover.get(), {0, 0, 0, 0});
  engine::Ref<level20Handler> self(this);
  tw::fade(cover.get(), 1.0f, 2.0f).link(this).onComplete([self] {
    if (!self) return;
    // The swap happens behind the fully black cover. With the marker at y = 1.0 she is placed at
    // -1.0.
    self->showHide(self->nextArea.get(), false);
    if (!self->girldizzy) return;
    const engine::Vec3 at = self->placePos(self->cIndex);
    placeAt(self->girldizzy.get(), {at.x, at.y - kDizzyBelow, 0});
    setTint(self->girldizzy.get(), {1, 1, 1, 0});
    self->showHide(self->girldizzy.get(), true);
    tw::fade(self->girldizzy.get(), 1.0f, 1.0f).link(self.get()).onComplete([self] {
      if (!self) return;
      // Set only after her 1 s fade-in, so shakes before that do not count; it also makes
      // touchMe() answer again.
      self->isDizzy = true;
      setCollider(self->girldizzy, true);
      if (self->shakeHint) {
        // The pulse repeats without end, so its handle is kept for wakeUp() to kill.
        self->hintPulse_ = tw::scale(self->shakeHint.get(), self->shakeHint->transform().localScale() * 1.25f, 0.4f)
                               .loops(-1, tw::LoopType::Yoyo)
                               .link(self.get());
      }
      if (!self->ended) lockInput(false);
    });
  });
}

// Every frame: the fading wave follows `distort`; shakes are looked for during the whole level,
// locked or not, and only those while she is dizzy count towards waking her.
void level20Handler::update() {
  if (stopDistort)
    if (auto* w = waveFilter(world()); w && w->enabled()) w->WaveIntensity = distort;
  // Runs ahead of the stage checks so that the low-pass value keeps following the device; stepping
  // it only while she is dizzy would start from a stale value.
  if (!shakeStep(lowPassValue, deviceAcceleration(), lowPassFilterFactor, shakeDetectionThreshold)) return;
  engine::logInfo("Shake event detected at time " + std::to_string(world().time().time));
  if (!isDizzy || endCutScene || ended) return;
  // Counts frames, not gestures: one long shake detected in three frames is enough to wake her.
  ++shakeTime;
  if (shakeTime >= kShakesToWake) {
    // Both flags are set before the routine starts, so a fourth shake stops at the check above and
    // cannot start a second waking.
    endCutScene = true;
    ended = true;
    lockInput(true);  // a tap in the second before the waking would end the level a second way
    startRoutine("wakeUp", wakeUp());
  }
}

// Returns 0 while the filter still differs from `distort`, using the same conditions as the copy
// in update(). Change the two together, or the wave may lag behind its tween.
double level20Handler::nextWake() const {
  if (stopDistort)
    if (auto* w = waveFilter(world()); w && w->enabled() && w->WaveIntensity != distort) return 0;
  return shakeFilterWake(lowPassValue, shakeDetectionThreshold);
}

// Counted from the third shake: she cries at 1 s, changes pose at 2 s, hugs at 4 s, and fades as
// the win starts at 6 s.
engine::Routine level20Handler::wakeUp() {
  co_await engine::seconds(1.0f);
  lockInput(true);
  hintPulse_.kill();
  showHide(shakeHint.get(), false);
  showHide(girldizzy.get(), false);
  // Each pose inherits its place from the one before. If a pose is absent, the next one appears
  // where the scene put it.
  if (girldizzy) placeAt(girlcry.get(), girldizzy->transform().position());
  showHide(girlcry.get(), true);
  if (newBG) {
    // The player may have left the dream on any page, so the background goes to the one in view.
    const engine::Vec3 at = placePos(cIndex);
    placeAt(newBG.get(), at);
    showHide(newBG.get(), true);
    tw::fade(newBG.get(), 1.0f, 1.0f).link(this);
  }
  co_await engine::seconds(1.0f);
  showHide(girlcry.get(), false);
  if (girlcry) placeAt(girlcryOver.get(), girlcry->transform().position());
  showHide(girlcryOver.get(), true);
  co_await engine::seconds(2.0f);
  if (girlcryOver) {
    const engine::Vec3 at = girlcryOver->transform().position();
    placeAt(girlhug.get(), {at.x, at.y - kHugBelow, 0});
  }
  shakeRoot();
  showHide(girlcryOver.get(), false);
  showHide(girlhug.get(), true);
  GameManager::getInstance().playMusic("bglastwin", false);
  co_await engine::seconds(2.0f);
  if (girlhug) {
    tw::fade(girlhug.get(), 0.0f, 2.0f).link(this);
    if (auto* sh = girlhug->findChild("shadow")) tw::fade(sh, 0.0f, 2.0f).link(this);
  }
  // Called as the 2 s fades begin; it does not wait for them to finish.
  startGameWin(1.0f, Stop::All, false);
}

// Binds the names used by the scene to members; renaming a string breaks that link without a
// compile error.
LW_LEVEL_HANDLER(level20Handler) {
  t.field("girlback", &level20Handler::girlback);
  t.field("girlslap1", &level20Handler::girlslap1);
  t.field("girlslap2", &level20Handler::girlslap2);
  t.field("nextArea", &level20Handler::nextArea);
  t.field("cover", &level20Handler::cover);
  t.field("girldizzy", &level20Handler::girldizzy);
  t.field("newBG", &level20Handler::newBG);
  t.field("girlcry", &level20Handler::girlcry);
  t.field("girlcryOver", &level20Handler::girlcryOver);
  t.field("girlhug", &level20Handler::girlhug);
  t.field("shakeHint", &level20Handler::shakeHint);
  t.field("girlNormal", &level20Handler::girlNormal);
  t.field("girlangryback", &level20Handler::girlangryback);
  t.field("girlbacktouch", &level20Handler::girlbacktouch);
  t.field("girlstandhappy", &level20Handler::girlstandhappy);
  t.field("girlUnHappy", &level20Handler::girlUnHappy);
  t.field("girlstand", &level20Handler::girlstand);
  t.field("girlwalk", &level20Handler::girlwalk);
  t.field("angrymark", &level20Handler::angrymark);
  t.field("girlFate", &level20Handler::girlFate);
  t.field("radarParts", &level20Handler::radarParts);
  t.field("cGirl", &level20Handler::cGirl);
  t.field("cIndex", &level20Handler::cIndex);
  t.field("isCorrect", &level20Handler::isCorrect);
  t.field("isWrong", &level20Handler::isWrong);
  t.field("nPush", &level20Handler::nPush);
  t.field("nFw", &level20Handler::nFw);
  t.field("stopDistort", &level20Handler::stopDistort);
  t.field("distort", &level20Handler::distort);
  t.field("isDizzy", &level20Handler::isDizzy);
  t.field("shakeTime", &level20Handler::shakeTime);
  t.field("endCutScene", &level20Handler::endCutScene);
  t.field("accelerometerUpdateInterval", &level20Handler::accelerometerUpdateInterval);
  t.field("lowPassKernelWidthInSeconds", &level20Handler::lowPassKernelWidthInSeconds);
  t.field("shakeDetectionThreshold", &level20Handler::shakeDetectionThreshold);
  t.unused({"girlNormal", "girlangryback", "girlbacktouch", "girlstandhappy", "girlUnHappy", "girlstand",
            "girlwalk", "angrymark"});
  t.on("touchMe", &level20Handler::touchMe);
  t.on("pushMe", &level20Handler::pushMe);
  t.on("nextScene", &level20Handler::nextScene);
  t.message("indexChanged", &level20Handler::indexChanged);
}

}  // namespace game
