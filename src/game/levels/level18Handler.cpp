/*
 * Runs a fire puzzle: a timed flare lights one of four patterns of small fires, and the player has
 * to spray the whole row dark. The fire list and the extinguisher's drop targets are built after
 * the first frame, then dangerFire lights the pattern. A drop reaches spray, which locks input and
 * hands over to sprayDone, and that turns the neighbours and lets checkWin decide. The flags
 * flared and ablaze steer the camera glow, while ended stops delayed steps from unlocking input
 * after the result.
 */
#include "game/levels/level18Handler.h"

#include <algorithm>
#include <charconv>

#include "engine/anim/anim.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/effects/Filters.h"
#include "game/interaction/ItemInteractable.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

// Each spray turns exactly two of fires 0, 1, 3, 4, 6 and 7, because the third fire it turns, if
// there is one, is 2 or 5. The number lit among those six therefore stays even or stays odd, and a
// row can only be won if it starts even: row 0 has 0, 1, 3 and 6 lit, which is four. Keep this
// when changing a row.
const int level18Handler::puzzles[kPatterns][kFires] = {
    {1, 1, 0, 1, 0, 0, 1, 0},
    {0, 1, 0, 1, 1, 0, 1, 0},
    {0, 0, 1, 1, 0, 1, 0, 1},
    {1, 0, 1, 1, 1, 1, 1, 0},
};

namespace {

constexpr float kFlareDelay = 1.0f;
constexpr float kSprayTime = 0.4f;
constexpr float kRunTime = 1.0f;
constexpr float kRunAway = -3.0f;
constexpr float kGlowSpeed = 2.5f;  // glow change per second: none to full in 0.4 s
constexpr float kGlowBase = 0.25f;  // the glow with one fire lit, less a step
// One fire lit gives 0.25 + 0.06 = 0.31 and all eight give 0.73, which leaves 1 for the room
// ablaze.
constexpr float kGlowPerFire = 0.06f;
constexpr const char* kSprayParam = "fireIndex";

engine::Vec3 posOf(const engine::ObjectRef& o) { return o ? o->transform().position() : engine::Vec3{}; }

}  // namespace

void level18Handler::start() {
  bindByName();
  startRoutine("waitaframe", waitaframe());
  if (auto* big = fireBig.get()) {
    auto& rnd = world().random();
    // Width and height swing to separate random peaks, up to 1.5 and 1.2, so the fire flickers
    // instead of pulsing as one even zoom.
    tw::scaleX(big, rnd.range(1.0f, 1.5f), 1.0f).ease(tw::Ease::Linear).loops(-1, tw::LoopType::Yoyo).link(this);
    tw::scaleY(big, rnd.range(1.0f, 1.2f), 1.0f).loops(-1, tw::LoopType::Yoyo).link(this);
  }
  GameManager::getInstance().playMusic("bgcalmloop", false);
}

engine::Routine level18Handler::waitaframe() {
  co_await engine::endOfFrame();
  fires.clear();
  if (fires_)
    for (auto& child : fires_->children()) {
      // Child order becomes the fire index, and with it the pattern column, the drop parameter and
      // which fires are neighbours.
      fires.emplace_back(child.get());
      child->setActive(false);
    }
  if (auto* ext = Extinguisher ? Extinguisher->getComponent<ItemInteractable>() : nullptr) {
    ext->interactiveTargets.clear();
    for (std::size_t i = 0; i < fires.size(); ++i) {
      InteractiveTarget t;
      t.interactiveTarget = fires[i];
      t.methodTarget = engine::ObjectRef(&object());
      t.methodName = "useItem";
      // The digits after the underscore are what spray reads back: fire 3 gets "fireIndex_3".
      t.param = std::string(kSprayParam) + "_" + std::to_string(i);
      ext->interactiveTargets.push_back(t);
    }
  }
  startRoutine("dangerFire", dangerFire());
}

engine::Routine level18Handler::dangerFire() {
  co_await engine::seconds(kFlareDelay);
  // Taking the extinguisher in the first second already loses the level, and the flare must not
  // play over that ending.
  if (ended) co_return;
  if (fireBig) tw::scale(fireBig.get(), 1.5f, 0.1f).link(this);
  showHide(girlplayfire.get(), false);
  showHide(girlfallback.get(), true);
  const int r = world().random().range(0, kPatterns - 1);
  // Fires can't be touched while the girl is still in the room; tellLeave switches the colliders
  // on once she is out.
  setColliders(false);
  // Children past the eighth have no pattern column, so the bound keeps them dark and the table is
  // not read past its end.
  for (std::size_t i = 0; i < fires.size(); ++i)
    if (fires[i]) fires[i]->setActive(i < static_cast<std::size_t>(kFires) && puzzles[r][i] == 1);
  flared = true;
  playSound("fireexplode");
  playSound("osh");
  GameManager::getInstance().playMusic("bgtense", false);
}

