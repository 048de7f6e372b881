// The game manager's rewarded adverts and leaderboard, against the scripted services: what each
// advert result does to the tip counters and to an open tips panel, that one advert rewards once,
// the coin reward, the service settings file, the sign-in and the score that goes with it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/Store.h"
#include "game/platform/testing/ScriptedServices.h"
#include "game/services/GameManager.h"

using namespace game;
using game::testing::ScriptedAdService;
using game::testing::ScriptedLeaderboardService;
namespace fs = std::filesystem;

// Stands in for the tips panel: records what the game manager tells it, and on "refreshTips" the
// tip counter it would redraw from at that moment.
class TipsPanelProbe : public engine::Component {
 public:
  int refreshes = 0, noRewards = 0, rewardErrors = 0;
  int counterAtRefresh = -1;
  void refreshTips() {
    ++refreshes;
    counterAtRefresh = store::getInt("level" + std::to_string(GameData::getInstance().cLevel) + "tips", 0);
  }
  void noReward() { ++noRewards; }
  void rewardError() { ++rewardErrors; }
};

LW_COMPONENT(TipsPanelProbe) {
  t.message("refreshTips", &TipsPanelProbe::refreshTips);
  t.message("noReward", &TipsPanelProbe::noReward);
  t.message("rewardError", &TipsPanelProbe::rewardError);
}

namespace {

constexpr const char* kFailedLine = "The ad did not finish due to an error.";

int tips(int level) { return store::getInt("level" + std::to_string(level) + "tips", 0); }

class RewardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Prefs::instance().deleteAll();
    world.makeCurrent();
    auto a = std::make_unique<ScriptedAdService>();
    auto l = std::make_unique<ScriptedLeaderboardService>();
    ads = a.get();
    lb = l.get();
    gm.setAdService(std::move(a));
    gm.setLeaderboardService(std::move(l));
    gm.isAuthored = false;
    gm.lastScoreReport.reset();
    gm.rewardPlacementId = "rewards";
    gm.leaderboardId = "board";
    gm.init();
    gd.cLevel = 4;
    panelObject = world.createObject("PanelTips");
    panel = panelObject->addComponent<TipsPanelProbe>();
  }
  void TearDown() override {
    gm.setAdService(nullptr);
    gm.setLeaderboardService(nullptr);
    gm.isAuthored = false;
    engine::Prefs::instance().deleteAll();
  }

  engine::World world;
  GameManager& gm = GameManager::getInstance();
  GameData& gd = GameData::getInstance();
  ScriptedAdService* ads = nullptr;
  ScriptedLeaderboardService* lb = nullptr;
  engine::SceneObject* panelObject = nullptr;
  TipsPanelProbe* panel = nullptr;
};

TEST_F(RewardsTest, FinishedAdvertUnlocksOneTipOfTheLevelAndRedrawsTheOpenPanel) {
  store::setInt("level4tips", 1);
  ads->results = {ShowResult::Finished};
  gm.ShowRewardedAd();
  EXPECT_EQ(ads->shown, std::vector<std::string>{"rewards"});
  EXPECT_EQ(tips(4), 2);
  EXPECT_EQ(tips(3), 0);
  EXPECT_EQ(panel->refreshes, 1);
  EXPECT_EQ(panel->counterAtRefresh, 2) << "the panel must redraw from the new counter";
  EXPECT_EQ(panel->noRewards + panel->rewardErrors, 0);

  // No tips panel open: the tip is still unlocked, and shows the next time the panel opens.
  panelObject->setActive(false);
  ads->results = {ShowResult::Finished};
  gm.ShowRewardedAd();
  EXPECT_EQ(tips(4), 3);
  EXPECT_EQ(panel->refreshes, 1);
}

