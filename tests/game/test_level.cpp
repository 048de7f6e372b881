// The level controller and the level handler contract, on the core test level: score, stars,
// unlocking and best scores, the time display, fades, the tips button, the promotion link, the
// closing sequences, the poses and the item bar helpers of the handler.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/UIItemBar.h"
#include "game/interaction/Util.h"
#include "game/services/GameManager.h"
#include "support/game/CoreTestHandler.h"
#include "support/game/GameWorld.h"

using namespace game;

namespace {

// Tests the level controller and the level handler on one small scene, coretest, driven by game
// time. SetUp loads the scene and plays past its opening; each test then calls the controller or
// the handler directly, lets seconds or frames run, and reads the outcome from the shared
// GameData, the stored prefs and the scene's objects. A fatal failure in SetUp keeps the test's
// body from running, so the bodies use main() and handler without checking them. handler is
// fetched only in SetUp, so a test that loads the scene again must fetch it anew before using it.
class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gd.levelPassed = 0;
    gd.loadProgress();  // the stored progress is empty in every test
    ASSERT_TRUE(g.load("coretest")) << g.world.lastSceneError();
    g.seconds(1.2f);  // the opening fade and camera move are over
    ASSERT_NE(main(), nullptr);
    handler = g.find("sceneContainer")->getComponent<CoreTestHandler>();
    ASSERT_NE(handler, nullptr);
  }
  // Asks GameData on each call instead of keeping a pointer, because several tests load the scene
  // a second time and then need the current controller.
  MainScript* main() { return gd.main.get(); }
  // A missing object or component gives a text that names the path, so a comparison fails with a
  // readable message instead of reading through null.
  std::string text(const std::string& path) {
    auto* o = g.find(path);
    auto* t = o ? o->getComponent<engine::UIText>() : nullptr;
    return t ? t->text : "<no text " + path + ">";
  }
  // False stands for a missing object, a missing renderer or a disabled one, so a check for false
  // says more when the same path is also seen to give true.
  bool spriteShown(const std::string& path) {
    auto* o = g.find(path);
    auto* r = o ? o->getComponent<engine::SpriteRenderer>() : nullptr;
    return r && r->enabled();
  }
  // Wins as level `level` of scene `scene` after `seconds` of play.
  void winAs(int level, const std::string& scene, int seconds) {
    // Nothing is loaded here: the coretest objects stay, and only the level number and scene name
    // change, which lets one small scene stand for any level.
    gd.cLevel = level;
    g.world.setSceneName(scene);
    main()->stopRoutine("secondsCounter");  // the figures below are for exactly `seconds`
    main()->timeCount = seconds;
    main()->gameWin(false);
    g.seconds(1.1f);
    // This ASSERT leaves only the helper, not the calling test, whose own checks still run
    // afterwards.
    ASSERT_TRUE(gd.isWin);
  }

  lwtest::GameWorld g;
  GameData& gd = GameData::getInstance();
  engine::Prefs& prefs = engine::Prefs::instance();
  CoreTestHandler* handler = nullptr;
};

TEST_F(LevelTest, StartResetsTheLevelAndPlaysItsMusic) {
  EXPECT_EQ(g.starts("bgmusic"), 1);
  EXPECT_FALSE(gd.islock || gd.isWin || gd.isFail);
  EXPECT_EQ(gd.coin, 0);  // no stored coins: 0, whatever a fresh GameData held
  EXPECT_EQ(text("txtLevel"), "First Steps");  // "levelname0" in English
  EXPECT_EQ(text("txtCoin"), "0");
  EXPECT_FALSE(g.find("GameUI/mask")->activeSelf());
  // This figure goes with the 1.2 seconds that SetUp plays; change that wait and the count may
  // differ.
  EXPECT_EQ(main()->timeCount, 1);
  // bound by name at start
  EXPECT_EQ(handler->girlslap1.get(), g.find("girlslap1"));
  EXPECT_TRUE(handler->lastMessage);
}