// Dark fires are set too, so one that a later spray lights already has the right collider state.
void level18Handler::setColliders(bool on) {
  for (auto& f : fires)
    if (f)
      if (auto* c = f->getComponent<engine::BoxCollider2D>()) c->setEnabled(on);
}

int level18Handler::litFires() const {
  int n = 0;
  for (auto& f : fires) n += f && f->activeSelf();
  return n;
}

float level18Handler::glowTarget() const {
  // Tested before flared, because the level can be lost before the flare.
  if (ablaze) return 1.0f;
  if (!flared) return 0.0f;
  const int lit = litFires();
  return lit == 0 ? 0.0f : kGlowBase + kGlowPerFire * static_cast<float>(lit);
}

// The glow eases toward what the flames show, and the camera's fire filter gets it every frame.
void level18Handler::update() {
  const float target = glowTarget();
  const float step = kGlowSpeed * world().time().deltaTime;
  // The clamp lands on the target exactly, which nextWake relies on when it compares the two with
  // !=. Going from 0 to 0.49, four fires lit, takes about 0.2 s.
  if (tAlpha < target) tAlpha = std::min(target, tAlpha + step);
  else tAlpha = std::max(target, tAlpha - step);
  if (auto* cam = engine::Camera::main(world()))
    if (auto* fire = cam->object().getComponent<FilterFire>()) fire->Fade = tAlpha;
}

// Returns 0 while the glow still has to move and time runs, or while the filter holds another
// value than tAlpha. With time stopped the glow cannot move, so its distance from the target alone
// is no reason to wake.
double level18Handler::nextWake() const {
  if (tAlpha != glowTarget() && !world().time().stopped()) return 0;
  auto* cam = engine::Camera::main(world());
  auto* fire = cam ? cam->object().getComponent<FilterFire>() : nullptr;
  return fire && fire->Fade != tAlpha ? 0 : engine::kNoWake;
}

// ---- the player's moves ------------------------------------------------------------------------

void level18Handler::spray(const std::string& param) {
  // "fireIndex_" + the fire's index
  if (param.size() <= 10 || param.compare(0, 9, kSprayParam) != 0 || param[9] != '_') return;
  int i = -1;
  // The number has to fill the rest of the string, so "fireIndex_3x" is dropped. from_chars
  // accepts a minus sign, hence the lower bound as well.
  auto [p, ec] = std::from_chars(param.data() + 10, param.data() + param.size(), i);
  if (ec != std::errc() || p != param.data() + param.size() || i < 0 || i >= static_cast<int>(fires.size())) return;
  // A drop on a dark fire is ignored and does not count as a spray.
  if (ended || !fires[i] || !fires[i]->activeSelf()) return;
  // The lock holds until sprayDone, so a second spray can't start before this one has turned its
  // fires.
  lockInput(true);
  if (smoke) {
    engine::Vec3 at = posOf(fires[i]);
    smoke->transform().setPosition({at.x, at.y + 0.3f, at.z});
    if (auto* anim = smoke->getComponent<engine::SpriteAnimator>()) anim->setTrigger("smoke");
  }
  playSound("zi");
  startRoutine("spray", sprayDone(i));
}

engine::Routine level18Handler::sprayDone(int i) {
  co_await engine::seconds(kSprayTime);
  if (ended) co_return;
  // Unlocked before checkWin, which locks again if this spray ends the level; the other order
  // would undo that lock.
  lockInput(false);
  const int last = static_cast<int>(fires.size()) - 1;
  // Neighbours turn from lit to dark or back, and a fire at either end has just one. Row 0 starts
  // 1 1 0 1 0 0 1 0: spraying 1 gives 0 0 1 1 0 0 1 0, and then 3, 6, 5 and 7, in that order, put
  // everything out in five sprays.
  auto flip = [this](int k) {
    if (fires[k]) fires[k]->setActive(!fires[k]->activeSelf());
  };
  if (fires[i]) fires[i]->setActive(false);
  if (i > 0) flip(i - 1);
  if (i < last) flip(i + 1);
  if (smoke) smoke->transform().setPosition({0, 1000, 0});
  checkWin();
}

