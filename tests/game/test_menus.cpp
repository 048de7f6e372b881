// The menu scenes with their real files: localized labels, the level menu's page decisions, the
// settings panel's effect on the music, and the desktop leaderboard screen.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/services/services.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/platform/DesktopServices.h"
#include "game/services/GameManager.h"
#include "game/ui/LevelMenu.h"
#include "game/ui/Localization.h"
#include "game/ui/TextLocalizer.h"

namespace {

using engine::SceneObject;

class MenuScene : public ::testing::Test {
 protected:
  MenuScene() : events_(&world_), audio_(world_, {.assetRoot = engine::Assets::instance().root().string(), .silent = true}) {}

  void SetUp() override {
    world_.makeCurrent();
    world_.addSystem(&input_);
    world_.addSystem(&events_);
    tweens_ = engine::installTweens(world_);
    loader_.install(world_);
    world_.addSceneAlias("MainMenu", "mainMenu");
    engine::Prefs::instance().deleteAll();
  }
  void TearDown() override {
    world_.unloadScene();
    engine::Prefs::instance().deleteAll();
  }

  void run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) world_.frame(1.0f / 60.0f);
  }
  void load(const std::string& scene) {
    ASSERT_TRUE(world_.loadSceneNow(scene)) << world_.lastSceneError();
    run(1.2f);  // past the opening fade
  }
  SceneObject* find(const std::string& path) {
    SceneObject* o = world_.findAny(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  std::string textOf(const std::string& path) {
    SceneObject* o = find(path);
    auto* t = o ? o->getComponent<engine::UIText>() : nullptr;
    return t ? t->text : "<no text>";
  }
  int started(const std::string& clip) const {
    int n = 0;
    for (auto& e : audio_.log()) n += e.clip == clip;
    return n;
  }

  engine::World world_;
  engine::Input input_;
  engine::EventSystem events_;
  engine::AudioSystem audio_;
  std::unique_ptr<engine::TweenSystem> tweens_;
  engine::SceneLoader loader_;
};

TEST_F(MenuScene, TextLocalizerFollowsEveryLanguageSelection) {
  game::Localization* loc = nullptr;
  engine::UIText *label = nullptr, *fixed = nullptr;
  {
    engine::BuildScope build(world_);
    loc = world_.createObject("Localization")->addComponent<game::Localization>();
    loc->languages = {"lang/English", "lang/Chinese", "lang/ChineseTran", "lang/Japanese", "lang/Korean"};
    SceneObject* a = world_.createObject("label");
    label = a->addComponent<engine::UIText>();
    a->addComponent<game::TextLocalizer>()->key = "settingMusic";
    SceneObject* b = world_.createObject("fixed");
    fixed = b->addComponent<engine::UIText>();
    fixed->text = "as set in the scene";
    b->addComponent<game::TextLocalizer>();  // no key
  }
  // The first lookup (the localizer's own, when enabled) selected English.
  EXPECT_EQ(loc->currentLanguage(), 0);
  EXPECT_EQ(label->text, "Music");
  loc->SetLanguage(3);
  EXPECT_EQ(label->text, "\xE3\x81\x8A\xE3\x82\x93\xE3\x81\x8C\xE3\x81\x8F");  // おんがく
  label->text = "changed by hand";
  loc->SetLanguage(5);
  EXPECT_EQ(label->text, "changed by hand") << "an unknown language refreshes nothing";
  EXPECT_EQ(fixed->text, "as set in the scene");
  run(0.1f);
  EXPECT_EQ(fixed->object().getComponent<game::TextLocalizer>(), nullptr) << "a localizer without a key removes itself";
  EXPECT_EQ(loc->onLocalize.size(), 1u);
}

TEST_F(MenuScene, LevelMenuTurnsPagesAfterSlowDragsAndFlicks) {
  load("LevelMenu");
  auto* menu = world_.findComponent<game::LevelMenu>();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->pages, 2);
  ASSERT_EQ(menu->groups.size(), 3u);
  ASSERT_EQ(menu->pageDots.size(), 3u);
  float width = input_.screenSize().x;  // 1280: a page rests with its centre at x 640

  struct Case {
    int from;
    float drag;   // canvas units the pages were dragged before the release
    float force;  // the release's swipe force
    int to;
  };
  const Case cases[] = {
      {0, -330, 0.5f, 1},  // slow: the page's centre left of a quarter of the screen -> next
      {0, -300, 0.5f, 0},  // slow, not far enough -> back
      {1, 650, 0.5f, 0},   // slow: the centre beyond the screen's right edge -> previous
      {1, 600, 0.5f, 1},   // slow, not far enough -> back
      {1, -10, 5.0f, 2},   // a flick to the left -> next
      {1, 10, 5.0f, 0},    // a flick to the right -> previous
      {2, -10, 5.0f, 2},   // no page after the last
      {0, 10, 5.0f, 0},    // none before the first
  };
  for (const Case& c : cases) {
    menu->clickDot(world_.findAny("dot_" + std::to_string(c.from) + "/btn"));
    run(0.5f);
    ASSERT_EQ(menu->page, c.from);
    int pushes = started("push");
    menu->move(c.drag);
    menu->swipePage(c.force);
    run(0.5f);
    EXPECT_EQ(menu->page, c.to) << "from " << c.from << " drag " << c.drag << " force " << c.force;
    EXPECT_EQ(started("push") - pushes, c.to != c.from ? 1 : 0) << "from " << c.from << " drag " << c.drag;
    EXPECT_TRUE(menu->canmove);
    auto* page = menu->groups[static_cast<std::size_t>(menu->page)]->getComponent<engine::RectTransform>();
    EXPECT_NEAR(page->screenMatrix().apply({0, 0}).x, width / 2, 1.0f) << "the page lands centred";
  }
}

