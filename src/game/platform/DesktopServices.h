// The desktop's outside services behind the game manager's interfaces.
//
// Adverts: the desktop has no advertising service, so no advert is ever ready and showing one does
// nothing. Leaderboard: the player of this device is signed in as a local player; the leaderboard
// screen is the scene's "PanelLeaderboard" (a LeaderboardPanel listing this device's total score and
// the best score and stars of every level, read from the preferences); there are no achievements.
//
// Both are installed into GameManager by a startup hook of this module.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "game/services/Services.h"

namespace engine {
class UIText;
}

namespace game {

class DesktopAdService : public AdService {
 public:
  void start(const std::string& gameId, bool testMode) override;
  void setListener(AdListener* listener) override { listener_ = listener; }
  bool isReady(const std::string&) override { return false; }
  void show(const std::string& placementId) override;
  bool started() const { return started_; }

 private:
  AdListener* listener_ = nullptr;
  bool started_ = false;
};

class DesktopLeaderboardService : public LeaderboardService {
 public:
  void authenticate(std::function<void(bool)> done) override;
  void loadFriends(std::function<void(bool)> done) override;
  void loadAchievements(std::function<void(const std::vector<std::string>&)> done) override;
  void loadAchievementDescriptions(std::function<void(const std::vector<std::string>&)> done) override;
  bool isAuthenticated() const override { return signedIn_; }
  // Opens the scene's leaderboard panel; a scene without one shows nothing (logged).
  void showLeaderboard() override;
  void showAchievements() override;
  // No achievements on the desktop: nothing is reported and `done` hears false.
  void reportProgress(const std::string& achievementId, double progress, std::function<void(bool)> done) override;

  const std::string& playerName() const { return playerName_; }

 private:
  bool signedIn_ = false;
  std::string playerName_;
};

// The leaderboard screen. When enabled it fills "total" with the total score and clones its row
// template "row" (inactive) once per level 1 to GameData::totalLevel, into `columns` columns
// `rowSpacing` apart: each row's texts "level" (the level number) and "score" (its best score, or
// "-" when never won) and its images "star1".."star3" (enabled up to the stars won).
// "btnClose" sends "OnClick" to close it.
class LeaderboardPanel : public engine::Component {
 public:
  engine::ObjectRef row;
  engine::Ref<engine::UIText> total;
  engine::Ref<engine::UIText> player;
  int columns = 2;
  engine::Vec2 rowSpacing{300, 48};

  void onEnable() override;
  void OnClick(engine::SceneObject* g);
  void refresh();

 private:
  std::vector<engine::ObjectRef> rows_;
};

// Installs the desktop services into the game manager.
void installDesktopServices();

}  // namespace game
