#include "game/levels/level6Handler.h"

#include <algorithm>

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/ItemInteractable.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

constexpr float kCallSeconds = 30.0f;  // from the start, or from the box reaching its mark
constexpr float kWalkSpeed = 3.0f;     // world units per second
constexpr int kDoorPage = 3;

void setFlip(const engine::ObjectRef& o, bool mirrored) {
  if (!o) return;
  if (auto* r = o->getComponent<engine::SpriteRenderer>()) r->flipX = mirrored;
}

}  // namespace

void level6Handler::start() {
  bindByName();
  GameManager::getInstance().playMusic("bgmusic1", false);
  if (girlTalkPhone) girlSpot_ = girlTalkPhone->transform().position();
  if (boyphoneHappy) boySpot_ = boyphoneHappy->transform().position();
  boxSpotX_ = girlCheckPhone ? girlCheckPhone->transform().position().x : girlSpot_.x;
  boyMovedSpot_ = boyphoneDoubt ? boyphoneDoubt->transform().position() : boySpot_;
  girlPose_ = girlTalkPhone;
  boyPose_ = boyphoneHappy;
  restartCountdown();
}

void level6Handler::placeAt(engine::SceneObject* o, engine::Vec3 at) {
  if (o) o->transform().setPosition({at.x, at.y, o->transform().position().z});
}

// She shows `pose` where she stands (unless she is walking: then it shows when she arrives).
void level6Handler::setGirlPose(engine::SceneObject* pose) {
  if (!walking) showHide(girlPose_.get(), false);
  girlPose_ = pose;
  if (walking || !pose) return;
  placeAt(pose, girlSpot_);
  showHide(pose, true);
}

// The boy's call window beside her; null when he has hung up. Hidden while she walks.
void level6Handler::setBoyPose(engine::SceneObject* pose) {
  if (!walking) showHide(boyPose_.get(), false);
  boyPose_ = pose;
  if (walking || !pose) return;
  placeAt(pose, boySpot_);
  showHide(pose, true);
}

// Only one countdown ever runs: a restart ends the one before.
void level6Handler::restartCountdown() {
  stopRoutine("phoneOver");
  startRoutine("phoneOver", phoneOver());
}

// ---- the boy's visit -------------------------------------------------------------------------

engine::Routine level6Handler::phoneOver() {
  co_await engine::seconds(kCallSeconds);
  if (phase != Phase::Calling) co_return;
  phase = Phase::Visit;
  lockInput(true);
  setActive(doorOpen, false);
  // Input stays locked from here to the fail panel: the turn to the door must not unlock it.
  changeScenePos(kDoorPage, true);
  co_await engine::seconds(0.3f);
  lockInput(true);
  if (!girlwalk) co_return;
  setGirlPose(nullptr);
  setBoyPose(nullptr);
  placeAt(girlwalk.get(), girlSpot_);
  setFlip(girlwalk, false);
  showHide(girlwalk.get(), true);
  float doorX = doorOpen ? doorOpen->transform().position().x : girlSpot_.x;
  float seconds = std::max(0.0f, (doorX - girlSpot_.x) / kWalkSpeed);
  engine::Ref<level6Handler> self(this);
  walk_ = tw::moveX(girlwalk.get(), doorX, seconds).ease(tw::Ease::Linear).link(this).onComplete([self] {
    if (!self) return;
    self->showHide(self->girlbacktouch.get(), true);
    self->showHide(self->girlwalk.get(), false);
    self->startRoutine("visitAtDoor", self->visitAtDoor());
  });
}

engine::Routine level6Handler::visitAtDoor() {
  co_await engine::seconds(1.0f);
  setActive(doorOpen, true);
  playSound("kata");
  showHide(boyflower.get(), true);
  playSound("hi");
  playSound("wow");
  if (auto* heart = world().find("heart")) {
    if (auto* r = heart->getComponent<engine::SpriteRenderer>()) r->setEnabled(true);
    tw::keyed::scaleTo(heart, {{"scale", 10.0}, {"time", 2.0}});
    tw::fade(heart, 0.0f, 2.0f);
  }
  startGameFailed(Stop::All);
}

// ---- the box ---------------------------------------------------------------------------------

// The girl walks over to the box and stands beside it; while the call is still on, the boy's
// thirty seconds start again when she arrives.
void level6Handler::boxPlaced() {
  _boxPlaced = true;
  if (walking || (phase != Phase::Calling && phase != Phase::Jam)) return;
  if (!girlTalkPhone || !girlwalk) return;
  float a = girlTalkPhone->transform().position().x;
  float b = boxSpotX_;
  walking = true;
  showHide(girlPose_.get(), false);
  showHide(boyPose_.get(), false);
  placeAt(girlwalk.get(), girlTalkPhone->transform().position());
  setFlip(girlwalk, a > b - 0.2f);
  showHide(girlwalk.get(), true);
  engine::Vec3 p = girlTalkPhone->transform().position();
  girlTalkPhone->transform().setPosition({b - 0.2f, p.y, 0});
  girlSpot_ = girlTalkPhone->transform().position();
  if (phase == Phase::Calling) stopRoutine("phoneOver");
  float seconds = std::max(0.0f, (a - b) / kWalkSpeed);
  engine::Ref<level6Handler> self(this);
  walk_ = tw::moveX(girlwalk.get(), b - 0.2f, seconds).ease(tw::Ease::Linear).link(this).onComplete([self] {
    if (self) self->walkArrived();
  });
}

