// Robustness: the real game, started on a damaged copy of its assets or of the player's
// preferences, says what is wrong and where, keeps running, and keeps the player's progress.
// Each case copies the assets into a fresh folder, damages the copy, and plays a short script
// against it with `little-wishes --assets COPY --data DATA --script FILE.play`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// What the player had saved before the damage; it must still be there afterwards.
constexpr const char* kSavedProgress = R"({"coin": 77, "levelPassed": 3, "levelStar_1": 2, "levelScore_1": 590})";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Replaces the first `from` in the file by `to`; fails the test when it is not there.
void replaceIn(const fs::path& p, const std::string& from, const std::string& to) {
  std::string text = readFile(p);
  auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << "'" << from << "' not in " << p;
  text.replace(at, from.size(), to);
  writeFile(p, text);
}

// The line number (from 1) of the first line of the file that contains `fragment`.
int lineOf(const fs::path& p, const std::string& fragment) {
  std::istringstream in(readFile(p));
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.find(fragment) != std::string::npos) return n;
  }
  return 0;
}

struct Outcome {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// A scratch copy of the assets and a data folder holding the saved progress.
class Sandbox : public ::testing::Test {
 protected:
  fs::path root, assets, data;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "lw-robust-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    assets = root / "assets";
    data = root / "data";
    fs::copy(LW_SOURCE_DIR "/assets", assets, fs::copy_options::recursive);
    fs::create_directories(data);
    writeFile(data / "prefs.json", kSavedProgress);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  Outcome play(const std::string& script) {
    writeFile(root / "case.play", script);
    std::string cmd = std::string("'") + LW_GAME_EXE + "' --assets '" + assets.string() + "' --data '" +
                      data.string() + "' --script '" + (root / "case.play").string() + "' 2>&1";
    Outcome o;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return o;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) o.output.append(buf, n);
    int status = ::pclose(pipe);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
  }

  // The progress saved before the run is still in the preference file.
  void expectProgressKept() {
    std::string prefs = readFile(data / "prefs.json");
    for (const char* kv : {"\"coin\": 77", "\"levelPassed\": 3", "\"levelStar_1\": 2", "\"levelScore_1\": 590"})
      EXPECT_NE(prefs.find(kv), std::string::npos) << kv << " lost; prefs.json now:\n" << prefs;
  }
};

// ---- preferences --------------------------------------------------------------------------------

class DamagedPrefs : public Sandbox {};

