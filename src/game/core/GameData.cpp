#include "game/core/GameData.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <ctime>

#include "game/core/Scoring.h"
#include "game/core/Store.h"

namespace game {

GameData::GameData() { lvStar.reserve(260); }

GameData& GameData::getInstance() {
  static GameData* instance = new GameData();  // lives until the process ends
  return *instance;
}

long long GameData::firstRunStamp(long long unixSeconds, long long utcOffsetSeconds) {
  constexpr long long kEpochFromYearOne = 62135596800LL;  // seconds from 0001-01-01 to 1970-01-01
  constexpr long long kFiftyDays = 50LL * 86400LL;
  return unixSeconds + utcOffsetSeconds + kEpochFromYearOne - kFiftyDays;
}

void GameData::resetData() {
  islock = false;
  isWin = false;
  isFail = false;
  tipRemain = store::getInt("tipRemain", 1);
  tickStartTime = store::getString("tickStartTime", "0");
  if (tickStartTime == "0") {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    tickStartTime = std::to_string(firstRunStamp(static_cast<long long>(now), local.tm_gmtoff));
    store::setString("tickStartTime", tickStartTime);
  }
  cLvShowedTip = false;
  itemPicked = {};
}

int GameData::storedTotalScore() {
  int total = 0;
  for (int n = 1; n <= totalLevel; ++n) total += store::getInt("levelScore_" + std::to_string(n), 0);
  return total;
}

void GameData::loadProgress() {
  int total = storedTotalScore();
  levelPassed = store::getInt("levelPassed", 0);
  lvStar.clear();
  for (int n = 0; n <= totalLevel; ++n) lvStar.push_back(store::getInt("levelStar_" + std::to_string(n), 0));
  isSoundOn = store::getInt("sound", 0);
  isSfxOn = store::getInt("sfx", 0);
  bestScore = total;
}

int GameData::getLevelBestScore() const {
  auto* w = engine::World::currentOrNull();
  return parTimeForScene(w ? w->sceneName() : std::string());
}

void GameData::lockGame(bool _lock, bool stopTime) {
  islock = _lock;
  if (stopTime)
    if (auto* w = engine::World::currentOrNull()) w->time().timeScale = _lock ? 0.0f : 1.0f;
}

int GameData::pickedCount() const { return static_cast<int>(itemPicked.size()); }

int GameData::indexOfPicked(const engine::SceneObject* item) const {
  for (std::size_t i = 0; i < itemPicked.size(); ++i)
    if (item && itemPicked[i].get() == item) return static_cast<int>(i);
  return -1;
}

int GameData::localeFromLanguageTag(const std::string& raw) {
  std::string tag;
  for (char c : raw) {
    if (c == '.' || c == '@') break;  // "zh_TW.UTF-8", "de_DE@euro"
    tag += static_cast<char>(c == '_' ? '-' : std::tolower(static_cast<unsigned char>(c)));
  }
  auto starts = [&](const char* p) { return tag.rfind(p, 0) == 0; };
  if (starts("zh")) {
    if (tag.find("hant") != std::string::npos || tag.find("-tw") != std::string::npos ||
        tag.find("-hk") != std::string::npos || tag.find("-mo") != std::string::npos)
      return ChineseTran;
    return Chinese;
  }
  if (starts("ja")) return Japanese;
  if (starts("ko")) return Korean;
  return English;
}

int GameData::GetSystemLaguage() const {
  int stored = store::getInt("language", -1);
  if (stored != -1) return stored;
  return localeFromLanguageTag(deviceLanguageTag());
}

}  // namespace game
