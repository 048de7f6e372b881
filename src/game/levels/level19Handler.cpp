/*
 * Plays an earthquake against the clock: walls crack until one is full, and a single hammer strike
 * decides the level. tick adds the cracks and starts the timer soonCallpse when a wall is full.
 * hitWall may come before or during that timer; it ends both and leads through strikeDone to climb
 * or wrongWall, while an expired timer leads to fadeFail. struck and collapsed keep the two paths
 * apart, as whichever is set first shuts out the other. The result itself is given by endWin or
 * endFail after timed waits.
 */
#include "game/levels/level19Handler.h"

#include <charconv>
#include <cmath>

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/Behaviours.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

constexpr float kTickPeriod = 1.0f;
constexpr float kCollapseAfter = 5.0f;
constexpr float kCrackY = -2.0f;
constexpr float kRunSpeed = 10.0f;  // units per second to the hole
// Each climbing pose sits 0.13 lower than the one before and is scaled by a further 0.8: the third
// is 0.26 down at 0.64 of its own size, so she seems to recede into the hole.
constexpr float kClimbStep = 0.13f;
constexpr float kClimbShrink = 0.8f;
constexpr int kCollapsePage = 4;

engine::Vec3 posOf(const engine::ObjectRef& o) { return o ? o->transform().position() : engine::Vec3{}; }

}  // namespace

void level19Handler::start() {
  bindByName();
  startRoutine("waitaframe", waitaframe());
  GameManager::getInstance().playMusic("bgtense", false);
}

// Looks the wall up by name, loc0 to loc3, on each call. Callers have to allow for null.
engine::SceneObject* level19Handler::wall(int w) const {
  return world().findAny("loc" + std::to_string(w));
}

engine::Routine level19Handler::waitaframe() {
  co_await engine::endOfFrame();
  crackers_.clear();
  if (crackers)
    for (auto& c : crackers->children()) crackers_.emplace_back(c.get());
  girlCouchs.clear();
  if (girlcouches)
    for (auto& c : girlcouches->children()) girlCouchs.emplace_back(c.get());
  // Started after the lists are filled, since tick picks its cracks from crackers_.
  startRoutine("tick", tick());
  // Restart jumps back after each shift instead of gliding back, so the flat judders about ten
  // times a second.
  if (bigBG)
    tw::moveX(bigBG.get(), bigBG->transform().position().x + strength, 0.1f)
        .loops(-1, tw::LoopType::Restart)
        .link(this);
}

// Adds one crack a second. As no wall is hit twice running, a wall is full after 9 s at the
// earliest (hit in seconds 1, 3, 5, 7 and 9) and after 17 s at the latest, when all four walls had
// four cracks each.
engine::Routine level19Handler::tick() {
  auto& rnd = world().random();
  while (cantick) {
    co_await engine::seconds(kTickPeriod);
    // A strike may come during the wait, and no crack may follow it.
    if (!cantick || struck) co_return;
    int w = rnd.range(0, kWalls - 1);
    while (w == lastDamager) w = rnd.range(0, kWalls - 1);
    // The class starts this at -1, which matches no wall, so the first draw is free.
    lastDamager = w;
    if (!crackers_.empty() && bigBG) {
      auto& tpl = crackers_[static_cast<std::size_t>(rnd.range(0, static_cast<int>(crackers_.size()) - 1))];
      if (tpl) {
        auto* crack = world().instantiate(*tpl, bigBG.get());
        crack->setActive(true);
        crack->transform().setLocalRotation(static_cast<float>(rnd.range(0, 359)));
        // The crack lands up to 1 unit to either side of the wall's x. If the wall object is
        // missing, 0 is used and the damage still counts.
        const float x = wall(w) ? wall(w)->transform().position().x : 0.0f;
        crack->transform().setLocalPosition({x + rnd.range(-1.0f, 1.0f), kCrackY, 0});
      }
    }
    ++damage[static_cast<std::size_t>(w)];
    if (rnd.range(0, 1) == 0) playSound("crack0");
    else playSound("crack1");
    // Counts rise by one, so equality is enough to catch the fifth crack. Clearing cantick ends
    // the loop, which leaves exactly one full wall, and hitWall can tell the right one by its
    // count alone.
    if (damage[static_cast<std::size_t>(w)] == kCracksToBreak) {
      cantick = false;
      // The wall starts to crumble: plaster dust streams down it.
      if (auto* loc = wall(w))
        if (auto* dust = loc->findChild("dust")) dust->setActive(true);
      startRoutine("soonCallpse", soonCallpse());
    }
  }
}

// This is the player's time limit. hitWall stops the routine by the name it was started with, so
// the two strings must match; the struck test guards the same case.
engine::Routine level19Handler::soonCallpse() {
  co_await engine::seconds(kCollapseAfter);
  if (struck) co_return;
  // From here on hitWall refuses, so a late strike can't win.
  collapsed = true;
  lockInput(true);
  // The view turns to the collapse and input stays locked: the level is lost.
  changeScenePos(kCollapsePage, true);
  showHideUI(false);  // after the turn, whose arrow check would bring the buttons back
  createStone();
  startRoutine("fadeFail", fadeFail());
  // The cover starts to fade in after 3 s, and the failure follows at 4 s: 3 s in fadeFail and 1 s
  // in endFail.
  if (coverBG) tw::fade(coverBG.get(), 1.0f, 5.0f).delay(3.0f).link(this);
}

