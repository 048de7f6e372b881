// The monkey: plays every scene of the game with random input and watches for what must never
// happen. For each scene and seed it starts the game the way the headless app does, loads the scene
// and, for LW_MONKEY_SECONDS of game time (default 60), injects random taps, presses, releases,
// drags (item-bar slots onto objects too), swipes, back keys, tilts, shakes and bursts of events at
// random screen points and at the screen points of random objects (active ones preferred). When the
// game loads another scene it keeps playing there. For the levels that have a win script
// (tests/play/LEVEL/win.play), a second run plays that script first and lets the monkey loose on
// the win panel and beyond.
//
// It fails on: an exception out of a frame, a frame that does not advance the clock or takes far
// too long, an error logged by the game, a scene load that fails, the global input lock held for
// more than 10 s of real time while the level is neither won nor failed and no modal panel is open
// (a modal panel stops game time), a frame that cannot be rendered, and a screen that stays blank
// (one colour: a fade to black that never ends) for seconds. A sanitizer build adds
// memory errors. Each failure prints the scene, the seed and the last actions, and the run can be
// repeated alone: LW_MONKEY_SCENES=level1 LW_MONKEY_SEEDS=2 test_monkey.
//
// Environment: LW_MONKEY_SECONDS (game seconds per scene and seed), LW_MONKEY_SEEDS (comma list,
// default 1,2,3), LW_MONKEY_SCENES (comma list, default every scene but the test-only ones).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/play/play.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/services/services.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/UIItemBar.h"

namespace fs = std::filesystem;
using engine::TouchPhase;
using engine::Vec2;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr double kLockLimit = 10.0;        // real seconds the input lock may stay set
constexpr double kSlowFrameSeconds = 5.0;  // wall seconds one frame may take (sanitizers included)
constexpr int kBlankSeconds = 4;           // longer than any fade

std::string assetRoot() {
  const char* env = std::getenv("LW_ASSETS");
  return env && *env ? env : std::string(LW_SOURCE_DIR) + "/assets";
}

std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> out;
  std::stringstream in(text ? text : "");
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

double monkeySeconds() {
  const char* env = std::getenv("LW_MONKEY_SECONDS");
  double s = env && *env ? std::strtod(env, nullptr) : 60.0;
  return s > 0 ? s : 60.0;
}

std::vector<unsigned> monkeySeeds() {
  std::vector<unsigned> seeds;
  for (auto& s : splitList(std::getenv("LW_MONKEY_SEEDS"))) seeds.push_back(static_cast<unsigned>(std::stoul(s)));
  if (seeds.empty()) seeds = {1, 2, 3};
  return seeds;
}

// Scenes that only tests load (the build's LW_TEST_ONLY_SCENES); some need test-only components.
const std::set<std::string>& testOnlyScenes() {
  static const std::set<std::string> names = [] {
    auto list = splitList(LW_TEST_ONLY_SCENES);
    return std::set<std::string>(list.begin(), list.end());
  }();
  return names;
}

std::vector<std::string> monkeyScenes() {
  std::vector<std::string> scenes = splitList(std::getenv("LW_MONKEY_SCENES"));
  if (!scenes.empty()) return scenes;
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(fs::path(assetRoot()) / "scenes", ec)) {
    if (entry.path().extension() != ".json") continue;
    std::string name = entry.path().stem().string();
    if (!testOnlyScenes().count(name)) scenes.push_back(name);
  }
  std::sort(scenes.begin(), scenes.end());
  return scenes;
}

// The game as the app starts it headless (the shared engine::Runtime), on a data folder of its
// own, with the shared game state back at its defaults as in a fresh process.
struct HeadlessGame {
  engine::TempDir data;
  std::unique_ptr<engine::Runtime> runtime;
  engine::World& world;
  engine::Input& input;

  explicit HeadlessGame(unsigned seed)
      : runtime(start(data, seed)), world(runtime->world), input(runtime->input) {}

