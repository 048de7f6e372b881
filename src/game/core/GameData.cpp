/*
 * Holds the game state shared by the whole process and fills it from the preference store.
 * resetData prepares the flags and picked items for a level, while loadProgress rebuilds the
 * totals, stars and mute flags from stored values. The stored level and language are checked
 * against their valid ranges before use. Without a valid stored language, the device's tag is
 * parsed into one of the supported locales.
 */
#include "game/core/GameData.h"

#include <algorithm>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "engine/assets/assets.h"
#include "game/core/Scoring.h"
#include "game/core/Store.h"

namespace game {

GameData::GameData() { lvStar.reserve(260); }

GameData& GameData::getInstance() {
  static GameData* instance = new GameData();  // lives until the process ends
  return *instance;
}

// Adds before it subtracts, all in 64 bits. For unixSeconds 0 and an offset of 3600 the result is
// 62135596800 + 3600 - 4320000 = 62131280400.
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
  // "0" marks a stamp not yet written, so later resets keep the first one. It is stored as text
  // because the number does not fit a 32-bit int.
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

int GameData::storedLevelPassed() { return std::clamp(store::getInt("levelPassed", 0), 0, totalLevel); }

std::string GameData::levelSceneName(int n) { return n == 0 ? std::string("Level0") : "level" + std::to_string(n); }

bool GameData::hasLevelScene(int n) {
  return n >= 0 && n <= totalLevel && engine::Assets::instance().exists("scenes/" + levelSceneName(n) + ".json");
}

void GameData::loadProgress() {
  int total = storedTotalScore();
  levelPassed = storedLevelPassed();
  // Cleared first so that a repeated load does not append; the index into lvStar must equal the
  // level number, starting at level 0.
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
  // With stopTime false the time scale stays as it is, so a lock that stopped time needs an unlock
  // that also passes true.
  if (stopTime)
    if (auto* w = engine::World::currentOrNull()) w->time().timeScale = _lock ? 0.0f : 1.0f;
}

int GameData::pickedCount() const { return static_cast<int>(itemPicked.size()); }

int GameData::indexOfPicked(const engine::SceneObject* item) const {
  // A null item must not match, since an entry whose object has gone also yields null. Such
  // entries still count towards the index.
  for (std::size_t i = 0; i < itemPicked.size(); ++i)
    if (item && itemPicked[i].get() == item) return static_cast<int>(i);
  return -1;
}

int GameData::localeFromLanguageTag(const std::string& raw) {
  // Compare whole subtags: "zh_TW.UTF-8" is zh + tw; "kok" (Konkani) is not Korean.
  std::vector<std::string> tags(1);
  for (char c : raw) {
    if (c == '.' || c == '@') break;  // "zh_TW.UTF-8", "de_DE@euro"
    if (c == '_' || c == '-') {
      tags.emplace_back();
      continue;
    }
    // The cast keeps std::tolower defined for bytes that are negative as plain char.
    tags.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string& lang = tags.front();
  if (lang == "ja") return Japanese;
  if (lang == "ko") return Korean;
  if (lang != "zh") return English;
  bool traditionalRegion = false;
  // Subtags are read in order and a script ends the search: "zh-Hans-HK" returns Chinese before
  // "hk" is seen, while "zh_HK" gives ChineseTran and plain "zh" gives Chinese.
  for (std::size_t i = 1; i < tags.size(); ++i) {
    if (tags[i] == "hant") return ChineseTran;  // an explicit script wins over the region
    if (tags[i] == "hans") return Chinese;
    if (tags[i] == "tw" || tags[i] == "hk" || tags[i] == "mo") traditionalRegion = true;
  }
  return traditionalRegion ? ChineseTran : Chinese;
}

int GameData::storedLanguage() {
  int stored = store::getInt("language", -1);
  return stored >= 0 && stored < languageCount ? stored : -1;
}

int GameData::GetSystemLaguage() const {
  // A stored value outside the five languages (a damaged or hand-edited file) follows the device,
  // rather than indexing past the language tables.
  int stored = storedLanguage();
  if (stored != -1) return stored;
  return localeFromLanguageTag(deviceLanguageTag());
}

}  // namespace game
