#include "game/levels/level14Handler.h"

#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/interaction/ItemInteractable.h"
#include "game/interaction/Triggers.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

void setPickable(engine::SceneObject* o, bool on) {
  if (!o) return;
  if (auto* it = o->getComponent<ItemInteractable>()) it->pickable = on;
}

}  // namespace

void level14Handler::start() {
  bindByName();
  GameManager::getInstance().playMusic("bgmusic1", false);
  startRoutine("waitaframe", waitaframe());
  startRoutine("coughs", coughs());
}

// The scene starts with the warm spot active so that it binds by name; one frame later it goes,
// and the bag under the other one cannot be taken yet.
engine::Routine level14Handler::waitaframe() {
  co_await engine::endOfFrame();
  setActive(hotbagMask, false);
  setPickable(jeanspack.get(), false);
}

// Every few seconds she coughs, in whichever coughing pose she shows (GirlCough stays quiet on a
// hidden pose). The closing sequences stop it with the rest.
engine::Routine level14Handler::coughs() {
  for (;;) {
    co_await engine::seconds(kCoughEvery);
    for (auto* pose : {girlCasualCough1.get(), girlsleepcough1.get(), girlsweatcough.get()})
      if (pose) pose->sendMessage("cough");
  }
}

void level14Handler::beCollided(engine::SceneObject* g) {
  if (!g || g->name() != "packupon") return;
  if (auto* box = g->getComponent<engine::BoxCollider2D>()) box->setEnabled(false);
  if (auto* drag = g->getComponent<DragMove>()) drag->canDrag = false;
  setPickable(jeanspack.get(), true);
  // Set down on the floor beside the bags, wherever it was let go of.
  tw::move(g, {packRestX, packRestY, 0}, 0.4f).ease(tw::Ease::OutQuad).link(this);
  playSound("push");
}

void level14Handler::settle() {
  sweaterOn = false;
  stopRoutine("sweaterCountdown");
  for (auto* pose : {girlCasualCough1.get(), girlsleepcough1.get(), girlsweatcough.get()}) showHide(pose, false);
}

// She slaps in whatever she is wearing: her dress, or the sweater once it is on.
void level14Handler::touchMe() {
  const bool inSweater = sweaterOn;
  setActive(hotbagMask, false);
  settle();
  if (inSweater) slap(girlsweatslap1.get(), girlsweatslap2.get(), true, Stop::All);
  else slap(girlslap1.get(), girlslap2.get(), true, Stop::All);
}

void level14Handler::closeWindow() {
  isWindowClosed = !isWindowClosed;
  showHide(windowclose.get(), isWindowClosed);
  showHide(windowOpenL.get(), !isWindowClosed);
  showHide(windowopenR.get(), !isWindowClosed);
  playSound("kata");
}

void level14Handler::changeSleep() {
  lockInput(true);
  setActive(hotbagMask, false);
  settle();
  showHide(girlsleepcough1.get(), true);
  startRoutine("changeSleep", wrongChange(girlsleepcough1, girlsleepunhappy, "sigh"));
}

void level14Handler::changeBikini() {
  lockInput(true);
  setActive(hotbagMask, false);
  settle();
  showHide(girlbikini.get(), true);
  startRoutine("changeBikini", wrongChange(girlbikini, girlbikinisurpise, "aghh"));
}

engine::Routine level14Handler::wrongChange(engine::ObjectRef first, engine::ObjectRef then, const char* sound) {
  co_await engine::seconds(kChangeSeconds);
  showHide(first.get(), false);
  showHide(then.get(), true);
  playSound(sound);
  startGameFailed(Stop::All);
}

// The input stays open: the hot bag (and the window) must follow within the countdown.
void level14Handler::changeSweat() {
  if (sweaterOn) return;
  showHide(girlCasualCough1.get(), false);
  showHide(girlsweatcough.get(), true);
  setActive(hotbagMask, true);
  sweaterOn = true;
  startRoutine("sweaterCountdown", sweaterCountdown());
}

