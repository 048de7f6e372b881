// Progress written by a win survives the process being killed the moment the win panel shows:
// a child process plays the core test level to its win and kills itself (SIGKILL, no clean-up)
// in the very frame the panel appears; the parent then reads the saved file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "support/game/CoreTestHandler.h"
#include "support/game/GameWorld.h"

namespace fs = std::filesystem;

namespace {

// Runs in the child: never returns.
[[noreturn]] void playToWinAndDie(const fs::path& dir, bool sameFrame) {
  lwtest::GameWorld g;
  engine::Prefs::instance().open(dir);
  game::GameData::getInstance().levelPassed = 0;
  game::GameData::getInstance().loadProgress();  // as the menus do before a level
  if (!g.load("coretest")) _exit(10);
  g.seconds(1.2f);
  auto* handler = g.find("sceneContainer")->getComponent<game::CoreTestHandler>();
  if (!handler) _exit(11);
  handler->useItem("win");
  if (sameFrame) {
    // A tween step runs after the routines of the frame and before its end, where the store
    // would save on its own: dying there leaves only what the win sequence flushed itself.
    engine::tween::value(0.0f, 1.0f, 100.0f, [](float) {
      if (game::GameData::getInstance().isWin) raise(SIGKILL);
    });
  }
  for (int i = 0; i < 600; ++i) {
    g.frames(1);
    if (g.find("PanelWin")->activeSelf()) raise(SIGKILL);
  }
  _exit(12);  // the panel never showed
}

class KilledAfterWin : public ::testing::TestWithParam<bool> {};

TEST_P(KilledAfterWin, KeepsWhatTheWinSaved) {
  fs::path dir = fs::temp_directory_path() / ("lw_persist_" + std::to_string(::getpid()) + (GetParam() ? "_a" : "_b"));
  fs::remove_all(dir);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) playToWinAndDie(dir, GetParam());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  engine::Prefs reread;
  ASSERT_TRUE(reread.open(dir));
  EXPECT_EQ(reread.getInt("levelPassed"), 1);
  EXPECT_EQ(reread.getInt("levelScore_0"), 597);  // 3 s of play
  EXPECT_EQ(reread.getInt("levelStar_0"), 3);
  EXPECT_NE(reread.getString("tickStartTime", "0"), "0");
  fs::remove_all(dir);
}

// The unlock, the best score and the stars land in one write: no moment of a kill can split them.
TEST(WinSave, TheWholeOutcomeIsOneWrite) {
  fs::path dir = fs::temp_directory_path() / ("lw_persist_" + std::to_string(::getpid()) + "_one");
  fs::remove_all(dir);
  {
    lwtest::GameWorld g;
    auto& prefs = engine::Prefs::instance();
    prefs.open(dir);
    game::GameData::getInstance().levelPassed = 0;
    game::GameData::getInstance().loadProgress();
    ASSERT_TRUE(g.load("coretest"));
    g.seconds(1.2f);
    g.find("sceneContainer")->getComponent<game::CoreTestHandler>()->useItem("win");
    long before = prefs.saveCount();
    for (int i = 0; i < 600 && !g.find("PanelWin")->activeSelf(); ++i) {
      before = prefs.saveCount();
      g.frames(1);
    }
    ASSERT_TRUE(g.find("PanelWin")->activeSelf());
    EXPECT_EQ(prefs.saveCount() - before, 1);
    engine::Prefs reread;
    ASSERT_TRUE(reread.open(dir));
    EXPECT_EQ(reread.getInt("levelPassed"), 1);
    EXPECT_GT(reread.getInt("levelScore_0"), 0);
    EXPECT_EQ(reread.getInt("levelStar_0"), 3);
    prefs.close();
  }
  fs::remove_all(dir);
}

// ---- the kill soak ----------------------------------------------------------------------------------
//
// Again and again from the same saved state, a forked game plays the core test level to its win and
// is killed (SIGKILL) at a random moment around the win: before it, during the win sequence's save,
// after it. Each time the file must read back undamaged and hold everything saved before, and of
// the win's outcome (unlock, best score, stars) all or nothing. LW_KILL_SOAK_RUNS sets the number
// of kills (a few by default, to keep the suite fast; 1000 for a soak).

constexpr const char* kBeforeWin =
    R"({"coin": 55, "levelPassed": 0, "levelScore_0": 100, "levelStar_0": 1, "level3tips": 2, "sound": 1})";

