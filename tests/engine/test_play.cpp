#include <gtest/gtest.h>

#include <sstream>

#include "engine/physics/physics.h"
#include "engine/play/play.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::play;

namespace {

Script parsed(const std::string& text) {
  Script s;
  std::string error;
  EXPECT_TRUE(parse(text, "t.play", s, error)) << error;
  return s;
}

std::string parseError(const std::string& text) {
  Script s;
  std::string error;
  EXPECT_FALSE(parse(text, "bad.play", s, error)) << text;
  return error;
}

TEST(PlayWords, SplitsOnBlanksKeepsQuotesAndStopsAtComments) {
  std::vector<std::string> w;
  std::vector<bool> q;
  ASSERT_TRUE(splitWords("  expect text title \"Hello \\\"you\\\"\"  # comment", w, q));
  EXPECT_EQ(w, (std::vector<std::string>{"expect", "text", "title", "Hello \"you\""}));
  EXPECT_EQ(q, (std::vector<bool>{false, false, false, true}));
  ASSERT_TRUE(splitWords("tap bubble/#2", w, q));
  EXPECT_EQ(w.back(), "bubble/#2");
  ASSERT_TRUE(splitWords("pref name=\"a b\" coin=3", w, q));
  EXPECT_EQ(w, (std::vector<std::string>{"pref", "name=\"a b\"", "coin=3"}));
  ASSERT_TRUE(splitWords("expect text t \"two\\nlines\"", w, q));
  EXPECT_EQ(w.back(), "two\nlines");
  EXPECT_FALSE(splitWords("expect text t \"open", w, q));
}

TEST(PlayParse, ReadsEveryCommand) {
  Script s = parsed(R"(# a comment
seed 7
lang ja
pref coin=120 volume=0.5 name="Mia Li"
scene level1

wait 2.5
frames 3
tap btnStart
press GameUI/items/#0
release GameUI/items/#0
tapat 640 360
drag key door
dragby book 0 -1.5
swipe -300
tilt 0 -1 0
shake
key back
expect won
expect failed
expect playing
expect scene level1
expect active girl
expect inactive heart
expect visible girl
expect hidden heart
expect text title "Level 1"
expect pref coin 120
expect pref name "Mia Li"
expect sound slap
expect locked
expect unlocked
expect stars 3
expect score 590
screenshot out.png
if active btnNext: tap btnNext
if text t "a:b": expect sound pop
)");
  ASSERT_EQ(s.commands.size(), 35u);
  EXPECT_EQ(s.commands[0].line, 2);
  EXPECT_EQ(s.commands[0].verb, "seed");
  const Command& iff = s.commands[33];
  EXPECT_EQ(iff.verb, "if");
  EXPECT_EQ(iff.args, (std::vector<std::string>{"active", "btnNext"}));
  ASSERT_TRUE(iff.then);
  EXPECT_EQ(iff.then->verb, "tap");
  EXPECT_EQ(iff.then->args, std::vector<std::string>{"btnNext"});
  EXPECT_EQ(s.commands[34].args, (std::vector<std::string>{"text", "t", "a:b"}));
  EXPECT_EQ(s.commands[34].then->verb, "expect");
}

TEST(PlayParse, MalformedLinesNameTheFileAndLine) {
  struct Case { const char* text; const char* fragment; } cases[] = {
      {"scene a\njump 3", "bad.play:2: unknown command 'jump'"},
      {"wait", "bad.play:1: 'wait SECONDS' takes 1 argument"},
      {"wait soon", "is not a number"},
      {"wait -1", "negative"},
      {"frames 2.5", "not a whole number"},
      {"seed -3", "not a whole number"},
      {"tapat 10", "takes 2 arguments"},
      {"tilt 0 0 nan", "not a number"},
      {"key home", "unknown key 'home'"},
      {"expect", "missing condition"},
      {"expect winning", "unknown condition 'winning'"},
      {"expect text title", "takes 2 arguments"},
      {"expect pref coin lots", "is not an integer"},
      {"expect stars many", "is not a number"},
      {"pref coin", "is not KEY=VALUE"},
      {"pref coin=1x", "is not an integer"},
      {"screenshot out.jpg", "must end in .png"},
      {"if won tap x", "needs 'CONDITION: COMMAND'"},
      {"if won:", "missing command"},
      {"if won: fly", "unknown command 'fly'"},
      {"if bogus: tap x", "unknown condition 'bogus'"},
      {"expect text t \"unclosed", "unclosed quote"},
      {"\"tap\" x", "cannot be quoted"},
  };
  for (auto& c : cases) EXPECT_NE(parseError(c.text).find(c.fragment), std::string::npos) << c.text << " -> " << parseError(c.text);
}

TEST(PlayLanguage, LocalesMapToShortCodes) {
  struct Case { const char* locale; const char* code; } cases[] = {
      {"ja_JP.UTF-8", "ja"}, {"ko_KR", "ko"}, {"zh_CN.UTF-8", "zh"}, {"zh_TW.UTF-8", "zh-Hant"},
      {"zh_HK", "zh-Hant"}, {"fr_FR@euro", "fr"}, {"C", "en"}, {"POSIX", "en"}, {"", "en"}, {"en_GB", "en"},
  };
  for (auto& c : cases) EXPECT_EQ(languageFromLocale(c.locale), c.code) << c.locale;
  setDeviceLanguage("ko");
  EXPECT_EQ(deviceLanguage(), "ko");
  setDeviceLanguage("");
}

class PlayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    world.makeCurrent();
    auto* a = world.createObject("panel");
    a->setActive(false);
    world.createObject("panel");  // active, created second
    auto* box = world.createObject("box");
    world.createObject("first", box);
    world.createObject("second", box)->setActive(false);
  }
  int run(const std::string& text) {
    Script s;
    std::string error;
    if (!parse(text, "s.play", s, error)) {
      out << error << "\n";
      return kScriptError;
    }
    Runner r(world, out);
    return r.run(s);
  }
  World world;
  std::ostringstream out;
};