engine::Routine level19Handler::fadeFail() {
  co_await engine::seconds(3.0f);
  startRoutine("gameFailed", endFail());
}

void level19Handler::createStone() {
  // This can also be called as a message, so the flag keeps a second call from making the stones
  // again. Without a template or bigBG nothing happens, and the flag stays clear.
  if (stonesMade || !stone || !bigBG) return;
  stonesMade = true;
  auto& rnd = world().random();
  const float x0 = wall(0) ? wall(0)->transform().position().x : 0.0f;
  for (int i = 0; i < kStones; ++i) {
    const float r = rnd.range(0.3f, 1.0f);
    const float h = rnd.range(3.0f, 4.0f);
    auto* s = world().instantiate(*stone, bigBG.get());
    // The random step is multiplied by the index, so the stones spread out to the right: stone 0
    // is at x0 - 1, stone 10 between x0 + 2 and x0 + 9, and stone 29 between x0 + 7.7 and x0 + 28.
    const engine::Vec3 at{x0 + r * static_cast<float>(i) - 1.0f, h, 0};
    s->transform().setLocalPosition(at);
    s->setActive(true);
    if (auto* body = s->getComponent<engine::Rigidbody2D>()) {
      body->setKinematic(false);
      body->setGravityScale(rnd.range(0.8f, 1.3f));
    }
    if (auto* fall = s->getComponent<StoneFall>()) {
      // Read after the local position is set, and stored before StoneFall is enabled, so the
      // component starts with the stone's real place.
      fall->startPos = s->transform().position();
      fall->setEnabled(true);
    }
  }
  GameManager::getInstance().playMusic("bgCollapse", false);
}

// ---- the strike --------------------------------------------------------------------------------

void level19Handler::hitWall(const std::string& param) {
  int w = -1;
  // The whole of param has to be a number from 0 to 3. "2a" is dropped because parsing stops
  // before the end, and an empty string because it has no digit.
  auto [p, ec] = std::from_chars(param.data(), param.data() + param.size(), w);
  if (ec != std::errc() || p != param.data() + param.size() || w < 0 || w >= kWalls) return;
  if (struck || collapsed || locked()) return;
  // Set before the swing, so that new cracks, the timer and a second strike are shut out while the
  // hammer turns.
  struck = true;
  lockInput(true);
  playSound("break");
  playSound("clapse");
  stopRoutine("soonCallpse");
  // Before any wall is full this is false for all four, so striking too early loses just as a
  // wrong wall does.
  const bool right = damage[static_cast<std::size_t>(w)] == kCracksToBreak;
  auto* h = hammer.get();
  auto* loc = wall(w);
  // With no hammer or wall object there is no swing to wait for, but the strike is used up, so its
  // outcome is played directly.
  if (!h || !loc) {
    strikeDone(w, right);
    return;
  }
  h->setActive(true);
  const engine::Vec3 lp = loc->transform().position();
  h->transform().setPosition({lp.x, lp.y - 1.6f, 0});
  h->transform().setLocalRotation(15.0f);
  engine::Ref<level19Handler> self(this);
  tw::rotate(h, 180.0f, 0.1f).link(this).onComplete([self, w, right] {
    if (self) self->strikeDone(w, right);
  });
}

void level19Handler::strikeDone(int w, bool right) {
  tw::shakePosition(object().root(), 0.5f, 1.0f, 10, 90, false, true);
  // The hole ends up 0.6 below the wall's position: the hammer is placed 1.6 below it and 1 is
  // added back. Without a hammer the same point is worked out from the wall.
  engine::Vec3 holeAt = posOf(hammer);
  if (!hammer)
    if (auto* loc = wall(w)) holeAt = loc->transform().position() + engine::Vec3{0, -1.6f, 0};
  holeAt.y += 1.0f;
  if (wallhole) wallhole->transform().setPosition(holeAt);
  setActive(hammer, false);
  if (!right) setActive(wallholemask, false);
  const float d = std::fabs(holeAt.x - posOf(girlrun).x);
  if (girlrun) girlrun->transform().setPosition(posOf(girlScareDown));
  showHide(girlScareDown.get(), false);
  showHide(girlNormal.get(), false);
  showHide(girlrun.get(), true);
  // Flipped when the hole lies to her left, so she faces the way she runs.
  if (auto* r = girlrun ? girlrun->getComponent<engine::SpriteRenderer>() : nullptr)
    r->flipX = holeAt.x < posOf(girlrun).x;
  engine::Ref<level19Handler> self(this);
  auto arrive = [self, right] {
    if (!self) return;
    self->showHide(self->girlrun.get(), false);
    // The pose takes over where the run ended, so the swap doesn't jump. climb and wrongWall both
    // begin with it showing.
    if (self->girlback) self->girlback->transform().setPosition(posOf(self->girlrun));
    self->showHide(self->girlback.get(), true);
    if (right) self->startRoutine("climb", self->climb());
    else self->startRoutine("wrongWall", self->wrongWall());
  };
  if (!girlrun) {
    arrive();
    return;
  }
  tw::moveX(girlrun.get(), holeAt.x, d / kRunSpeed).ease(tw::Ease::Linear).link(this).onComplete(arrive);
}

