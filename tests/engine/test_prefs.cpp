/*
 * Tests the preference store on real files in a new temporary folder for each test. In many tests
 * one store sets values and saves, then a second store opened on the same folder reads them, so
 * what is checked is what reached the disk and not the first store's memory. Messages are caught
 * with a log capture, where the tests count lines as well as text. Some tests run the store as a
 * system of a World, whose frame does the saving, and two fork a child to see what outlives a
 * process. The last two cover the lock on the data folder and the choice of that folder.
 */
#include "engine/prefs/prefs.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace fs = std::filesystem;
using engine::Prefs;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/lw-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Gives the bytes unchanged, and an empty string when the file cannot be opened.
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // Names directly inside the folder, subfolders included. They are sorted because
  // directory_iterator promises no order and the tests compare whole lists.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
};

TEST_F(PrefsTest, ValuesOfTheThreeTypesSurviveAReopenAndAbsentKeysGiveDefaults) {
  {
    Prefs p;
    ASSERT_TRUE(p.open(dir));
    p.setInt("coin", -120);
    p.setFloat("volume", 0.7f);
    p.setFloat("whole", 2.0f);  // must come back as a float, not an int
    // Too large for a 32-bit int, so it is kept as text and must come back as a string although it
    // looks like a number.
    p.setString("tickStartTime", "63871234567");
    // Quotes and a newline must be escaped in JSON, while the multi-byte UTF-8 must come back byte
    // for byte.
    p.setString("name", "\xe5\xb0\x8f\xe3\x81\x95\"quoted\"\n");
    ASSERT_TRUE(p.flush());
  }
  Prefs q;
  ASSERT_TRUE(q.open(dir));
  EXPECT_EQ(q.getInt("coin"), -120);
  // Compared exactly: the saved text needs enough digits to give back the same float.
  EXPECT_EQ(q.getFloat("volume"), 0.7f);
  EXPECT_EQ(q.getFloat("whole", -1), 2.0f);
  // A float read as an int gives the caller's default, not 2.
  EXPECT_EQ(q.getInt("whole", -1), -1);
  EXPECT_EQ(q.getString("tickStartTime", "0"), "63871234567");
  EXPECT_EQ(q.getString("name"), "\xe5\xb0\x8f\xe3\x81\x95\"quoted\"\n");
  EXPECT_EQ(q.getInt("language", -1), -1);
  EXPECT_EQ(q.getFloat("missing", 1.0f), 1.0f);
  EXPECT_EQ(q.getString("missing", "0"), "0");
  EXPECT_FALSE(q.hasKey("missing"));
  EXPECT_FALSE(q.dirty());
}

TEST_F(PrefsTest, AKeyHoldsOneTypeAndDeletesArePersisted) {
  Prefs p;
  ASSERT_TRUE(p.open(dir));
  p.setInt("k", 5);
  p.setString("k", "five");
  // The second set replaced type and value together, so no int 5 is left behind the string.
  EXPECT_EQ(p.getInt("k", -1), -1);
  EXPECT_EQ(p.getString("k"), "five");
  p.setFloat("gone", 1.5f);
  p.setInt("kept", 1);
  ASSERT_TRUE(p.flush());
  p.deleteKey("gone");
  // A delete alone has to mark the store dirty, or the old value would stay in the file.
  ASSERT_TRUE(p.dirty());
  ASSERT_TRUE(p.flush());
  {
    Prefs q;
    q.open(dir);
    EXPECT_EQ(q.getString("k"), "five");
    EXPECT_FALSE(q.hasKey("gone"));
    EXPECT_TRUE(q.hasKey("kept"));
  }
  p.deleteAll();
  ASSERT_TRUE(p.flush());
  Prefs r;
  r.open(dir);
  EXPECT_TRUE(r.values().empty());
}

