// The level's hint, skip and shop panels on the core test level: the tip rows and their texts,
// the advert rewards reaching the tips panel, one charge per answer, no charge while a fade runs,
// the texts every panel sets, and the promotion popup's pictures.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/play/play.h"
#include "engine/prefs/prefs.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/platform/testing/ScriptedServices.h"
#include "game/services/GameManager.h"
#include "game/ui/KestrelLinkPopup.h"
#include "game/ui/Localization.h"
#include "game/ui/PanelAskSkip.h"
#include "game/ui/PanelAskTip.h"
#include "game/ui/PanelBuyCoin.h"
#include "game/ui/PanelDisplayTip.h"
#include "game/ui/PanelNotEnough.h"
#include "game/ui/PanelTips.h"
#include "support/game/GameWorld.h"

using namespace game;

namespace {

// Each test gets a fresh fixture, so a freshly loaded core test level, but the game data, game
// manager and preferences are singletons that outlive it. Tests call the panels' own click
// handlers, let frames pass with `g.seconds`, then read the outcome from three places: the scene's
// texts and active flags, the `gd` fields and the stored preferences.
class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g.load("coretest")) << g.world.lastSceneError();
    g.seconds(1.2f);  // the opening fade and camera move are over
    ASSERT_NE(gd.main.get(), nullptr);
    // The tests spell out keys such as "level0tips" and "level0tip", which match only while the
    // current level is 0.
    ASSERT_EQ(gd.cLevel, 0);
  }
  // The manager outlives the fixture, so a scripted service left in it would carry over into the
  // next test.
  void TearDown() override { gm.setAdService(nullptr); }

  template <class T>
  T* panel(const std::string& name) {
    // Gives null both for a missing object and for a missing component. Callers dereference the
    // result unchecked, so the name must exist in the scene.
    auto* o = g.find(name);
    return o ? o->getComponent<T>() : nullptr;
  }
  std::string text(const std::string& path) {
    auto* o = g.find(path);
    auto* t = o ? o->getComponent<engine::UIText>() : nullptr;
    // A wrong path gives a marker naming it, so the comparison fails readably instead of crashing.
    return t ? t->text : "<no text " + path + ">";
  }
  bool active(const std::string& path) {
    auto* o = g.find(path);
    // A missing object counts as inactive, so false alone does not prove that the path exists.
    return o && o->activeInHierarchy();
  }
  void setCoins(int n) {
    // The balance lives twice, in the running game and in the store; both are set so that a charge
    // starts from the same number in each.
    gd.coin = n;
    prefs.setInt("coin", n);
  }
  void openTips() {
    gd.main->buttonHandler(g.find("btnTips"));
    g.seconds(0.3f);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(active("PanelTips"));
  }
  void closeTips() {
    panel<PanelTips>("PanelTips")->clickClose();
    g.seconds(0.3f);
    ASSERT_FALSE(active("PanelTips"));
  }
  // Installs a scripted advert service and lets the game manager listen to it.
  game::testing::ScriptedAdService& scriptedAds() {
    auto ads = std::make_unique<game::testing::ScriptedAdService>();
    // The reference is taken before ownership moves to the manager. It stays usable only until the
    // service is replaced, at the latest in TearDown.
    auto& ref = *ads;
    gm.setAdService(std::move(ads));
    gm.initAds();
    return ref;
  }
  // Calls the shop's handler directly, so the shop panel need not be open.
  void watchAdvert() { panel<PanelBuyCoin>("PanelBuyCoin")->OnClick2(g.find("btnWatchAds")); }

  lwtest::GameWorld g;
  GameData& gd = GameData::getInstance();
  GameManager& gm = GameManager::getInstance();
  engine::Prefs& prefs = engine::Prefs::instance();
};

