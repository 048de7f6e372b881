// The outside services the game manager talks to, behind small interfaces. The defaults, in use
// until a platform installs its own (game/platform), report no advert ready and never sign in.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace game {

enum class ShowResult { Failed, Skipped, Finished };

// Receives the advertising service's notifications (on the game thread).
class AdListener {
 public:
  virtual ~AdListener() = default;
  virtual void onAdReady(const std::string& placementId) {}
  virtual void onAdError(const std::string& message) {}
  virtual void onAdStarted(const std::string& placementId) {}
  virtual void onAdFinished(const std::string& placementId, ShowResult result) {}
};

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void start(const std::string& gameId, bool testMode) {}
  virtual void setListener(AdListener* listener) {}
  virtual bool isReady(const std::string& placementId) { return false; }
  // Whether this platform has rewarded adverts at all (not whether one is ready now). Without them
  // coins are earned by winning levels instead.
  virtual bool offersRewardedAds() const { return false; }
  virtual void show(const std::string& placementId) {}
};

class LeaderboardService {
 public:
  virtual ~LeaderboardService() = default;
  // Signs the local player in; `done` receives whether it worked (the default refuses).
  virtual void authenticate(std::function<void(bool)> done) { if (done) done(false); }
  virtual void loadFriends(std::function<void(bool)> done) { if (done) done(false); }
  virtual void loadAchievements(std::function<void(const std::vector<std::string>&)> done) {
    if (done) done({});
  }
  virtual void loadAchievementDescriptions(std::function<void(const std::vector<std::string>&)> done) {
    if (done) done({});
  }
  virtual bool isAuthenticated() const { return false; }
  virtual void showLeaderboard() {}
  virtual void showAchievements() {}
  virtual void reportProgress(const std::string& achievementId, double progress, std::function<void(bool)> done) {}
};

}  // namespace game