TEST_F(MenuScene, LevelMenuFollowsTheFingerAndSettlesWhenTheTouchIsLost) {
  load("LevelMenu");
  auto* menu = world_.findComponent<game::LevelMenu>();
  SceneObject* first = menu->groups[0].get();
  input_.injectPointer(engine::TouchPhase::Began, {640, 360});
  run(1 / 60.0f);
  for (int x = 620; x >= 540; x -= 20) {
    input_.injectPointer(engine::TouchPhase::Moved, {static_cast<float>(x), 360});
    run(1 / 60.0f);
  }
  EXPECT_LT(first->transform().localPosition().x, -40.0f) << "the pages follow the finger";
  EXPECT_TRUE(menu->isMoving);
  input_.reset();  // focus lost in mid-drag: the touch is gone without a release
  run(0.5f);
  EXPECT_EQ(menu->page, 1) << "settled on the page the drag was heading for";
  EXPECT_FALSE(menu->isMoving);
}

TEST_F(MenuScene, LevelMenuBuildsTheGridFromSavedProgress) {
  auto& prefs = engine::Prefs::instance();
  prefs.setInt("levelPassed", 9);
  prefs.setInt("levelStar_1", 3);
  prefs.setInt("levelStar_9", 2);
  load("LevelMenu");
  auto* menu = world_.findComponent<game::LevelMenu>();
  ASSERT_EQ(menu->gContainer.size(), 3u);
  // Levels 1 to 8 on the first page, 9 to 16 on the second, 17 alone on the third.
  EXPECT_EQ(find("level9")->parent(), menu->gContainer[1].get());
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(find("level1/star" + std::to_string(k))->getComponent<engine::UIImage>()->enabled(), true);
  EXPECT_FALSE(find("level9/star3")->getComponent<engine::UIImage>()->enabled());
  EXPECT_EQ(world_.findAny("level10"), nullptr) << "level 10 is locked and keeps the template's name";
  SceneObject* last = menu->gContainer[2]->children().back().get();
  EXPECT_EQ(last->name(), "levelButton");
  EXPECT_FALSE(last->getComponentInChildren<engine::UIText>(true)->enabled());
  EXPECT_TRUE(last->findChild("lock")->getComponent<engine::UIImage>()->enabled());
}

