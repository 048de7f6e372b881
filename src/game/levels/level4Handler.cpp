/*
 * Keeps the state of the room in four flags (vase, plug, set, sofa) and picks an ending from them.
 * Taps on the furniture and the plug change the flags, mostly once a slide has finished. Using the
 * tool or a remote reads them and starts a routine that waits, shows the result and reports the
 * win or loss to the controller. The losing routines for the remote share waitUnhappy(), and a
 * repair with the power on has its own, girlScared().
 */
#include "game/levels/level4Handler.h"

#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/MainScript.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

void level4Handler::start() {
  vase = world().find("vase");
  GameManager::getInstance().playMusic("bgmusic1", false);
}

// The flag is set when the slide ends, not when it starts, so the plug cannot be worked while the
// vase is still moving. If the scene has no vase, the flag is set at once and the plug is still
// within reach.
void level4Handler::touchVase() {
  if (vaseIsMoved) return;
  if (!vase) {
    vaseIsMoved = true;
    return;
  }
  engine::Ref<level4Handler> self(this);
  lockFor(tw::moveX(vase.get(), vase->transform().position().x - 0.5f, 0.3f).ease(tw::Ease::Linear).link(this))
      .onComplete([self] {
        if (self) self->vaseIsMoved = true;
      });
}

// Each plug method acts only from the opposite state, so repeating a tap changes nothing and plays
// no sound.
void level4Handler::pullPlug() {
  if (!vaseIsMoved || !plugIsSet) return;
  setActive(plugout, true);
  setActive(plugin, false);
  plugIsSet = false;
  playSound("pop");
}

void level4Handler::pushPlug() {
  if (!vaseIsMoved || plugIsSet) return;
  setActive(plugout, false);
  setActive(plugin, true);
  plugIsSet = true;
  playSound("pop");
}

void level4Handler::touchSofa() {
  if (sofaMoved) return;
  playSound("push");
  engine::Ref<level4Handler> self(this);
  // Shared by both ways out: it runs when the slide ends, or at once if there is no sofa. The tool
  // cannot be tapped before this, since its collider is enabled only here.
  auto uncover = [self] {
    if (!self) return;
    if (self->tool)
      if (auto* c = self->tool->getComponent<engine::BoxCollider2D>()) c->setEnabled(true);
    self->sofaMoved = true;
  };
  if (!sofa) {
    uncover();
    return;
  }
  lockFor(tw::moveX(sofa.get(), sofa->transform().position().x + 2.0f, 1.0f).ease(tw::Ease::Linear).link(this))
      .onComplete(uncover);
}

// The screwdriver rocks against the back of the set for 2.5 s (five half-turns of 30 degrees).
void level4Handler::useTool() {
  if (TvIsFixed) return;
  // The lock is held through the rocking, so taps cannot change plugIsSet between the check for
  // the sparks below and the one in repairDone().
  lockInput(true);
  playSound("screw");
  setActive(toolusing, true);
  if (plugIsSet) setActive(toolEletric, true);
  if (!toolusing) {
    repairDone();
    return;
  }
  engine::Ref<level4Handler> self(this);
  // Starting from 0 the angle goes 30, 0, 30, 0, 30. The odd number of legs leaves the tool
  // tilted, which does not show because repairDone() hides it.
  tw::localRotate(toolusing.get(), toolusing->transform().localRotation() + 30.0f, 0.5f)
      .ease(tw::Ease::Linear)
      .loops(5, tw::LoopType::Yoyo)
      .link(this)
      .onComplete([self] {
        if (self) self->repairDone();
      });
}

// With the power on, TvIsFixed stays false and input stays locked until girlScared() releases it a
// second later. Only the unplugged repair hands control straight back, so that the player can plug
// the set in again.
void level4Handler::repairDone() {
  if (plugIsSet) {
    setActive(toolusing, false);
    setActive(toolEletric, false);
    setActive(bigElectric, true);
    startRoutine("girlScared", girlScared());
  } else {
    setActive(toolusing, false);
    TvIsFixed = true;
    lockInput(false);
  }
}

void level4Handler::giveGirlRemote() {
  lockInput(true);
  setActive(girlStand, false);
  setActive(girlRemote, true);
  // The plug is decisive: a repaired set that is still unplugged falls through to girlTVNoSig(),
  // just like a broken one.
  if (plugIsSet && TvIsFixed) startRoutine("girlTVYouga", girlTVYouga());
  else if (plugIsSet) startRoutine("girlTVBad", girlTVBad());
  else startRoutine("girlTVNoSig", girlTVNoSig());
}

