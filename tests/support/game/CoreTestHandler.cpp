/*
 * Maps text messages to the actions inherited from the level handler and makes each accepted one
 * visible. Handlers report through show(), which raises the counter and writes the text; start()
 * sends "ready" the same way, so a first useItem("win") brings the counter to 2. Input is gated by
 * the islock flag in GameData, which useItem() both reads and, for some messages, sets before it
 * starts a sequence.
 */
#include "support/game/CoreTestHandler.h"

#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/services/GameManager.h"

namespace game {

void CoreTestHandler::start() {
  // Binding comes before show(), which skips unset texts: in the other order "ready" would be
  // counted but not displayed.
  bindByName();
  GameManager::getInstance().playMusic("bgmusic", false);
  show("ready");
}

void CoreTestHandler::show(const std::string& what) {
  ++received;
  if (lastMessage) lastMessage->setText(what);
  if (messageCount) messageCount->setText(std::to_string(received));
}

void CoreTestHandler::useItem(const std::string& param) {
  auto& gd = GameData::getInstance();
  // A message that arrives under the lock is dropped before show(), so it is neither counted nor
  // displayed. beCollided(), boxPlaced() and indexChanged() don't test the lock.
  if (gd.islock) return;
  show(param.empty() ? "(no argument)" : param);
  if (param == "win") {
    // A repeated "win" is still shown and counted, but doesn't start the closing sequence again.
    if (won) return;
    won = true;
    gd.islock = true;
    startGameWin();
  } else if (param == "touchMe") {
    slap(girlslap1.get(), girlslap2.get());
  } else if (param == "caught") {
    caught(girlback.get(), girlangryback.get(), angrymark.get());
  } else if (param == "anim") {
    gd.islock = true;
    engine::tween::delayedCall(1.0f, [] { GameData::getInstance().islock = false; }).link(this);
  } else if (param == "page2keep") {
    gd.islock = true;
    changeScenePos(2, true);
  } else if (param == "page2free") {
    gd.islock = true;
    changeScenePos(2);
  } else if (param == "takeApple") {
    removeItem(apple.get());
  }
}

void CoreTestHandler::beCollided(engine::SceneObject* g) { show("beCollided:" + (g ? g->name() : std::string("?"))); }
void CoreTestHandler::boxPlaced() { show("boxPlaced"); }
void CoreTestHandler::indexChanged(int cPos) { show("indexChanged:" + std::to_string(cPos)); }

LW_COMPONENT(CoreTestHandler) {
  t.base<LevelHandler>();
  t.field("girlNormal", &CoreTestHandler::girlNormal);
  t.field("girlslap1", &CoreTestHandler::girlslap1);
  t.field("girlslap2", &CoreTestHandler::girlslap2);
  t.field("girlback", &CoreTestHandler::girlback);
  t.field("girlangryback", &CoreTestHandler::girlangryback);
  t.field("angrymark", &CoreTestHandler::angrymark);
  t.field("apple", &CoreTestHandler::apple);
  t.field("lastMessage", &CoreTestHandler::lastMessage);
  t.field("messageCount", &CoreTestHandler::messageCount);
  t.message("beCollided", &CoreTestHandler::beCollided);
  t.message("boxPlaced", &CoreTestHandler::boxPlaced);
  t.message("indexChanged", &CoreTestHandler::indexChanged);
}

}  // namespace game