TEST_F(MenuScene, ContinueStartsTheFurthestOpenLevel) {
  const std::pair<int, int> cases[] = {{0, 1}, {2, 2}, {9, 9}, {17, 17}, {25, 17}};
  for (auto [passed, reached] : cases) {
    // A level whose scene is not built yet is skipped for the last one before it that is there.
    int level = reached;
    while (level > 1 && !game::GameData::hasLevelScene(level)) --level;
    engine::Prefs::instance().setInt("levelPassed", passed);
    load("LevelMenu");
    world_.findComponent<game::LevelMenu>()->continueLevel();
    EXPECT_EQ(game::GameData::getInstance().cLevel, level) << "levelPassed " << passed;
    run(1.1f);  // the fade, then the load (a level not built yet leaves its name in the error)
    std::string want = "level" + std::to_string(level);
    EXPECT_TRUE(world_.sceneName() == want || world_.lastSceneError().find(want + ".json") != std::string::npos)
        << "levelPassed " << passed << ": " << world_.sceneName() << " / " << world_.lastSceneError();
  }
}

TEST_F(MenuScene, SettingsStopAndRestartTheMusicAndStoreTheChoices) {
  load("mainMenu");
  auto& gm = game::GameManager::getInstance();
  ASSERT_TRUE(gm.bgMusic);
  EXPECT_TRUE(gm.bgMusic->isPlaying());
  find("PanelSetting")->setActive(true);
  run(0.4f);
  auto* music = find("ToggleMusic")->getComponent<engine::Toggle>();
  auto* sfx = find("ToggleSfx")->getComponent<engine::Toggle>();
  auto* slider = find("Slider")->getComponent<engine::Slider>();
  ASSERT_TRUE(music->isOn);

  music->setIsOn(false);
  EXPECT_FALSE(gm.bgMusic->isPlaying());
  EXPECT_EQ(engine::Prefs::instance().getInt("sound"), 1);
  EXPECT_EQ(game::GameData::getInstance().isSoundOn, 1);
  music->setIsOn(true);
  ASSERT_TRUE(gm.bgMusic);
  EXPECT_TRUE(gm.bgMusic->isPlaying());
  EXPECT_EQ(engine::Prefs::instance().getInt("sound"), 0);

  slider->setValue(0.25f);
  EXPECT_FLOAT_EQ(engine::Prefs::instance().getFloat("volume"), 0.25f);
  EXPECT_FLOAT_EQ(gm.bgMusic->volume, 0.25f);

  sfx->setIsOn(false);
  EXPECT_EQ(engine::Prefs::instance().getInt("sfx"), 1);
  EXPECT_TRUE(gm.currentSFX.empty());
  music->setIsOn(false);

  // Closed and opened again, the panel shows what was stored.
  find("PanelSetting/bg/btnNo")->getComponent<engine::Button>()->click();
  run(0.4f);
  EXPECT_FALSE(find("PanelSetting")->activeSelf());
  find("PanelSetting")->setActive(true);
  EXPECT_FALSE(music->isOn);
  EXPECT_FALSE(sfx->isOn);
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);
  EXPECT_EQ(find("ToggleMusic")->getComponent<engine::UIImage>()->sprite, "ui/toggle_off");
  EXPECT_EQ(find("ToggleSfx")->getComponent<engine::UIImage>()->sprite, "ui/toggle_off");
  music->setIsOn(true);
  EXPECT_EQ(find("ToggleMusic")->getComponent<engine::UIImage>()->sprite, "ui/toggle_on");
  sfx->setIsOn(true);
}

TEST_F(MenuScene, DesktopServicesSignInAndShowTheStoredScores) {
  game::installDesktopServices();
  auto& prefs = engine::Prefs::instance();
  prefs.setInt("levelScore_1", 590);
  prefs.setInt("levelStar_1", 3);
  prefs.setInt("levelScore_4", 420);
  prefs.setInt("levelStar_4", 1);
  load("mainMenu");
  auto& gm = game::GameManager::getInstance();
  EXPECT_TRUE(gm.isAuthored);
  EXPECT_FALSE(gm.ads().isReady(gm.rewardPlacementId)) << "no advert is ever ready on the desktop";

  EXPECT_FALSE(find("PanelLeaderboard")->activeSelf());
  gm.ShowLeaderboard();
  ASSERT_TRUE(find("PanelLeaderboard")->activeInHierarchy());
  EXPECT_EQ(textOf("PanelLeaderboard/bg/total"), "1010");
  EXPECT_EQ(textOf("row1/score"), "590");
  EXPECT_EQ(textOf("row2/score"), "-");
  EXPECT_EQ(textOf("row17/level"), "17");
  EXPECT_TRUE(find("row1/star3")->getComponent<engine::UIImage>()->enabled());
  EXPECT_TRUE(find("row4/star1")->getComponent<engine::UIImage>()->enabled());
  EXPECT_FALSE(find("row4/star2")->getComponent<engine::UIImage>()->enabled());
  find("PanelLeaderboard/bg/btnClose")->getComponent<engine::Button>()->click();
  EXPECT_FALSE(find("PanelLeaderboard")->activeSelf());

  // A scene without the screen shows nothing.
  load("LevelMenu");
  engine::LogCapture log;
  gm.ShowLeaderboard();
  EXPECT_TRUE(log.contains("no leaderboard screen"));
}

