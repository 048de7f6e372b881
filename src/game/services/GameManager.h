// GameManager: the process-wide audio manager and the connection to the outside services. A plain
// object created on first use (getInstance runs init) and kept until the process ends.
//
// Sounds are clips named "sound\<name>" among the game's resources. Music loops, effects play once;
// both are played by the surviving sound pool, the scene object "music" with musicScript. Background
// music names begin with "bg". Without a "music" object every play and stop does nothing.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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

  // Services. The identifiers at the advertising and leaderboard services are configuration, read
  // from config/services.json below the asset root when the manager is created (loadServiceConfig);
  // nothing is built in. A build without that file has empty identifiers: no advert is ever ready
  // for an empty placement and the scores go to no leaderboard.
  bool isAuthored = false;  // signed in to the leaderboard service; never turns false again
  bool testmode = true;     // given to the advertising service when it starts
  std::string androidGameId;
  std::string iosGameId;
  std::string gameId;             // the one in use, set from androidGameId by initAds
  std::string rewardPlacementId;  // the placement that plays rewarded adverts
  std::string leaderboardId;      // where the total score goes (the game's package identifier)
  std::string appId;              // the store's numeric id of the game

  // The score handed to ReportScore last. Scores are not sent anywhere: the total stays on this
  // device, and this record is all that is kept of the report.
  struct ScoreReport {
    std::string leaderboardId;
    int score = 0;
  };
  std::optional<ScoreReport> lastScoreReport;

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

  // Services. The defaults have no adverts and no sign-in; each platform installs its own. A new
  // advertising service gets the manager as its listener at once; it starts at the next init.
  void setAdService(std::unique_ptr<AdService> s);
  void setLeaderboardService(std::unique_ptr<LeaderboardService> s);
  AdService& ads() { return *ads_; }
  LeaderboardService& leaderboard() { return *leaderboard_; }

  // Reads the service settings from `file`, a JSON object with the string keys "androidGameId",
  // "iosGameId", "rewardPlacementId", "leaderboardId", "appId" and the bool "testMode". Keys left out
  // keep their current value; a value of the wrong type is warned about and skipped. False (and a
  // warning naming the file) when the file cannot be read or holds no JSON object.
  bool loadServiceConfig(const std::filesystem::path& file, std::string* error = nullptr);
  // The same for config/services.json below the asset root.
  bool loadServiceConfigFromAssets(std::string* error = nullptr);

  // ---- rewarded adverts ----
  // The road of one advert: ShowRewardedAd plays the reward placement when the service has an
  // advert ready for it; otherwise an open tips panel (the active scene object "PanelTips") hears
  // "noReward" and shows its no-tip notice. When that advert finishes, the result decides:
  //   finished  one more tip of the level the advert was asked in: "level" + N + "tips" grows by 1,
  //             and an open tips panel hears "refreshTips";
  //   failed    the warning "The ad did not finish due to an error." and "rewardError" to an open
  //             tips panel (its no-tip notice); no reward;
  //   skipped   nothing.
  // One advert asked for gives at most one result: a finish notification that repeats, or that
  // comes when no advert was asked for, is ignored. The ready, error and start notifications do
  // nothing.
  void ShowRewardedAd();
  void onAdReady(const std::string& placementId) override {}
  void onAdError(const std::string& message) override {}
  void onAdStarted(const std::string& placementId) override {}
  void onAdFinished(const std::string& placementId, ShowResult result) override;
  // Whether an advert was asked for and its result has not come yet.
  bool awaitingAdvert() const { return awaiting_.has_value(); }

  // Reward steps for an advertiser that reports by callback rather than through the listener.
  // getReward: one more tip of the current level (GameData::cLevel) and "refreshTips" to an open
  // tips panel. completeMethod: getReward when `completed`, otherwise "rewardError" to an open tips
  // panel. makeReward: 20 coins more, stored under "coin" and shown in the scene's "txtCoin".
  void getReward();
  void completeMethod(bool completed, const std::string& advertise);
  void makeReward();

  static constexpr int kCoinReward = 20;

  // ---- leaderboard ----
  // initGameCenter asks for a sign-in (run by every init). Once signed in, the friends, achievements
  // and their descriptions are loaded (and let go) and the total score is submitted.
  // submitGameCenter reports GameData::bestScore under leaderboardId when signed in, and asks for a
  // sign-in otherwise (the submission then follows a successful one).
  void initAds();
  void initGameCenter();
  void HandleAuthenticated(bool success);
  void HandleFriendsLoaded(bool success) {}
  void HandleAchievementsLoaded(const std::vector<std::string>& achievements);
  void HandleAchievementDescriptionsLoaded(const std::vector<std::string>& achievementDescriptions);
  void HandleProgressReported(bool success) {}
  void HandleScoreReported(bool success) {}
  void submitGameCenter();
  void ReportScore(const std::string& leaderboardId, int score);
  // Logs "showLeaderboard"; opens the service's leaderboard screen when the player is signed in.
  void ShowLeaderboard();
  void ShowAchievements();
  void ReportProgress(const std::string& achievementId, double progress);

  // Banner and interstitial adverts are not shown.
  void showBanner() {}
  void hideBanner(bool) {}
  void CacheInterestial() {}
  void ShowInterestitial() {}
  void InterstitialClosed(const std::string& advertiser) {}
  void setConsent() {}

 private:
  GameManager();
  bool havePool();
  void unlockTip(int level);
  // The advert asked for by ShowRewardedAd whose result has not come yet, with the level it was
  // asked in (the tip it earns belongs to that level).
  struct AwaitedAdvert {
    int level = 0;
    std::string placementId;
  };
  std::optional<AwaitedAdvert> awaiting_;
  std::unique_ptr<AdService> ads_;
  std::unique_ptr<LeaderboardService> leaderboard_;
};

// The scene the platform back key leads to from `sceneName`: "LevelMenu" from a level ("level..."),
// "MainMenu" from "LevelMenu", "" (stay) from anything else.
std::string backKeyTarget(const std::string& sceneName);

}  // namespace game
