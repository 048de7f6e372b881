/*
 * Runs the light bulb level as a set of small scenes fired by name from the scene's items. Each
 * handler swaps pictures at once and, where time must pass, starts a routine that carries on after
 * its waits. Two chains feed each other: the hair earns the coin, and the coin decides whether
 * opening the door leads to a trade or to defeat. A flag for the occupied lamp keeps a second bulb
 * from going in, and another records that the door has been opened. Exchanges lock input while
 * they play; the routines that lead to an ending leave it locked.
 */
#include "game/levels/level9Handler.h"

#include <cmath>

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "game/core/MainScript.h"
#include "game/interaction/ItemInteractable.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

void setFlipX(const engine::ObjectRef& o, bool flip) {
  if (!o) return;
  if (auto* r = o->getComponent<engine::SpriteRenderer>()) r->flipX = flip;
}

// A tap the player did not make: the object's press, as if pressed (its own checks apply).
void simulatedTap(const engine::ObjectRef& o) {
  if (!o) return;
  if (auto* it = o->getComponent<ItemInteractable>()) it->fakeClick();
}

}  // namespace

void level9Handler::start() {
  bindByName();
  // The tips button of the level interface has a badge named "coin" too: the level's own coin is
  // the one under this level's root.
  if (auto* own = object().findDescendant("coin")) coin = own;
  // These three start out of play: the shards wait for the burst, the bad bulb for being screwed
  // in, and the repairman for the door.
  setActive(crisp, false);
  setActive(bulbBad, false);
  setActive(workerStand, false);
  // The resting heights must be read before the first walk, because the bobbing changes them; each
  // later walk starts again from these values.
  if (loliside) loliBobY = loliside->transform().localPosition().y;
  if (mansidebuld) manBobY1 = mansidebuld->transform().localPosition().y;
  if (manside) manBobY2 = manside->transform().localPosition().y;
  // The name is what lets a routine be stopped later: loliLooks cancels "manPassby" by it.
  startRoutine("loliPassby", loliPassby());
  startRoutine("manPassby", manPassby());
  GameManager::getInstance().playMusic("bgmusic1", false);
}

engine::Routine level9Handler::loliPassby() {
  co_await engine::seconds(8.0f);
  loliWalkAnim();
}

engine::Routine level9Handler::manPassby() {
  co_await engine::seconds(15.0f);
  manWalkAnim();
}

// The container walks along x to where the passers-by leave the street, at one unit a second.
tw::Tween level9Handler::walk(engine::SceneObject* container, std::function<void()> arrived) {
  // The distance doubles as the duration, which is what gives unit speed from any starting point.
  // From x = 6 with the closet at x = -3, the goal is -4 and the walk takes 10 s. A walk resumed
  // halfway is therefore shorter, not slower. Without a closet the goal is one unit to the left,
  // reached in 1 s.
  float from = container->transform().position().x;
  float to = (closet1 ? closet1->transform().position().x : from) - 1.0f;
  return tw::moveX(container, to, std::fabs(to - from)).ease(tw::Ease::Linear).link(this).onComplete(std::move(arrived));
}

// The walking pose bobs 0.1 up and down every 0.3 s, from its height at rest.
tw::Tween level9Handler::bob(engine::SceneObject* pose, float restY) {
  auto& t = pose->transform();
  // A killed bob can leave the pose anywhere up to 0.1 above its rest. Putting it back first keeps
  // repeated walks from creeping upwards. The reset is in local height, while the goal below is
  // taken from the world height read after it.
  t.setLocalPosition({t.localPosition().x, restY, t.localPosition().z});
  return tw::moveY(pose, t.position().y + 0.1f, 0.3f).loops(-1, tw::LoopType::Yoyo).link(this);
}

// The bob loops without end, so it has to be killed explicitly; stopping the walk alone would
// leave her bobbing on the spot.
void level9Handler::stopLoli() {
  loliWalk.kill();
  loliUpDown.kill();
}

void level9Handler::stopMan() {
  manWalk.kill();
  manUpDown1.kill();
  manUpDown2.kill();
}

