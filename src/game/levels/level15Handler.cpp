/*
 * Runs a puzzle in which four poles go into a five-place frame in an order drawn at random. At the
 * end of the first frame, arrange gives each pole its drop targets and drawOrder draws the order
 * and shows it as flocks of birds. A drop reaches putPole as a string holding two child indices.
 * putPole fixes the pole in place and hands the place's index to checkSeq, which appends it to
 * mySeq and compares that with OrderStr after the fourth placement. Meanwhile update feeds the
 * shake filter, and a shake frees the one pole that cannot be picked up before.
 */
#include "game/levels/level15Handler.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/interaction/Behaviours.h"
#include "game/interaction/ItemInteractable.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

engine::Rigidbody2D* bodyOf(engine::SceneObject* o) { return o ? o->getComponent<engine::Rigidbody2D>() : nullptr; }

// Succeeds only if the whole text is one number that fits an int: an empty string, "2x" and an
// overflowing value all fail. A leading minus is accepted, so "-1" parses and the caller has to
// test for negatives itself.
bool parseIndex(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

constexpr float kHintSpacing = 0.3f;  // between the birds of one flock
constexpr float kHintJitter = 0.6f;   // up or down
constexpr float kFlockGap = 4.0f;     // between flocks
constexpr float kFlyTo = -15.0f;      // the flocks' parent flies to this x (in its parent's space)
constexpr float kFlySeconds = 20.0f;

}  // namespace

void level15Handler::start() {
  bindByName();
  startShakeFilter(shakeDetectionThreshold, lowPassFilterFactor, lowPassValue, accelerometerUpdateInterval,
                   lowPassKernelWidthInSeconds, deviceAcceleration());
  startRoutine("waitaframe", waitaframe());
  GameManager::getInstance().playMusic("bgmusic1", false);
}

// Runs after the start of the scene, so poles stays empty until the end of the first frame. A
// shake before then finds no pole in dropMe and is not used up.
engine::Routine level15Handler::waitaframe() {
  co_await engine::endOfFrame();
  arrange();
  drawOrder();
}

// The places and poles in child order; every pole gets its pick-up with one drop target per place.
void level15Handler::arrange() {
  // Places must be gathered before the poles, because the target loop below copies from this list.
  // The position in each list is the number used in the putPole strings, in placed and in
  // OrderStr, so reordering the scene's children changes the puzzle.
  places.clear();
  poles.clear();
  if (windowframeIn)
    for (std::size_t i = 0; i < windowframeIn->childCount(); ++i) places.emplace_back(windowframeIn->child(i));
  std::string icon;
  if (pole2)
    if (auto* r = pole2->getComponent<engine::SpriteRenderer>()) icon = r->sprite;
  if (!poles_) return;
  for (std::size_t j = 0; j < poles_->childCount(); ++j) {
    engine::SceneObject* pole = poles_->child(j);
    poles.emplace_back(pole);
    auto* it = pole->getComponent<ItemInteractable>();
    if (!it) it = pole->addComponent<ItemInteractable>();
    it->Icon = icon;
    // Targets already on a reused component are dropped, so a pole answers only to the ones built
    // here.
    it->interactiveTargets.clear();
    for (std::size_t i = 0; i < places.size(); ++i) {
      InteractiveTarget t;
      t.interactiveTarget = places[i];
      t.methodTarget = engine::ObjectRef(&object());
      t.methodName = "useItem";
      // Pole 2 over place 4 gives "putPole_2_4", which putPole takes apart again. The two must
      // agree on prefix and separator.
      t.param = "putPole_" + std::to_string(j) + "_" + std::to_string(i);
      t.consumable = true;
      it->interactiveTargets.push_back(std::move(t));
    }
    // The pole standing in the frame stays there; the one up in the tree comes down with a shake.
    it->pickable = static_cast<int>(j) != kFilledPlace && static_cast<int>(j) != kStuckPole;
  }
}