TEST_F(LevelTest, StarsAndScoreAgainstTheParTime) {
  // The score is 600 less the seconds, never below 0: 34 gives 566, while 754 would be negative
  // and gives 0. Three stars need the par itself; 3 seconds over leaves two, 5 over leaves one and
  // 6 over none. The time is minutes and seconds, so 754 = 12 * 60 + 34 reads 12:34.
  struct Case { int seconds, stars, score; const char* time; };
  // level5 has a par of 34 s
  const Case cases[] = {{34, 3, 566, "00:34"}, {37, 2, 563, "00:37"}, {39, 1, 561, "00:39"}, {40, 0, 560, "00:40"},
                        {600, 0, 0, "10:00"}, {754, 0, 0, "12:34"}};
  for (auto c : cases) {
    SCOPED_TRACE(c.seconds);
    // Each case needs a fresh level, since the one before ended with isWin set and loading clears
    // that flag.
    ASSERT_TRUE(g.load("coretest"));
    g.seconds(1.2f);
    winAs(5, "level5", c.seconds);
    EXPECT_EQ(main()->shownStars(), c.stars);
    EXPECT_EQ(main()->shownScore(), c.score);
    EXPECT_EQ(text("PanelWin/panel/Panel/txtTime"), c.time);
    EXPECT_EQ(text("PanelWin/panel/Panel/levelscore"), std::to_string(c.score));
  }
}

TEST_F(LevelTest, WinSavesProgressAndBestScores) {
  winAs(5, "level5", 34);
  // Winning level 5 stores 5 + 1, the next level to open.
  EXPECT_EQ(prefs.getInt("levelPassed"), 6);
  EXPECT_EQ(gd.levelPassed, 6);
  // The default of -1 tells a key that was never written from a stored number.
  EXPECT_EQ(prefs.getInt("tipRemain", -1), 1);
  EXPECT_EQ(prefs.getInt("levelScore_5"), 566);
  EXPECT_EQ(prefs.getInt("levelStar_5"), 3);
  ASSERT_EQ(gd.lvStar.size(), 18u);
  EXPECT_EQ(gd.lvStar[5], 3);
  EXPECT_EQ(gd.bestScore, 566);
  EXPECT_TRUE(g.find("PanelWin/panel/Line/btnNext")->activeSelf());
  EXPECT_FALSE(g.find("PanelWin/panel/Line/btnEnd")->activeSelf());
  g.seconds(1.0f);
  EXPECT_NEAR(g.find("PanelWin/panel")->transform().localPosition().y, 40.0f, 0.01f);

  // A slower replay keeps the best score and stars.
  ASSERT_TRUE(g.load("coretest"));
  g.seconds(1.2f);
  winAs(5, "level5", 50);
  // 50 seconds score 600 - 50 = 550, under the stored 566, and earn no star, so neither stored
  // value may change.
  EXPECT_EQ(main()->shownStars(), 0);
  EXPECT_EQ(prefs.getInt("levelScore_5"), 566);
  EXPECT_EQ(prefs.getInt("levelStar_5"), 3);
  EXPECT_EQ(gd.lvStar[5], 3);
  // A better score with fewer stars keeps the better star count.
  prefs.setInt("levelScore_5", 100);
  ASSERT_TRUE(g.load("coretest"));
  g.seconds(1.2f);
  winAs(5, "level5", 39);
  EXPECT_EQ(prefs.getInt("levelScore_5"), 561);
  EXPECT_EQ(prefs.getInt("levelStar_5"), 3);
  // The list in memory follows the run that set the better score: 561 beats 100, so its single
  // star goes in, while the pref keeps 3. In the replay before, 550 did not beat 566 and the list
  // stayed at 3.
  EXPECT_EQ(gd.lvStar[5], 1);
}

TEST_F(LevelTest, LastLevelInSequenceUnlocksNothingAndShowsTheEndButton) {
  prefs.setInt("levelPassed", 17);
  // SetUp has already read the progress, so the field is set along with the pref; changing the
  // pref alone would leave the controller with 0.
  gd.levelPassed = 17;
  winAs(17, "level17", 20);
  EXPECT_EQ(prefs.getInt("levelPassed"), 17);
  EXPECT_TRUE(g.find("PanelWin/panel/Line/btnEnd")->activeSelf());
  EXPECT_FALSE(g.find("PanelWin/panel/Line/btnNext")->activeSelf());
  EXPECT_EQ(main()->shownStars(), 3);  // par of level 17 is 24 s
  EXPECT_EQ(prefs.getInt("levelScore_17"), 580);
}