// Row i: open below the counter, offered at it, locked above it.
void expectRows(int counter, const std::function<std::string(const std::string&)>& text,
                const std::function<bool(const std::string&)>& active) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("counter " + std::to_string(counter) + ", row " + std::to_string(i));
    const std::string row = "PanelTips/bg/bar" + std::to_string(i);
    // With counter 1, row 0 shows "level0tips0", row 1 shows "tipAds" with its button, and row 2
    // shows "tipLocked" with its overlay. The text keys carry the row number; the stored counter's
    // key, "level0tips", does not.
    const std::string key = i < counter ? "level0tips" + std::to_string(i) : i == counter ? "tipAds" : "tipLocked";
    EXPECT_EQ(text(row + "/Text"), Localization::Get(key));
    EXPECT_EQ(active(row + "/btnOpenTip"), i == counter);
    EXPECT_EQ(active(row + "/locked"), i > counter);
  }
}

TEST_F(PanelsTest, TipRowsFollowTheCounterAndThePanelPausesTheLevel) {
  auto txt = [this](const std::string& p) { return text(p); };
  auto act = [this](const std::string& p) { return active(p); };
  // 3 and 5 lie at and past the number of rows: all three tips are open, with no button and no
  // lock left.
  for (int counter : {0, 1, 2, 3, 5}) {
    prefs.setInt("level0tips", counter);
    openTips();
    expectRows(counter, txt, act);
    EXPECT_TRUE(gd.islock);
    EXPECT_EQ(g.world.time().timeScale, 0.0f);
    EXPECT_EQ(text("PanelTips/bg/Header/Text 2"), Localization::Get("tipTitle"));
    EXPECT_FLOAT_EQ(g.find("PanelTips/bg")->transform().localPosition().y, PanelTips::kOpenY);
    closeTips();
    EXPECT_FALSE(gd.islock);
    EXPECT_EQ(g.world.time().timeScale, 1.0f);
    EXPECT_FLOAT_EQ(g.find("PanelTips/bg")->transform().localPosition().y, panel<PanelTips>("PanelTips")->startPos.y);
  }
}

TEST_F(PanelsTest, AdvertResultsReachTheOpenTipsPanel) {
  auto& ads = scriptedAds();
  auto txt = [this](const std::string& p) { return text(p); };
  auto act = [this](const std::string& p) { return active(p); };
  openTips();

  // Results are queued one for each advert. The scripted service reports within the call here, so
  // the checks need no frames in between.
  ads.results = {ShowResult::Finished};
  watchAdvert();
  EXPECT_EQ(prefs.getInt("level0tips"), 1);
  expectRows(1, txt, act);  // redrawn at once
  EXPECT_FALSE(active("PanelNoTip"));

  // A skipped advert is the silent case: no tip and no message.
  ads.results = {ShowResult::Skipped};
  watchAdvert();
  EXPECT_EQ(prefs.getInt("level0tips"), 1);
  EXPECT_FALSE(active("PanelNoTip"));

  {
    engine::LogCapture log;
    ads.results = {ShowResult::Failed};
    watchAdvert();
    EXPECT_TRUE(log.contains("The ad did not finish due to an error."));
  }
  EXPECT_EQ(prefs.getInt("level0tips"), 1);
  EXPECT_TRUE(active("PanelNoTip"));
  EXPECT_EQ(text("PanelNoTip/bg/Text"), Localization::Get("noTipNow"));
  // The panel must be hidden again here, or the check after the next advert would pass on this
  // leftover one.
  g.find("PanelNoTip")->sendMessage("close");
  EXPECT_FALSE(active("PanelNoTip"));

  ads.ready = false;
  watchAdvert();
  // Still the three adverts from above (finished, skipped, failed): with none ready, nothing is
  // shown, yet the player gets the same message.
  EXPECT_EQ(ads.shown.size(), 3u);
  EXPECT_TRUE(active("PanelNoTip"));
  EXPECT_EQ(prefs.getInt("level0tips"), 1);
}

TEST_F(PanelsTest, AdvertFinishedWithoutTipsPanelShowsOnTheNextOpening) {
  auto& ads = scriptedAds();
  ads.results = {ShowResult::Finished};
  watchAdvert();
  EXPECT_EQ(prefs.getInt("level0tips"), 1);
  EXPECT_FALSE(active("PanelNoTip"));
  openTips();
  expectRows(1, [this](const std::string& p) { return text(p); }, [this](const std::string& p) { return active(p); });
}

