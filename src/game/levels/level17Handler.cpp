/*
 * Runs a two-page scene with a television on one side and a door on the other. enemyCome plays the
 * arrival and ends with the boy in the open door. From then on touchTV can land on show 0, which
 * leads through policeTurn to a short distraction; hitDistract during it leaves him hurt, and
 * touchMe while he is hurt wins. The other ways through end in giveUp. Which step is open is read
 * from the sprites on view through shown, and ended_ keeps running routines from giving the
 * controls back once an ending has begun.
 */
#include "game/levels/level17Handler.h"

#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/ItemInteractable.h"
#include "game/interaction/SceneContainer.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {
constexpr int kPoliceShow = 0;
constexpr int kDoorPage = 1;
constexpr float kDistraction = 2.0f;  // seconds the boy looks away
}  // namespace

// An object can be out of sight in two ways here: switched off by setActive, or with its sprite
// disabled. Both are tested, along with a missing reference or sprite.
bool level17Handler::shown(const engine::ObjectRef& o) const {
  if (!o || !o->activeInHierarchy()) return false;
  auto* r = o->getComponent<engine::SpriteRenderer>();
  return r && r->enabled();
}

void level17Handler::start() {
  bindByName();
  GameManager::getInstance().playMusic("bgmusic1", false);
  startRoutine("waitaframe", waitaframe());
}

engine::Routine level17Handler::waitaframe() {
  co_await engine::endOfFrame();
  for (auto* parent : {boyAnim.get(), girlAnim.get()})
    if (parent)
      for (auto& c : parent->children()) showHide(c.get(), false);
  shows_.clear();
  if (shows)
    for (auto& c : shows->children()) {
      // The list keeps the child order, so show 0 is the first child, which kPoliceShow relies on.
      shows_.emplace_back(c.get());
      c->setActive(false);
    }
  // This comes after the loop, which would turn it off again if it is one of the shows.
  setActive(yujia, true);
  if (girlback && remote) girlback->transform().setPosition(remote->transform().position());
  showHide(girlback.get(), true);
  setActive(remote, false);
  startRoutine("enemyCome", enemyCome());
}

void level17Handler::shakeDoor() {
  if (door) tw::shakeScale(door.get(), 0.3f, 0.1f, 100, 90, true);
}

// Somebody at the door: three knocks, the girl runs to the door, and it opens on the boy.
engine::Routine level17Handler::enemyCome() {
  co_await engine::seconds(2.0f);
  shakeDoor();
  playSound("shutdoor");
  showHideUI(false);
  co_await engine::seconds(1.0f);
  changeScenePos(kDoorPage, true);
  // Hidden a second time because turning the page can bring the controls back.
  showHideUI(false);
  co_await engine::seconds(1.0f);
  showHide(girlback.get(), false);
  showHide(girlrun.get(), true);
  if (girlrun && girlsurround) tw::moveX(girlrun.get(), girlsurround->transform().position().x, 0.5f).ease(tw::Ease::Linear).link(this);
  co_await engine::seconds(0.5f);
  setActive(remote, true);
  // The run lasts as long as the wait before this, so she stands where the run has ended.
  if (girlback && girlrun) girlback->transform().setPosition(girlrun->transform().position());
  showHide(girlback.get(), true);
  showHide(girlrun.get(), false);
  playSound("shutdoor");
  shakeDoor();
  co_await engine::seconds(0.3f + 1.0f);
  shakeDoor();
  co_await engine::seconds(0.3f);
  playSound("shutdoor");
  co_await engine::seconds(1.0f);
  shakeDoor();
  co_await engine::seconds(0.3f);
  playSound("shutdoor");
  playSound("kata");
  showHide(door.get(), false);
  // From here shown is true for both the open door and the boy, which is what touchTV waits for
  // and what lets touchMe do anything.
  showHide(dooropen.get(), true);
  showHide(boyknife.get(), true);
  showHide(surperise.get(), true);
  playSound("threat");
  GameManager::getInstance().playMusic("bgtense", false);
  co_await engine::seconds(1.0f);
  // The player may have begun an ending during the last second, and then the controls stay hidden.
  if (!ended_) showHideUI(true);
  showHide(surperise.get(), false);
}