// Draws the order of the four free places and builds the hint from it. If the shuffle gives 2, 0,
// 4, 1, OrderStr becomes "32041" and the flocks hold 3, 1, 5 and 2 birds.
void level15Handler::drawOrder() {
  // Index 3 is left out because that place is filled from the start.
  int order[4] = {0, 1, 2, 4};
  auto& rnd = world().random();
  // A shuffle in place: each slot swaps with itself or a later one, so every index still occurs
  // exactly once.
  for (int k = 0; k < 4; ++k) std::swap(order[k], order[rnd.range(k, 3)]);
  // The leading 3 matches the initial value of mySeq, so the two strings can be compared whole.
  OrderStr = "3";
  for (int a : order) OrderStr += static_cast<char>('0' + a);
  engine::logInfo(OrderStr);

  if (!yanpos || !yanOri) return;
  for (std::size_t i = 0; i < yanpos->childCount() && i < 4; ++i) {
    engine::SceneObject* flock = yanpos->child(i);
    // The bound is inclusive because the hint counts places from one: index 0 has to show one
    // bird, not none.
    for (int k = 0; k <= order[i]; ++k) {
      engine::SceneObject* bird = world().instantiate(*yanOri, flock);
      if (!bird) continue;
      bird->setActive(true);
      bird->transform().setLocalPosition({k * kHintSpacing, rnd.range(-kHintJitter, kHintJitter), 0});
    }
    engine::Vec3 p = flock->transform().localPosition();
    // Each flock is shifted from where the scene put it, by 0, 4, 8 and 12 units, so the flocks
    // pass one after another in the order to follow.
    flock->transform().setLocalPosition({p.x + static_cast<float>(i) * kFlockGap, p.y, p.z});
  }
  tw::localMoveX(yanpos.get(), kFlyTo, kFlySeconds).ease(tw::Ease::Linear).loops(-1, tw::LoopType::Restart).link(this);
}

// Shakes are read every frame, whatever the lock.
void level15Handler::update() {
  if (shakeStep(lowPassValue, deviceAcceleration(), lowPassFilterFactor, shakeDetectionThreshold)) {
    engine::logInfo("Shake event detected at time " + std::to_string(world().time().time));
    dropMe();
  }
}

double level15Handler::nextWake() const { return shakeFilterWake(lowPassValue, shakeDetectionThreshold); }

// The first shake brings the stuck pole down out of the tree; it can be taken from then on.
void level15Handler::dropMe() {
  // The size test covers a shake that comes before arrange has filled the list, and a scene with
  // fewer than five poles. In both cases poleStuck stays true.
  if (!poleStuck || poles.size() <= kStuckPole) return;
  poleStuck = false;
  engine::SceneObject* pole = poles[kStuckPole].get();
  if (!pole) return;
  startRoutine("dropSound", dropSound());
  if (auto* body = bodyOf(pole)) {
    // The body has to be dynamic before the push, since a kinematic one does not respond to
    // forces.
    body->setBodyType(engine::BodyType::Dynamic);
    body->addForceAtPosition({0, -20}, {0, 1});
  }
  if (auto* it = pole->getComponent<ItemInteractable>()) it->pickable = true;
  if (shakeHint) setActive(shakeHint, false);
}

engine::Routine level15Handler::dropSound() {
  co_await engine::seconds(0.2f);
  playSound("itemdrop");
}

// Takes a dropped pole to its place. Malformed text, an index out of range or an object that is
// gone ends the call before anything has changed.
void level15Handler::putPole(const std::string& param) {
  constexpr std::string_view kPrefix = "putPole_";
  // The prefix is 8 characters long, so a valid string has at least one more.
  if (param.size() <= 8 || param.compare(0, kPrefix.size(), kPrefix) != 0) return;
  std::string_view rest(param);
  rest.remove_prefix(kPrefix.size());
  auto sep = rest.find('_');
  if (sep == std::string_view::npos) return;
  int j = 0, i = 0;
  if (!parseIndex(rest.substr(0, sep), j) || !parseIndex(rest.substr(sep + 1), i)) return;
  // placed has a fixed five entries while places follows the scene, so the place index is checked
  // against both.
  if (j < 0 || i < 0 || j >= static_cast<int>(poles.size()) || i >= static_cast<int>(places.size()) ||
      i >= static_cast<int>(placed.size()))
    return;
  engine::logInfo("当前你所放位置：" + std::to_string(i));
  engine::SceneObject* pole = poles[j].get();
  engine::SceneObject* place = places[i].get();
  if (!pole || !place) return;
  auto* it = pole->getComponent<ItemInteractable>();
  // placed[3] is 1 from the start, so a drop on the frame's own pole ends here too. Nothing is
  // appended to mySeq and posRemain is not lowered.
  if (placed[i] == 1) {
    // Taken already: the pole goes back into the bar.
    if (it) it->fakeClick();
    return;
  }
  pole->transform().setPosition(place->transform().position());
  pole->setActive(true);
  pole->transform().setLocalRotation(place->transform().localRotation());
  if (it) it->pickable = false;
  // Kinematic, so that gravity cannot pull the pole out of the frame. This matters for the pole
  // that dropMe made dynamic.
  if (auto* body = bodyOf(pole)) body->setBodyType(engine::BodyType::Kinematic);
  // The place is marked before checkSeq runs, so each place can enter mySeq only once.
  placed[i] = 1;
  checkSeq(i);
}