TEST_F(LevelTest, LevelsBeyondTheSequenceStillSaveTheirScore) {
  winAs(19, "level19", 10);
  EXPECT_EQ(prefs.getInt("levelScore_19"), 590);
  EXPECT_EQ(prefs.getInt("levelStar_19"), 3);
  // The list covers levels 0 to 17. Level 19 has no entry and must not make it grow; its result
  // lives only under its own pref keys, and bestScore stays 0.
  EXPECT_EQ(gd.lvStar.size(), 18u);
  EXPECT_EQ(gd.bestScore, 0);
}

TEST_F(LevelTest, WinAndFailRefuseEachOther) {
  main()->gameFailed();
  EXPECT_TRUE(gd.isFail && gd.islock);
  main()->gameWin(false);
  // Longer than the 1.1 seconds after which winAs expects a win, so a win that had been accepted
  // would show by now.
  g.seconds(1.2f);
  EXPECT_FALSE(gd.isWin);
  EXPECT_FALSE(g.find("PanelWin")->activeSelf());
  EXPECT_TRUE(g.find("PanelFail")->activeSelf());
  EXPECT_EQ(g.starts("gamelose"), 1);
  main()->gameFailed();  // a second failure is refused too
  EXPECT_EQ(g.starts("gamelose"), 1);
}

TEST_F(LevelTest, AFadeThatIsRunningIgnoresMorePresses) {
  int loads = 0;
  std::string loaded;
  // The builder takes the place of real scene loading: it counts the requests and notes the last
  // name, so a second fade that got through would show in both.
  g.world.setSceneBuilder([&](engine::World&, const std::string& name, std::string&) {
    ++loads;
    loaded = name;
    return true;
  });
  main()->fadeIn("LevelMenu");
  main()->fadeIn("MainMenu");
  // The third press comes through the button path, which must be refused like the direct calls.
  // Refused requests are dropped, not queued: one load follows, with the first name.
  main()->OnClick(g.find("btnNext"));
  g.seconds(1.2f);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(loaded, "LevelMenu");
}

TEST_F(LevelTest, TipsButtonOnlyWhilePlaying) {
  auto* tips = g.world.createObject("PanelTips");
  tips->setActive(false);
  main()->panelTips = tips;
  auto* btn = g.find("btnTips");
  // The lock and the win are tried one at a time, so each must block the button by itself. The
  // last press, with both clear, proves that the button does open the panel.
  gd.islock = true;
  main()->buttonHandler(btn);
  EXPECT_FALSE(tips->activeSelf());
  gd.islock = false;
  gd.isWin = true;
  main()->buttonHandler(btn);
  EXPECT_FALSE(tips->activeSelf());
  gd.isWin = false;
  main()->buttonHandler(btn);
  EXPECT_TRUE(tips->activeSelf());
}

TEST_F(LevelTest, PauseStopsTheSecondsCounter) {
  main()->buttonHandler(g.find("btnPause"));
  EXPECT_TRUE(g.find("PanelPause")->activeSelf());
  int before = main()->timeCount;
  g.seconds(3);
  EXPECT_EQ(main()->timeCount, before);
  main()->buttonHandler(g.find("btnPauseClose"));
  EXPECT_FALSE(g.find("PanelPause")->activeSelf());
  // The extra 0.05 carries the clock safely past the second tick without coming near a third.
  g.seconds(2.05f);
  EXPECT_EQ(main()->timeCount, before + 2);
}

TEST_F(LevelTest, PromotionLinkGrantsATipEachTime) {
  engine::LinkOpener::instance().setRecording(true);
  engine::LinkOpener::instance().set("promoted", "https://example.org/sister");
  gd.cLevel = 4;
  main()->OpenUrl();
  main()->OpenUrl();
  // The key is built from the level number, here 4, and each call adds one, so two calls leave 2.
  EXPECT_EQ(prefs.getInt("level4tips"), 2);
  EXPECT_EQ(engine::LinkOpener::instance().opened().size(), 2u);

  main()->OpenKestrelLinkPopup();
  auto* popup = g.find("GameUI/KestrelLinkPopup");
  EXPECT_TRUE(popup->activeSelf());
  EXPECT_EQ(popup->getComponent<engine::UIImage>()->sprite, "English/cpbb");
  std::string inner = popup->findChild("Image")->getComponent<engine::UIImage>()->sprite;
  // The length is checked first because back() on an empty string is undefined. The last character
  // is a digit picked from 1 to 7, so the test accepts the whole range.
  ASSERT_EQ(inner.size(), 9u);
  EXPECT_GE(inner.back(), '1');
  EXPECT_LE(inner.back(), '7');
  EXPECT_EQ(kestrelFolderFor(GameData::ChineseTran), "ChineseTran/");
}