 private:
  static std::unique_ptr<engine::Runtime> start(const engine::TempDir& data, unsigned seed) {
    engine::Assets::instance().setRoot(assetRoot());
    game::GameData& gd = game::GameData::getInstance();
    gd.islock = gd.isWin = gd.isFail = false;
    gd.itemPicked.clear();
    auto rt = std::make_unique<engine::Runtime>(
        engine::RuntimeConfig{.dataDir = data.path, .seed = seed, .silent = true, .recordLinks = true});
    engine::Prefs::instance().deleteAll();
    return rt;
  }
};

// One run of the monkey over one scene with one seed. Collects failures as text.
class Monkey {
 public:
  Monkey(HeadlessGame& g, unsigned seed) : g_(g), rng_(seed), runner_(g.world, sink_) {}

  std::vector<std::string> failures;
  // Called before and after every frame, ahead of the checks (the self-checks plant faults with it).
  std::function<void(engine::World&)> aroundFrame;
  int wins = 0, fails = 0, returns = 0;

  // Plays `scene` for `seconds` of game time; with `acting` false it only watches the frames go by.
  void play(const std::string& scene, double seconds, bool acting = true) {
    if (!g_.world.loadSceneNow(scene)) {
      fail("cannot load scene '" + scene + "': " + g_.world.lastSceneError());
      return;
    }
    keepPlaying(seconds, acting);
  }

  // Goes on from wherever the game is now (after a script brought it there).
  void keepPlaying(double seconds, bool acting = true) {
    start_ = g_.world.sceneName();
    lastError_ = g_.world.lastSceneError();
    sceneName_ = sceneName0_ = g_.world.sceneName();
    note("scene " + sceneName_);
    const long long total = framesRun_ + static_cast<long long>(seconds * 60.0);
    long long nextShot = framesRun_ + 20 * 60;
    while (framesRun_ < total && failures.size() < 5) {
      if (acting) act();
      else frames(30);
      // A monkey soon leaves a level by the back key or a menu button; after a while elsewhere it
      // comes back, so that most of the time is spent in the scene under test. It comes back the
      // way a player can: by starting the game again at that scene (`--scene`), so with the time
      // scale and the shared flags as a new process has them. Loading the scene under a panel
      // that had stopped time is no route of the game, and its frozen screens were no fault of it.
      if (g_.world.sceneName() != sceneName0_ && framesRun_ - enteredAt_ > 15 * 60 && !g_.world.sceneLoadPending()) {
        note("back to " + sceneName0_ + " (the game started again there)");
        ++returns;
        restartAt(sceneName0_);
      }
      if (framesRun_ >= nextShot || blankCheck_) {
        renderAndLook();
        nextShot = framesRun_ + 20 * 60;
      }
    }
    renderAndLook();
  }

  std::string scenesSeen() const {
    std::string s;
    for (auto& n : visited_) s += (s.empty() ? "" : " ") + n;
    return s;
  }

 private:
  // ---- what the monkey does ------------------------------------------------------------------