void level9Handler::loliWalkAnim() {
  // Runs once when she first appears and again after she has looked at the hair. Stopping the old
  // tweens first means that two walks never pull at the same container.
  if (!loliContainer || !loliside) return;
  stopLoli();
  // The callback fires seconds later, so it holds a Ref and tests it instead of relying on a bare
  // this pointer.
  engine::Ref<level9Handler> self(this);
  loliWalk = walk(loliContainer.get(), [self] {
    if (!self) return;
    self->showHide(self->loliside.get(), false);
    self->stopLoli();
    setActive(self->loliContainer, false);
  });
  loliUpDown = bob(loliside.get(), loliBobY);
}

void level9Handler::manWalkAnim() {
  if (!manContainer) return;
  stopMan();
  engine::Ref<level9Handler> self(this);
  // On arrival both walking poses are hidden, since he may be wearing the hair by then or not, and
  // the container is switched off once the bobs are dead.
  manWalk = walk(manContainer.get(), [self] {
    if (!self) return;
    self->showHide(self->mansidebuld.get(), false);
    self->showHide(self->manside.get(), false);
    self->stopMan();
    setActive(self->manContainer, false);
  });
  // Both poses bob, though only one is meant to be seen, so the same walk serves before and after
  // he gets the hair. Each has its own resting height.
  if (mansidebuld) manUpDown1 = bob(mansidebuld.get(), manBobY1);
  if (manside) manUpDown2 = bob(manside.get(), manBobY2);
}

void level9Handler::explode(engine::SceneObject* g) {
  auto* physics = g ? world().system<engine::Physics2D>() : nullptr;
  if (!physics) return;
  engine::Vec3 p = g->transform().position();
  auto& rnd = world().random();
  // Each collider found pushes its body, so a body with two colliders in reach is pushed twice.
  // The two force components are drawn separately, from -500 to 499, so strength varies as well as
  // direction. The force acts at the centre of the burst, not at the body's own centre, so it can
  // also set a shard spinning.
  for (engine::Collider2D* c : physics->overlapCircle({p.x, p.y}, radius)) {
    if (auto* body = c->attachedRigidbody()) {
      float a = static_cast<float>(rnd.range(-500, 499));
      float b = static_cast<float>(rnd.range(-500, 499));
      body->addForceAtPosition({a, b}, {p.x, p.y});
    }
  }
}

// ---- the hair and the passers-by ----

void level9Handler::getHair() {
  showHide(portraitbuld.get(), true);
  showHide(portrait.get(), false);
}

void level9Handler::giveLoliHair() {
  showHide(loliside.get(), false);
  showHide(loliface.get(), true);
  // She stands still while she looks; loliLooks sends her on after a second from where she
  // stopped.
  stopLoli();
  playSound("doubt");
  startRoutine("loliLooks", loliLooks());
}

engine::Routine level9Handler::loliLooks() {
  co_await engine::seconds(1.0f);
  showHide(loliside.get(), true);
  showHide(loliface.get(), false);
  loliWalkAnim();
  // This only matters while the man's 15 s wait is running. If she gets the hair at 10 s, she
  // walks on at 11 s and his wait is cancelled; once he has set off, that routine has ended and
  // his walk goes on.
  stopRoutine("manPassby");
}

// The man takes the hair and pays. Input stays locked from the drop until the coin is in the bar,
// so that nothing (the door above all) can be used during the exchange.
void level9Handler::giveManHair() {
  lockInput(true);
  showHide(mansidebuld.get(), false);
  showHide(manFace.get(), true);
  // Left running, the walk could reach its end during the three seconds of the exchange and switch
  // his container off.
  stopMan();
  showHideUI(false);
  startRoutine("coin", coinExchange());
}

engine::Routine level9Handler::coinExchange() {
  co_await engine::seconds(2.0f);
  showHide(manFace.get(), false);
  showHide(mangive.get(), true);
  playSound("hehehehe");
  co_await engine::seconds(1.0f);
  lockInput(false);  // the coin's own press is refused while input is locked
  simulatedTap(coin);
  lockInput(true);
  // From here on openDoor takes the peaceful branch.
  gotCoin = true;
  showHide(manside.get(), true);
  showHide(mangive.get(), false);
  // He walks on from where he was stopped, now in the pose that was just shown.
  manWalkAnim();
  lockInput(false);
  showHideUI(true);
  playSound("ding");
}