TEST_F(RewardsTest, AdvertsThatGiveNoReward) {
  struct Case {
    const char* what;
    bool ready;
    std::deque<ShowResult> results;
    size_t shown;
    int noRewards, rewardErrors;
    bool failedLogged;
  };
  const Case cases[] = {
      {"skipped", true, {ShowResult::Skipped}, 1, 0, 0, false},
      {"failed", true, {ShowResult::Failed}, 1, 0, 1, true},
      {"none ready", false, {ShowResult::Finished}, 0, 1, 0, false},
      {"error, no result", true, {}, 1, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ads->shown.clear();
    ads->ready = c.ready;
    ads->results = c.results;
    panel->noRewards = panel->rewardErrors = panel->refreshes = 0;
    engine::LogCapture log;
    gm.ShowRewardedAd();
    EXPECT_EQ(ads->shown.size(), c.shown);
    EXPECT_EQ(tips(4), 0);
    EXPECT_EQ(panel->refreshes, 0);
    EXPECT_EQ(panel->noRewards, c.noRewards);
    EXPECT_EQ(panel->rewardErrors, c.rewardErrors);
    EXPECT_EQ(log.contains(kFailedLine), c.failedLogged);
  }
}

TEST_F(RewardsTest, OneAdvertRewardsOnceHoweverOftenItsResultIsReported) {
  // A finish nobody asked for gives nothing.
  gm.onAdFinished("rewards", ShowResult::Finished);
  EXPECT_EQ(tips(4), 0);

  ads->deferred = true;
  ads->results = {ShowResult::Finished};
  gm.ShowRewardedAd();
  EXPECT_TRUE(gm.awaitingAdvert());
  EXPECT_EQ(tips(4), 0) << "nothing before the advert has played";
  ASSERT_TRUE(ads->deliver());
  gm.onAdFinished("rewards", ShowResult::Finished);  // the service says it again
  gm.onAdFinished("rewards", ShowResult::Failed);
  EXPECT_EQ(tips(4), 1);
  EXPECT_EQ(panel->refreshes, 1);
  EXPECT_EQ(panel->rewardErrors, 0);
  EXPECT_FALSE(gm.awaitingAdvert());

  // The next advert the player asks for rewards again.
  ads->results = {ShowResult::Finished};
  gm.ShowRewardedAd();
  ASSERT_TRUE(ads->deliver());
  EXPECT_EQ(tips(4), 2);
}

TEST_F(RewardsTest, TheTipGoesToTheLevelTheAdvertWasAskedIn) {
  ads->deferred = true;
  ads->results = {ShowResult::Finished};
  gm.ShowRewardedAd();
  gd.cLevel = 5;  // another level started before the result came
  ASSERT_TRUE(ads->deliver());
  EXPECT_EQ(tips(4), 1);
  EXPECT_EQ(tips(5), 0);
}

TEST_F(RewardsTest, ReplacingTheServiceForgetsItsAdvert) {
  ads->deferred = true;
  gm.ShowRewardedAd();
  gm.setAdService(std::make_unique<ScriptedAdService>());
  gm.onAdFinished("rewards", ShowResult::Finished);
  EXPECT_EQ(tips(4), 0);
}

TEST_F(RewardsTest, DirectRewardSteps) {
  gm.completeMethod(false, "other");
  EXPECT_EQ(tips(4), 0);
  EXPECT_EQ(panel->rewardErrors, 1);
  gm.completeMethod(true, "other");
  gm.getReward();
  EXPECT_EQ(tips(4), 2);
  EXPECT_EQ(panel->refreshes, 2);
  EXPECT_EQ(panel->counterAtRefresh, 2);
}

TEST_F(RewardsTest, CoinRewardAddsTwentyToTheSavedBalance) {
  // In a menu GameData's balance is still the unsaved start value; the saved coins count.
  store::setInt("coin", 100);
  gd.coin = 20;
  gm.makeReward();  // no coin text in this scene: only the balance changes
  EXPECT_EQ(store::getInt("coin", 0), 120);
  EXPECT_EQ(gd.coin, 120);

  auto* txt = world.createObject("txtCoin")->addComponent<engine::UIText>();
  gm.makeReward();
  EXPECT_EQ(store::getInt("coin", 0), 140);
  EXPECT_EQ(txt->text, "140");
}

TEST_F(RewardsTest, ServiceSettingsComeFromTheConfigurationFile) {
  ASSERT_TRUE(gm.loadServiceConfig(fs::path(LW_SOURCE_DIR) / "assets" / "config" / "services.json"));
  EXPECT_FALSE(gm.androidGameId.empty());
  EXPECT_FALSE(gm.rewardPlacementId.empty());
  EXPECT_FALSE(gm.leaderboardId.empty());
  gm.initAds();
  EXPECT_EQ(ads->startedWith, gm.androidGameId);
  ads->results = {ShowResult::Finished};
  gm.ShowRewardedAd();
  EXPECT_EQ(ads->shown, std::vector<std::string>{gm.rewardPlacementId});

  // A damaged file: wrong types are skipped, the rest is taken.
  fs::path file = fs::temp_directory_path() / ("lw_services_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << R"({"androidGameId": 42, "rewardPlacementId": "video", "testMode": "yes", "extra": 1})";
  const std::string gameIdBefore = gm.androidGameId;
  gm.testmode = true;
  {
    engine::LogCapture log;
    EXPECT_TRUE(gm.loadServiceConfig(file));
    EXPECT_TRUE(log.contains("androidGameId"));
    EXPECT_TRUE(log.contains("testMode"));
    EXPECT_TRUE(log.contains("extra"));
  }
  EXPECT_EQ(gm.androidGameId, gameIdBefore);
  EXPECT_EQ(gm.rewardPlacementId, "video");
  EXPECT_TRUE(gm.testmode);
  std::ofstream(file) << "[1, 2";
  std::string error;
  EXPECT_FALSE(gm.loadServiceConfig(file, &error));
  EXPECT_NE(error.find(file.string()), std::string::npos);
  fs::remove(file);
  EXPECT_FALSE(gm.loadServiceConfig(file, &error));
}

TEST_F(RewardsTest, SignInSubmitsTheTotalOfTheSavedBestScores) {
  store::setInt("levelScore_0", 1000);  // the tutorial does not count
  store::setInt("levelScore_1", 300);
  store::setInt("levelScore_17", 250);
  store::setInt("levelScore_18", 1000);  // beyond the levels offered
  gm.init();  // loads the progress and signs in
  EXPECT_TRUE(gm.isAuthored);
  ASSERT_TRUE(gm.lastScoreReport);
  EXPECT_EQ(gm.lastScoreReport->leaderboardId, "board");
  EXPECT_EQ(gm.lastScoreReport->score, 550);

  // After a win with a better score the new total goes the same way, with no new sign-in.
  const int signIns = lb->signInRequests;
  gd.bestScore = 600;
  gm.submitGameCenter();
  EXPECT_EQ(lb->signInRequests, signIns);
  EXPECT_EQ(gm.lastScoreReport->score, 600);

  gm.ShowLeaderboard();
  EXPECT_EQ(lb->leaderboardShown, 1);
}

TEST_F(RewardsTest, RefusedSignInSubmitsNothingAndTheNextSubmissionTriesAgain) {
  // SetUp's init was the first attempt: the scripted service accepted. Start over with a refusal.
  auto l = std::make_unique<ScriptedLeaderboardService>();
  lb = l.get();
  lb->acceptSignIn = false;
  gm.setLeaderboardService(std::move(l));
  gm.isAuthored = false;
  gm.lastScoreReport.reset();
  store::setInt("levelScore_2", 120);
  gm.init();
  EXPECT_FALSE(gm.isAuthored);
  EXPECT_FALSE(gm.lastScoreReport);
  {
    engine::LogCapture log;
    gm.ShowLeaderboard();
    EXPECT_TRUE(log.contains("showLeaderboard"));
  }
  EXPECT_EQ(lb->leaderboardShown, 0);

  lb->acceptSignIn = true;
  const int signIns = lb->signInRequests;
  gm.submitGameCenter();  // a win: signs in, then submits
  EXPECT_EQ(lb->signInRequests, signIns + 1);
  EXPECT_TRUE(gm.isAuthored);
  ASSERT_TRUE(gm.lastScoreReport);
  EXPECT_EQ(gm.lastScoreReport->score, 120);
}

}  // namespace