  void restartAt(const std::string& scene) {
    g_.world.time().timeScale = 1.0f;
    g_.input.reset();
    game::GameData& gd = game::GameData::getInstance();
    gd.islock = gd.isWin = gd.isFail = false;
    gd.itemPicked.clear();
    g_.world.loadScene(scene);
    frames(1);
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  // Now and then off the screen: a finger that slides past the edge.
  Vec2 randomScreenPoint() {
    Vec2 size = g_.input.screenSize();
    if (chance(0.05)) return {uniform(-0.5f, 1.5f) * size.x, uniform(-0.5f, 1.5f) * size.y};
    return {uniform(0, size.x), uniform(0, size.y)};
  }

  // Objects worth touching: active ones with a collider or a UI rectangle first.
  engine::SceneObject* randomObject(std::string* name) {
    std::vector<engine::SceneObject*> touchable, active, all;
    g_.world.forEachObject([&](engine::SceneObject& o) {
      if (o.destroyed()) return;
      all.push_back(&o);
      if (!o.activeInHierarchy()) return;
      active.push_back(&o);
      if (o.getComponent<engine::Collider2D>() || o.getComponent<engine::RectTransform>()) touchable.push_back(&o);
    });
    std::vector<engine::SceneObject*>* from = &all;
    double r = uniform(0, 1);
    if (r < 0.75 && !touchable.empty()) from = &touchable;
    else if (r < 0.92 && !active.empty()) from = &active;
    if (from->empty()) return nullptr;
    engine::SceneObject* o = (*from)[pick(static_cast<int>(from->size()))];
    if (name) *name = o->path();
    return o;
  }

  // A point on screen: an object's (as the play scripts aim) or anywhere.
  Vec2 target(std::string& what) {
    if (chance(0.8)) {
      if (auto* o = randomObject(&what)) {
        Vec2 p = runner_.screenPoint(*o);
        if (std::isfinite(p.x) && std::isfinite(p.y)) return p;
      }
    }
    Vec2 p = randomScreenPoint();
    what = "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")";
    return p;
  }

  void pointer(TouchPhase phase, Vec2 screen) { g_.input.injectPointer(phase, g_.input.screenToWindow(screen)); }

  void path(Vec2 from, Vec2 to, int steps) {
    pointer(TouchPhase::Began, from);
    frames(1);
    for (int i = 1; i <= steps && ok(); ++i) {
      pointer(TouchPhase::Moved, from + (to - from) * (float(i) / float(steps)));
      frames(1);
    }
    pointer(TouchPhase::Ended, to);
    frames(1);
  }

  engine::SceneObject* randomFilledSlot() {
    auto* bar = game::UIItemBar::find(g_.world);
    if (!bar) return nullptr;
    std::vector<engine::SceneObject*> filled;
    for (auto& ref : game::GameData::getInstance().itemPicked)
      if (auto* item = ref.get())
        if (auto* slot = bar->slotHolding(item)) filled.push_back(slot);
    return filled.empty() ? nullptr : filled[pick(static_cast<int>(filled.size()))];
  }

