// GameManager: the process-wide audio manager and the connection to the outside services. A plain
// object created on first use (getInstance runs init) and kept until the process ends.
//
// Sounds are clips named "sound\<name>" among the game's resources. Music loops, effects play once;
// both are played by the surviving sound pool, the scene object "music" with musicScript. Background
// music names begin with "bg". Without a "music" object every play and stop does nothing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/scene/scene.h"
#include "game/services/Services.h"

namespace game {

class GameManager : public AdListener {
 public:
  // Audio.
  float volume_ = 1.0f;
  engine::ObjectRef music;  // the pool object "music"
  std::vector<engine::Ref<engine::AudioSource>> currentSFX;
  std::map<std::string, int> sfxdic;  // 1 = registered as playing, 0 = stopped
  engine::Ref<engine::AudioSource> cWalk;
  engine::Ref<engine::AudioSource> bgMusic;
  std::string musicName;

  // Services.
  bool isAuthored = false;
  bool testmode = true;
  std::string androidGameId = "3165001";
  std::string iosGameId = "3165000";
  std::string gameId;
  std::string rewardPlacementId = "rewardedVideo";

  static GameManager& getInstance();

  // Resets the level state, starts the advert service, finds the pool, reads the volume, loads the
  // progress and asks for a leaderboard sign-in.
  void init();

  void playMusic(const std::string& str, bool isforce = false);
  engine::AudioSource* playSfx(const std::string& str);
  void stopBGMusic();
  void stopAllSFX();
  void stopMusic(const std::string& musicName);
  bool isPlayingSfx(const std::string& str) const;
  void changeVolume(float tvalue);
  void setVolume(float v) { volume_ = v; }
  float getVolume() const { return volume_; }

  // The clip "sound\<name>", nullptr when missing or when no audio system runs.
  static const engine::AudioClip* loadClip(const std::string& name);

  // Services. The desktop defaults have no adverts and no sign-in; other platforms install theirs.
  void setAdService(std::unique_ptr<AdService> s);
  void setLeaderboardService(std::unique_ptr<LeaderboardService> s);
  AdService& ads() { return *ads_; }
  LeaderboardService& leaderboard() { return *leaderboard_; }

  void initAds();
  void initGameCenter();
  void HandleAuthenticated(bool success);
  void submitGameCenter();
  void ReportScore(const std::string& leaderboardId, int score) {}  // the total stays on the device
  void ShowLeaderboard();
  void ShowAchievements();
  // Banner and interstitial adverts are not shown.
  void showBanner() {}
  void hideBanner(bool) {}
  void CacheInterestial() {}
  void ShowInterestitial() {}

 private:
  GameManager();
  bool havePool();
  std::unique_ptr<AdService> ads_;
  std::unique_ptr<LeaderboardService> leaderboard_;
};

// The scene the platform back key leads to from `sceneName`: "LevelMenu" from a level ("level..."),
// "MainMenu" from "LevelMenu", "" (stay) from anything else.
std::string backKeyTarget(const std::string& sceneName);

}  // namespace game