TEST_F(PanelsTest, OneAnswerChargesOnce) {
  setCoins(100);
  auto* ask = panel<PanelAskTip>("PanelAskTip");
  ask->showMe();
  g.seconds(1);
  ask->OnClick(g.find("PanelAskTip/panel/btnYes"));
  // No frame passes between the two answers, so the first must already block the second. One
  // charge takes 100 to 80; two would leave 60.
  ask->OnClick(g.find("PanelAskTip/panel/btnYes"));
  EXPECT_EQ(gd.coin, 80);
  EXPECT_EQ(prefs.getInt("coin"), 80);
  EXPECT_EQ(text("txtCoin"), "80");
  EXPECT_TRUE(gd.cLvShowedTip);
  g.seconds(1.1f);
  EXPECT_TRUE(active("PanelDisplayTip"));
  EXPECT_TRUE(gd.islock);  // the question's slide ended in the same frame as the tip's
  EXPECT_EQ(g.world.time().timeScale, 0.0f);
  panel<PanelDisplayTip>("PanelDisplayTip")->close();
  g.seconds(1.1f);
  EXPECT_FALSE(gd.islock);

  auto* skip = panel<PanelAskSkip>("PanelAskSkip");
  skip->showMe();
  g.seconds(1);
  skip->OnClick(g.find("PanelAskSkip/panel/btnYes"));
  skip->OnClick(g.find("PanelAskSkip/panel/btnYes"));
  // The skip costs 60, so the 80 left by the tip become 20.
  EXPECT_EQ(gd.coin, 20);
  EXPECT_EQ(prefs.getInt("coin"), 20);
  EXPECT_EQ(text("txtCoin"), "20");
}

TEST_F(PanelsTest, NoSkipIsSoldWhileAFadeRuns) {
  // Exactly the price of one skip, so the sale further down must end at 0.
  setCoins(60);
  auto* skip = panel<PanelAskSkip>("PanelAskSkip");
  skip->showMe();
  g.seconds(1);
  gd.main->mask->object().setActive(true);  // a fade of the level controller is running
  skip->OnClick(g.find("PanelAskSkip/panel/btnYes"));
  EXPECT_EQ(gd.coin, 60);
  EXPECT_EQ(prefs.getInt("coin"), 60);
  // The refused answer leaves the question open, so the same button can be pressed again once the
  // mask is off.
  EXPECT_TRUE(active("PanelAskSkip"));

  gd.main->mask->object().setActive(false);
  skip->OnClick(g.find("PanelAskSkip/panel/btnYes"));
  EXPECT_EQ(gd.coin, 0);
  EXPECT_TRUE(gd.main->mask->object().activeSelf());  // the fade to the next level
  g.seconds(1.1f);
  EXPECT_EQ(g.world.sceneName(), "level1");
}