TEST_F(DamagedPrefs, AreSetAsideWithTheirPlaceReportedAndTheGameStarts) {
  struct Case {
    const char* what;
    std::string text;
    const char* place;
  } cases[] = {
      {"cut off by a power loss", R"({"coin": 77, "levelPassed": 3, "levelSt)", "line 1, column"},
      {"not JSON at all", "\x01\x02 this is not a preference file", "line 1, column"},
      {"a value of a type the store has no place for", "{\n  \"coin\": 77,\n  \"sound\": true\n}", "line 3, column"},
      {"a list instead of an object", "[77, 3]", "line 1, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    fs::create_directories(data);
    writeFile(data / "prefs.json", c.text);
    Outcome o = play("scene mainMenu\nwait 1\nexpect scene mainMenu\n");
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_NE(o.output.find("prefs.json"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find(c.place), std::string::npos) << o.output;
    // The damaged file is kept, byte for byte, beside the fresh one.
    int aside = 0;
    for (auto& e : fs::directory_iterator(data))
      if (e.path().filename().string().rfind("prefs.json.damaged", 0) == 0) {
        ++aside;
        EXPECT_EQ(readFile(e.path()), c.text);
      }
    EXPECT_EQ(aside, 1);
  }
}

// A preference file the game cannot read (a FIFO in its place: reading it would wait for ever) is not
// damaged: the game says so, plays, and leaves it exactly as it was.
TEST_F(DamagedPrefs, AFileThatCannotBeReadIsLeftAsItIs) {
  fs::remove(data / "prefs.json");
  ASSERT_EQ(::mkfifo((data / "prefs.json").c_str(), 0600), 0);
  Outcome o = play("scene mainMenu\nwait 1\nexpect scene mainMenu\n");
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_NE(o.output.find("prefs.json is not a regular file"), std::string::npos) << o.output;
  EXPECT_TRUE(fs::is_fifo(data / "prefs.json"));
  int files = 0;
  for (auto& e : fs::directory_iterator(data)) files += e.path().filename() != "little-wishes.lock";
  EXPECT_EQ(files, 1);
}

// ---- one game per data folder ---------------------------------------------------------------------

class TwoGames : public Sandbox {};

// A second game on the folder of a running one refuses to start, naming the first; once the first
// has ended (even by a kill) the folder is free again.
TEST_F(TwoGames, TheSecondStartOnAFolderSaysTheGameIsRunningAndLeavesTheProgress) {
  std::string exe = LW_GAME_EXE, a = "--assets", ad = assets.string(), d = "--data", dd = data.string();
  std::string h = "--headless", sc = "--scene", scn = "LevelMenu";
  char* argv[] = {exe.data(), h.data(), a.data(), ad.data(), d.data(), dd.data(), sc.data(), scn.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t first = 0;
  ASSERT_EQ(posix_spawn(&first, exe.c_str(), &quiet, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&quiet);
  const std::string pid = std::to_string(first);
  for (int i = 0; i < 200 && readFile(data / "little-wishes.lock") != pid + "\n"; ++i) ::usleep(50 * 1000);
  ASSERT_EQ(readFile(data / "little-wishes.lock"), pid + "\n");

  Outcome o = play("scene level1\nwait 0.5\n");
  EXPECT_EQ(o.exitCode, 1) << o.output;
  EXPECT_NE(o.output.find("Little Wishes is already running on the data folder " + data.string() + " (process " + pid + ")"),
            std::string::npos)
      << o.output;

  ::kill(first, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  o = play("scene mainMenu\nwait 0.5\nexpect scene mainMenu\n");
  EXPECT_EQ(o.exitCode, 0) << o.output;
  expectProgressKept();
}

// ---- scene files --------------------------------------------------------------------------------

class DamagedScene : public Sandbox {
 protected:
  void truncateLevel1() {
    fs::path f = assets / "scenes" / "level1.json";
    fs::resize_file(f, fs::file_size(f) / 2);
  }
};

TEST_F(DamagedScene, AsTheFirstSceneEndsInAMessageWithItsLine) {
  truncateLevel1();
  Outcome o = play("scene level1\n");
  EXPECT_EQ(o.exitCode, 2) << o.output;
  EXPECT_NE(o.output.find("scenes/level1.json: line "), std::string::npos) << o.output;
  expectProgressKept();
}

// The player picks a level whose file is damaged: the message names the file and the line, and
// the level menu stays usable (not covered by its fade to black) so that another level can be
// played.
TEST_F(DamagedScene, PickedFromTheLevelMenuLeavesTheMenuUsable) {
  truncateLevel1();
  Outcome o = play(
      "allow error \"scenes/level1.json: line \"\n"
      "scene LevelMenu\n"
      "wait 1.2\n"
      "tap level1\n"
      "wait 2\n"
      "expect scene LevelMenu\n"
      "expect hidden Canvas/mask\n"
      "tap level2\n"
      "wait 2\n"
      "expect scene level2\n");
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_NE(o.output.find("scenes/level1.json: line "), std::string::npos) << o.output;
  expectProgressKept();
}

// ---- language files -----------------------------------------------------------------------------

class DamagedLanguage : public Sandbox {};

TEST_F(DamagedLanguage, ABrokenLineIsReportedWithItsPlace) {
  struct Case {
    const char* what;
    const char* from;
    const char* to;
  } cases[] = {
      {"an entry that lost its equals sign", "btnStart=Play", "btnStart Play"},
      {"an entry that is not UTF-8", "btnSettings=Settings", "btnSettings=Sett\xff" "ings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = assets / "lang" / "English.txt";
    fs::copy_file(LW_SOURCE_DIR "/assets/lang/English.txt", file, fs::copy_options::overwrite_existing);
    replaceIn(file, c.from, c.to);
    std::string place = "lang/English.txt:" + std::to_string(lineOf(file, c.to));
    Outcome o = play("lang en\nscene mainMenu\nwait 1\nexpect scene mainMenu\n");
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_NE(o.output.find(place), std::string::npos) << "no message naming " << place << ":\n" << o.output;
    expectProgressKept();
  }
}

// ---- sprites and clips --------------------------------------------------------------------------

class MissingAsset : public Sandbox {};

TEST_F(MissingAsset, IsReportedByNameAndTheLevelPlays) {
  struct Case {
    const char* what;
    const char* file;  // below the assets folder
    const char* named;
  } cases[] = {
      {"the room of level 1", "sprites/level1/room.svg", "level1/room"},
      {"the music of the levels", "sound/bgmusic1.ogg", "bgmusic1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(assets / c.file);
    // Sprites are drawn (and so read) only when a frame is rendered: the screenshot draws one.
    Outcome o = play("scene level1\nwait 2\nscreenshot " + (root / "shot.png").string() +
                     "\nexpect scene level1\nexpect playing\ntapat 640 400\nwait 1\n");
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_NE(o.output.find(c.named), std::string::npos) << o.output;
    expectProgressKept();
    fs::copy_file(fs::path(LW_SOURCE_DIR "/assets") / c.file, assets / c.file);
  }
}

// A clip whose file is there but cannot be decoded.
TEST_F(MissingAsset, ADamagedClipIsReportedByFile) {
  fs::resize_file(assets / "sound" / "bgmusic.ogg", 300);
  Outcome o = play("scene mainMenu\nwait 1\nexpect scene mainMenu\n");
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_NE(o.output.find("sound/bgmusic.ogg"), std::string::npos) << o.output;
  expectProgressKept();
}

}  // namespace