// ---- the door and the repairman ----

void level9Handler::openDoor() {
  // Remembered for giveMoney, which refuses payment until the door has been opened.
  doorOpened = true;
  showHide(dooropen.get(), true);
  // start switched the object off, so it must be made active as well as have its sprite shown.
  setActive(workerStand, true);
  showHide(workerStand.get(), true);
  playSound("kata");
  // Without the coin the lock set here is not released by workerComesIn, which ends in the level's
  // failure about 6 s later. With the coin, input stays free so that he can be paid.
  if (!gotCoin) {
    lockInput(true);
    startRoutine("workerComesIn", workerComesIn());
  }
}

// Paid, the repairman hands over a new bulb. Input stays locked until the bulb is in the bar, so
// that a tap on the door cannot show him twice while he hands it over.
void level9Handler::giveMoney() {
  if (!doorOpened) return;
  lockInput(true);
  showHide(workerStand.get(), false);
  showHide(workergive1.get(), true);
  showHideUI(false);
  playSound("kata");
  startRoutine("giveBulb", bulbExchange());
}

engine::Routine level9Handler::bulbExchange() {
  co_await engine::seconds(1.0f);
  showHide(workergive2.get(), true);
  showHide(workergive1.get(), false);
  co_await engine::seconds(0.5f);
  playSound("ding");
  lockInput(false);  // the bulb's own press is refused while input is locked
  simulatedTap(newgoodbulb);
  showHide(workerStand.get(), true);
  showHide(workergive2.get(), false);
  showHideUI(true);
}

// Let in without being paid, he fixes the lamp himself and the girl falls for him.
engine::Routine level9Handler::workerComesIn() {
  co_await engine::seconds(1.0f);
  // The view moves to the sitting room before he is drawn there.
  changeScenePos(1, true);
  showHide(workerStand.get(), false);
  showHide(workersideIdle.get(), true);
  co_await engine::seconds(2.0f);
  showHide(workersideIdle.get(), false);
  showHide(workfix.get(), true);
  playSound("screw");
  co_await engine::seconds(1.0f);
  showHide(brokenBulb.get(), false);
  setActive(bulbBad, false);
  showHide(bulbfixedon.get(), true);
  // The standing figure is the one from the doorway, so it is moved to where the shy pose will
  // appear; the later swap between the two then happens in one place.
  if (workerStand && workershy) workerStand->transform().setPosition(workershy->transform().position());
  showHide(workfix.get(), false);
  showHide(workerStand.get(), true);
  co_await engine::seconds(1.0f);
  showHide(bulbfixedon.get(), false);
  showHide(buldgood.get(), true);
  lightsOn();
  showHide(girlbacktouch.get(), true);
  setFlipX(girlbacktouch, true);
  showHide(girlback.get(), false);
  playSound("ding");
  co_await engine::seconds(1.0f);
  showHide(workerStand.get(), false);
  showHide(workershy.get(), true);
  playSound("boysmile");
  playSound("wow");
  if (auto* h = object().findDescendant("heart")) {
    showHide(h, true);
    // The heart grows for 1 s but fades over 2 s, so it reaches full size while still half visible
    // or so.
    tw::keyed::scaleTo(h, {{"scale", 10.0}, {"time", 1.0}});
    tw::fade(h, 0.0f, 2.0f);
  }
  startGameFailed(Stop::All);
}

// ---- the closet and the lamp ----

// The sitting room is dim while the lamp is dead ("roomDark", scenery); the lamp lights it up.
void level9Handler::lightsOn() {
  if (auto* dark = object().findDescendant("roomDark")) tw::fade(dark, 0.0f, 0.4f).link(this);
}