// Zapping the set yourself: only a set with power shows anything.
void level4Handler::remoteOnTv() {
  // Returning before the lock means that zapping a dead set costs nothing and play goes on. With
  // power, even a repaired set leads to waitUnhappy() and a loss.
  if (!plugIsSet) return;
  lockInput(true);
  if (TvIsFixed) {
    setActive(TVfbi, true);
  } else {
    setActive(TVsnow, true);
    playSound("tvnoise");
  }
  startRoutine("waitUnhappy", waitUnhappy());
}

void level4Handler::touchGirl() { earlySlap(girlStand.get(), girlSlap1.get(), girlSlap2.get(), {.frameDelay = -1.0f}); }

engine::Routine level4Handler::girlTVYouga() {
  co_await engine::seconds(1.0f);
  setActive(TVyouka, true);
  startRoutine("gameWin", gameWinSeq());
  playSound("1234");
}

engine::Routine level4Handler::girlTVBad() {
  co_await engine::seconds(1.0f);
  setActive(TVsnow, true);
  startRoutine("waitUnhappy", waitUnhappy());
  playSound("tvnoise");
}

// Nothing appears on the screen, so the wait is longer: she sighs 2 + 2 = 4 s after getting the
// remote, against 1 + 2 = 3 s when there is static.
engine::Routine level4Handler::girlTVNoSig() {
  co_await engine::seconds(2.0f);
  startRoutine("waitUnhappy", waitUnhappy());
}

engine::Routine level4Handler::waitUnhappy() {
  co_await engine::seconds(2.0f);
  // Both poses are hidden because the callers differ: she holds the remote if it was given to her,
  // but is still standing if the player zapped.
  setActive(girlStand, false);
  setActive(girlRemote, false);
  setActive(girlUnhappy, true);
  lockInput(false);
  if (auto* m = controller()) m->gameFailed();
  playSound("sigh");
}

engine::Routine level4Handler::girlScared() {
  co_await engine::seconds(1.0f);
  setActive(girlStand, false);
  setActive(girlScare, true);
  lockInput(false);
  if (auto* m = controller()) m->gameFailed();
  playSound("ah");
  playSound("electric");
}

// Her programme is on: two seconds later she cheers, the heart rises and the level is won.
engine::Routine level4Handler::gameWinSeq() {
  // Added to the 1 s in girlTVYouga(), this puts her cheer 3 s after she gets the remote.
  co_await engine::seconds(2.0f);
  setActive(girlRemote, false);
  setActive(girlHappy, true);
  playSound("wow");
  showHeart();
  if (auto* m = controller()) m->gameWin(false);
  playSound("giveheart");
}

LW_LEVEL_HANDLER(level4Handler) {
  t.field("plugin", &level4Handler::plugin);
  t.field("plugout", &level4Handler::plugout);
  t.field("girlStand", &level4Handler::girlStand);
  t.field("girlRemote", &level4Handler::girlRemote);
  t.field("girlHappy", &level4Handler::girlHappy);
  t.field("girlUnhappy", &level4Handler::girlUnhappy);
  t.field("girlScare", &level4Handler::girlScare);
  t.field("girlSlap1", &level4Handler::girlSlap1);
  t.field("girlSlap2", &level4Handler::girlSlap2);
  t.field("TVsnow", &level4Handler::TVsnow);
  t.field("TVyouka", &level4Handler::TVyouka);
  t.field("TVfbi", &level4Handler::TVfbi);
  t.field("toolusing", &level4Handler::toolusing);
  t.field("toolEletric", &level4Handler::toolEletric);
  t.field("bigElectric", &level4Handler::bigElectric);
  t.field("sofa", &level4Handler::sofa);
  t.field("tool", &level4Handler::tool);
  t.field("remote", &level4Handler::remote);
  t.field("girlBack", &level4Handler::girlBack);
  t.field("girlTouched", &level4Handler::girlTouched);
  t.field("vaseIsMoved", &level4Handler::vaseIsMoved);
  t.field("plugIsSet", &level4Handler::plugIsSet);
  t.field("TvIsFixed", &level4Handler::TvIsFixed);
  t.field("sofaMoved", &level4Handler::sofaMoved);
  t.on("touchVase", &level4Handler::touchVase);
  // "plugin" and "plugout" serve twice, as field names for the two objects and as parameters for
  // taps on them. The parameter names what was tapped, so it leads to the method that moves the
  // plug to the other state.
  t.on("plugin", &level4Handler::pullPlug);
  t.on("plugout", &level4Handler::pushPlug);
  t.on("touchSofa", &level4Handler::touchSofa);
  t.on("useTool", &level4Handler::useTool);
  t.on("giveGirlRemote", &level4Handler::giveGirlRemote);
  t.on("remoteOnTv", &level4Handler::remoteOnTv);
  t.on("touchgirl", &level4Handler::touchGirl);
}

}  // namespace game
