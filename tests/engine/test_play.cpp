/*
 * Follows play scripts from text to verdict: a line is split into words, lines and included files
 * are parsed into a Script of commands, and a Runner carries these out against a World. A run
 * gives kPassed, kFailed when an expectation does not hold, or kScriptError when the script cannot
 * be carried out. Within one PlayRun test the world and the output stream last across run() calls,
 * so frame counts and text add up until cleared. Hooks are registered outside the Runner, so tests
 * that add them remove them again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/play/play.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::play;

namespace {

// Uses EXPECT because ASSERT works only in functions that return void. After a failed parse the
// caller still gets s as parse left it.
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
  // q runs parallel to w and marks the quoted words, which lets a quoted word be told from a bare
  // keyword. Escaped quotes become plain ones and the trailing comment is dropped.
  ASSERT_TRUE(splitWords("  expect text title \"Hello \\\"you\\\"\"  # comment", w, q));
  EXPECT_EQ(w, (std::vector<std::string>{"expect", "text", "title", "Hello \"you\""}));
  EXPECT_EQ(q, (std::vector<bool>{false, false, false, true}));
  ASSERT_TRUE(splitWords("tap bubble/#2", w, q));
  EXPECT_EQ(w.back(), "bubble/#2");
  // Quotes that open inside a word protect its blank but stay in the text, unlike quotes around a
  // whole word. The comparison also shows that each call replaces the old contents of w.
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
waitfor active girl
waitfor text title "max" max 2.5
dragpath sponge dirt1 dirt2 dirt3
stroke a b c
strokeat 10 20 30 40 50 60
allow error "no such clip"
expect exists girl/shadow
expect missing girl/hat
expect color girl #ff8000     # colours are words, not comments
expect color girl #ff800080 4
)");
  ASSERT_EQ(s.commands.size(), 45u);
  EXPECT_EQ(s.commands[0].line, 2);
  EXPECT_EQ(s.commands[0].verb, "seed");
  // Index 33 is the first if. Its condition goes into args, and the command after the colon is
  // nested in then.
  const Command& iff = s.commands[33];
  EXPECT_EQ(iff.verb, "if");
  EXPECT_EQ(iff.args, (std::vector<std::string>{"active", "btnNext"}));
  ASSERT_TRUE(iff.then);
  EXPECT_EQ(iff.then->verb, "tap");
  EXPECT_EQ(iff.then->args, std::vector<std::string>{"btnNext"});
  EXPECT_EQ(s.commands[34].args, (std::vector<std::string>{"text", "t", "a:b"}));
  EXPECT_EQ(s.commands[34].then->verb, "expect");
  EXPECT_FALSE(s.commands[35].maxSeconds);
  EXPECT_EQ(s.commands[36].args, (std::vector<std::string>{"text", "title", "max"}));  // a quoted "max" is text
  // A bare max with a number after it is taken out of args and becomes the limit. Without one, as
  // in the command before, maxSeconds stays unset.
  EXPECT_EQ(s.commands[36].maxSeconds, 2.5);
  EXPECT_EQ(s.commands[43].args, (std::vector<std::string>{"color", "girl", "#ff8000"}));
  EXPECT_EQ(s.commands[44].args.size(), 4u);
}

TEST(PlayParse, MalformedLinesNameTheFileAndLine) {
  // Each row pairs a script with a piece of text its error must contain. Pieces that start with
  // bad.play:N pin the line too, while shorter ones leave the other wording free.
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
      {"waitfor", "missing condition"},
      {"waitfor active girl max", "takes 1 argument"},
      {"waitfor active girl max soon", "'soon' is not a number"},
      {"waitfor won max 0", "above 0"},
      {"waitfor won max 9999", "at most 600 s"},
      {"dragpath sponge", "at least 2"},
      {"stroke a", "at least 2"},
      {"strokeat 1 2 3", "at least 4"},
      {"strokeat 1 2 3 4 5", "odd count"},
      {"allow warning x", "only 'allow error TEXT'"},
      {"expect color girl red", "is not a colour"},
      {"expect color girl #ff80", "takes 2 or 3 arguments"},  // too short to be a colour: a comment
      {"expect color girl #ff8000 -1", "cannot be negative"},
      {"expect exists", "takes 1 argument"},
      {"if won: include x.play", "on a line of its own"},
      {"include", "'include FILE' takes 1 argument"},
      {"include nowhere.play", "bad.play:1: cannot read the included script 'nowhere.play'"},
  };
  for (auto& c : cases) EXPECT_NE(parseError(c.text).find(c.fragment), std::string::npos) << c.text << " -> " << parseError(c.text);
}

TEST(PlayInclude, IncludedLinesKeepTheirFileAndLine) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  auto write = [&](const std::string& name, const std::string& text) {
    std::filesystem::create_directories((dir.path / name).parent_path());
    std::ofstream(dir.path / name) << text;
    return (dir.path / name).string();
  };
  // _deeper.play is named without its folder, because an include is looked up beside the file that
  // contains it.
  write("common/_open.play", "seed 3\ninclude _deeper.play\n");
  write("common/_deeper.play", "\nexpect won\n");
  std::string main = write("main.play", "include common/_open.play\nexpect failed\n");
  Script s;
  std::string error;
  ASSERT_TRUE(parseFile(main, s, error)) << error;
  // An include leaves no command of its own, so seed, expect won and expect failed remain.
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.commands[0].file, (dir.path / "common/_open.play").string());
  EXPECT_EQ(s.commands[1].file, (dir.path / "common/_deeper.play").string());
  EXPECT_EQ(s.commands[1].line, 2);
  EXPECT_EQ(s.commands[2].file, "");  // the script's own line
  EXPECT_EQ(s.commands[2].line, 2);

  // A failed expectation in an included line names that file.
  World world;
  world.makeCurrent();
  // With won false and failed true, only the line in _deeper.play fails. The later expect failed
  // passes and prints nothing.
  registerCondition("won", [] { return false; });
  registerCondition("failed", [] { return true; });
  std::ostringstream out;
  Runner r(world, out);
  EXPECT_EQ(r.run(s), kFailed);
  EXPECT_EQ(out.str(), (dir.path / "common/_deeper.play").string() + ":2: expected won, got failed\n");
  // A null hook removes the entry. WaitforLetsAnObjectAppearButNotForever needs won to be
  // unregistered, whichever test runs first.
  registerCondition("won", nullptr);
  registerCondition("failed", nullptr);

  // A wrong line in an included file names it; so do a cycle and a chain too deep.
  write("common/_bad.play", "tap\n");
  // m.play is never written: its name only tells parse in which folder to look up the include.
  EXPECT_FALSE(parse("include common/_bad.play\n", (dir.path / "m.play").string(), s, error));
  EXPECT_EQ(error, (dir.path / "common/_bad.play").string() + ":1: 'tap NAME' takes 1 argument, got 0");
  write("a.play", "include b.play\n");
  write("b.play", "\ninclude a.play\n");
  EXPECT_FALSE(parseFile((dir.path / "a.play").string(), s, error));
  EXPECT_NE(error.find("b.play:2: include cycle: "), std::string::npos) << error;
  // Builds a chain in which each file includes the next, up to d12. Starting at dN it holds 13 - N
  // files, so d5 gives 8 and d4 gives 9, one on each side of the limit.
  for (int i = 0; i < 12; ++i) write("d" + std::to_string(i) + ".play", "include d" + std::to_string(i + 1) + ".play\n");
  write("d12.play", "frames 1\n");
  EXPECT_FALSE(parseFile((dir.path / "d0.play").string(), s, error));
  EXPECT_NE(error.find("deeper than 8 files"), std::string::npos) << error;
  EXPECT_TRUE(parseFile((dir.path / "d5.play").string(), s, error)) << error;  // 8 files
  EXPECT_FALSE(parseFile((dir.path / "d4.play").string(), s, error));             // 9
}

TEST(PlayLanguage, LocalesMapToShortCodes) {
  // Encoding and @ suffixes make no difference in these rows. The region matters only for Chinese,
  // where TW and HK give zh-Hant.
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
  // Sets up the names the tests look for. The inactive panel is created first, so creation order
  // alone would pick the wrong one. box has an active child at index 0 and an inactive one at
  // index 1.
  void SetUp() override {
    world.makeCurrent();
    auto* a = world.createObject("panel");
    a->setActive(false);
    world.createObject("panel");  // active, created second
    auto* box = world.createObject("box");
    world.createObject("first", box);
    world.createObject("second", box)->setActive(false);
  }
  // Parses and runs text under the name s.play. A parse error is written to out and returned as
  // kScriptError, just like an error met while running. Each call uses a new Runner on the same
  // world.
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
  // A bare name reaches nested objects, and finds an inactive one when no active object has that
  // name.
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
  // An unknown object is a mistake in the script, not a failed expectation, hence the other exit
  // code.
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
  // ghost does not exist, so running the first expect would give kScriptError. Getting kFailed
  // shows that it was skipped.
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
  // Both lines are reported, because a failed expectation does not end the script.
  EXPECT_EQ(out.str(), "s.play:2: expected playing, got won\ns.play:3: expected stars 3, got 2\n");
  out.str("");
  EXPECT_EQ(run("expect locked\n"), kScriptError);  // the game registered no lock
  // This hook refers to the local won, so it must be gone before the test returns.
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
  // The collider's centre is now at x = 1 + 1 = 2, and 2 * 72 = 144.
  prop->addComponent<BoxCollider2D>()->offset = {1, 0};
  EXPECT_NEAR(r.screenPoint(*prop).x, 640 + 144, 0.5);

  auto* canvas = world.createObject("canvas");
  canvas->addComponent<Canvas>();
  auto* button = world.createObject("button", canvas);
  auto* rect = button->addComponent<RectTransform>();
  // From the screen centre at 640, 360 this gives 740, 310, so y grows upwards here as well.
  rect->setAnchoredPosition({100, -50});
  world.frame(1.0f / 60);
  EXPECT_NEAR(r.screenPoint(*button).x, 740, 0.5);
  EXPECT_NEAR(r.screenPoint(*button).y, 310, 0.5);
}

// Turns its object's first child on after `after` frames.
class ShowChildLater : public Component {
 public:
  int after = 0;
  void update() override {
    // Comparing for equality makes this fire once. The child count is checked because a timer can
    // have no children, as in the next test.
    if (++seen_ == after && object().childCount() > 0) object().child(0)->setActive(true);
  }

 private:
  int seen_ = 0;
};

TEST_F(PlayRun, WaitforAdvancesUntilTheConditionHoldsOrItsLimit) {
  auto* timer = world.createObject("timer");
  world.createObject("late", timer)->setActive(false);
  timer->addComponent<ShowChildLater>()->after = 30;
  EXPECT_EQ(run("waitfor active box/first\n"), kPassed);  // holds at once: no frame
  EXPECT_EQ(world.time().frameCount, 0);
  EXPECT_EQ(run("waitfor active timer/late max 1\n"), kPassed);
  // The child is switched on in the update of frame 30, and the wait ends there instead of using
  // all 60 frames of its limit.
  EXPECT_EQ(world.time().frameCount, 30);
  EXPECT_EQ(run("waitfor inactive timer/late max 0.5\nexpect active box/first\n"), kFailed);
  EXPECT_EQ(world.time().frameCount, 60);
  EXPECT_EQ(out.str(), "s.play:1: expected inactive timer/late within 0.5 s, got active\n");
}

TEST_F(PlayRun, WaitforLetsAnObjectAppearButNotForever) {
  auto* timer = world.createObject("timer");
  timer->addComponent<ShowChildLater>()->after = 1000;
  // exists has an answer for an absent object, so running out of time is a failure. active has
  // none, so below it becomes a script error.
  EXPECT_EQ(run("waitfor exists spawned max 0.2\n"), kFailed);
  EXPECT_EQ(out.str(), "s.play:1: expected exists spawned within 0.2 s, got no such object\n");
  out.str("");
  // An object still missing at the limit is a script error; a missing hook is one at once.
  EXPECT_EQ(run("waitfor active spawned max 0.2\n"), kScriptError);
  EXPECT_EQ(out.str(), "s.play:1: no object 'spawned' in scene '' (waited 0.2 s)\n");
  int before = world.time().frameCount;
  out.str("");
  // Waiting cannot make an unregistered hook appear, so the run ends before any frame advances.
  EXPECT_EQ(run("waitfor won\n"), kScriptError);
  EXPECT_EQ(world.time().frameCount, before);
  EXPECT_NE(out.str().find("registers no condition 'won'"), std::string::npos) << out.str();
}

TEST_F(PlayRun, ExistsAndMissingAreConditionsNotErrors) {
  EXPECT_EQ(run("expect exists box/first\nexpect missing box/third\nif exists box/third: tap box/third\n"
                "if missing box/third: expect exists box/third\n"),
            kFailed);
  EXPECT_EQ(out.str(), "s.play:4: expected exists box/third, got no such object\n");
}

TEST_F(PlayRun, ColorsReadTheTintOfSpritesAndImages) {
  auto* sprite = world.createObject("sprite");
  // Compared as bytes in hex: 0.5 * 255 = 127.5 rounds to 80, and 0.25 * 255 = 63.75 rounds to 40.
  sprite->addComponent<SpriteRenderer>()->setColor({1, 0.5f, 0, 0.25f});
  auto* canvas = world.createObject("canvas");
  canvas->addComponent<Canvas>();
  auto* image = world.createObject("image", canvas);
  image->addComponent<RectTransform>();
  image->addComponent<UIImage>()->setColor({0.2f, 0.4f, 0.6f, 1});
  // Six digits leave alpha out, so the sprite matches despite its alpha of 40. f0 and ff differ by
  // 15, which a tolerance of 16 accepts and the default does not.
  EXPECT_EQ(run("expect color sprite #ff8000\nexpect color sprite #ff800040\nexpect color image #336699\n"
                "expect color sprite #f08000 16\nexpect color sprite #f08000\nexpect color sprite #ff8000ff\n"
                "expect color box #ffffff\n"),
            kFailed);
  EXPECT_EQ(out.str(),
            "s.play:5: expected color sprite #f08000, got #ff8000\n"
            "s.play:6: expected color sprite #ff8000ff, got #ff800040\n"
            "s.play:7: expected color box #ffffff, got no sprite, image or other coloured component on 'box'\n");
}

// Logs `text` at `level` on its first update.
class LogOnce : public Component {
 public:
  LogLevel level = LogLevel::Error;
  std::string text;
  void update() override {
    if (!done_) logLine(level, text);
    done_ = true;
  }

 private:
  bool done_ = false;
};

TEST_F(PlayRun, AnErrorInTheLogFailsTheRunUnlessAllowed) {
  struct Case { const char* script; LogLevel level; int rc; const char* output; } cases[] = {
      {"expect exists box\nframes 2\n", LogLevel::Error, kFailed,
       "s.play:2: expected no error in the game's log (or 'allow error TEXT'), got [error] oops: boom\n"},
      {"allow error boom\nexpect logged boom\nframes 2\nexpect logged \"[error] oops: boom\"\n", LogLevel::Error,
       kFailed, "s.play:2: expected logged boom, got no such line\n"},  // not yet at line 2
      {"frames 2\nexpect logged \"[warn] oops\"\n", LogLevel::Warn, kPassed, ""},
      {"allow error bang\nframes 2\n", LogLevel::Error, kFailed, "s.play:2: expected no error"},
      {"frames 2\nallow error boom\n", LogLevel::Error, kFailed, "s.play:1: expected no error"},  // too late
      {"frames 2\n", LogLevel::Warn, kPassed, ""},
  };
  for (auto& c : cases) {
    out.str("");
    auto* logger = world.createObject("logger");
    auto* l = logger->addComponent<LogOnce>();
    l->level = c.level;
    l->text = "oops: boom";
    EXPECT_EQ(run(c.script), c.rc) << c.script;
    // rfind from position 0 tests whether out starts with the expected text, so a row may give
    // just the beginning. Any output starts with empty text, so silent rows get the exact check
    // below.
    EXPECT_EQ(out.str().rfind(c.output, 0), 0u) << c.script << " -> " << out.str();
    if (!*c.output) {
      EXPECT_EQ(out.str(), "") << c.script;
    }
    world.destroy(logger);
    world.frame(1.0f / 60);
  }
}

TEST_F(PlayRun, WaitAdvancesFramesOfOneSixtieth) {
  EXPECT_EQ(run("wait 0.5\nframes 3\n"), kPassed);
  // 0.5 s makes 30 frames and 3 more make 33, or 0.55 s of unscaled time.
  EXPECT_EQ(world.time().frameCount, 33);
  EXPECT_NEAR(world.time().unscaledTime, 33.0 / 60, 1e-4);
}

}  // namespace