// Records one placement and judges the order after the last. Filling 2, 0, 4, 1 turns "3" into
// "32041"; an early mistake is not reported until all four poles are in.
void level15Handler::checkSeq(int cPos) {
  mySeq += std::to_string(cPos);
  if (--posRemain > 0) return;
  engine::logInfo(mySeq + "__" + OrderStr);
  lockInput(true);
  if (mySeq == OrderStr) {
    engine::logInfo("right");
    showHide(girlback.get(), false);
    showHide(girlstandhappy.get(), true);
    playSound("wow");
    if (girlstandhappy) {
      if (auto* heart = world().find("heart"))
        heart->transform().setPosition(girlstandhappy->transform().position() + engine::Vec3{0, 1, 0});
    }
    startGameWin(1.0f, Stop::All);
    return;
  }
  engine::logInfo("wrong");
  auto& rnd = world().random();
  // Every pole with a body is released, including the one that stood in the frame from the start.
  // The random vertical push differs from pole to pole, so they do not all move alike.
  for (auto& p : poles)
    if (auto* body = bodyOf(p.get())) {
      body->setBodyType(engine::BodyType::Dynamic);
      body->addForceAtPosition({0, static_cast<float>(rnd.range(-200, 199))}, {0, 1});
    }
  playSound("break");
  playSound("sigh");
  showHide(girlback.get(), false);
  showHide(girlUnhappy.get(), true);
  startGameFailed(Stop::All);
}

void level15Handler::touchMe() {
  showHide(girlback.get(), false);
  slap(girlslap1.get(), girlslap2.get(), false, Stop::All);
}

LW_LEVEL_HANDLER(level15Handler) {
  t.field("girlback", &level15Handler::girlback);
  t.field("girlstandhappy", &level15Handler::girlstandhappy);
  t.field("girlUnhappy", &level15Handler::girlUnhappy);
  t.field("girlslap1", &level15Handler::girlslap1);
  t.field("girlslap2", &level15Handler::girlslap2);
  t.field("windowframeIn", &level15Handler::windowframeIn);
  t.field("poles_", &level15Handler::poles_);
  t.field("pole2", &level15Handler::pole2);
  t.field("yanOri", &level15Handler::yanOri);
  t.field("yanpos", &level15Handler::yanpos);
  t.field("shakeHint", &level15Handler::shakeHint);
  t.field("girlNormal", &level15Handler::girlNormal);
  t.field("girlangryback", &level15Handler::girlangryback);
  t.field("girlbacktouch", &level15Handler::girlbacktouch);
  t.field("girlUnHappy", &level15Handler::girlUnHappy);
  t.field("girlstand", &level15Handler::girlstand);
  t.field("girlwalk", &level15Handler::girlwalk);
  t.field("angrymark", &level15Handler::angrymark);
  t.unused({"girlNormal", "girlangryback", "girlbacktouch", "girlUnHappy", "girlstand", "girlwalk", "angrymark"});
  t.field("posRemain", &level15Handler::posRemain);
  t.field("mySeq", &level15Handler::mySeq);
  t.field("OrderStr", &level15Handler::OrderStr);
  t.on("touchMe", &level15Handler::touchMe);
  // The putPole strings carry their indices in the name and so match no fixed entry; this fallback
  // passes them to putPole.
  t.otherwise(&level15Handler::putPole);
}

}  // namespace game
