// Progress written by a win survives the process being killed the moment the win panel shows:
// a child process plays the core test level to its win and kills itself (SIGKILL, no clean-up)
// in the very frame the panel appears; the parent then reads the saved file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

INSTANTIATE_TEST_SUITE_P(Moments, KilledAfterWin, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "InTheWinFrame" : "TheFrameAfter"; });

}  // namespace