// ---- the handler contract ----

TEST_F(LevelTest, ShowHideFollowsTheShadow) {
  handler->showHide(g.find("girlNormal"), false);
  EXPECT_FALSE(spriteShown("girlNormal"));
  EXPECT_FALSE(spriteShown("girlNormal/shadow"));
  handler->showHide(g.find("girlNormal"), true);
  EXPECT_TRUE(spriteShown("girlNormal/shadow"));
  handler->showHide(g.find("girlslap1"), true);  // no shadow: only its own sprite
  EXPECT_TRUE(spriteShown("girlslap1"));
  // A null object must be accepted quietly; getting past this call is the whole check.
  handler->showHide(nullptr, true);
}

TEST_F(LevelTest, ShowHideUIHidesBothButtonsAndRechecksOnShow) {
  handler->showHideUI(false);
  EXPECT_FALSE(g.find("btnTurnLeft")->activeSelf());
  EXPECT_FALSE(g.find("btnTurnRight")->activeSelf());
  // The handler's reference must still lead to the button while it is hidden, or it could not be
  // shown again.
  EXPECT_EQ(handler->btnTurnLeft.get(), g.find("btnTurnLeft"));
  handler->showHideUI(true);
  EXPECT_FALSE(g.find("btnTurnLeft")->activeSelf());  // page 0: nothing to the left
  EXPECT_TRUE(g.find("btnTurnRight")->activeSelf());
}

TEST_F(LevelTest, RemoveItemTakesItOutOrJustRefreshes) {
  auto* apple = g.find("apple");
  auto* key = g.find("key");
  gd.itemPicked = {apple, key};
  auto* bar = UIItemBar::find(g.world);
  // itemPicked was filled directly, without a pickup, so the bar has to be redrawn before its
  // slots match the list.
  bar->refreshUI();
  handler->removeItem(g.find("bell"));  // not in the bar: the bar is still redrawn
  EXPECT_EQ(gd.pickedCount(), 2);
  handler->removeItem(apple);
  ASSERT_EQ(gd.pickedCount(), 1);
  // The key moves from index 1 to 0, so slot0 stays lit and slot1 goes dark.
  EXPECT_EQ(gd.itemPicked[0].get(), key);
  EXPECT_TRUE(g.find("items/slot0")->getComponent<engine::UIImage>()->enabled());
  EXPECT_FALSE(g.find("items/slot1")->getComponent<engine::UIImage>()->enabled());
}

TEST_F(LevelTest, UnknownAndLockedParametersChangeNothing) {
  int before = handler->received;
  handler->useItem("noSuchThing");
  EXPECT_EQ(handler->received, before + 1);  // shown, nothing else
  EXPECT_FALSE(gd.islock);
  gd.islock = true;
  handler->useItem("win");
  g.seconds(2.5f);
  // A locked level turns the order away before it is even counted, unlike the unknown name above,
  // which is counted and then has no effect.
  EXPECT_EQ(handler->received, before + 1);
  EXPECT_FALSE(gd.isWin);
}

TEST_F(LevelTest, HeartRisesToHeightOneAndFades) {
  handler->useItem("win");
  g.seconds(1.05f);
  auto* heart = g.find("heart");
  EXPECT_TRUE(spriteShown("heart"));
  g.seconds(2.0f);
  EXPECT_NEAR(heart->transform().position().y, 1.0f, 1e-3f);
  EXPECT_NEAR(heart->getComponent<engine::SpriteRenderer>()->color().a, 0.0f, 1e-3f);
  EXPECT_EQ(g.starts("giveheart"), 1);
  EXPECT_TRUE(gd.isWin);
}

TEST_F(LevelTest, EarlySlapAndAngryApproach) {
  auto* cur = g.find("girlNormal");
  auto* s1 = g.find("girlslap1");
  auto* s2 = g.find("girlslap2");
  handler->earlySlap(cur, s1, s2, 0.04f);
  // These checks run before any frame, so the lock and the first pose must be set inside the call
  // itself; only the second pose and the failure come later.
  EXPECT_TRUE(gd.islock);
  EXPECT_FALSE(cur->activeSelf());
  EXPECT_TRUE(s1->activeSelf());
  g.frames(3);
  EXPECT_FALSE(s1->activeSelf());
  EXPECT_TRUE(s2->activeSelf());
  g.seconds(0.5f);
  EXPECT_TRUE(gd.isFail);
}