// Works only between the flare and her escape. The end of the run opens the next part: girlEscaped
// lets pickDis pass without losing, and the fires become touchable.
void level18Handler::tellLeave() {
  if (ended || girlEscaped || !flared) return;
  showHide(girlfallback.get(), false);
  if (!girlrun) return;
  engine::Vec3 from = posOf(girlfallback);
  girlrun->transform().setPosition(from);
  if (auto* r = girlrun->getComponent<engine::SpriteRenderer>()) r->flipX = true;  // running off to the left
  showHide(girlrun.get(), true);
  lockInput(true);
  engine::Ref<level18Handler> self(this);
  tw::moveX(girlrun.get(), from.x + kRunAway, kRunTime).ease(tw::Ease::Linear).link(this).onComplete([self] {
    if (!self || self->ended) return;
    // She is out of the room: the run pose (with its speed lines and dust) goes with her, or it
    // would hang beside the doorway post for the rest of the level.
    self->showHide(self->girlrun.get(), false);
    lockInput(false);
    self->girlEscaped = true;
    self->setColliders(true);
  });
}

void level18Handler::touchFire() {
  if (ended) return;
  goAblaze();
}

void level18Handler::pickDis() {
  if (girlEscaped || ended) return;
  // The view turns back to the fire and stays locked: the level is lost.
  lockInput(true);
  changeScenePos(0, true);
  goAblaze();
}

// Each loss in this level comes through here. ablaze sends the glow to full, and ended makes
// waiting routines quit.
void level18Handler::goAblaze() {
  ended = true;
  ablaze = true;
  lockInput(true);
  startGameFailed(Stop::All);
  playSound("dangfail");
}

void level18Handler::checkWin() {
  const bool allOut = litFires() == 0;
  ++checkTime;
  // The count is tested before the win, so a seventh spray loses even if it puts out the last
  // fire, while the sixth can still win.
  if (checkTime > kMaxSprays) {
    goAblaze();
    return;
  }
  if (!allOut) return;
  ended = true;
  lockInput(true);
  girlComesBack();
}

// Without a run pose arrive is called at once, so the win still goes through.
void level18Handler::girlComesBack() {
  engine::Ref<level18Handler> self(this);
  auto arrive = [self] {
    if (!self) return;
    self->showHide(self->girlback.get(), true);
    self->showHide(self->girlrun.get(), false);
    self->startRoutine("relief", self->relief());
  };
  if (!girlrun) {
    arrive();
    return;
  }
  engine::Vec3 p = posOf(girlrun);
  girlrun->transform().setPosition({p.x, posOf(girlback).y, 0});
  if (auto* r = girlrun->getComponent<engine::SpriteRenderer>()) r->flipX = false;
  showHide(girlrun.get(), true);
  tw::moveX(girlrun.get(), posOf(girlback).x, kRunTime).ease(tw::Ease::Linear).link(this).onComplete(arrive);
}

// The heart comes about 3 s after the last fire is out: 1 s of running, 1 s here and 1 s in
// gameWinNoSound.
engine::Routine level18Handler::relief() {
  co_await engine::seconds(1.0f);
  showHide(girlback.get(), false);
  showHide(girlrelease.get(), true);
  startRoutine("gameWin", gameWinNoSound());
  playSound("release");
}

// The win of this level: the heart rises where the scene put it, without the usual chime.
engine::Routine level18Handler::gameWinNoSound() {
  co_await engine::seconds(1.0f);
  stopFor(Stop::All);
  showHeart();
  if (auto* m = controller()) m->gameWin(false);
}

LW_LEVEL_HANDLER(level18Handler) {
  t.field("girlplayfire", &level18Handler::girlplayfire);
  t.field("girlfallback", &level18Handler::girlfallback);
  t.field("girlrun", &level18Handler::girlrun);
  t.field("girlback", &level18Handler::girlback);
  t.field("girlrelease", &level18Handler::girlrelease);
  t.field("fireBig", &level18Handler::fireBig);
  t.field("fires_", &level18Handler::fires_);
  t.field("Extinguisher", &level18Handler::Extinguisher);
  t.field("smoke", &level18Handler::smoke);
  t.field("angrymark", &level18Handler::angrymark);
  t.field("checkTime", &level18Handler::checkTime);
  t.field("girlEscaped", &level18Handler::girlEscaped);
  t.field("tAlpha", &level18Handler::tAlpha);
  t.unused({"angrymark"});
  t.on("tellLeave", &level18Handler::tellLeave);
  t.on("touchFire", &level18Handler::touchFire);
  t.on("pickDis", &level18Handler::pickDis);
  // As the fallback handler, spray may be handed strings that have nothing to do with fires; its
  // own parsing drops them.
  t.otherwise(&level18Handler::spray);
}

}  // namespace game
