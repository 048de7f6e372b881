#include "game/levels/level10Handler.h"

#include <cmath>

#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/effects/Filters.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

constexpr float kDriftHalfWidth = 2.0f;  // the ghost turns this far either side of the window
constexpr int kTurnsBeforeWindow = 2;
constexpr int kBumpsToDecide = 5;
constexpr float kQuickTap = 0.5f;     // a release within this many seconds opens the window
constexpr float kBlockDistance = 1.0f;  // the chair blocks the window within this of its x
constexpr float kFallDistance = 1.4f;   // the bursting window knocks the chair over within this
constexpr int kGhostInFront = 10;

float xOf(const engine::ObjectRef& o) { return o ? o->transform().position().x : 0.0f; }

}  // namespace

void level10Handler::start() {
  bindByName();
  GameManager::getInstance().playMusic("bgcalmloop", false);
}

// The ghost drifts 2 units either side of the window and comes to it after its second turn, or
// at once when the window stands open.
void level10Handler::fixedUpdate() {
  if (!ghostidle || !windowframe) return;
  const float fx = xOf(windowframe);
  const float gx = xOf(ghostidle);
  const float d = std::fabs(fx - gx);
  if (ghostMoving) {
    if (windowOpen) {
      headForWindow(d);
    } else {
      const float next = gx + ghostspd;
      if (next > fx + kDriftHalfWidth || next < fx - kDriftHalfWidth) {
        ghostspd = -ghostspd;
        ++nRound;
        if (nRound == kTurnsBeforeWindow) headForWindow(d);
      }
      engine::Vec3 p = ghostidle->transform().localPosition();
      ghostidle->transform().setLocalPosition({p.x + ghostspd, p.y, p.z});
    }
  }
  isBlocking = blocking();
}

bool level10Handler::blocking() const { return chair && std::fabs(xOf(windowframe) - xOf(chair)) < kBlockDistance; }

// The chair moves only in frames its drag or its body asks for.
double level10Handler::nextWake() const {
  if (world().time().stopped() || !ghostidle || !windowframe) return engine::kNoWake;  // no fixed steps
  return ghostMoving || isBlocking != blocking() ? 0 : engine::kNoWake;
}

void level10Handler::headForWindow(float d) {
  ghostMoving = false;
  engine::Ref<level10Handler> self(this);
  tw::moveX(ghostidle.get(), xOf(windowframe), d).link(this).onComplete([self] {
    if (!self) return;
    self->ghoststoped = true;
    self->checkWindow();
  });
}

// ---- the window ------------------------------------------------------------------------------

void level10Handler::openWindow() {
  startOpen = true;
  isHoldingOn = true;
  stopRoutine("startOpen");
  startRoutine("startOpen", pressWindow());
}

engine::Routine level10Handler::pressWindow() {
  co_await engine::seconds(kQuickTap);
  startOpen = false;
}

// A quick tap opens the window; so does letting go while the ghost bumps. Either way the window
// opens once and the ghost, when it is there, gets in once.
void level10Handler::openWindowUp() {
  isHoldingOn = false;
  if (windowOpen || ended || (!startOpen && !isBumping)) return;
  lockInput(true);
  if (startOpen) showHideUI(false);
  if (isBumping) nBump = 10;
  windowOpen = true;
  bumpWindow.kill();
  showWindowOpen();
  if (ghoststoped) checkWindow();
}

void level10Handler::showWindowOpen() {
  showHide(windowClosed.get(), false);
  showHide(windowOpenL.get(), true);
  showHide(windowOpenR.get(), true);
}

// The view turns to the window. While the level is still in play the lock is cleared on arrival;
// once an ending is under way it stays set.
void level10Handler::turnToWindow() { changeScenePos(0, ended || ghostFailed); }

void level10Handler::checkWindow() {
  if (ghostFailed || ended || !ghostidle) return;
  if (windowOpen) {
    ghostGetsIn();
    return;
  }
  isBumping = true;
  ghostScale_ = ghostidle->transform().localScale();
  turnToWindow();
  playSound("shutdoor");
  engine::Ref<level10Handler> self(this);
  bumpWindow = tw::scale(ghostidle.get(), ghostScale_ * 1.1f, 0.5f)
                   .ease(tw::Ease::InBack)
                   .delay(0.3f)
                   .link(this)
                   .onComplete([self] {
                     if (self) self->bumpDone();
                   });
}