TEST_F(LevelTest, EarlySlapCanLeaveInputUnlocked) {
  handler->earlySlap(g.find("girlNormal"), g.find("girlslap1"), g.find("girlslap2"),
                     {.lock = false, .stopLoop = true});
  EXPECT_FALSE(gd.islock);
  g.seconds(0.6f);
  EXPECT_TRUE(gd.isFail);
}

// The lock taken for a tween goes with the tween, however it ends, but never reopens a level that
// has ended meanwhile.
TEST_F(LevelTest, LockForATweenEndsWithIt) {
  auto* prop = g.find("girlNormal");
  namespace tw = engine::tween;
  handler->lockFor(tw::moveX(prop, 3.0f, 0.4f));
  EXPECT_TRUE(gd.islock);
  g.seconds(0.3f);
  EXPECT_TRUE(gd.islock);
  // 0.3 + 0.15 = 0.45 seconds, just past the tween's 0.4, so it has completed.
  g.seconds(0.15f);
  EXPECT_FALSE(gd.islock) << "completed";

  auto killed = handler->lockFor(tw::moveX(prop, 0.0f, 5.0f));
  g.seconds(0.1f);
  killed.kill();
  // No frame runs between the kill and this check: the lock must be released within kill() itself.
  EXPECT_FALSE(gd.islock) << "killed";

  handler->lockFor(tw::moveX(prop, 3.0f, 5.0f));
  // A count of 1 also shows that the completed tween and the killed one are no longer held for
  // this object.
  EXPECT_EQ(tw::killTweensOf(prop), 1);
  EXPECT_FALSE(gd.islock) << "killed with its object's tweens";

  handler->lockFor(tw::moveX(prop, 0.0f, 5.0f));
  // The failure must come before the kill, so that the tween's release meets a level that has
  // already ended and leaves its lock in place.
  main()->gameFailed();
  tw::killTweensOf(prop);
  EXPECT_TRUE(gd.islock) << "the level has ended";
}

TEST_F(LevelTest, AngryApproachRunsToTheAngryPose) {
  auto* run = g.find("girlslap1");
  auto* back = g.find("girlback");
  auto* angry = g.find("girlangryback");
  // Both later poses start hidden, so that seeing them active can only be the work of the
  // approach.
  back->setActive(false);
  angry->setActive(false);
  handler->girlComeAngry(g.find("girlNormal"), run, back, angry, 0.7f, true);
  // The waits land just after each stage: at 1.02 seconds the runner is visible, at 1.77 the 0.7
  // second run is over and the back pose shows, at 2.79 the angry pose has replaced it, and by
  // 3.84 the level has failed.
  g.seconds(1.02f);
  EXPECT_TRUE(run->activeSelf());
  g.seconds(0.75f);
  EXPECT_NEAR(run->transform().position().x, angry->transform().position().x, 1e-3f);
  EXPECT_FALSE(run->activeSelf());
  EXPECT_TRUE(back->activeSelf());
  g.seconds(1.02f);
  EXPECT_FALSE(back->activeSelf());
  EXPECT_TRUE(angry->activeSelf());
  EXPECT_EQ(g.starts("angrydoubt"), 1);
  g.seconds(1.05f);
  EXPECT_TRUE(gd.isFail);
}

TEST_F(LevelTest, DelayedActionWaitsForGameTime) {
  int ran = 0;
  handler->startRoutine("later", Util::DelayToInvokeDo([&] { ++ran; }, 1.0f));
  // Frames still run at scale 0 but game time stands still, so these 2 seconds count for nothing
  // towards the delay of 1. Afterwards 0.9 is too early and 0.9 + 0.2 = 1.1 is enough.
  g.world.time().timeScale = 0;
  g.seconds(2);
  EXPECT_EQ(ran, 0);
  g.world.time().timeScale = 1;
  g.seconds(0.9f);
  EXPECT_EQ(ran, 0);
  g.seconds(0.2f);
  EXPECT_EQ(ran, 1);
  handler->startRoutine("later", Util::DelayToInvokeDo([&] { ++ran; }, 0.5f));
  // Stopped before its 0.5 seconds are up, the action must never run, so the count stays at 1
  // after a further second.
  handler->stopAllRoutines();
  g.seconds(1);
  EXPECT_EQ(ran, 1);
}

}  // namespace