TEST_F(PrefsTest, ANonFiniteFloatIsRefusedSoTheFileStaysReadable) {
  Prefs p;
  p.open(dir);
  p.setFloat("volume", 0.5f);
  engine::LogCapture log;
  // JSON has no way to write NaN. The refused set names its key in the log and leaves the earlier
  // 0.5 in place.
  p.setFloat("volume", std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(log.contains("volume"));
  EXPECT_EQ(p.getFloat("volume"), 0.5f);
  ASSERT_TRUE(p.flush());
  Prefs q;
  EXPECT_TRUE(q.open(dir));
}

TEST_F(PrefsTest, ADamagedFileIsSetAsideAndReportedWithItsPlace) {
  // Columns count from 1. In the volume case the brace, the quoted key, the colon and the space
  // fill columns 1 to 11, so the number starts at 12. In the nested case the first bracket is at
  // column 7 and the 64th at 70; with the object around them that one opens level 65, one past the
  // limit.
  struct Case {
    const char* text;
    const char* place;  // expected in the message
  } cases[] = {
      {"{\"coin\": 12,\n \"sfx\": oops}", "line 2, column"},
      {"{\"coin\": 12, \"levelPassed\": 3", "line 1, column"},  // truncated
      {"", "line 1, column 1"},
      {"[1, 2]", "line 1, column 1"},
      {"{\"volume\": 1e999}", "line 1, column 12"},  // beyond even a double
      {"{\"a\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
       "line 1, column 70: arrays and objects nested more than 64 deep"},
      {nullptr, "the file is 1048577 bytes, more than the 1 MiB allowed"},
  };
  for (auto& c : cases) {
    // The text around the padding is 20 characters before and 2 after, so kMaxFileBytes - 21
    // spaces make a file exactly one byte over the limit.
    std::string text = c.text ? c.text : "{\"coin\": 1, \"pad\": \"" + std::string(Prefs::kMaxFileBytes - 21, ' ') + "\"}";
    SCOPED_TRACE(text.substr(0, 80));
    // The case before leaves a damaged copy and a new save, which would upset the file counts
    // below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    write(dir / "prefs.json", text);
    engine::LogCapture log;
    Prefs p;
    EXPECT_FALSE(p.open(dir));
    // Nothing is half loaded: the first case has a good coin before the error, and it is not kept
    // either.
    EXPECT_TRUE(p.values().empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find((dir / "prefs.json").string()), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.place), std::string::npos) << log.lines[0];
    auto names = files();
    ASSERT_EQ(names.size(), 1u);
    // rfind with position 0 tests for a prefix. Being the one file left, it also shows that
    // prefs.json was moved and not copied.
    EXPECT_EQ(names[0].rfind("prefs.json.damaged-", 0), 0u) << names[0];
    EXPECT_EQ(read(dir / names[0]), text);  // the player's data is kept as it was
    // The game goes on with defaults and saves beside the damaged copy.
    p.setInt("coin", 3);
    ASSERT_TRUE(p.flush());
    EXPECT_EQ(files().size(), 2u);
  }
}

// A file in the way that cannot be read is not damaged: it stays exactly where and as it is, the
// store says so once and plays on in memory, and no save ever replaces it. A FIFO must not hang.
TEST_F(PrefsTest, AFileThatCannotBeReadIsLeftAloneAndNeverWrittenOver) {
  ASSERT_EQ(mkfifo((dir / "prefs.json").c_str(), 0600), 0);
  engine::World world;
  engine::LogCapture log;
  Prefs p;
  EXPECT_FALSE(p.open(dir));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("prefs.json is not a regular file (a FIFO); it is left as it is"), std::string::npos)
      << log.lines[0];
  world.addSystem(&p);
  p.setInt("levelPassed", 3);
  EXPECT_EQ(p.getInt("levelPassed"), 3);
  // The end of this frame and the flush below both find the store unsaved, yet neither may log
  // again: the count is still 1 after them.
  world.frame(1.0f / 60);
  EXPECT_FALSE(p.flush());
  // The store is declared after the world and so destroyed first; it is taken out while its
  // address is still good.
  world.removeSystem(&p);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(files(), std::vector<std::string>{"prefs.json"});
  EXPECT_TRUE(fs::is_fifo(dir / "prefs.json"));
}

// A save killed before its rename leaves its temporary file; the next start removes those, and a link
// planted at such a name is removed itself, its target untouched. Saves never go through a link.
TEST_F(PrefsTest, LeftoversOfKilledSavesAreClearedAndLinksAreNeverFollowed) {
  fs::path outside = dir / "outside";
  fs::create_directories(outside);
  write(outside / "precious", "keep me");
  write(dir / "prefs.json", "{\"coin\": 7}");
  // Cut short and with another coin value: reading 7 below shows that it was not taken for the
  // real file.
  write(dir / "prefs.json.tmp-4242", "{\"coin\": 1");
  fs::create_symlink(outside / "precious", dir / "prefs.json.tmp-XXXXXX");
  fs::create_symlink(outside / "precious", dir / ("prefs.json.tmp-" + std::to_string(::getpid())));
  Prefs p;
  ASSERT_TRUE(p.open(dir));
  EXPECT_EQ(p.getInt("coin"), 7);
  EXPECT_EQ(files(), (std::vector<std::string>{"outside", "prefs.json"}));
  // open cleared the first links, so one is planted again for the save itself to meet.
  fs::create_symlink(outside / "precious", dir / ("prefs.json.tmp-" + std::to_string(::getpid())));
  p.setInt("coin", 8);
  ASSERT_TRUE(p.flush());
  EXPECT_EQ(read(outside / "precious"), "keep me");
  // symlink_status does not follow links, so a link at this name would fail here even if its
  // target were a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "prefs.json")));
  Prefs q;
  q.open(dir);
  EXPECT_EQ(q.getInt("coin"), 8);
}