  void act() {
    std::string what, to;
    int kind = pick(100);
    if (kind < 30) {  // tap
      Vec2 p = target(what);
      note("tap " + what);
      pointer(TouchPhase::Began, p);
      frames(1 + pick(3));
      pointer(TouchPhase::Ended, p);
      frames(1);
    } else if (kind < 38) {  // press, hold, release elsewhere or in place
      Vec2 p = target(what);
      Vec2 q = chance(0.5) ? p : target(to);
      note("press " + what + " hold, release " + (to.empty() ? "there" : to));
      pointer(TouchPhase::Began, p);
      frames(5 + pick(90));
      pointer(TouchPhase::Ended, q);
      frames(1);
    } else if (kind < 41) {  // a lone release or a lone move
      Vec2 p = target(what);
      bool release = chance(0.5);
      note(std::string(release ? "release " : "move ") + what);
      pointer(release ? TouchPhase::Ended : TouchPhase::Moved, p);
      frames(1);
    } else if (kind < 53) {  // drag an item from the bar onto something
      engine::SceneObject* slot = randomFilledSlot();
      Vec2 q = target(to);
      if (slot) {
        note("drag slot " + slot->path() + " to " + to);
        path(runner_.screenPoint(*slot), q, 4 + pick(20));
      } else {
        Vec2 p = target(what);
        note("drag " + what + " to " + to);
        path(p, q, 4 + pick(20));
      }
    } else if (kind < 63) {  // drag anything to anything
      Vec2 p = target(what);
      Vec2 q = chance(0.5) ? target(to) : randomScreenPoint();
      note("drag " + what + " to " + (to.empty() ? "a point" : to));
      path(p, q, 2 + pick(30));
    } else if (kind < 69) {  // swipe
      Vec2 size = g_.input.screenSize();
      Vec2 mid{uniform(0.2f, 0.8f) * size.x, uniform(0.2f, 0.8f) * size.y};
      float dx = uniform(-0.6f, 0.6f) * size.x;
      note("swipe " + std::to_string(int(dx)));
      path(mid, mid + Vec2{dx, uniform(-40, 40)}, 3 + pick(12));
    } else if (kind < 70) {  // back key
      note("back");
      g_.input.pressBack();
      frames(1);
    } else if (kind < 77) {  // tilt
      engine::Vec3 a{uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f), uniform(-1.2f, 0.2f)};
      if (chance(0.3)) a = engine::kRestingAcceleration;
      note("tilt " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(a.z));
      g_.input.setAcceleration(a);
      frames(1);
    } else if (kind < 81) {  // shake
      note("shake");
      g_.input.shake();
      frames(4);
    } else if (kind < 85) {  // a burst: several presses and releases before one frame
      int n = 2 + pick(8);
      note("burst of " + std::to_string(n));
      for (int i = 0; i < n; ++i) {
        Vec2 p = target(what);
        pointer(TouchPhase::Began, p);
        if (chance(0.5)) pointer(TouchPhase::Moved, randomScreenPoint());
        pointer(TouchPhase::Ended, p);
        if (chance(0.2)) g_.input.pressBack();
      }
      frames(1);
    } else {  // let the game run: animations, routines, timers
      int n = 10 + pick(180);
      note("wait " + std::to_string(n) + " frames");
      frames(n);
    }
  }

  // ---- what the monkey watches ---------------------------------------------------------------

  bool ok() const { return failures.size() < 5; }

  void frames(int n) {
    for (int i = 0; i < n && ok(); ++i) step();
  }

  void step() {
    engine::World& w = g_.world;
    long long before = w.time().frameCount;
    auto t0 = std::chrono::steady_clock::now();
    if (aroundFrame) aroundFrame(w);
    try {
      w.frame(kFrame);
    } catch (const std::exception& e) {
      fail(std::string("exception out of a frame: ") + e.what());
    } catch (...) {
      fail("unknown exception out of a frame");
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (aroundFrame) aroundFrame(w);
    ++framesRun_;
    if (w.time().frameCount != before + 1)
      fail("the frame clock did not advance (" + std::to_string(before) + " -> " +
           std::to_string(w.time().frameCount) + ")");
    if (wall > kSlowFrameSeconds) fail("one frame took " + std::to_string(wall) + " s");

    for (; logSeen_ < log_.lines.size(); ++logSeen_) {
      const std::string& line = log_.lines[logSeen_];
      // (A failed scene load is reported once, below, with what follows it.)
      if (line.rfind("error:", 0) == 0 && line.find("' not loaded: ") == std::string::npos)
        fail("the game logged " + line);
    }
    if (w.lastSceneError() != lastError_) {
      lastError_ = w.lastSceneError();
      // A level this build does not have yet (the next-level button after the last one built) is
      // a gap in the content, not a fault, as long as the game opened its fallback menu instead.
      static const std::regex unbuiltLevel(R"(^scenes/level[0-9]+\.json: no such scene file)");
      bool recovered = std::regex_search(lastError_, unbuiltLevel) && w.sceneName() == "LevelMenu";
      if (!lastError_.empty() && recovered) {
        note("a level not built yet: " + lastError_ + "; the level menu opened");
      } else if (!lastError_.empty()) {
        fail("a scene load failed: " + lastError_);
        blankCheck_ = true;  // what does the player see now?
      }
    }
    if (w.sceneName() != sceneName_) {
      sceneName_ = w.sceneName();
      visited_.insert(sceneName_);
      note("now in scene " + sceneName_);
      enteredAt_ = framesRun_;
      lockedSince_ = -1;  // a lock left by the previous scene counts only where it matters
    }

    const game::GameData& gd = game::GameData::getInstance();
    if (gd.isWin && !wasWon_) ++wins;
    if (gd.isFail && !wasFailed_) ++fails;
    wasWon_ = gd.isWin;
    wasFailed_ = gd.isFail;
    // The lock matters only while a level runs (its controller is there); menus never read it.
    bool excused = !gd.main || gd.isWin || gd.isFail || w.time().timeScale == 0.0f || waitingBox(w);
    double now = w.time().unscaledTime;
    if (!gd.islock || excused) {
      lockedSince_ = -1;
    } else if (lockedSince_ < 0) {
      lockedSince_ = now;
    } else if (now - lockedSince_ > kLockLimit && !lockReported_) {
      lockReported_ = true;
      fail("the input lock has been set for " + std::to_string(now - lockedSince_) +
           " s (level neither won nor failed, no modal panel)");
    }
  }

  // A modal panel that does not stop time: a box on screen (the tutorial's) that holds the "next"
  // button the player must press to go on ("btnNext1", "btnNext3", ...).
  static bool waitingBox(engine::World& w) {
    bool found = false;
    w.forEachObject(
        [&](engine::SceneObject& o) {
          const std::string& n = o.name();
          if (!found && n.size() > 7 && n.rfind("btnNext", 0) == 0 && std::isdigit(static_cast<unsigned char>(n[7])) &&
              o.activeInHierarchy())
            found = true;
        },
        false);
    return found;
  }

  // Renders the frame; false when it cannot be rendered. `blank` tells whether every pixel is the
  // same (a screen covered by a fade mask, or nothing drawn).
  bool render(bool& blank) {
    engine::Image image;
    std::string error;
    blank = false;
    if (!engine::renderToImage(g_.world, image, &error)) {
      fail("the frame cannot be rendered: " + error);
      return false;
    }
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() < 4) {
      fail("an empty frame was rendered");
      return false;
    }
    blank = true;
    const auto* px = reinterpret_cast<const std::uint32_t*>(image.rgba.data());
    for (std::size_t i = 1, n = image.rgba.size() / 4; i < n && blank; ++i) blank = px[i] == px[0];
    return true;
  }

  // A blank frame may be a fade on its way; a screen still blank after a few seconds of no input is
  // one the player cannot get out of.
  void renderAndLook() {
    blankCheck_ = false;
    bool blank = false;
    if (!render(blank) || !blank) return;
    note("the screen is blank; waiting");
    frames(kBlankSeconds * 60);
    if (render(blank) && blank)
      fail("the screen stayed blank (one colour) for " + std::to_string(kBlankSeconds) + " s without input");
  }

  void note(std::string action) {
    history_.push_back("frame " + std::to_string(framesRun_) + ": " + std::move(action));
    if (history_.size() > 25) history_.pop_front();
  }

  void fail(const std::string& what) {
    std::string s = what + "\n    in scene '" + g_.world.sceneName() + "' (started at '" + start_ + "'), frame " +
                    std::to_string(framesRun_) + "; last actions:";
    for (auto& h : history_) s += "\n      " + h;
    failures.push_back(s);
  }

  HeadlessGame& g_;
  std::mt19937 rng_;
  std::ostringstream sink_;  // the runner's messages (none are expected: it only aims)
  engine::play::Runner runner_;
  engine::LogCapture log_;
  std::size_t logSeen_ = 0;
  std::string start_, sceneName_, sceneName0_, lastError_;
  long long enteredAt_ = 0;
  bool blankCheck_ = false;
  bool wasWon_ = false, wasFailed_ = false;
  std::set<std::string> visited_;
  std::deque<std::string> history_;
  long long framesRun_ = 0;
  double lockedSince_ = -1;
  bool lockReported_ = false;
};

class MonkeyTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MonkeyTest, PlaysWithoutCrashOrStuckLock) {
  const std::string scene = GetParam();
  for (unsigned seed : monkeySeeds()) {
    SCOPED_TRACE("scene " + scene + ", seed " + std::to_string(seed) + " (repeat: LW_MONKEY_SCENES=" + scene +
                 " LW_MONKEY_SEEDS=" + std::to_string(seed) + ")");
    HeadlessGame game(seed);
    Monkey monkey(game, seed);
    monkey.play(scene, monkeySeconds());
    for (auto& f : monkey.failures) ADD_FAILURE() << f;
    std::printf("[monkey] %s seed %u: %d won, %d failed, came back %d times; visited %s\n", scene.c_str(), seed,
                monkey.wins, monkey.fails, monkey.returns, monkey.scenesSeen().c_str());
  }
}

// The watch itself: a planted fault must be reported, or a passing monkey means nothing.
TEST(MonkeySelfCheck, ReportsPlantedFaults) {
  struct Case {
    const char* what;
    std::function<void(engine::World&)> plant;
    const char* report;
  } cases[] = {
      {"a lock that never clears", [](engine::World&) { game::GameData::getInstance().islock = true; }, "input lock"},
      {"an error in the log",
       [](engine::World& w) {
         if (w.time().frameCount == 30) engine::logError("planted");
       },
       "logged error: planted"},
      {"a scene that does not load",
       [](engine::World& w) {
         if (w.time().frameCount == 30) w.loadScene("no-such-scene");
       },
       "a scene load failed"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGame game(1);
    Monkey monkey(game, 1);
    monkey.aroundFrame = c.plant;
    monkey.play("level1", 12, false);
    game::GameData::getInstance().islock = false;
    bool reported = false;
    for (auto& f : monkey.failures) reported |= f.find(c.report) != std::string::npos;
    EXPECT_TRUE(reported) << (monkey.failures.empty() ? std::string("no failure") : monkey.failures.front());
  }
}

// A level played to its win by its own play script, then the monkey on the win panel and beyond:
// the win sequence, the panel's buttons and the way to the next level under random input.
class MonkeyWinTest : public ::testing::TestWithParam<std::string> {};

// The scenes whose play scripts have a way to win: tests/play/SCENE/win.play (the tutorial's
// whole run is its tutorial.play).
// The folders are named in lower case ("level0" for the scene "Level0").
fs::path winScript(const std::string& scene) {
  std::string folder = scene;
  for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  fs::path dir = fs::path(LW_SOURCE_DIR) / "tests" / "play" / folder;
  for (const char* name : {"win.play", "tutorial.play"})
    if (fs::exists(dir / name)) return dir / name;
  return {};
}

std::vector<std::string> winnableScenes() {
  std::vector<std::string> out;
  for (auto& s : monkeyScenes())
    if (!winScript(s).empty()) out.push_back(s);
  return out;
}

TEST_P(MonkeyWinTest, AfterTheWin) {
  const std::string scene = GetParam();
  fs::path win = winScript(scene);
  engine::play::Script script;
  std::string error;
  ASSERT_TRUE(engine::play::parseFile(win.string(), script, error)) << error;
  for (unsigned seed : monkeySeeds()) {
    SCOPED_TRACE("scene " + scene + " after the win, seed " + std::to_string(seed));
    HeadlessGame game(seed);
    std::ostringstream out;
    engine::play::Runner runner(game.world, out);
    int rc = runner.run(script);
    ASSERT_NE(rc, engine::play::kScriptError) << out.str();
    // Its expectations are the play test's business; here it only brings the game to its win (or,
    // for the tutorial, to where the tutorial leads).
    if (rc != engine::play::kPassed) std::printf("[monkey] %s: its win script failed:\n%s", win.c_str(), out.str().c_str());
    Monkey monkey(game, seed);
    monkey.keepPlaying(std::min(monkeySeconds(), 30.0));
    for (auto& f : monkey.failures) ADD_FAILURE() << f;
    std::printf("[monkey] %s after the win, seed %u: visited %s\n", scene.c_str(), seed, monkey.scenesSeen().c_str());
  }
}

std::string paramName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Scenes, MonkeyTest, ::testing::ValuesIn(monkeyScenes()), paramName);
INSTANTIATE_TEST_SUITE_P(Scenes, MonkeyWinTest, ::testing::ValuesIn(winnableScenes()), paramName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MonkeyWinTest);

}  // namespace