engine::Routine level19Handler::wrongWall() {
  co_await engine::seconds(1.0f);
  if (girlcallout) girlcallout->transform().setPosition(posOf(girlback) + engine::Vec3{-0.4f, 0, 0});
  showHide(girlcallout.get(), true);
  showHide(girlback.get(), false);
  // The failure comes 2 s after she reaches the wall: 1 s above and 1 s in endFail.
  startRoutine("gameFailed", endFail());
  playSound("angrydoubt");
}

// Shows one pose a second and hides the rest, leaving the last one up when the stones fall. With
// no poses the loop is skipped and the win goes on.
engine::Routine level19Handler::climb() {
  std::vector<engine::Vec3> scales;
  for (auto& c : girlCouchs) scales.push_back(c ? c->transform().localScale() : engine::Vec3{1, 1, 1});
  while (nClimb < static_cast<int>(girlCouchs.size())) {
    co_await engine::seconds(1.0f);
    showHide(girlback.get(), false);
    for (auto& c : girlCouchs) setActive(c, false);
    auto& pose = girlCouchs[static_cast<std::size_t>(nClimb)];
    // A missing pose still uses up its second and its number, so the later ones keep their depth
    // and size.
    if (pose) {
      pose->setActive(true);
      const engine::Vec3 at = posOf(wallhole);
      pose->transform().setPosition({at.x, at.y - kClimbStep * static_cast<float>(nClimb), at.z});
      const float k = std::pow(kClimbShrink, static_cast<float>(nClimb));
      const engine::Vec3 s = scales[static_cast<std::size_t>(nClimb)];
      pose->transform().setLocalScale({s.x * k, s.y * k, 1});
    }
    ++nClimb;
  }
  createStone();
  startRoutine("fadeWin", fadeWin());
  lockInput(true);
  // The cover fades in from 1 s on, and the win comes at 4 s: 3 s in fadeWin and 1 s in endWin.
  if (coverBG) tw::fade(coverBG.get(), 1.0f, 5.0f).delay(1.0f).link(this);
  showHideUI(false);
}

engine::Routine level19Handler::fadeWin() {
  co_await engine::seconds(3.0f);
  startRoutine("gameWin", endWin());
}

// The win of this level: the music stops and the heart rises over the hole, without the chime.
engine::Routine level19Handler::endWin() {
  co_await engine::seconds(1.0f);
  stopFor(Stop::All);
  GameManager::getInstance().stopBGMusic();
  showHeartAt(posOf(wallhole) + engine::Vec3{0, 0.6f, 0});
  if (auto* m = controller()) m->gameWin(false);
}

// Ends both the collapse and the wrong strike. Input was locked on either path before this, and
// nothing in this class unlocks it.
engine::Routine level19Handler::endFail() {
  co_await engine::seconds(1.0f);
  stopFor(Stop::All);
  if (auto* m = controller()) m->gameFailed();
  GameManager::getInstance().stopBGMusic();
}

LW_LEVEL_HANDLER(level19Handler) {
  t.field("girlNormal", &level19Handler::girlNormal);
  t.field("girlScareDown", &level19Handler::girlScareDown);
  t.field("girlrun", &level19Handler::girlrun);
  t.field("girlback", &level19Handler::girlback);
  t.field("girlcallout", &level19Handler::girlcallout);
  t.field("girlcouches", &level19Handler::girlcouches);
  t.field("girlcouch1", &level19Handler::girlcouch1);
  t.field("girlcouch2", &level19Handler::girlcouch2);
  t.field("girlcouch3", &level19Handler::girlcouch3);
  t.field("angrymark", &level19Handler::angrymark);
  t.field("crackers", &level19Handler::crackers);
  t.field("bigBG", &level19Handler::bigBG);
  t.field("coverBG", &level19Handler::coverBG);
  t.field("hammer", &level19Handler::hammer);
  t.field("wallhole", &level19Handler::wallhole);
  t.field("wallholemask", &level19Handler::wallholemask);
  t.field("stone", &level19Handler::stone);
  t.field("radarParts", &level19Handler::radarParts);
  t.field("lastDamager", &level19Handler::lastDamager);
  t.field("cantick", &level19Handler::cantick);
  t.field("strength", &level19Handler::strength);
  t.field("nClimb", &level19Handler::nClimb);
  // The climbing poses are taken from the children of girlcouches, so the three single references
  // are not read.
  t.unused({"girlcouch1", "girlcouch2", "girlcouch3", "angrymark"});
  t.message("hitWall", &level19Handler::hitWall);
  t.message("createStone", &level19Handler::createStone);
}

}  // namespace game
