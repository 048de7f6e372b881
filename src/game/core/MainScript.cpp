#include "game/core/MainScript.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "engine/services/services.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/Scoring.h"
#include "game/core/Store.h"
#include "game/core/Texts.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

void setText(engine::SceneObject* o, const std::string& text) {
  if (!o) return;
  if (auto* t = o->getComponent<engine::UIText>()) t->setText(text);
}

void setChildText(engine::SceneObject* o, const std::string& text) {
  if (!o) return;
  if (auto* t = o->getComponentInChildren<engine::UIText>(true)) t->setText(text);
}

engine::SceneObject* child(const engine::ObjectRef& o, std::string_view path) {
  return o ? o->findChild(path) : nullptr;
}

}  // namespace

void MainScript::start() {
  initData();
  initView();
  startRoutine("secondsCounter", secondsCounter());
}

void MainScript::initData() {
  auto& gm = GameManager::getInstance();  // created (and the progress loaded) before the level runs
  gm.CacheInterestial();
  auto& gd = GameData::getInstance();
  gd.main = this;
  gd.resetData();
  world().time().timeScale = 1.0f;
  gameContainer = world().find("gameContainer");
  gd.coin = store::getInt("coin", 0);
  selectLanguage(gd.GetSystemLaguage());
}

void MainScript::initView() {
  clevel = levelNumberFromSceneName(world().sceneName());
  GameData::getInstance().cLevel = clevel;
  if (txtLevel) txtLevel->setText(localizedText("levelname" + std::to_string(clevel)));
  fadeOut();
  initGameView();
}

void MainScript::initGameView() {
  if (!txtCoin) return;
  auto& gd = GameData::getInstance();
  txtCoin->setText(std::to_string(gd.coin));
  // No skip from the last level, nor to a level whose scene is not there.
  if (gd.cLevel >= GameData::totalLevel || !GameData::hasLevelScene(gd.cLevel + 1))
    if (auto* skip = world().findAny("btnSkip")) skip->setActive(false);
}

engine::Routine MainScript::secondsCounter() {
  for (;;) {
    co_await engine::seconds(1.0f);
    ++timeCount;
  }
}

// ---- fades ---------------------------------------------------------------------------------------

void MainScript::fadeOut() {
  if (!mask) return;
  mask->object().setActive(true);
  mask->setColor({0, 0, 0, 1});
  engine::Ref<MainScript> self(this);
  tw::value(1.0f, 0.0f, 1.0f, [self](float v) { if (self) self->OnUpdateTween(v); })
      .setUpdate(true)
      .link(this)
      .onComplete([self] { if (self) self->fadeOutOver(); });
}

void MainScript::fadeIn(const std::string& sceneName) {
  if (!mask || mask->object().activeSelf()) return;  // a fade is running: one press is enough
  mask->object().setActive(true);
  mask->setColor({0, 0, 0, 0});
  engine::Ref<MainScript> self(this);
  tw::value(0.0f, 1.0f, 1.0f, [self](float v) { if (self) self->OnUpdateTween(v); })
      .setUpdate(true)
      .link(this)
      .onComplete([self, sceneName] { if (self) self->fadeInOver(sceneName); });
  world().prepareScene(sceneName);  // its pictures are made while the screen fades
}

void MainScript::OnUpdateTween(float value) {
  if (mask) mask->setColor({0, 0, 0, value});
}

// The next scene starts with time running, whatever paused this one (the pause overlay's ways out
// leave it paused until the screen is black).
void MainScript::fadeInOver(const std::string& sceneName) {
  world().time().timeScale = 1.0f;
  world().loadScene(sceneName);
}

void MainScript::fadeOutOver() {
  if (mask) mask->object().setActive(false);
}

// ---- win and fail --------------------------------------------------------------------------------

void MainScript::gameWin(bool /*directWin*/) {
  auto& gd = GameData::getInstance();
  if (gd.isFail) return;
  gd.islock = true;
  GameManager::getInstance().playSfx("youwin");
  startRoutine("winSequence", winSequence());
}

void MainScript::gameFailed() {
  auto& gd = GameData::getInstance();
  if (gd.isWin || gd.isFail) return;
  gd.islock = true;
  GameManager::getInstance().playSfx("gamelose");
  gd.isFail = true;
  startRoutine("failSequence", failSequence());
}

void MainScript::slideIn(engine::SceneObject* panel) {
  if (!panel) return;
  engine::Ref<MainScript> self(this);
  tw::localMoveY(panel, kPanelY, 1.0f)
      .ease(tw::Ease::OutExpo)
      .setUpdate(true)
      .onComplete([self] { if (self) self->object().sendMessage("OnShowCompleted"); });
}