void level9Handler::openCloset() {
  // The sound belongs to the opening alone: a further tap on the open closet is silent and changes
  // nothing.
  if (closet1 && !closet1->activeSelf()) playSound("openCloset");
  setActive(closet1, true);
}

// The lamp counts as occupied from the start, so the three set methods below do nothing until the
// dead bulb has been taken out.
void level9Handler::getBrokenBulb() { bulbOccupied = false; }

void level9Handler::setBrokenBulb() {
  // Putting the dead bulb back fills the lamp again; it must be taken out once more before another
  // bulb fits.
  if (bulbOccupied) return;
  setActive(brokenBulb, true);
  removeItem(brokenBulb.get());
  bulbOccupied = true;
}

void level9Handler::setBadBulb() {
  if (bulbOccupied) return;
  // Locked for good on this road: the flicker and the burst lead straight to the failure, and no
  // step in between unlocks.
  lockInput(true);
  setActive(bulbBad, true);
  bulbOccupied = true;
  removeItem(bulbbroken.get());
  startRoutine("blinkLater", blinkLater());
}

engine::Routine level9Handler::blinkLater() {
  // With this pause the burst comes about 4 s after the bulb goes in: 2 s here, then 20 steps of
  // 0.1 s.
  co_await engine::seconds(2.0f);
  startRoutine("blink", blink());
}

// The bad bulb flickers for twenty steps of 0.1 s, then bursts.
engine::Routine level9Handler::blink() {
  for (;;) {
    co_await engine::seconds(0.1f);
    // The sprite is kept shown, and the flicker comes from switching the whole object on and off.
    showHide(buldgood.get(), true);
    if (buldgood) buldgood->setActive(!buldgood->activeSelf());
    ++nBlink;
    if (nBlink >= 20) break;
  }
  // The lit picture is forced off, whatever state the last toggle left it in, and the shards are
  // made active before explode looks for bodies to push.
  setActive(buldgood, false);
  setActive(bulbBad, false);
  setActive(crisp, true);
  explode(crisp.get());
  shakeRoot();
  GameManager::getInstance().stopBGMusic();
  playSound("break");
  co_await engine::seconds(1.0f);
  showHide(girlback.get(), false);
  showHide(girlangryback.get(), true);
  showHide(angrymark.get(), true);
  startGameFailed(Stop::All);
  playSound("angrydoubt");
}

void level9Handler::setGoodBulb() {
  if (bulbOccupied) return;
  // Not unlocked again: the win follows about 3 s later, with the lamp lit after 1 s, the girl on
  // her feet after 2 s and the heart after 3 s.
  lockInput(true);
  setActive(bulbBad, false);
  setActive(bulbfixedon, true);
  showHide(bulbfixedon.get(), true);
  bulbOccupied = true;
  removeItem(newgoodbulb.get());
  startRoutine("lightUp", lightUp());
}

engine::Routine level9Handler::lightUp() {
  co_await engine::seconds(1.0f);
  showHide(bulbfixedon.get(), false);
  showHide(buldgood.get(), true);
  lightsOn();
  playSound("ding");
  co_await engine::seconds(1.0f);
  showHide(girlback.get(), false);
  showHide(girlstandhappy.get(), true);
  startRoutine("gameWin", gameWinSeq());
  playSound("wow");
}

// The win shows the heart "heart2".
engine::Routine level9Handler::gameWinSeq() {
  co_await engine::seconds(1.0f);
  // Ends whatever is still pending, such as a passer-by's wait. This routine has no further wait
  // after this point, so it does not need to be resumed.
  stopAllRoutines();
  playSound("giveheart");
  if (auto* h = object().findDescendant("heart2")) {
    showHide(h, true);
    tw::moveY(h, 1.0f, 2.0f);
    tw::fade(h, 0.0f, 2.0f);
  }
  // The win is reported at once, while the heart is still rising and fading.
  if (auto* m = controller()) m->gameWin(false);
}

void level9Handler::touchMe() {
  // The seated pose gives way to the slap instead of staying drawn under it.
  showHide(girlback.get(), false);
  slap(girlslap1.get(), girlslap2.get(), true, Stop::All);
}

