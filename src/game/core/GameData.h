// GameData: the one shared state of the game. A plain object created on first use and kept for the
// whole process, so it survives every scene load. Progress lives in the preference store; this object
// holds the in-memory copy and the per-level flags.
//
// Preference keys (all read and written through the engine's store):
//   "levelPassed" int, "levelScore_"+N int, "levelStar_"+N int, "coin" int, "level"+N+"tips" int,
//   "tipRemain" int (default 1), "tickStartTime" string (default "0"), "language" int (default -1),
//   "sound" int, "sfx" int, "volume" float (default 1), "StartCutPlayed" int.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/scene.h"

namespace game {

class MainScript;

class GameData {
 public:
  enum LocaleNum { English = 0, Chinese = 1, ChineseTran = 2, Japanese = 3, Korean = 4 };

  int levelPassed = 0;   // highest unlocked level
  int cLevel = 0;        // level being played
  int bestScore = 0;     // total of the best scores of levels 1..totalLevel
  int isSoundOn = 0;     // music mute flag: 1 = muted (mirrors "sound")
  int isSfxOn = 0;       // effects mute flag: 1 = muted (mirrors "sfx")
  int tipRemain = 0;
  int coin = 20;
  engine::Ref<MainScript> main;  // the level controller of the running level scene
  static constexpr int totalLevel = 17;
  std::vector<engine::ObjectRef> itemPicked;  // picked items in pick-up order, at most 6
  bool isWin = false;
  bool isFail = false;
  bool islock = false;   // the global input lock
  std::string tickStartTime = "0";
  std::vector<int> lvStar;  // saved stars per level 0..totalLevel
  bool cLvShowedTip = false;

  static GameData& getInstance();

  // Per-level reset: lock and flags cleared, tipRemain loaded, first-run stamp written once,
  // a new empty item list.
  void resetData();
  // Progress load (run by GameManager::init after resetData): total score, levelPassed, lvStar,
  // mute flags.
  void loadProgress();
  // Sum of the stored best scores of levels 1..totalLevel.
  static int storedTotalScore();
  // The stored "levelPassed", held to the levels that exist (0 to totalLevel): a damaged or edited
  // value can neither open levels that are not there nor send "Continue" to a level below 1.
  static int storedLevelPassed();
  // The scene name of level `n` ("Level0" for the tutorial, "level" + n for the others).
  static std::string levelSceneName(int n);
  // Whether level `n`'s scene file is among the assets: a level without one is never offered.
  static bool hasLevelScene(int n);

  int getLevelBestScore() const;  // par time of the active scene
  void lockGame(bool _lock, bool stopTime);
  bool isLock() const { return islock; }
  void setIsLock(bool v) { islock = v; }
  // The language in use: the stored choice, else the device's.
  int GetSystemLaguage() const;
  static constexpr int languageCount = 5;
  // The stored "language" when it names one of the five languages, else -1 (follow the device).
  static int storedLanguage();

  // Items: helpers over itemPicked that skip entries whose object has gone.
  int pickedCount() const;
  int indexOfPicked(const engine::SceneObject* item) const;

  // The first-run stamp for a moment given as seconds since the Unix epoch (UTC) and the local
  // offset from UTC in seconds: whole seconds since 0001-01-01 00:00 local time, 50 days earlier.
  static long long firstRunStamp(long long unixSeconds, long long utcOffsetSeconds);

  // Maps a device language tag ("en", "zh-Hans", "zh_TW", "ja_JP.UTF-8") to a LocaleNum.
  static int localeFromLanguageTag(const std::string& tag);

 private:
  GameData();
};

// The device's language tag: from the play driver when it set one, else from the process locale.
std::string deviceLanguageTag();

}  // namespace game