TEST_F(MenuScene, StoreButtonsOpenOnlyConfiguredLinks) {
  auto& links = engine::LinkOpener::instance();
  links.setRecording(true);
  links.clearOpened();
  links.set("review", "https://store.example.org/app/1000000000?action=write-review");
  links.set("moreGames", "");
  load("mainMenu");
  // Only the configured store button is shown, and the row closes up to the right.
  EXPECT_TRUE(find("btnReview")->activeSelf());
  EXPECT_FALSE(find("btnMore")->activeSelf());
  EXPECT_EQ(find("btnReview")->getComponent<engine::RectTransform>()->anchoredPosition().x,
            find("btnMore")->getComponent<engine::RectTransform>()->anchoredPosition().x);
  find("btnReview")->getComponent<engine::Button>()->click();
  find("btnMore")->getComponent<engine::Button>()->click();
  ASSERT_EQ(links.opened().size(), 1u);
  EXPECT_EQ(links.opened()[0], "https://store.example.org/app/1000000000?action=write-review");
  links.clear();
  links.clearOpened();
}

}  // namespace

namespace {

// The quit question's "yes" ends the game: the window's loop sees it as a close.
TEST_F(MenuScene, QuitQuestionYesAsksTheGameToEnd) {
  load("mainMenu");
  SceneObject* quit = find("PanelQuit");
  ASSERT_NE(quit, nullptr);
  EXPECT_FALSE(quit->activeSelf());
  quit->setActive(true);
  find("PanelQuit/panel/btnNo")->getComponent<engine::Button>()->click();
  EXPECT_FALSE(quit->activeSelf());
  EXPECT_FALSE(engine::Window::quitWasRequested());
  quit->setActive(true);
  find("PanelQuit/panel/btnYes")->getComponent<engine::Button>()->click();
  EXPECT_TRUE(engine::Window::quitWasRequested());
}

}  // namespace

namespace {

// The main menu's girl walks with her walk cycle, facing the way she goes, and never behind the
// buttons on the right: watched over two of her loops.
TEST_F(MenuScene, MainMenuGirlStepsThroughHerWalkAndKeepsClearOfTheButtons) {
  load("mainMenu");
  SceneObject* girl = find("girlwalk");
  SceneObject* start = find("btnStart");
  ASSERT_TRUE(girl && start);
  auto* img = girl->getComponent<engine::UIImage>();
  auto* rt = girl->getComponent<engine::RectTransform>();
  auto* startRt = start->getComponent<engine::RectTransform>();
  std::set<std::string> frames;
  int walking = 0;
  float lastX = 0;
  bool facedLeft = false;
  for (int i = 0; i < 60 * 40; ++i) {
    world_.frame(1.0f / 60.0f);
    if (!girl->activeInHierarchy()) continue;
    ++walking;
    frames.insert(img->sprite);
    engine::Rect g = rt->screenRect(), b = startRt->screenRect();
    float x = g.x;  // screen pixels; a jump to where a walk starts is no step
    // Each step against the way she faced when it began (a jump to where a walk starts is no step).
    const int dir = std::abs(x - lastX) < 30 ? (x < lastX ? -1 : x > lastX ? 1 : 0) : 0;
    if (walking > 1 && dir != 0) {
      EXPECT_EQ(dir < 0, facedLeft) << "she faces the way she walks, at frame " << i;
    }
    lastX = x;
    facedLeft = girl->transform().localScale().x < 0;
    // The visible figure is the middle half of her picture.
    EXPECT_LT(g.x + g.w * 0.75f, b.x) << "she walks behind the play button at frame " << i;
  }
  EXPECT_GT(walking, 60);
  EXPECT_GE(frames.size(), 3u) << "a walk cycle, not one still picture";
}

}  // namespace