// The strings are the names the scene data and bindByName go by, so renaming a member in C++ must
// leave its string alone. Entries made with on are the actions that items can call.
LW_LEVEL_HANDLER(level9Handler) {
  t.field("girlback", &level9Handler::girlback);
  t.field("girlbacktouch", &level9Handler::girlbacktouch);
  t.field("girlstandhappy", &level9Handler::girlstandhappy);
  t.field("girlangryback", &level9Handler::girlangryback);
  t.field("angrymark", &level9Handler::angrymark);
  t.field("girlslap1", &level9Handler::girlslap1);
  t.field("girlslap2", &level9Handler::girlslap2);
  t.field("portrait", &level9Handler::portrait);
  t.field("portraitbuld", &level9Handler::portraitbuld);
  t.field("loliContainer", &level9Handler::loliContainer);
  t.field("loliside", &level9Handler::loliside);
  t.field("loliface", &level9Handler::loliface);
  t.field("manContainer", &level9Handler::manContainer);
  t.field("mansidebuld", &level9Handler::mansidebuld);
  t.field("manFace", &level9Handler::manFace);
  t.field("mangive", &level9Handler::mangive);
  t.field("manside", &level9Handler::manside);
  t.field("coin", &level9Handler::coin);
  t.field("dooropen", &level9Handler::dooropen);
  t.field("workerStand", &level9Handler::workerStand);
  t.field("workergive1", &level9Handler::workergive1);
  t.field("workergive2", &level9Handler::workergive2);
  t.field("workersideIdle", &level9Handler::workersideIdle);
  t.field("workfix", &level9Handler::workfix);
  t.field("workershy", &level9Handler::workershy);
  t.field("newgoodbulb", &level9Handler::newgoodbulb);
  t.field("brokenBulb", &level9Handler::brokenBulb);
  t.field("bulbbroken", &level9Handler::bulbbroken);
  t.field("bulbBad", &level9Handler::bulbBad);
  t.field("bulbfixedon", &level9Handler::bulbfixedon);
  t.field("buldgood", &level9Handler::buldgood);
  t.field("crisp", &level9Handler::crisp);
  t.field("closet1", &level9Handler::closet1);
  t.field("girlNormal", &level9Handler::girlNormal);
  t.field("girlHappy", &level9Handler::girlHappy);
  t.field("girlUnHappy", &level9Handler::girlUnHappy);
  t.field("girlstand", &level9Handler::girlstand);
  t.field("girlwalk", &level9Handler::girlwalk);
  t.field("heart", &level9Handler::heart);
  t.field("heart2", &level9Handler::heart2);
  t.field("maskphoto", &level9Handler::maskphoto);
  t.field("manfacebuld", &level9Handler::manfacebuld);
  t.field("floor", &level9Handler::floor);
  t.field("power", &level9Handler::power);
  t.field("Force", &level9Handler::Force);
  t.field("radius", &level9Handler::radius);
  t.field("bulbOccupied", &level9Handler::bulbOccupied);
  t.field("gotCoin", &level9Handler::gotCoin);
  t.field("doorOpened", &level9Handler::doorOpened);
  t.field("nBlink", &level9Handler::nBlink);
  t.unused({"girlNormal", "girlHappy", "girlUnHappy", "girlstand", "girlwalk", "maskphoto", "manfacebuld"});  // shared naming
  t.on("getHair", &level9Handler::getHair);
  t.on("giveLoliHair", &level9Handler::giveLoliHair);
  t.on("giveManHair", &level9Handler::giveManHair);
  t.on("openDoor", &level9Handler::openDoor);
  t.on("giveMoney", &level9Handler::giveMoney);
  t.on("openCloset", &level9Handler::openCloset);
  t.on("getBrokenBulb", &level9Handler::getBrokenBulb);
  t.on("setBrokenBulb", &level9Handler::setBrokenBulb);
  t.on("setBadBulb", &level9Handler::setBadBulb);
  t.on("setGoodBulb", &level9Handler::setGoodBulb);
  t.on("touchMe", &level9Handler::touchMe);
}

}  // namespace game