TEST_F(PlayRun, NamesFindActiveObjectsFirstAndWalkPaths) {
  SceneObject* p = Runner::findObject(world, "panel");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->activeSelf());
  EXPECT_EQ(Runner::findObject(world, "box/#1")->name(), "second");
  EXPECT_EQ(Runner::findObject(world, "box/first")->name(), "first");
  EXPECT_EQ(Runner::findObject(world, "second")->name(), "second");
  EXPECT_EQ(Runner::findObject(world, "box/#2"), nullptr);
  EXPECT_EQ(Runner::findObject(world, "nothing"), nullptr);
}

TEST_F(PlayRun, ExitCodesAndFailureLines) {
  EXPECT_EQ(run("expect active box/first\nexpect inactive box/second\n"), kPassed);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(run("frames 2\nexpect inactive box/first\nexpect active box/first\n"), kFailed);
  EXPECT_EQ(out.str(), "s.play:2: expected inactive box/first, got active\n");
  out.str("");
  EXPECT_EQ(run("expect active ghost\nexpect active box\n"), kScriptError);
  EXPECT_NE(out.str().find("s.play:1: no object 'ghost'"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("s.play:2"), std::string::npos);
  out.str("");
  EXPECT_EQ(run("scene nowhere\n"), kScriptError);  // this world has no scene builder
  EXPECT_NE(out.str().find("s.play:1: cannot load scene 'nowhere'"), std::string::npos) << out.str();
}

TEST_F(PlayRun, BothNamesOfAnAliasedSceneMatch) {
  world.addSceneAlias("MainMenu", "mainMenu");
  world.setSceneName("MainMenu");
  EXPECT_EQ(run("expect scene mainMenu\nexpect scene MainMenu\nexpect scene LevelMenu\n"), kFailed);
  EXPECT_EQ(out.str(), "s.play:3: expected scene LevelMenu, got MainMenu\n");
}

TEST_F(PlayRun, IfRunsItsCommandOnlyWhenTheConditionHolds) {
  EXPECT_EQ(run("if inactive box/first: expect active ghost\nif active box/first: expect inactive box/first\n"), kFailed);
  EXPECT_EQ(out.str(), "s.play:2: expected inactive box/first, got active\n");
}

TEST_F(PlayRun, GameConditionsAndValuesComeFromHooks) {
  bool won = false;
  registerCondition("won", [&] { return won; });
  registerCondition("failed", [] { return false; });
  registerValue("stars", [] { return 2.0; });
  EXPECT_EQ(run("expect playing\nexpect stars 2\n"), kPassed);
  won = true;
  EXPECT_EQ(run("expect won\nexpect playing\nexpect stars 3\n"), kFailed);
  EXPECT_EQ(out.str(), "s.play:2: expected playing, got won\ns.play:3: expected stars 3, got 2\n");
  out.str("");
  EXPECT_EQ(run("expect locked\n"), kScriptError);  // the game registered no lock
  registerCondition("won", nullptr);
  registerCondition("failed", nullptr);
  registerValue("stars", nullptr);
}

// The pointer goes to the collider's centre, else the UI rectangle's, else the position.
TEST_F(PlayRun, ScreenPointsPreferCollidersThenUIRectsThenPositions) {
  auto* cam = world.createObject("cam");
  cam->addComponent<Camera>();
  cam->setTag("MainCamera");
  auto* prop = world.createObject("prop");
  prop->transform().setPosition({1, 1, 0});
  std::ostringstream sink;
  Runner r(world, sink);
  EXPECT_NEAR(r.screenPoint(*prop).x, 640 + 72, 0.5);  // 720 px / 10 units = 72 px a unit
  EXPECT_NEAR(r.screenPoint(*prop).y, 360 + 72, 0.5);
  prop->addComponent<BoxCollider2D>()->offset = {1, 0};
  EXPECT_NEAR(r.screenPoint(*prop).x, 640 + 144, 0.5);

  auto* canvas = world.createObject("canvas");
  canvas->addComponent<Canvas>();
  auto* button = world.createObject("button", canvas);
  auto* rect = button->addComponent<RectTransform>();
  rect->setAnchoredPosition({100, -50});
  world.frame(1.0f / 60);
  EXPECT_NEAR(r.screenPoint(*button).x, 740, 0.5);
  EXPECT_NEAR(r.screenPoint(*button).y, 310, 0.5);
}

TEST_F(PlayRun, WaitAdvancesFramesOfOneSixtieth) {
  EXPECT_EQ(run("wait 0.5\nframes 3\n"), kPassed);
  EXPECT_EQ(world.time().frameCount, 33);
  EXPECT_NEAR(world.time().unscaledTime, 33.0 / 60, 1e-4);
}

}  // namespace