// In the child: plays to the win and on, telling the parent through `ready` when the winning move
// is made. Never returns.
[[noreturn]] void winThenIdle(const fs::path& dir, int ready) {
  lwtest::GameWorld g;
  engine::Prefs::instance().open(dir);
  game::GameData::getInstance().levelPassed = 0;
  game::GameData::getInstance().loadProgress();
  if (!g.load("coretest")) _exit(10);
  g.seconds(1.2f);
  auto* handler = g.find("sceneContainer")->getComponent<game::CoreTestHandler>();
  if (!handler) _exit(11);
  char go = 'g';
  if (::write(ready, &go, 1) != 1) _exit(13);
  handler->useItem("win");
  for (int i = 0; i < 600 && !g.find("PanelWin")->activeSelf(); ++i) g.frames(1);
  if (!g.find("PanelWin")->activeSelf()) _exit(12);
  g.frames(10);
  _exit(0);
}

struct KillRun {
  bool killed = false;      // the signal landed before the child ended on its own
  double secondsAfterGo = 0;  // how long the child ran after the winning move
};

// One run from kBeforeWin, killed `delay` seconds after the winning move (never, when negative).
KillRun runAndKill(const fs::path& dir, double delay) {
  KillRun r;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "prefs.json") << kBeforeWin;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    winThenIdle(dir, fds[1]);
  }
  ::close(fds[1]);
  char go = 0;
  bool started = ::read(fds[0], &go, 1) == 1;
  ::close(fds[0]);
  auto t0 = std::chrono::steady_clock::now();
  if (started && delay >= 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    r.killed = ::kill(pid, SIGKILL) == 0;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.secondsAfterGo = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) ADD_FAILURE() << "the game ended with " << WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.killed = true;
  else r.killed = false;
  if (!started) ADD_FAILURE() << "the game never reached the winning move";
  return r;
}

// The saved state after a run: undamaged, nothing saved before lost, the outcome all or nothing.
// Returns whether the win's outcome is there.
bool expectAllOrNothing(const fs::path& dir, const std::string& run) {
  engine::LogCapture log;  // a damaged or unreadable file is reported: that is the failure
  engine::Prefs saved;
  EXPECT_TRUE(saved.open(dir)) << run << ": " << (log.lines.empty() ? "" : log.lines[0]);
  EXPECT_EQ(saved.getInt("coin"), 55) << run;
  EXPECT_EQ(saved.getInt("level3tips"), 2) << run;
  EXPECT_EQ(saved.getInt("sound"), 1) << run;
  const int passed = saved.getInt("levelPassed"), score = saved.getInt("levelScore_0"), stars = saved.getInt("levelStar_0");
  const bool won = passed == 1;
  if (won) {
    EXPECT_GT(score, 100) << run << ": unlocked, but the best score is not the win's";
    EXPECT_EQ(stars, 3) << run << ": unlocked, but the stars are not the win's";
  } else {
    EXPECT_EQ(passed, 0) << run;
    EXPECT_EQ(score, 100) << run << ": a score without its unlock";
    EXPECT_EQ(stars, 1) << run << ": stars without their unlock";
  }
  for (auto& e : fs::directory_iterator(dir))  // opening cleared what a killed save left behind
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << run << ": " << e.path();
  return won;
}

TEST(KillSoak, KillsAroundAWinLoseNothingAndSplitNothing) {
  const char* env = std::getenv("LW_KILL_SOAK_RUNS");
  const int runs = env && *env ? std::max(1, std::atoi(env)) : 12;
  const fs::path dir = fs::temp_directory_path() / ("lw_soak_" + std::to_string(::getpid()));

  // An uncut run shows how long the win takes here, and that its outcome is complete.
  KillRun whole = runAndKill(dir, -1);
  ASSERT_FALSE(whole.killed);
  ASSERT_TRUE(expectAllOrNothing(dir, "uncut run"));
  std::mt19937 rng(static_cast<unsigned>(::getpid()));
  std::uniform_real_distribution<double> moment(0.0, whole.secondsAfterGo * 1.1);
  int kept = 0, before = 0, killed = 0, done = 0;
  for (int i = 0; i < runs && !::testing::Test::HasFailure(); ++i, ++done) {
    double at = moment(rng);
    KillRun r = runAndKill(dir, at);
    killed += r.killed;
    (expectAllOrNothing(dir, "run " + std::to_string(i) + ", killed " + std::to_string(at) + " s after the winning move")
         ? kept
         : before)++;
  }
  std::printf("kill soak: %d runs, %d killed, %d with the win saved, %d from before it\n", done, killed, kept, before);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledAfterWin, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "InTheWinFrame" : "TheFrameAfter"; });

}  // namespace