// Switches to a random show other than the last one. Show 0 can come up only after enough switches
// and with the boy at the door, and even then only by chance.
void level17Handler::touchTV() {
  if (shows_.empty()) return;
  ++nSwitched;
  const int count = static_cast<int>(shows_.size());
  // The police show only once the boy stands in the open door: before that its turn to the door
  // would leave nobody to distract and the input locked.
  const bool boyAtDoor = shown(dooropen) && shown(boyknife);
  const int m = nSwitched < kSwitchesBeforePolice || !boyAtDoor ? 1 : 0;
  // With fewer than two shows to choose from, the loop below might never find one that differs
  // from lastShow. Four shows without the police leave indices 1 to 3, which is enough.
  if (count - m < 2) return;
  auto& r = world().random();
  int k = lastShow;
  while (k == lastShow) k = r.range(m, count - 1);
  playSound("switch");
  for (auto& s : shows_) setActive(s, false);
  setActive(shows_[static_cast<std::size_t>(k)], true);
  lastShow = k;
  if (k != kPoliceShow) return;
  playSound("policecar");
  // Locked until policeTurn unlocks it a second later, so the television cannot be switched again
  // before the page turns.
  lockInput(true);
  showHideUI(false);
  startRoutine("policeTurn", policeTurn());
}

engine::Routine level17Handler::policeTurn() {
  co_await engine::seconds(1.0f);
  changeScenePos(kDoorPage, true);
  showHideUI(false);  // the turn's arrow check would bring them back
  if (shown(boyknife)) {
    setActive(boyknife, false);
    showHide(boyknifelook.get(), true);
    // Input opens for the distraction, the only time the boy can be hit while he looks away. If an
    // ending has already begun and he is not on view, neither branch unlocks.
    lockInput(false);
    startRoutine("boyDistract", boyDistract());
    playSound("doubtman");
  } else if (!ended_) {
    lockInput(false);  // nobody to distract: never leave the player locked out
    showHideUI(true);
  }
}

// Runs out after 2 seconds unless hitDistract stops it first. If it gets that far, the boy turns
// back and the level is lost a second later.
engine::Routine level17Handler::boyDistract() {
  co_await engine::seconds(kDistraction);
  setActive(boyknife, true);
  showHide(boyknife.get(), true);
  showHide(boyknifelook.get(), false);
  lockInput(true);
  playSound("threat");
  reKnife();
}

void level17Handler::touchKnife() {
  lockInput(true);
  showHide(boyknife.get(), false);
  showHide(boyenvade.get(), true);
  reKnife();
  playSound("eiboy");
}

void level17Handler::reKnife() {
  // Set at once, not when the failure comes a second later, so that enemyCome and policeTurn
  // cannot bring the controls back in between.
  ended_ = true;
  startRoutine("reKnife", reKnifeRoutine());
}

engine::Routine level17Handler::reKnifeRoutine() {
  co_await engine::seconds(0.5f);
  // After touchKnife the boy with the knife is hidden, so the threat sounds here; after
  // boyDistract he is already back and has made it.
  if (!shown(boyknife)) playSound("threat");
  // Both calls are needed: policeTurn switches the object off, while touchKnife hides its sprite.
  setActive(boyknife, true);
  showHide(boyknife.get(), true);
  showHide(boyenvade.get(), false);
  co_await engine::seconds(0.5f);
  giveUp();
}

// Also called directly from touchMe, so it sets the flag and the lock itself and does not count on
// reKnife having done so.
void level17Handler::giveUp() {
  ended_ = true;
  lockInput(true);
  showHideUI(false);
  showHide(girlback.get(), false);
  showHide(girlsurround.get(), true);
  playSound("osh");
  startGameFailed(Stop::All);
}

void level17Handler::hitDistract() {
  // Cancels boyDistract, which would otherwise bring the knife back and fail the level. It has to
  // come before girlRevenge is started, or that would be stopped as well.
  stopAllRoutines();
  setActive(boyknife, false);
  showHide(boyknifelook.get(), false);
  showHide(boyhurt.get(), true);
  playSound("eren");
  startRoutine("girlRevenge", girlRevenge());
}

// Leaves the player one second to kick before input is locked. Without a kick the boy recovers,
// and the level is lost 3 seconds after the hit.
engine::Routine level17Handler::girlRevenge() {
  co_await engine::seconds(1.0f);
  lockInput(true);
  co_await engine::seconds(1.0f);
  showHide(boyhurt.get(), false);
  showHide(boysearch.get(), true);
  co_await engine::seconds(0.5f);
  showHide(boysearch.get(), false);
  showHide(boyaim.get(), true);
  playSound("threat");
  co_await engine::seconds(0.5f);
  giveUp();
}

