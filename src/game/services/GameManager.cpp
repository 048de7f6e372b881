/*
 * Plays music and effects through the scene's sound pool, loads the service settings, pays out
 * rewarded adverts and records scores. A play request turns a name into a clip and the clip into a
 * pool source, which is noted in bgMusic or in currentSFX and sfxdic for later stop and volume
 * calls. The services answer through callbacks: ShowRewardedAd notes the level in awaiting_ and
 * onAdFinished consumes it, while a successful sign-in leads to a score submission. Settings must
 * be loaded before init, which passes the game id on.
 */
#include "game/services/GameManager.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/core/textfile.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/Store.h"
#include "game/services/musicScript.h"

namespace game {

// Both services start as the do-nothing defaults, and the setters put a default in place of null,
// so the other methods call through the pointers without a check.
GameManager::GameManager()
    : ads_(std::make_unique<AdService>()), leaderboard_(std::make_unique<LeaderboardService>()) {}

GameManager& GameManager::getInstance() {
  static GameManager* instance = nullptr;  // lives until the process ends
  if (!instance) {
    // The pointer is set before the setup steps, so a getInstance call made from inside them gets
    // this object. The settings are read before init because initAds copies androidGameId and
    // starts the service with it.
    instance = new GameManager();
    instance->loadServiceConfigFromAssets();
    instance->init();
  }
  return *instance;
}

void GameManager::init() {
  GameData::getInstance().resetData();
  initAds();
  music = nullptr;
  if (musicScript::instance) music = &musicScript::instance->object();
  else if (auto* w = engine::World::currentOrNull()) music = w->find("music");
  volume_ = store::getFloat("volume", 1.0f);
  GameData::getInstance().loadProgress();
  // Comes after loadProgress: a service that answers at once submits bestScore from inside this
  // call, and it must not be the value left by resetData.
  initGameCenter();
}

const engine::AudioClip* GameManager::loadClip(const std::string& name) {
  auto* w = engine::World::currentOrNull();
  auto* audio = w ? engine::AudioSystem::of(*w) : nullptr;
  if (!audio || name.empty()) return nullptr;
  return audio->load("sound\\" + name);
}

static musicScript* poolOf(const engine::ObjectRef& music) {
  return music ? music->getComponent<musicScript>() : nullptr;
}

// The manager may have been created before any scene had a sound pool (services start up before
// the first scene); the pool placed later is picked up as soon as it exists.
bool GameManager::havePool() {
  if (!music && musicScript::instance) music = &musicScript::instance->object();
  return bool(music);
}

void GameManager::playMusic(const std::string& str, bool isforce) {
  // Asking again for the current background track leaves it running instead of restarting it;
  // isforce skips this test.
  if (!isforce && bgMusic && musicName == str) return;
  if (!havePool()) return;
  const engine::AudioClip* clip = loadClip(str);
  // A value of 1 means music is off, whatever the flag's name suggests. The test stands before the
  // stop below, so a refused request leaves the current track alone.
  if (GameData::getInstance().isSoundOn == 1) return;
  if (auto* bg = bgMusic.get()) bg->stop();
  auto* pool = poolOf(music);
  engine::AudioSource* src = pool ? pool->PlayAudioClip(clip, true) : nullptr;
  if (!src) return;
  src->volume = volume_;
  // A loop of the level (a boiling pot, a buzz) ends with its scene; background music plays on.
  src->stopWithScene = str.rfind("bg", 0) != 0;
  // With position 0, rfind can match only at the start: "bgMorning" is remembered as background
  // music, "walk" is not and leaves musicName and bgMusic unchanged.
  if (str.rfind("bg", 0) == 0) {
    musicName = str;
    bgMusic = src;
  }
}

engine::AudioSource* GameManager::playSfx(const std::string& str) {
  if (!havePool()) return nullptr;
  const engine::AudioClip* clip = loadClip(str);
  // As with isSoundOn, 1 means off.
  if (GameData::getInstance().isSfxOn == 1) return nullptr;
  auto* pool = poolOf(music);
  engine::AudioSource* src = pool ? pool->PlayAudioClip(clip, false) : nullptr;
  if (!src) return nullptr;
  src->volume = volume_;
  src->stopWithScene = true;  // an effect of the level does not sound on into the next scene
  // A name still marked 1 is already registered and is not entered a second time. A missing entry,
  // or one set to 0 by stopMusic, registers the new source.
  auto it = sfxdic.find(str);
  if (it != sfxdic.end() && it->second == 1) return src;
  currentSFX.push_back(src);
  sfxdic[str] = 1;
  if (str == "walk") cWalk = src;
  return src;
}

void GameManager::stopBGMusic() {
  if (auto* bg = bgMusic.get()) {
    bg->stop();
    // bgMusic still refers to the stopped source, so the name must be cleared; otherwise playMusic
    // would take the same track for running and return early.
    musicName = "";
  }
}

void GameManager::stopAllSFX() {
  // The pool destroys old one-shot sources by itself, so a reference here may have gone null and
  // is checked before use.
  for (auto& s : currentSFX)
    if (auto* src = s.get()) src->stop();
  currentSFX.clear();
  sfxdic.clear();
}

void GameManager::stopMusic(const std::string& name) {
  if (!havePool()) return;
  // The first source of that name, the first one that is playing when there is one: an older
  // one-shot of the same clip that has already ended is passed over, so the sound that is heard
  // is the one stopped.
  engine::AudioSource* found = nullptr;
  for (auto* s : music->getComponentsInChildren<engine::AudioSource>(true)) {
    // An empty name stops the first source listed, whatever its clip, and leaves the records
    // untouched.
    if (name.empty()) {
      s->stop();
      return;
    }
    if (s->clip.empty() || s->clipName() != name) continue;
    if (!found) found = s;
    if (s->isPlaying()) {
      found = s;
      break;
    }
  }
  if (!found) return;
  found->stop();
  auto it = sfxdic.find(name);
  // Set to 0 rather than erased; isPlayingSfx then answers false and the next playSfx registers
  // the name again.
  if (it != sfxdic.end()) it->second = 0;
  // cWalk may be a different source from the one found above, so it is stopped as well.
  if (name == "walk" && cWalk) {
    cWalk->stop();
    cWalk = nullptr;
  }
}

// Answers from the sfxdic record, not from the audio sources; a name without an entry gives false.
bool GameManager::isPlayingSfx(const std::string& str) const {
  auto it = sfxdic.find(str);
  return it != sfxdic.end() && it->second == 1;
}

// Changes the recorded sources at once and keeps the value for later plays, unlike setVolume,
// which does only the latter. Nothing is written to the store here.
void GameManager::changeVolume(float tvalue) {
  for (auto& s : currentSFX)
    if (auto* src = s.get()) src->volume = tvalue;
  if (auto* bg = bgMusic.get()) bg->volume = tvalue;
  volume_ = tvalue;
}

void GameManager::setAdService(std::unique_ptr<AdService> s) {
  ads_ = s ? std::move(s) : std::make_unique<AdService>();
  ads_->setListener(this);
  awaiting_.reset();  // the old service's advert will not report any more
}
void GameManager::setLeaderboardService(std::unique_ptr<LeaderboardService> s) {
  leaderboard_ = s ? std::move(s) : std::make_unique<LeaderboardService>();
}

// ---- service settings ----------------------------------------------------------------------------

bool GameManager::loadServiceConfig(const std::filesystem::path& file, std::string* error) {
  // Logs the reason, copies it to the caller's string if there is one and returns false, so each
  // failing path is a single return statement.
  auto fail = [&](const std::string& why) {
    std::string msg = file.string() + ": " + why;
    engine::logWarn("services: " + msg);
    if (error) *error = msg;
    return false;
  };
  nlohmann::json j;
  std::string why;
  if (!engine::readJsonFile(file, engine::LinkOpener::kMaxConfigBytes, j, why))
    return fail(why + "; the service identifiers are left as they were");
  if (!j.is_object()) return fail("expected an object of settings");
  // Ties each JSON key to the field it fills. A further string setting needs only a row here.
  const std::pair<const char*, std::string*> strings[] = {{"androidGameId", &androidGameId},
                                                          {"iosGameId", &iosGameId},
                                                          {"rewardPlacementId", &rewardPlacementId},
                                                          {"leaderboardId", &leaderboardId},
                                                          {"appId", &appId}};
  // A bad entry costs only itself: {"appId": 5, "testMode": false} warns about appId and keeps its
  // old value, sets testmode to false, and the load still returns true.
  for (auto& [key, value] : j.items()) {
    bool known = false;
    for (auto& [name, field] : strings) {
      if (key != name) continue;
      known = true;
      // get_ptr gives null when the value is not a string, so the field is written only with the
      // right type.
      if (auto* v = value.get_ptr<const std::string*>()) *field = *v;
      else engine::logWarn("services: " + file.string() + ": \"" + key + "\" must be a string; ignored");
    }
    if (key == "testMode") {
      known = true;
      if (value.is_boolean()) testmode = value.get<bool>();
      else engine::logWarn("services: " + file.string() + ": \"testMode\" must be true or false; ignored");
    }
    if (!known) engine::logWarn("services: " + file.string() + ": unknown setting \"" + engine::excerpt(key) + "\"");
  }
  return true;
}

bool GameManager::loadServiceConfigFromAssets(std::string* error) {
  const std::filesystem::path& root = engine::Assets::instance().root();
  if (root.empty()) {  // never a config/ of the working folder
    if (error) *error = "no asset folder is set";
    return false;
  }
  return loadServiceConfig(root / "config" / "services.json", error);
}

// ---- rewarded adverts ----------------------------------------------------------------------------

// The open tips panel hears `message`; without one nothing happens.
static void tellTipsPanel(const char* message) {
  auto* w = engine::World::currentOrNull();
  if (auto* panel = w ? w->find("PanelTips") : nullptr) panel->sendMessage(message);
}

void GameManager::initAds() {
  gameId = androidGameId;
  // The listener is set before start, so a notification sent from inside start already reaches the
  // manager.
  ads_->setListener(this);
  ads_->start(gameId, testmode);
}

void GameManager::ShowRewardedAd() {
  if (ads_->isReady(rewardPlacementId)) {
    // Recorded before showing: a service may report the result from inside show().
    awaiting_ = AwaitedAdvert{GameData::getInstance().cLevel, rewardPlacementId};
    ads_->show(rewardPlacementId);
    return;
  }
  tellTipsPanel("noReward");
}

void GameManager::onAdFinished(const std::string& placementId, ShowResult result) {
  if (!awaiting_) {
    engine::logDebug("adverts: a result for " + placementId + " with no advert awaited; ignored");
    return;
  }
  // The level is taken out and the record cleared before the result is handled, so a repeated
  // notification finds nothing awaited. An advert asked for in level 3 rewards level 3 even if
  // cLevel is 4 by now.
  const int level = awaiting_->level;
  awaiting_.reset();
  switch (result) {
    case ShowResult::Finished:
      unlockTip(level);
      break;
    case ShowResult::Failed:
      engine::logWarn("The ad did not finish due to an error.");
      tellTipsPanel("rewardError");
      break;
    case ShowResult::Skipped:
      break;
  }
}

void GameManager::unlockTip(int level) {
  const std::string key = "level" + std::to_string(level) + "tips";
  // Level 3 with 1 tip stored turns "level3tips" into 2. The count is stored before the message,
  // so a panel refreshing on it can read the new value.
  store::setInt(key, store::getInt(key, 0) + 1);
  tellTipsPanel("refreshTips");
}

void GameManager::getReward() { unlockTip(GameData::getInstance().cLevel); }

void GameManager::completeMethod(bool completed, const std::string& /*advertise*/) {
  if (completed) getReward();
  else tellTipsPanel("rewardError");
}

void GameManager::makeReward() {
  // Counted from the stored balance: in a menu GameData's own balance has not been loaded yet
  // (levels load it when they start), and adding to it there would overwrite the saved coins.
  auto& gd = GameData::getInstance();
  // A stored balance of 50 becomes 70, whatever gd.coin held before; without a stored balance the
  // result is 20.
  gd.coin = store::getInt("coin", 0) + kCoinReward;
  store::setInt("coin", gd.coin);
  auto* w = engine::World::currentOrNull();
  if (auto* o = w ? w->find("txtCoin") : nullptr)
    if (auto* t = o->getComponent<engine::UIText>()) t->setText(std::to_string(gd.coin));
}

// ---- leaderboard ---------------------------------------------------------------------------------

void GameManager::initGameCenter() {
  // Capturing this is sound for a late answer because the instance is never deleted.
  leaderboard_->authenticate([this](bool ok) { HandleAuthenticated(ok); });
}

void GameManager::HandleAuthenticated(bool success) {
  if (!success) return;
  leaderboard_->loadFriends([this](bool ok) { HandleFriendsLoaded(ok); });
  leaderboard_->loadAchievements([this](const std::vector<std::string>& a) { HandleAchievementsLoaded(a); });
  leaderboard_->loadAchievementDescriptions(
      [this](const std::vector<std::string>& d) { HandleAchievementDescriptionsLoaded(d); });
  // Must be set before submitGameCenter, which would otherwise ask for another sign-in instead of
  // reporting the score.
  isAuthored = true;
  submitGameCenter();
}

void GameManager::HandleAchievementsLoaded(const std::vector<std::string>& achievements) {
  for (const auto& a : achievements) engine::logDebug("leaderboard: achievement " + a);
}

void GameManager::HandleAchievementDescriptionsLoaded(const std::vector<std::string>& achievementDescriptions) {
  for (const auto& d : achievementDescriptions) engine::logDebug("leaderboard: achievement description " + d);
}

void GameManager::submitGameCenter() {
  if (isAuthored) ReportScore(leaderboardId, GameData::getInstance().bestScore);
  else initGameCenter();
}

void GameManager::ReportScore(const std::string& id, int score) {
  lastScoreReport = ScoreReport{id, score};
}

void GameManager::ShowLeaderboard() {
  engine::logInfo("showLeaderboard");
  // Asks the service for its present state rather than isAuthored, which stays true once set.
  if (leaderboard_->isAuthenticated()) leaderboard_->showLeaderboard();
}

void GameManager::ShowAchievements() {
  if (leaderboard_->isAuthenticated()) leaderboard_->showAchievements();
}

void GameManager::ReportProgress(const std::string& achievementId, double progress) {
  if (leaderboard_->isAuthenticated())
    leaderboard_->reportProgress(achievementId, progress, [this](bool ok) { HandleProgressReported(ok); });
}

std::string backKeyTarget(const std::string& sceneName) {
  // The comparison is case-sensitive: "level12" leads to "LevelMenu", while "LevelMenu" itself
  // falls through to the next test and "Level0" matches neither, giving "".
  if (sceneName.compare(0, 5, "level") == 0) return "LevelMenu";
  if (sceneName == "LevelMenu") return "MainMenu";
  return "";
}

}  // namespace game