engine::Routine level14Handler::sweaterCountdown() {
  co_await engine::seconds(kSweaterSeconds);
  sweaterOn = false;
  lockInput(true);
  showHide(girlsweatcough.get(), false);
  showHide(girlsweatunhappy.get(), true);
  startGameFailed(Stop::All);
  playSound("sigh");
}

// The bag settles the level at once: the countdown, should it be about to run out, no longer
// turns her unhappy after she has been made warm.
void level14Handler::giveHotBag() {
  lockInput(true);
  showHide(hotbagPlaced.get(), true);
  settle();
  if (isWindowClosed) {
    showHide(girlsweathappy.get(), true);
    playSound("giggle");
    startGameWin(1.0f, Stop::All);
  } else {
    showHide(girlsweatunhappy.get(), true);
    playSound("sigh");
    startGameFailed(Stop::All);
  }
}

LW_LEVEL_HANDLER(level14Handler) {
  t.field("girlCasualCough1", &level14Handler::girlCasualCough1);
  t.field("girlsleepcough1", &level14Handler::girlsleepcough1);
  t.field("girlsleepunhappy", &level14Handler::girlsleepunhappy);
  t.field("girlbikini", &level14Handler::girlbikini);
  t.field("girlbikinisurpise", &level14Handler::girlbikinisurpise);
  t.field("girlsweatcough", &level14Handler::girlsweatcough);
  t.field("girlsweathappy", &level14Handler::girlsweathappy);
  t.field("girlsweatunhappy", &level14Handler::girlsweatunhappy);
  t.field("girlslap1", &level14Handler::girlslap1);
  t.field("girlslap2", &level14Handler::girlslap2);
  t.field("girlsweatslap1", &level14Handler::girlsweatslap1);
  t.field("girlsweatslap2", &level14Handler::girlsweatslap2);
  t.field("hotbagMask", &level14Handler::hotbagMask);
  t.field("hotbagPlaced", &level14Handler::hotbagPlaced);
  t.field("windowclose", &level14Handler::windowclose);
  t.field("windowOpenL", &level14Handler::windowOpenL);
  t.field("windowopenR", &level14Handler::windowopenR);
  t.field("jeanspack", &level14Handler::jeanspack);
  t.field("girlNormal", &level14Handler::girlNormal);
  t.field("girlback", &level14Handler::girlback);
  t.field("girlangryback", &level14Handler::girlangryback);
  t.field("girlbacktouch", &level14Handler::girlbacktouch);
  t.field("girlstandhappy", &level14Handler::girlstandhappy);
  t.field("girlUnHappy", &level14Handler::girlUnHappy);
  t.field("girlstand", &level14Handler::girlstand);
  t.field("girlwalk", &level14Handler::girlwalk);
  t.field("girlPlace", &level14Handler::girlPlace);
  t.field("hotbag", &level14Handler::hotbag);
  t.field("packupon", &level14Handler::packupon);
  t.field("angrymark", &level14Handler::angrymark);
  t.unused({"girlNormal", "girlback", "girlangryback", "girlbacktouch", "girlstandhappy", "girlUnHappy", "girlstand",
            "girlwalk", "girlPlace", "hotbag", "packupon", "angrymark"});  // declared for the shared naming
  t.field("radarParts", &level14Handler::radarParts);
  t.field("isWindowClosed", &level14Handler::isWindowClosed);
  t.field("packRestX", &level14Handler::packRestX);
  t.field("packRestY", &level14Handler::packRestY);
  t.message("beCollided", &level14Handler::beCollided);
  t.on("touchMe", &level14Handler::touchMe);
  t.on("closeWindow", &level14Handler::closeWindow);
  t.on("changeSleep", &level14Handler::changeSleep);
  t.on("changeBikini", &level14Handler::changeBikini);
  t.on("changeSweat", &level14Handler::changeSweat);
  t.on("giveHotBag", &level14Handler::giveHotBag);
}

}  // namespace game
