/*
 * Runs a level decided by how many knocks fall within half a second. The first knock starts a
 * timer, and the count it finds on expiry either opens the door a crack or throws it wide and
 * fails the level. The crack sets doorAjar, which lets the paper drop through, and that drop leads
 * to the win. Both endings run as timed routines with input locked first.
 */
#include "game/levels/level8Handler.h"

#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

void level8Handler::start() {
  bindByName();
  GameManager::getInstance().playMusic("bgmusic1", false);
}

void level8Handler::knockDoor() {
  ++nKnock;
  playSound("knock");
  // Only the first knock starts the timer; later ones just raise the count, so they neither extend
  // the wait nor start a second verdict.
  if (nKnock == 1) startRoutine("waitNextKnock", waitNextKnock());
}

// The paper goes through the crack only: before he has opened it (or once it has shut again) the
// drop is refused and the roll stays in the bar.
void level8Handler::putPaper() {
  if (!doorAjar) return;
  // Cleared at once, not when the door shuts a second later, so a second drop cannot start the
  // thanks again.
  doorAjar = false;
  removeItem(paper.get());
  showHide(placedpaper.get(), true);
  lockInput(true);
  startRoutine("thanks", thanks());
}

engine::Routine level8Handler::waitNextKnock() {
  co_await engine::seconds(0.5f);
  playSound("kata");
  // Knocks at 0, 0.2 and 0.4 s count three and pass; at 0, 0.3 and 0.6 s only two are in, and the
  // level fails.
  if (nKnock >= 3) {
    showHide(doorclose.get(), false);
    showHide(doorOpenSmall.get(), true);
    doorAjar = true;
    co_return;
  }
  lockInput(true);
  showHide(doorclose.get(), false);
  showHide(doorOpenBig.get(), true);
  showHide(tolietNormal.get(), true);

  // A second after the door flew open he sees who knocked.
  co_await engine::seconds(1.0f);
  showHide(tolietNormal.get(), false);
  showHide(tolietAngry.get(), true);
  showHide(aghh.get(), true);
  shakeRoot();
  if (aghh) tw::scale(aghh.get(), 2.0f, 0.1f).loops(6, tw::LoopType::Yoyo).link(this);
  playSound("shutdoor");
  playSound("aghh");
  startGameFailed(Stop::All);
}

engine::Routine level8Handler::thanks() {
  co_await engine::seconds(1.0f);
  showHide(placedpaper.get(), false);
  showHide(doorOpenSmall.get(), false);
  showHide(doorclose.get(), true);
  showHide(thankyou.get(), true);
  playSound("thankyou");
  startGameWin(1.0f, Stop::All, false);
  if (thankyou) {
    // The swing outlasts this routine, so its callback checks the handler still exists before
    // hiding the sprite.
    engine::Ref<level8Handler> self(this);
    tw::localRotate(thankyou.get(), 10.0f, 0.3f).loops(5, tw::LoopType::Yoyo).link(this).onComplete([self] {
      if (self) self->showHide(self->thankyou.get(), false);
    });
  }
}

LW_LEVEL_HANDLER(level8Handler) {
  t.field("doorclose", &level8Handler::doorclose);
  t.field("doorOpenSmall", &level8Handler::doorOpenSmall);
  t.field("doorOpenBig", &level8Handler::doorOpenBig);
  t.field("tolietNormal", &level8Handler::tolietNormal);
  t.field("tolietAngry", &level8Handler::tolietAngry);
  t.field("aghh", &level8Handler::aghh);
  t.field("placedpaper", &level8Handler::placedpaper);
  t.field("thankyou", &level8Handler::thankyou);
  t.field("paper", &level8Handler::paper);
  t.field("paperplace", &level8Handler::paperplace);
  t.field("closet", &level8Handler::closet);
  t.field("nKnock", &level8Handler::nKnock);
  t.field("doorAjar", &level8Handler::doorAjar);
  t.on("knockDoor", &level8Handler::knockDoor);
  t.on("putPaper", &level8Handler::putPaper);
}

}  // namespace game
