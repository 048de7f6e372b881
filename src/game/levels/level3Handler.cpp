/*
 * Runs a puzzle in which taps and item uses change a few flags and end in a win or a loss. A timed
 * routine started at the beginning sends the worm along its path, and the state of isWindowOpen
 * when it wakes decides whether the worm can be tapped. The same flag later decides what feeding
 * or poking the bird leads to. A separate component at the end of the path watches for the worm
 * and reports back through the root object. The taps that end the level lock input first, and the
 * bird's flights then play out as tween sequences with callbacks.
 */
#include "game/levels/level3Handler.h"

#include <cmath>
#include <numbers>

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/Util.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

float distance(engine::Vec3 a, engine::Vec3 b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The animator may sit on the bird itself or on a child, so both are tried. If neither has one,
// birdAnim is null and trigger() does nothing, but the flights still run because they move the
// bird object itself.
void level3Handler::start() {
  if (bird) {
    auto* anim = bird->getComponent<engine::SpriteAnimator>();
    if (!anim) anim = bird->getComponentInChildren<engine::SpriteAnimator>(true);
    birdAnim = anim;
  }
  paths = world().find("paths");
  startRoutine("wormMove", wormMove());
  GameManager::getInstance().playMusic("bgmusic1", false);
}

// Null objects and objects without a box collider are passed over, so callers need no checks of
// their own.
void level3Handler::setColliderEnabled(const engine::ObjectRef& o, bool enabled) {
  if (!o) return;
  if (auto* c = o->getComponent<engine::BoxCollider2D>()) c->setEnabled(enabled);
}

void level3Handler::trigger(const char* name) {
  if (birdAnim) birdAnim->setTrigger(name);
}

// Every frame of the bird (its own sprite and those of its animation frames) faces the other way.
void level3Handler::mirrorBird(bool mirrored) {
  if (!bird) return;
  for (auto* r : bird->getComponentsInChildren<engine::SpriteRenderer>(true)) r->flipX = mirrored;
}

// Ten seconds in, the worm sets off along the nodes of "paths". Each move takes as many seconds
// as the node lies away from where the worm started.
engine::Routine level3Handler::wormMove() {
  co_await engine::seconds(10.0f);
  if (!worm) co_return;
  worm->setActive(true);
  currentNode = 0;

  // Positions are read once, in child order, so the order of the children under "paths" is the
  // route. Moving a node after this point does not change the crawl.
  std::vector<engine::Vec3> nodes;
  if (paths)
    for (std::size_t i = 0; i < paths->childCount(); ++i) nodes.push_back(paths->child(i)->transform().position());

  engine::Vec3 from = worm->transform().position();
  engine::Ref<level3Handler> self(this);
  auto seq = tw::sequence();
  for (auto& node : nodes) {
    // from stays the starting point for every leg, so the pace varies: with nodes 2 and 5 units
    // away on one straight line, the second leg covers 3 units in 5 seconds.
    seq.append(tw::move(worm.get(), node, distance(from, node)).ease(tw::Ease::Linear));
    // nodes is captured by copy because the callback runs after this routine has finished and its
    // local vector is gone.
    seq.appendCallback([self, nodes] {
      if (!self || !self->worm) return;
      ++self->currentNode;
      int next = self->currentNode + 1;
      if (self->currentNode < static_cast<int>(nodes.size()) - 1 && next < static_cast<int>(nodes.size())) {
        engine::Vec3 p = self->worm->transform().position();
        engine::Vec3 target = nodes[static_cast<std::size_t>(next)];
        // The angle is in degrees from the positive x axis: a target 1 right and 1 up of the worm
        // gives 45, one straight above gives 90.
        float deg = std::atan2(target.y - p.y, target.x - p.x) * 180.0f / std::numbers::pi_v<float>;
        self->worm->transform().setLocalRotation(deg);
      }
    });
  }
  seq.link(this);

  // This runs as soon as the sequence is set up, not after the crawl. While the window cannot be
  // tapped, isWindowOpen keeps its value, so the choice made for the worm's collider holds until
  // windowFree() is called.
  setColliderEnabled(window, false);
  if (!isWindowOpen) setColliderEnabled(worm, false);
}

// The worm was taken or has crawled away: the window can be tapped again.
void level3Handler::windowFree() { setColliderEnabled(window, true); }

// nShake runs from 0 to 5. The fifth tap finds it at 4, passes the check, raises it to 5 and drops
// the key; a sixth finds 5 and returns, so the key is released only once.
void level3Handler::touchTree() {
  if (nShake > 4) return;
  if (tree) lockFor(tw::shakeRotation(tree.get(), 0.3f, 10, 100, 90, true));
  ++nShake;
  if (nShake == 5 && key) {
    key->setActive(true);
    if (auto* body = key->getComponent<engine::Rigidbody2D>()) body->addForce({120, 0});
    startRoutine("coindrop", Util::DelayToInvokeDo([] { playSound("coindrop"); }, 0.5f));
  }
  playSound("grass");
}

// Only the flag changes here; the window stays shut until the next tap reaches touchWindow().
void level3Handler::unlockWindow() {
  windowUnlock = true;
  playSound("unlock");
}

void level3Handler::touchWindow() {
  if (!windowUnlock) {
    playSound("openfail");
    return;
  }
  bool o = !isWindowOpen;
  // Opening makes o true, which hides entries 0 and 1 and shows 2 and 3; shutting does the
  // reverse. A shorter list is handled up to its end, and entries past the fourth are left alone.
  for (std::size_t i = 0; i < windows.size() && i < 4; ++i) setActive(windows[i], i >= 2 ? o : !o);
  isWindowOpen = o;
  playSound("kata");
}

void level3Handler::touchBird() {
  lockInput(true);
  if (isWindowOpen) birdEscape();
  else birdAttack();
}

// The window counts as it is at the moment of feeding. If it is open, the method returns before
// any win is started, and the bird has two seconds to eat before birdEscape() turns the feeding
// into a loss.
void level3Handler::feedGood() {
  lockInput(true);
  trigger("eat");
  if (isWindowOpen) {
    startRoutine("birdEscapeWait", birdEscapeWait());
    return;
  }
  startGameWin(1.0f, Stop::None);
  setActive(girlNormal, false);
  setActive(girlSearch, false);
  setActive(girlHappy, true);
  playSound("wow");
}

void level3Handler::feedbad() {
  lockInput(true);
  trigger("no");
  startGameFailed(Stop::None);
  playSound("wrong");
}

// meTouched is shared with touchMe(): whichever comes first sets it, and the other then returns
// without starting a second ending.
void level3Handler::girlWorm() {
  lockInput(true);
  if (meTouched) return;
  meTouched = true;
  setActive(girlScare, true);
  setActive(girlSearch, false);
  setActive(girlNormal, false);
  startGameFailed(Stop::None);
  playSound("ah");
}

void level3Handler::touchMe() {
  lockInput(true);
  if (meTouched) return;
  meTouched = true;
  earlySlap(girlNormal.get(), girlSlap1.get(), girlSlap2.get(), {.lock = true});
}

// Poked with the window shut, the bird flies at the girl: up, across to her, and on past her.
void level3Handler::birdAttack() {
  if (!bird) return;
  trigger("fly");
  playSound("wing");
  playSound("ei");
  mirrorBird(true);
  auto* b = bird.get();
  engine::Vec3 p = b->transform().position();
  // With the bird at x 0 and the girl at x 3, it rises 0.4, reaches x 3.5 after 0.6 s, where the
  // callback scares her and fails the level, then flies on to x 8. Without a girl object the
  // distances count from the bird's own x.
  float girlX = girlNormal ? girlNormal->transform().position().x : p.x;
  engine::Ref<level3Handler> self(this);
  tw::sequence()
      .append(tw::moveY(b, p.y + 0.4f, 0.3f))
      .append(tw::moveX(b, girlX + 0.5f, 0.3f))
      .appendCallback([self] {
        if (!self) return;
        self->mirrorBird(false);
        setActive(self->girlNormal, false);
        setActive(self->girlScare, true);
        self->startGameFailed(Stop::None);
      })
      .append(tw::moveX(b, girlX + 5.0f, 2.0f))
      .link(this);
}

void level3Handler::birdEscape() {
  if (!bird) return;
  trigger("fly");
  mirrorBird(true);
  auto* b = bird.get();
  // With the window at (2, 3) the bird first flies to (2.2, 3.2) and then shrinks on its way to
  // (2.9, 3.9). Without a window the flight starts from the bird's own position.
  engine::Vec3 to = window ? window->transform().position() : b->transform().position();
  to.x += 0.2f;
  to.y += 0.2f;
  engine::Ref<level3Handler> self(this);
  // Out through the window and away into the sky: smaller and smaller beyond the panes, gone
  // only when it is a speck (not in the middle of the window).
  engine::Vec3 away = to;
  away.x += 0.7f;
  away.y += 0.7f;
  tw::sequence()
      .append(tw::move(b, to, 1.0f))
      .appendCallback([self] {
        if (!self) return;
        setActive(self->girlNormal, false);
        setActive(self->girlBack, true);
      })
      .append(tw::move(b, away, 0.6f).ease(tw::Ease::OutQuad))
      .join(tw::scale(b, 0.12f, 0.6f).ease(tw::Ease::InQuad))
      .link(this)
      .onComplete([self] {
        if (!self) return;
        setActive(self->bird, false);
        self->girlComeAngry();
      });
  // This scaling lasts 0.1 s, while the shrinking in the sequence begins only after the first move
  // of 1 s, so the two do not overlap.
  tw::keyed::scaleTo(b, {{"scale", 1.0}, {"time", 0.1}});
  playSound("wing");
}

// At once, without the run of the other levels.
void level3Handler::girlComeAngry() {
  // Hidden here as well as in the flight's callback, because this method can also be called by
  // message with no flight before it.
  setActive(girlNormal, false);
  caught(girlBack.get(), girlBackAngry.get(), nullptr, {.stop = Stop::None, .show = Show::Active});
}

void level3Handler::wormArrived() { setActive(worm, false); }

engine::Routine level3Handler::birdEscapeWait() {
  co_await engine::seconds(2.0f);
  birdEscape();
}

// An inactive worm does not count, so one that has not set off yet, or has been put away, cannot
// trigger the exit.
bool level3WormExit::arrived() const {
  if (!worm || !worm->activeInHierarchy() || GameData::getInstance().islock) return false;
  return distance(worm->transform().position(), transform().position()) <= radius;
}

double level3WormExit::nextWake() const { return arrived() ? 0 : engine::kNoWake; }

void level3WormExit::update() {
  if (!arrived()) return;
  // Disabled before the messages go out, so an arrival is reported once even while the worm is
  // still within the radius.
  setEnabled(false);
  engine::SceneObject* root = object().root();
  // The two names differ by one letter but do different jobs: "wormArrive" is answered by
  // windowFree(), while "wormArrived" hides the worm.
  root->sendMessage("useItem", std::string("wormArrive"));
  root->sendMessage("wormArrived");
}

LW_LEVEL_HANDLER(level3Handler) {
  t.field("bird", &level3Handler::bird);
  t.field("worm", &level3Handler::worm);
  t.field("paths", &level3Handler::paths);
  t.field("window", &level3Handler::window);
  t.field("windows", &level3Handler::windows);
  t.field("tree", &level3Handler::tree);
  t.field("key", &level3Handler::key);
  t.field("girlNormal", &level3Handler::girlNormal);
  t.field("girlSearch", &level3Handler::girlSearch);
  t.field("girlHappy", &level3Handler::girlHappy);
  t.field("girlScare", &level3Handler::girlScare);
  t.field("girlBack", &level3Handler::girlBack);
  t.field("girlBackAngry", &level3Handler::girlBackAngry);
  t.field("girlSlap1", &level3Handler::girlSlap1);
  t.field("girlSlap2", &level3Handler::girlSlap2);
  t.field("girlUnHappy", &level3Handler::girlUnHappy);
  t.field("heart", &level3Handler::heart);
  t.field("currentNode", &level3Handler::currentNode);
  t.field("isWindowOpen", &level3Handler::isWindowOpen);
  t.field("windowUnlock", &level3Handler::windowUnlock);
  t.field("meTouched", &level3Handler::meTouched);
  t.field("nShake", &level3Handler::nShake);
  t.on("wormPicked", &level3Handler::windowFree);
  t.on("wormArrive", &level3Handler::windowFree);
  t.on("touchTree", &level3Handler::touchTree);
  t.on("unlockWindow", &level3Handler::unlockWindow);
  t.on("touchWindow", &level3Handler::touchWindow);
  t.on("touchBird", &level3Handler::touchBird);
  t.on("feedGood", &level3Handler::feedGood);
  t.on("feedbad", &level3Handler::feedbad);
  t.on("girlWorm", &level3Handler::girlWorm);
  t.on("touchMe", &level3Handler::touchMe);
  // These names are matched by sendMessage, so the string here and the one level3WormExit sends
  // must stay the same.
  t.message("birdEscape", &level3Handler::birdEscape);
  t.message("girlComeAngry", &level3Handler::girlComeAngry);
  t.message("wormArrived", &level3Handler::wormArrived);
}

LW_COMPONENT(level3WormExit) {
  t.field("worm", &level3WormExit::worm);
  t.field("radius", &level3WormExit::radius);
}

}  // namespace game