engine::Routine MainScript::winSequence() {
  co_await engine::seconds(1.0f);
  auto& gd = GameData::getInstance();
  engine::SceneObject* panel = child(panelWin, "panel");
  if (panel) {
    // "Next" only where the next level's scene exists; otherwise the end button, to the level menu.
    const bool next = gd.cLevel < GameData::totalLevel && GameData::hasLevelScene(gd.cLevel + 1);
    if (auto* off = panel->findChild(next ? "Line/btnEnd" : "Line/btnNext")) off->setActive(false);
    if (auto* on = panel->findChild(next ? "Line/btnNext" : "Line/btnEnd")) on->setActive(true);
  }
  gd.isWin = true;
  if (panelWin) panelWin->setActive(true);
  slideIn(panel);
  if (panel) setText(panel->findChild("Bg/Text"), localizedText("wintitle"));

  const int score = scoreForSeconds(timeCount);
  if (panel) {
    setText(panel->findChild("Panel/levelscore"), std::to_string(score));
    setText(panel->findChild("Panel/txtTime"), formatSeconds(timeCount));
  }
  const int stars = starsForSeconds(timeCount, gd.getLevelBestScore());
  for (int i = 1; i <= 3; ++i)
    if (auto* star = child(panelWin, "panel/starslot/star" + std::to_string(i)))
      if (auto* img = star->getComponent<engine::UIImage>()) img->setEnabled(i <= stars);

  // The whole outcome of the win (unlocked level, best score, stars) goes to disk in one save, when
  // the batch closes: a crash in between can never keep the unlock and lose the score.
  store::Batch outcome;

  // Unlock the next level (none from the last level offered in sequence).
  // The stored value counts too: progress saved since the last load is never taken back.
  const int c = gd.cLevel < GameData::totalLevel ? gd.cLevel + 1 : 0;
  gd.levelPassed = std::max(gd.levelPassed, GameData::storedLevelPassed());
  if (gd.levelPassed < c) {
    engine::logInfo("saving..");
    store::setInt("levelPassed", c);
    gd.levelPassed = c;
    store::setInt("tipRemain", gd.tipRemain);
  }

  const std::string level = std::to_string(gd.cLevel);

  // Where no rewarded advert can play, coins come from winning: each level's first win earns the
  // coin reward, saved with the rest of the outcome. A level won before this rule (a stored score)
  // counts as won.
  const bool firstWin = !store::hasKey("levelWon_" + level) && !store::hasKey("levelScore_" + level);
  if (!store::hasKey("levelWon_" + level)) store::setInt("levelWon_" + level, 1);
  const bool rewarded = firstWin && !GameManager::getInstance().ads().offersRewardedAds();
  if (rewarded) GameManager::getInstance().makeReward();
  if (auto* badge = child(panelWin, "panel/coinReward")) {
    badge->setActive(rewarded);
    if (rewarded) setText(badge->findChild("txtCoinReward"), "+" + std::to_string(GameManager::kCoinReward));
  }

  // Best score and stars: only a strictly better score changes anything.
  if (store::getInt("levelScore_" + level, 0) < score) {
    store::setInt("levelScore_" + level, score);
    engine::logInfo(std::to_string(score) + "tallscore " + level);
    if (gd.cLevel >= 0 && gd.cLevel < static_cast<int>(gd.lvStar.size())) {
      gd.lvStar[gd.cLevel] = stars;
      gd.bestScore = GameData::storedTotalScore();
      GameManager::getInstance().submitGameCenter();
    }
    if (store::getInt("levelStar_" + level, 0) < stars) store::setInt("levelStar_" + level, stars);
  }
  outcome.commit();  // on disk before the player can leave the panel
}

engine::Routine MainScript::failSequence() {
  co_await engine::seconds(1.0f);
  if (panelFail) panelFail->setActive(true);
  engine::SceneObject* panel = child(panelFail, "panel");
  slideIn(panel);
  if (panel) {
    setText(panel->findChild("failTitle"), localizedText("failtitle"));
    setChildText(panel->findChild("btnMenu"), localizedText("btnMenu"));
    setChildText(panel->findChild("btnRetry"), localizedText("btnRetry"));
  }
}

int MainScript::shownStars() const {
  int n = 0;
  for (int i = 1; i <= 3; ++i)
    if (auto* star = child(panelWin, "panel/starslot/star" + std::to_string(i)))
      if (auto* img = star->getComponent<engine::UIImage>(); img && img->enabled() && star->activeInHierarchy()) ++n;
  return n;
}

int MainScript::shownScore() const {
  auto* o = child(panelWin, "panel/Panel/levelscore");
  auto* t = o ? o->getComponent<engine::UIText>() : nullptr;
  return t ? std::atoi(t->text.c_str()) : 0;
}

// ---- buttons -------------------------------------------------------------------------------------