// Has three results: nothing away from the door page or with the door closed, a loss if the boy is
// not hurt, and the winning kick if he is.
void level17Handler::touchMe() {
  auto* sc = world().find("sceneContainer");
  if (currentPage(sc ? engine::Ref<SceneContainer>(sc->getComponent<SceneContainer>()) : engine::Ref<SceneContainer>()) !=
      kDoorPage)
    return;
  if (!shown(dooropen)) return;
  if (!shown(boyhurt)) {
    giveUp();  // she will not fight an unhurt boy with a knife
    return;
  }
  // The kick.
  playSound("osh");
  ended_ = true;
  lockInput(true);
  showHideUI(false);
  showHide(girlback.get(), false);
  showHide(girlkick.get(), true);
  // Stops girlRevenge, which would otherwise go on to giveUp in the middle of the win.
  stopAllRoutines();
  showHide(boyhurt.get(), false);
  showHide(boyfly.get(), true);
  if (auto* fly = boyfly.get()) {
    const engine::Vec3 p = fly->transform().localPosition();
    fly->transform().setLocalPosition({p.x - 0.2f, p.y + 1.0f, p.z});
    engine::Ref<level17Handler> self(this);
    // The boy shrinks to nothing over 2 seconds and only then is the win started. The callback
    // tests self because the handler may be gone by that time.
    tw::scale(fly, engine::Vec3{0, 0, 0}, 2.0f).ease(tw::Ease::OutExpo).link(this).onComplete([self] {
      if (self) self->object().sendMessage("kickedfly");
    });
  }
  playSound("yaa");
  playSound("boyfail");
}

// Called by name when the flight ends, so the name registered below has to match the one sent.
void level17Handler::kickedfly() { startRoutine("gameWin", gameWin()); }

// The heart rises where the scene placed it; this level's win plays no sound of its own.
engine::Routine level17Handler::gameWin() {
  co_await engine::seconds(1.0f);
  stopFor(Stop::All);
  showHeart();
  if (auto* m = controller()) m->gameWin(false);
}

LW_LEVEL_HANDLER(level17Handler) {
  t.field("girlback", &level17Handler::girlback);
  t.field("girlrun", &level17Handler::girlrun);
  t.field("girlsurround", &level17Handler::girlsurround);
  t.field("girlkick", &level17Handler::girlkick);
  t.field("boyknife", &level17Handler::boyknife);
  t.field("boyenvade", &level17Handler::boyenvade);
  t.field("boyknifelook", &level17Handler::boyknifelook);
  t.field("boyhurt", &level17Handler::boyhurt);
  t.field("boysearch", &level17Handler::boysearch);
  t.field("boyaim", &level17Handler::boyaim);
  t.field("boyfly", &level17Handler::boyfly);
  t.field("door", &level17Handler::door);
  t.field("dooropen", &level17Handler::dooropen);
  t.field("surperise", &level17Handler::surperise);
  t.field("remote", &level17Handler::remote);
  t.field("shows", &level17Handler::shows);
  t.field("yujia", &level17Handler::yujia);
  t.field("boyAnim", &level17Handler::boyAnim);
  t.field("girlAnim", &level17Handler::girlAnim);
  t.field("boyshootlook", &level17Handler::boyshootlook);
  t.field("boyfakegunshake", &level17Handler::boyfakegunshake);
  t.field("cake", &level17Handler::cake);
  t.field("catpic", &level17Handler::catpic);
  t.field("gardenanim", &level17Handler::gardenanim);
  t.field("police", &level17Handler::police);
  t.field("angrymark", &level17Handler::angrymark);
  t.field("radarParts", &level17Handler::radarParts);
  t.field("lastShow", &level17Handler::lastShow);
  t.field("nSwitched", &level17Handler::nSwitched);
  t.unused({"boyshootlook", "boyfakegunshake", "cake", "catpic", "gardenanim", "police", "angrymark"});
  t.on("touchTV", &level17Handler::touchTV);
  t.on("touchKnife", &level17Handler::touchKnife);
  t.on("hitDistract", &level17Handler::hitDistract);
  t.on("touchMe", &level17Handler::touchMe);
  t.message("kickedfly", &level17Handler::kickedfly);
}

}  // namespace game