void level6Handler::walkArrived() {
  walking = false;
  if (girlTalkPhone) {
    placeAt(girlslap1.get(), girlSpot_);
    placeAt(girlslap2.get(), girlSpot_);
  }
  showHide(girlwalk.get(), false);
  setFlip(girlwalk, false);
  boySpot_ = boyMovedSpot_;
  // She stands in whatever pose the story has reached meanwhile; the boy's window follows her.
  setGirlPose(girlPose_.get());
  setBoyPose(boyPose_.get());
  if (phase != Phase::Calling) return;
  playSound("giggle");
  restartCountdown();
}

// ---- taps and drops --------------------------------------------------------------------------

void level6Handler::openDoor() {
  if (!doorOpen) return;
  if (!doorOpen->activeSelf()) playSound("kata");
  doorOpen->setActive(true);
}

void level6Handler::openCloset() {
  if (!closet) return;
  if (!closet->activeSelf()) playSound("openCloset");
  closet->setActive(true);
}

void level6Handler::getPart() {
  ++radarParts;
  checkRadarComplete();
}

// The part behind the front door: taking it shuts the door for good.
void level6Handler::getBottom() {
  ++radarParts;
  checkRadarComplete();
  if (doorOpen) {
    if (auto* door = doorOpen->parent())
      if (auto* box = door->getComponent<engine::BoxCollider2D>()) box->setEnabled(false);
    doorOpen->setActive(false);
  }
  playSound("kata");
}

void level6Handler::checkRadarComplete() {
  if (radarParts != 3) return;
  lockInput(true);
  startRoutine("checkRadarComplete", assembleRadar());
}

engine::Routine level6Handler::assembleRadar() {
  co_await engine::seconds(0.1f);
  auto& items = GameData::getInstance().itemPicked;
  std::erase_if(items, [](const engine::ObjectRef& it) {
    if (!it) return false;
    const std::string& n = it->name();
    return n == "radarpart1" || n == "radarpart2" || n == "radarpart3";
  });
  if (auto* bar = world().find("items")) bar->sendMessage("refreshUI");
  co_await engine::seconds(0.1f);
  // When the boy is already at the door (the thirty seconds ran out meanwhile), the lock stays.
  if (phase != Phase::Calling) co_return;
  lockInput(false);
  if (radarComplete)
    if (auto* item = radarComplete->getComponent<ItemInteractable>()) item->fakeClick();
}

// The radar in the box jams the phone: the call breaks up and the boy hangs up.
void level6Handler::putRadar() {
  if (phase != Phase::Calling) return;
  phase = Phase::Jam;
  showHide(radarInBox.get(), true);
  stopRoutine("phoneOver");
  startRoutine("waitBoyLeave", waitBoyLeave());
  lockInput(true);
  playSound("radar");
}

engine::Routine level6Handler::waitBoyLeave() {
  co_await engine::seconds(3.0f);
  setBoyPose(boyphoneDoubt.get());
  setGirlPose(girlCheckPhone.get());
  playSound("ei");
  co_await engine::seconds(2.0f);
  co_await engine::seconds(1.0f);
  setBoyPose(boyphoneAnger.get());
  co_await engine::seconds(1.0f);
  setBoyPose(nullptr);  // he has hung up
  co_await engine::seconds(1.0f);
  setGirlPose(girlNoway.get());
  phase = Phase::Won;
  startGameWin(1.0f, Stop::All, false);
  GameManager::getInstance().stopMusic("radar");
  playSound("ah");
}

void level6Handler::touchMe() {
  if (phase != Phase::Calling || walking) return;
  phase = Phase::Slapped;
  stopRoutine("phoneOver");
  stopRoutine("waitBoyLeave");
  setGirlPose(nullptr);
  setBoyPose(nullptr);
  slap(girlslap1.get(), girlslap2.get(), true, Stop::All);
}

LW_LEVEL_HANDLER(level6Handler) {
  t.field("girlTalkPhone", &level6Handler::girlTalkPhone);
  t.field("girlCheckPhone", &level6Handler::girlCheckPhone);
  t.field("girlNoway", &level6Handler::girlNoway);
  t.field("girlwalk", &level6Handler::girlwalk);
  t.field("girlbacktouch", &level6Handler::girlbacktouch);
  t.field("girlslap1", &level6Handler::girlslap1);
  t.field("girlslap2", &level6Handler::girlslap2);
  t.field("boyphoneHappy", &level6Handler::boyphoneHappy);
  t.field("boyphoneDoubt", &level6Handler::boyphoneDoubt);
  t.field("boyphoneAnger", &level6Handler::boyphoneAnger);
  t.field("boyflower", &level6Handler::boyflower);
  t.field("doorOpen", &level6Handler::doorOpen);
  t.field("closet", &level6Handler::closet);
  t.field("radarComplete", &level6Handler::radarComplete);
  t.field("radarInBox", &level6Handler::radarInBox);
  t.field("radarParts", &level6Handler::radarParts);
  t.field("_boxPlaced", &level6Handler::_boxPlaced);
  t.on("openDoor", &level6Handler::openDoor);
  t.on("openCloset", &level6Handler::openCloset);
  t.on("getUp", &level6Handler::getPart);
  t.on("getMiddle", &level6Handler::getPart);
  t.on("getBottom", &level6Handler::getBottom);
  t.on("putRadar", &level6Handler::putRadar);
  t.on("touchMe", &level6Handler::touchMe);
  t.message("boxPlaced", &level6Handler::boxPlaced);
  t.message("checkRadarComplete", &level6Handler::checkRadarComplete);
}

}  // namespace game