TEST_F(PrefsTest, ABadValueIsDroppedAloneAndTheOtherPreferencesKept) {
  // Each text is valid JSON with one value the store cannot hold: a bool, an integer beyond 32
  // bits, an array. The bad one stands before or after the good one, so reading has to go on past
  // it.
  struct Case {
    const char* text;
    const char* key;  // the bad one, named in the message
  } cases[] = {
      {"{\"levelPassed\": 7,\n \"sound\": true}", "\"sound\""},
      {"{\"levelPassed\": 7, \"coin\": 99999999999}", "\"coin\""},
      {"{\"list\": [1, 2], \"levelPassed\": 7}", "\"list\""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    fs::remove_all(dir);
    fs::create_directories(dir);
    write(dir / "prefs.json", c.text);
    engine::LogCapture log;
    Prefs p;
    // False here means that something was lost, not that the store is empty.
    EXPECT_FALSE(p.open(dir));
    EXPECT_EQ(p.getInt("levelPassed"), 7) << "the player's progress survives one bad value";
    EXPECT_EQ(p.values().size(), 1u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(c.key), std::string::npos) << log.lines[0];
    auto names = files();
    // Counted before any flush: unlike a file damaged as a whole, this one leaves a prefs.json
    // beside the copy set aside.
    ASSERT_EQ(names.size(), 2u);
    std::string aside = names[0] == "prefs.json" ? names[1] : names[0];
    EXPECT_EQ(aside.rfind("prefs.json.damaged-", 0), 0u) << aside;
    EXPECT_EQ(read(dir / aside), c.text);  // the file as it was
    ASSERT_TRUE(p.flush());
    Prefs q;
    EXPECT_TRUE(q.open(dir)) << "the rewritten file is clean";
    EXPECT_EQ(q.getInt("levelPassed"), 7);
  }
}

TEST_F(PrefsTest, ASaveReplacesTheFileAndLeavesNoTemporaryFile) {
  Prefs p;
  p.open(dir);
  p.setInt("coin", 1);
  ASSERT_TRUE(p.flush());
  p.setInt("coin", 2);
  ASSERT_TRUE(p.flush());
  EXPECT_EQ(files(), std::vector<std::string>{"prefs.json"});
  Prefs::Map m;
  std::string err;
  ASSERT_TRUE(Prefs::parse(read(dir / "prefs.json"), m, err)) << err;
  // std::get throws if the value was read as another type, so this checks the type too.
  EXPECT_EQ(std::get<int>(m.at("coin")), 2);
}

TEST_F(PrefsTest, AFailedWriteIsReportedOnceAndKeepsTheValuesForALaterSave) {
  Prefs p;
  p.open(dir);
  // Removing the folder makes the write fail even for root, whom file permissions would not stop.
  fs::remove_all(dir);  // nowhere to write any more
  engine::LogCapture log;
  p.setInt("coin", 40);
  EXPECT_FALSE(p.flush());
  p.onEndOfFrame();
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.contains("cannot write"));
  EXPECT_TRUE(p.dirty());
  EXPECT_EQ(p.getInt("coin"), 40);
  fs::create_directories(dir);
  // The values stayed dirty after the failures, so the next end of frame tries again without a new
  // set.
  p.onEndOfFrame();
  EXPECT_FALSE(p.dirty());
  Prefs q;
  q.open(dir);
  EXPECT_EQ(q.getInt("coin"), 40);
}

TEST_F(PrefsTest, AValueSetDuringAFrameIsOnDiskAfterTheFrame) {
  engine::World world;
  Prefs p;
  p.open(dir);
  world.addSystem(&p);
  p.setInt("levelPassed", 4);
  world.frame(1.0f / 60);
  world.removeSystem(&p);
  EXPECT_FALSE(p.dirty());
  Prefs q;
  q.open(dir);
  EXPECT_EQ(q.getInt("levelPassed"), 4);
}

TEST_F(PrefsTest, AProcessKilledAfterAFrameLosesNothing) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child makes no test assertions, since a failure recorded there would be lost with it; the
  // parent judges by the file.
  if (child == 0) {
    engine::World world;
    Prefs p;
    p.open(dir);
    world.addSystem(&p);
    p.setInt("coin", 77);
    p.setString("tickStartTime", "12345");
    world.frame(1.0f / 60);
    _exit(0);  // no destructors, no flush
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  Prefs q;
  ASSERT_TRUE(q.open(dir));
  EXPECT_EQ(q.getInt("coin"), 77);
  EXPECT_EQ(q.getString("tickStartTime"), "12345");
}