void MainScript::buttonHandler(engine::SceneObject* g) {
  if (!g) return;
  const std::string& name = g->name();
  auto& gd = GameData::getInstance();
  auto& gm = GameManager::getInstance();
  if (name == "btnMain") {
    gm.playSfx("click");
  } else if (name == "btnPause") {
    gm.playSfx("click");
    world().time().timeScale = 0.0f;
    // The pause overlay holds the button that ends the pause.
    if (auto* panel = object().findChild("PanelPause")) panel->setActive(true);
  } else if (name == "btnPauseClose") {
    gm.playSfx("click");
    world().time().timeScale = 1.0f;
    if (auto* panel = object().findChild("PanelPause")) panel->setActive(false);
  } else if (name == "btnPauseRestart" || name == "btnPauseMenu") {
    // The ways out of a paused level: the game stays paused behind the overlay while the screen
    // fades (the fade runs on real time), so no timer of the level can end it meanwhile.
    gm.playSfx("click");
    fadeIn(name == "btnPauseRestart" ? world().sceneName() : std::string("LevelMenu"));
  } else if (name == "btnLevel" || name == "btnTitle") {
    gm.playSfx("click");
  } else if (name == "btnRestart" || name == "btnRetry" || name == "btnRewind") {
    world().loadScene(world().sceneName());
    gm.playSfx("click");
  } else if (name == "btnTips") {
    if (!gd.isWin && !gd.isFail && !gd.islock && panelTips) {
      gm.playSfx("click");
      panelTips->setActive(true);
    }
  } else if (name == "btnContinue") {
    if (gd.cLevel < GameData::totalLevel && GameData::hasLevelScene(gd.cLevel + 1)) {
      gd.cLevel += 1;
      world().loadScene(GameData::levelSceneName(gd.cLevel));
    } else {
      world().loadScene("LevelMenu");
    }
    gm.playSfx("click");
  }
}

void MainScript::OnClick(engine::SceneObject* g) {
  if (!g) return;
  const std::string& name = g->name();
  if (name == "btnLevel" || name == "btnEnd" || name == "btnMenu" || name == "btnTitle" || name == "btnRetry" ||
      name == "btnNext")
    GameManager::getInstance().playSfx("click");
  if (name == "btnLevel" || name == "btnEnd" || name == "btnMenu") fadeIn("LevelMenu");
  else if (name == "btnTitle") fadeIn("MainMenu");
  else if (name == "btnRetry") fadeIn(world().sceneName());
  else if (name == "btnNext") nextLevel();
}

void MainScript::nextLevel() {
  // Never into a scene that is not there: the level menu instead.
  fadeIn(GameData::hasLevelScene(clevel + 1) ? GameData::levelSceneName(clevel + 1) : std::string("LevelMenu"));
}
void MainScript::loadMainScene() { world().loadScene("MainMenu"); }
void MainScript::loadLevelScene() { world().loadScene("LevelMenu"); }

// ---- promotion popup -----------------------------------------------------------------------------

std::string kestrelFolderFor(int localeNum) {
  switch (localeNum) {
    case GameData::Chinese: return "Chinese/";
    case GameData::ChineseTran: return "ChineseTran/";
    case GameData::Japanese: return "Japanese/";
    case GameData::Korean: return "Korean/";
    default: return "English/";
  }
}

// The popup's own component (KestrelLinkPopup, in the ui module) does the work; it is reached by its
// registered name, so that it answers also while the popup is hidden.
static void callPopup(engine::SceneObject& gameUI, std::string_view op) {
  engine::SceneObject* popup = gameUI.findChild("KestrelLinkPopup");
  engine::Component* c = popup ? popup->getComponentByTypeName("KestrelLinkPopup") : nullptr;
  if (auto* fn = c && c->type() ? c->type()->findMessage(op) : nullptr) (*fn)(*c, {});
}

void MainScript::OpenKestrelLinkPopup() { callPopup(object(), "OpenKestrelLinkPopup"); }

void MainScript::OpenUrl() { callPopup(object(), "OpenUrl"); }

LW_COMPONENT(MainScript) {
  t.field("timeCount", &MainScript::timeCount);
  t.field("txtCoin", &MainScript::txtCoin);
  t.field("txtLevel", &MainScript::txtLevel);
  t.field("clevel", &MainScript::clevel);
  t.field("panelTips", &MainScript::panelTips);
  t.field("panelWin", &MainScript::panelWin);
  t.field("panelFail", &MainScript::panelFail);
  t.field("mask", &MainScript::mask);
  t.message("buttonHandler", &MainScript::buttonHandler);
  t.message("OnClick", &MainScript::OnClick);
  t.message("gameFailed", &MainScript::gameFailed);
  t.message("nextLevel", &MainScript::nextLevel);
  t.message("loadMainScene", &MainScript::loadMainScene);
  t.message("loadLevelScene", &MainScript::loadLevelScene);
  t.message("fadeIn", &MainScript::fadeIn);
  t.message("OnUpdateTween", &MainScript::OnUpdateTween);
  t.message("OpenKestrelLinkPopup", &MainScript::OpenKestrelLinkPopup);
  t.message("OpenUrl", &MainScript::OpenUrl);
}

}  // namespace game
