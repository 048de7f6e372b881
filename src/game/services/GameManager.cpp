#include "game/services/GameManager.h"

#include "engine/core/log.h"
#include "game/core/Const.h"
#include "game/core/GameData.h"
#include "game/core/Store.h"
#include "game/services/musicScript.h"

namespace game {

GameManager::GameManager()
    : ads_(std::make_unique<AdService>()), leaderboard_(std::make_unique<LeaderboardService>()) {}

GameManager& GameManager::getInstance() {
  static GameManager* instance = nullptr;  // lives until the process ends
  if (!instance) {
    instance = new GameManager();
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
  if (!isforce && bgMusic && musicName == str) return;
  if (!havePool()) return;
  const engine::AudioClip* clip = loadClip(str);
  if (GameData::getInstance().isSoundOn == 1) return;
  if (auto* bg = bgMusic.get()) bg->stop();
  auto* pool = poolOf(music);
  engine::AudioSource* src = pool ? pool->PlayAudioClip(clip, true) : nullptr;
  if (!src) return;
  src->volume = volume_;
  if (str.rfind("bg", 0) == 0) {
    musicName = str;
    bgMusic = src;
  }
}

engine::AudioSource* GameManager::playSfx(const std::string& str) {
  if (!havePool()) return nullptr;
  const engine::AudioClip* clip = loadClip(str);
  if (GameData::getInstance().isSfxOn == 1) return nullptr;
  auto* pool = poolOf(music);
  engine::AudioSource* src = pool ? pool->PlayAudioClip(clip, false) : nullptr;
  if (!src) return nullptr;
  src->volume = volume_;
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
    musicName = "";
  }
}

void GameManager::stopAllSFX() {
  for (auto& s : currentSFX)
    if (auto* src = s.get()) src->stop();
  currentSFX.clear();
  sfxdic.clear();
}

void GameManager::stopMusic(const std::string& name) {
  if (!havePool()) return;
  for (auto* s : music->getComponentsInChildren<engine::AudioSource>(true)) {
    if (name.empty()) {
      s->stop();
      return;
    }
    if (s->clip.empty() || s->clipName() != name) continue;
    s->stop();
    auto it = sfxdic.find(name);
    if (it != sfxdic.end()) it->second = 0;
    if (name == "walk" && cWalk) {
      cWalk->stop();
      cWalk = nullptr;
    }
    return;
  }
}

bool GameManager::isPlayingSfx(const std::string& str) const {
  auto it = sfxdic.find(str);
  return it != sfxdic.end() && it->second == 1;
}

void GameManager::changeVolume(float tvalue) {
  for (auto& s : currentSFX)
    if (auto* src = s.get()) src->volume = tvalue;
  if (auto* bg = bgMusic.get()) bg->volume = tvalue;
  volume_ = tvalue;
}

void GameManager::setAdService(std::unique_ptr<AdService> s) {
  ads_ = s ? std::move(s) : std::make_unique<AdService>();
}
void GameManager::setLeaderboardService(std::unique_ptr<LeaderboardService> s) {
  leaderboard_ = s ? std::move(s) : std::make_unique<LeaderboardService>();
}

void GameManager::initAds() {
  gameId = androidGameId;
  ads_->setListener(this);
  ads_->start(gameId, testmode);
}

void GameManager::initGameCenter() {
  leaderboard_->authenticate([this](bool ok) { HandleAuthenticated(ok); });
}

void GameManager::HandleAuthenticated(bool success) {
  if (!success) return;
  leaderboard_->loadFriends([](bool) {});
  leaderboard_->loadAchievements([](const std::vector<std::string>&) {});
  leaderboard_->loadAchievementDescriptions([](const std::vector<std::string>&) {});
  isAuthored = true;
  submitGameCenter();
}

void GameManager::submitGameCenter() {
  if (isAuthored) ReportScore(Const::LEADER_BOARD_ID, GameData::getInstance().bestScore);
  else initGameCenter();
}

void GameManager::ShowLeaderboard() {
  engine::logInfo("showLeaderboard");
  if (leaderboard_->isAuthenticated()) leaderboard_->showLeaderboard();
}

void GameManager::ShowAchievements() {
  if (leaderboard_->isAuthenticated()) leaderboard_->showAchievements();
}

std::string backKeyTarget(const std::string& sceneName) {
  if (sceneName.compare(0, 5, "level") == 0) return "LevelMenu";
  if (sceneName == "LevelMenu") return "MainMenu";
  return "";
}

}  // namespace game