void level10Handler::bumpDone() {
  bumpWindow.kill();
  if (ghostidle) ghostidle->transform().setLocalScale(ghostScale_);
  if (ended) return;
  if (windowClosed) tw::shakePosition(windowClosed.get(), 0.5f, 0.3f, 10, 90, false, true);
  ++nBump;
  if (isHoldingOn && isBlocking) {
    if (nBump >= kBumpsToDecide) ghostGivesUp();
  } else if (nBump >= kBumpsToDecide) {
    // The window bursts open.
    windowOpen = true;
    showWindowOpen();
    isBumping = false;
    if (chair && std::fabs(xOf(chair) - xOf(windowframe)) < kFallDistance && !isHoldingOn) {
      tw::rotate(chair.get(), -100.0f, 0.4f).ease(tw::Ease::OutBounce);
      playSound("clapse");
    }
  }
  checkWindow();
}

// ---- the endings -----------------------------------------------------------------------------

void level10Handler::ghostGivesUp() {
  lockInput(true);
  ghostFailed = true;
  ended = true;
  showHide(ghostidle.get(), false);
  showHide(ghostfail.get(), true);
  playSound("ghostsigh");
  if (!ghostfail) return;
  engine::Ref<level10Handler> self(this);
  tw::moveX(ghostfail.get(), xOf(windowframe) - 3.0f, 5.0f)
      .ease(tw::Ease::Linear)
      .delay(1.0f)
      .link(this)
      .onComplete([self] {
        if (!self) return;
        self->startGameWin(1.0f, Stop::All, false);
        if (auto* cam = engine::Camera::main(self->world()))
          if (auto* noise = cam->object().getComponent<MovieNoise>()) noise->setEnabled(false);
        self->showHide(self->girlsign.get(), true);
        self->showHide(self->girlchill.get(), false);
        playSound("release");
      });
}

void level10Handler::ghostGetsIn() {
  ended = true;
  lockInput(true);
  bumpWindow.kill();
  if (auto* r = ghostidle->getComponent<engine::SpriteRenderer>()) r->sortingOrder = kGhostInFront;
  turnToWindow();
  showHideUI(false);  // after the turn, whose arrow check would bring the buttons back
  engine::Ref<level10Handler> self(this);
  tw::scale(ghostidle.get(), ghostidle->transform().localScale() * 1.2f, 2.0f).link(this).onComplete([self] {
    if (!self) return;
    self->showHide(self->ghostidle.get(), false);
    self->showHide(self->ghostattack.get(), true);
    self->showHide(self->girlchill.get(), false);
    self->showHide(self->girlsitground.get(), true);
    self->shakeRoot();
    playSound("hahaevil");
    playSound("aghh");
    auto* attack = self->ghostattack.get();
    if (!attack) {
      self->startGameFailed(Stop::All);
      return;
    }
    tw::scale(attack, attack->transform().localScale() * 1.3f, 0.2f)
        .loops(4, tw::LoopType::Yoyo)
        .link(self.get())
        .onComplete([self] {
          if (self) self->startGameFailed(Stop::All);
        });
  });
}

void level10Handler::touchMe() {
  if (windowOpen || ended) return;
  ended = true;
  ghostMoving = false;
  showHide(girlchill.get(), false);
  slap(girlslap1.get(), girlslap2.get(), true, Stop::All);
}

LW_LEVEL_HANDLER(level10Handler) {
  t.field("girlchill", &level10Handler::girlchill);
  t.field("girlsitground", &level10Handler::girlsitground);
  t.field("girlsign", &level10Handler::girlsign);
  t.field("girlslap1", &level10Handler::girlslap1);
  t.field("girlslap2", &level10Handler::girlslap2);
  t.field("ghostidle", &level10Handler::ghostidle);
  t.field("ghostattack", &level10Handler::ghostattack);
  t.field("ghostfail", &level10Handler::ghostfail);
  t.field("windowframe", &level10Handler::windowframe);
  t.field("windowClosed", &level10Handler::windowClosed);
  t.field("windowOpenL", &level10Handler::windowOpenL);
  t.field("windowOpenR", &level10Handler::windowOpenR);
  t.field("chair", &level10Handler::chair);
  t.field("ghostMoving", &level10Handler::ghostMoving);
  t.field("ghostspd", &level10Handler::ghostspd);
  t.field("nRound", &level10Handler::nRound);
  t.field("ghoststoped", &level10Handler::ghoststoped);
  t.field("isBlocking", &level10Handler::isBlocking);
  t.field("windowOpen", &level10Handler::windowOpen);
  t.field("nBump", &level10Handler::nBump);
  t.field("ghostFailed", &level10Handler::ghostFailed);
  t.on("openWindow", &level10Handler::openWindow);
  t.on("openWindow_up", &level10Handler::openWindowUp);
  t.on("touchMe", &level10Handler::touchMe);
  t.message("checkWindow", &level10Handler::checkWindow);
}

}  // namespace game