TEST_F(PanelsTest, EveryPanelShowsItsTexts) {
  struct Shown { const char* path; const char* key; };
  struct Case { std::function<void()> show; const char* part; std::vector<Shown> texts; };
  setCoins(100);
  const Case cases[] = {
      {[this] { panel<PanelAskTip>("PanelAskTip")->showMe(); },
       "PanelAskTip/panel",
       {{"PanelAskTip/panel/tiptitle", "askTipTitle"}, {"PanelAskTip/panel/tipcosttip", "askTipHit"},
        {"PanelAskTip/panel/btnYes/Text", "btnYes"}, {"PanelAskTip/panel/btnCancel/Text", "btnCancel"}}},
      {[this] { panel<PanelAskSkip>("PanelAskSkip")->showMe(); },
       "PanelAskSkip/panel",
       {{"PanelAskSkip/panel/skiptitle", "askSkipTitle"}, {"PanelAskSkip/panel/skiptip", "askSkipHit"},
        {"PanelAskSkip/panel/btnYes/Text", "btnYes"}, {"PanelAskSkip/panel/btnCancel/Text", "btnCancel"}}},
      {[this] { panel<PanelNotEnough>("PanelNotEnough")->showMe(); },
       "PanelNotEnough/panel",
       {{"PanelNotEnough/panel/tiptitle", "notEnoughTitle"}, {"PanelNotEnough/panel/tipcosttip", "notEnoughHit"},
        {"PanelNotEnough/panel/btnBuyCoin/Text", "btnBuy"}, {"PanelNotEnough/panel/btnCancel/Text", "btnCancel"}}},
      {[this] { panel<PanelBuyCoin>("PanelBuyCoin")->showMe(); },
       "PanelBuyCoin/panel",
       {{"PanelBuyCoin/panel/title", "titleShop"}, {"PanelBuyCoin/panel/btnClose/Text", "btnClose"},
        {"PanelBuyCoin/panel/watchAdsRow/lbDetail", "watchAdsDetail"},
        {"PanelBuyCoin/panel/watchAdsRow/lbPrice", "watchAdsPrice"}}},
      {[this] {
         // Unlike the other four cases, this one switches the object on before calling `showMe`.
         g.find("PanelDisplayTip")->setActive(true);
         panel<PanelDisplayTip>("PanelDisplayTip")->showMe();
       },
       "PanelDisplayTip/panel",
       {{"PanelDisplayTip/panel/txtDisplayTipTitle", "tipTitle"},
        {"PanelDisplayTip/panel/txtDisplayTipContent", "level0tip"},
        {"PanelDisplayTip/panel/btnClose/Text", "btnClose"}}},
  };
  for (const auto& c : cases) {
    // The panels are not closed between cases. Clearing the lock makes the check below prove that
    // this panel set it.
    gd.islock = false;
    c.show();
    g.seconds(1.1f);
    for (const auto& s : c.texts) EXPECT_EQ(text(s.path), Localization::Get(s.key)) << s.path;
    EXPECT_FLOAT_EQ(g.find(c.part)->transform().localPosition().y, 40.0f) << c.part;  // slid in
    EXPECT_TRUE(gd.islock);
    EXPECT_EQ(g.world.time().timeScale, 0.0f);
  }
}

TEST_F(PanelsTest, PopupPicturesFollowTheDeviceLanguageAndItsLinkRedrawsTheTips) {
  engine::LinkOpener::instance().setRecording(true);
  engine::LinkOpener::instance().set("promoted", "https://example.org/sister");
  // The opener is shared by the whole process; links recorded earlier would break the exact
  // comparison below.
  engine::LinkOpener::instance().clearOpened();
  engine::setDeviceLanguage("ja");
  openTips();
  g.find("PanelTips/bg/bar0/btnOpenTip")->getComponent<engine::Button>()->click();
  auto* popup = g.find("KestrelLinkPopup");
  // Changed back before the first ASSERT, so an early return cannot leave "ja" set for later
  // tests. The pictures checked below were already chosen when the popup opened.
  engine::setDeviceLanguage("");
  ASSERT_TRUE(popup->activeInHierarchy());
  EXPECT_EQ(popup->getComponent<engine::UIImage>()->sprite, "Japanese/cpbb");
  const std::string inner = popup->findChild("Image")->getComponent<engine::UIImage>()->sprite;
  // The inner picture's number is not fixed. The equal length allows one character after the
  // folder, and the bounds make it 1 to 7: "Japanese/4" passes, "Japanese/12" does not.
  ASSERT_EQ(inner.size(), std::string("Japanese/1").size());
  EXPECT_GE(inner.back(), '1');
  EXPECT_LE(inner.back(), '7');

  popup->findChild("Image")->getComponent<engine::Button>()->click();
  // Following the link earns the tip that an advert would: the counter goes from 0 to 1, and the
  // rows behind the popup are redrawn while it is still open.
  EXPECT_EQ(prefs.getInt("level0tips"), 1);
  EXPECT_EQ(engine::LinkOpener::instance().opened(), std::vector<std::string>{"https://example.org/sister"});
  expectRows(1, [this](const std::string& p) { return text(p); }, [this](const std::string& p) { return active(p); });
  popup->findChild("btnClose")->getComponent<engine::Button>()->click();
  EXPECT_FALSE(popup->activeInHierarchy());
  EXPECT_TRUE(active("PanelTips"));
  engine::LinkOpener::instance().set("promoted", "");
}

}  // namespace