TEST_F(PrefsTest, ABatchReachesTheFileInOneSaveWhenItsLastLevelCloses) {
  engine::World world;
  Prefs p;
  p.open(dir);
  world.addSystem(&p);
  // Opens a new store on each call to read the file itself; -1 means the key has not been saved.
  auto onDisk = [&](const char* key) {
    Prefs q;
    q.open(dir);
    return q.getInt(key, -1);
  };
  {
    Prefs::Batch outer(p);
    p.setInt("levelPassed", 2);
    EXPECT_TRUE(p.flush());  // held back, not an error
    world.frame(1.0f / 60);  // nor does the end of a frame save
    {
      Prefs::Batch inner(p);
      p.setInt("levelScore_1", 590);
    }
    // The inner batch has closed, but the outer one is still open, so nothing may be on disk yet.
    EXPECT_EQ(onDisk("levelPassed"), -1);
    p.setInt("levelStar_1", 3);
    EXPECT_TRUE(p.dirty());
    EXPECT_TRUE(outer.commit());
    EXPECT_FALSE(p.dirty());
    EXPECT_FALSE(p.inBatch());
  }  // a committed batch does nothing more when it ends
  EXPECT_EQ(onDisk("levelPassed"), 2);
  EXPECT_EQ(onDisk("levelScore_1"), 590);
  EXPECT_EQ(onDisk("levelStar_1"), 3);
  p.setInt("coin", 5);
  world.frame(1.0f / 60);  // saving on its own again
  world.removeSystem(&p);
  EXPECT_EQ(onDisk("coin"), 5);
}

TEST_F(PrefsTest, OneLockPerDataFolderAndAShowRequestReachesItsHolder) {
  engine::DataFolderLock first, second;
  std::string detail;
  ASSERT_EQ(first.acquire(dir, &detail), engine::DataFolderLock::Result::Acquired) << detail;
  // Another open of the lock file conflicts as another process would.
  EXPECT_EQ(second.acquire(dir, &detail), engine::DataFolderLock::Result::HeldByAnother);
  // Both locks live in this process, so the holder named is the test itself.
  EXPECT_EQ(detail, "process " + std::to_string(::getpid()));
  EXPECT_FALSE(second.takeShowRequest());
  EXPECT_FALSE(first.takeShowRequest());
  ASSERT_TRUE(engine::DataFolderLock::requestShow(dir));
  EXPECT_TRUE(first.takeShowRequest());
  EXPECT_FALSE(first.takeShowRequest());  // once per request
  first.release();
  EXPECT_EQ(second.acquire(dir, &detail), engine::DataFolderLock::Result::Acquired) << detail;
  // A lock of a process that was killed is dropped with it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    engine::DataFolderLock mine;
    // The child kills itself while holding the lock; the comma expression just gives the
    // conditional an int. Failing to get the lock exits with 3 instead, which the WIFSIGNALED
    // check catches. Its folder is a separate one because the parent still holds the lock on dir.
    _exit(mine.acquire(dir / "other") == engine::DataFolderLock::Result::Acquired ? (raise(SIGKILL), 0) : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  engine::DataFolderLock after;
  EXPECT_EQ(after.acquire(dir / "other", &detail), engine::DataFolderLock::Result::Acquired) << detail;
}

TEST(DefaultDataDir, FollowsXdgDataHomeThenHomeAndCreatesTheFolder) {
  char tmpl[] = "/tmp/lw-xdg-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path base = tmpl;
  // Copied into strings, because the setenv calls below may invalidate what getenv returned.
  std::string oldXdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  setenv("XDG_DATA_HOME", (base / "xdg").c_str(), 1);
  EXPECT_EQ(engine::defaultDataDir(), base / "xdg" / "little-wishes");
  EXPECT_TRUE(fs::is_directory(base / "xdg" / "little-wishes"));
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", base.c_str(), 1);
  EXPECT_EQ(engine::defaultDataDir(), base / ".local" / "share" / "little-wishes");
  EXPECT_TRUE(fs::is_directory(base / ".local" / "share" / "little-wishes"));
  // Relative values are not followed, and without HOME the account's home folder is used: never a
  // folder of the working folder.
  setenv("XDG_DATA_HOME", "relative/xdg", 1);
  EXPECT_EQ(engine::defaultDataDir(), base / ".local" / "share" / "little-wishes");
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  struct passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  // This path lies in the account's real home, so just the path is compared and no folder is
  // looked for.
  EXPECT_EQ(engine::dataDirFromEnvironment(), fs::path(pw->pw_dir) / ".local" / "share" / "little-wishes");
  if (!oldXdg.empty()) setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
  setenv("HOME", oldHome.c_str(), 1);
  fs::remove_all(base);
}

}  // namespace
