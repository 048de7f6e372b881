/*
 * Checks how asset names are resolved, how text files are read and cached, and where the default
 * asset folder comes from. The file tests work on real files in fresh temporary folders, which
 * they remove at their end. The test of the default root also changes the LW_ASSETS variable and
 * the working folder, which belong to the whole process, so it must not overlap with tests that
 * depend on them. ResourceCache is checked by counting the calls of its loader.
 */
#include "engine/assets/assets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/textfile.h"

namespace fs = std::filesystem;
using engine::Assets;

namespace {

fs::path makeTempDir() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal. On failure the path is empty.
  char tmpl[] = "/tmp/lw-assets-XXXXXX";
  return mkdtemp(tmpl) ? fs::path(tmpl) : fs::path();
}

// Both kinds of slash separate parts, and only a part that is exactly ".." climbs, so "a/.../b"
// stays valid. "scenes/../../secret" goes down one folder and up two, which ends outside. "./."
// has no part left after normalizing and is refused like the empty name.
TEST(Assets, NamesAreNormalizedAndNamesLeavingTheFolderAreRefused) {
  struct Case {
    const char* name;
    const char* normal;  // nullptr: refused
  } cases[] = {
      {"sprites/girl/happy.svg", "sprites/girl/happy.svg"},
      {"sound\\slap", "sound/slap"},
      {"./scenes//level1.json", "scenes/level1.json"},
      {"a/.../b", "a/.../b"},
      {"", nullptr},
      {"/etc/passwd", nullptr},
      {"\\etc\\passwd", nullptr},
      {"..", nullptr},
      {"../secret", nullptr},
      {"scenes/../../secret", nullptr},
      {"sound\\..\\..\\x", nullptr},
      {"./.", nullptr},
  };
  // Resolving is tested on names alone, so this folder does not have to exist.
  Assets assets("/opt/assets");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    auto p = assets.resolve(c.name, &err);
    if (c.normal) {
      ASSERT_TRUE(p.has_value()) << err;
      EXPECT_EQ(*p, fs::path("/opt/assets") / c.normal);
    } else {
      EXPECT_FALSE(p.has_value());
      EXPECT_FALSE(err.empty());
    }
  }
  std::string out, err;
  // The length is given because a string built from the bare literal would end at the zero byte
  // and test the valid name "a".
  EXPECT_FALSE(Assets::normalize(std::string("a\0b", 3), out, err));
}

TEST(Assets, ReadTextIsCachedUntilClearedAndReportsMissingFiles) {
  fs::path root = makeTempDir();
  fs::create_directories(root / "lang");
  std::ofstream(root / "lang" / "en.txt") << "hello=Hello";
  Assets assets(root);
  auto first = assets.readText("lang\\en.txt");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "hello=Hello");
  std::ofstream(root / "lang" / "en.txt") << "hello=Changed";
  // This compares the pointers, not the texts: although the file on disk has changed, the other
  // spelling finds the entry already loaded.
  EXPECT_EQ(assets.readText("./lang/en.txt"), first);  // same entry under the normal name
  assets.clearCache();
  EXPECT_EQ(*assets.readText("lang/en.txt"), "hello=Changed");
  EXPECT_EQ(*first, "hello=Hello");  // a holder keeps its copy

  std::string err;
  EXPECT_FALSE(assets.readText("lang/xx.txt", &err));
  EXPECT_NE(err.find("lang/xx.txt"), std::string::npos) << err;
  EXPECT_FALSE(assets.readText("../outside.txt", &err));
  EXPECT_TRUE(assets.exists("lang/en.txt"));
  // The folder is there on disk, but only a file counts as an asset.
  EXPECT_FALSE(assets.exists("lang"));
  fs::remove_all(root);
}

// Outside text is read only from regular files of bounded size; the kinds of failure stay apart.
TEST(TextFile, ReadsRegularFilesWithinTheLimitAndTellsFailuresApart) {
  fs::path dir = makeTempDir();
  std::ofstream(dir / "small.txt") << "key=value";
  std::ofstream(dir / "big.txt") << std::string(5000, 'x');
  // Opening a FIFO for reading normally waits for a writer, so a reader that simply opened it
  // would never return.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  // The path below "small.txt" uses a file as a folder; the system has a separate error for that,
  // yet it must count as Missing too. The 5000 bytes of "big.txt" exceed the limit of 4096 passed
  // below.
  struct Case {
    fs::path file;
    engine::ReadStatus status;
    const char* error;
  } cases[] = {
      {dir / "small.txt", engine::ReadStatus::Ok, ""},
      {dir / "none.txt", engine::ReadStatus::Missing, "file not found"},
      {dir / "small.txt" / "x", engine::ReadStatus::Missing, "file not found"},
      {dir / "big.txt", engine::ReadStatus::TooLarge, "is 5000 bytes, more than the 4 KiB allowed"},
      {dir / "pipe", engine::ReadStatus::NotRegular, "is not a regular file (a FIFO)"},  // and does not hang
      {dir / "folder", engine::ReadStatus::NotRegular, "is not a regular file (a folder)"},
      {"/dev/zero", engine::ReadStatus::NotRegular, "is not a regular file (a character device)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    std::string text, error;
    EXPECT_EQ(engine::readTextFile(c.file, 4096, text, error), c.status);
    EXPECT_EQ(error, c.error);
    // A failed read must leave the text empty, so an oversized file does not hand over its first
    // part.
    EXPECT_EQ(text, c.status == engine::ReadStatus::Ok ? "key=value" : "");
  }
  if (geteuid() != 0) {  // root reads through any permission
    fs::permissions(dir / "small.txt", fs::perms::none);
    std::string text, error;
    EXPECT_EQ(engine::readTextFile(dir / "small.txt", 4096, text, error), engine::ReadStatus::Unreadable);
    EXPECT_EQ(error, "cannot be read: Permission denied");
  }
  fs::remove_all(dir);
}

TEST(TextFile, AnExcerptIsShortOnOneLineAndCutBetweenCharacters) {
  EXPECT_EQ(engine::excerpt("short"), "short");
  EXPECT_EQ(engine::excerpt("a\nb\tc\x01", 48), "a\\nb\\tc\\x01");
  EXPECT_EQ(engine::excerpt(std::string(100000, 'z'), 10), "zzzzzzzzzz...");
  // The text is two characters of three bytes each. A cut at 5 would split the second, so the
  // excerpt goes back to 3 bytes; the dots are not counted in the limit.
  EXPECT_EQ(engine::excerpt("\xe5\xb0\x8f\xe3\x81\x95", 5), "\xe5\xb0\x8f...");  // never half a character
}

TEST(Assets, TheDefaultRootComesFromTheEnvironment) {
  // The value is copied into a string, because the pointer from getenv may not stay valid once the
  // variable is changed.
  std::string old = getenv("LW_ASSETS") ? getenv("LW_ASSETS") : "";
  setenv("LW_ASSETS", "/somewhere/assets", 1);
  EXPECT_EQ(Assets::defaultRoot(), fs::path("/somewhere/assets"));
  unsetenv("LW_ASSETS");
  // No installed tree beside the test binary, and never the working folder, even one with assets.
  fs::path here = fs::current_path();
  fs::path dir = makeTempDir();
  fs::create_directories(dir / "assets" / "scenes");
  fs::create_directories(dir / "built" / "scenes");
  // From here on the working folder contains an "assets" folder, a decoy that defaultRoot must not
  // pick up.
  fs::current_path(dir);
  EXPECT_EQ(Assets::defaultRoot(), fs::path());
  EXPECT_EQ(Assets::defaultRoot(dir / "nothing"), fs::path());
  EXPECT_EQ(Assets::defaultRoot(dir / "built"), dir / "built");  // the build's own source tree
  EXPECT_EQ(Assets().root(), fs::path());
  std::string err;
  EXPECT_FALSE(Assets().resolve("scenes/level1.json", &err));
  EXPECT_EQ(err, "no asset folder is set");
  EXPECT_FALSE(Assets().readText("scenes/level1.json", &err));
  // The working folder is restored before the removal, so the process is not left standing in a
  // deleted folder.
  fs::current_path(here);
  fs::remove_all(dir);
  if (!old.empty()) setenv("LW_ASSETS", old.c_str(), 1);
}

TEST(ResourceCache, LoadsOnceKeepsNoFailuresAndOutlivesAClear) {
  engine::ResourceCache<int> cache;
  int loads = 0;
  auto loader = [&] { ++loads; return std::make_shared<const int>(42); };
  auto a = cache.get("clip", loader);
  auto b = cache.get("clip", loader);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(a, b);
  // An empty result is handed back but not stored, so the second request calls the loader again:
  // one load for "clip" and two for "missing" make 3, with one entry kept.
  EXPECT_FALSE(cache.get("missing", [&] { ++loads; return std::shared_ptr<const int>(); }));
  EXPECT_FALSE(cache.get("missing", [&] { ++loads; return std::shared_ptr<const int>(); }));
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(cache.size(), 1u);
  cache.clear();
  // The caller's shared pointer keeps the value alive after the clear; the next request has to
  // load anew, which is the fourth call.
  EXPECT_EQ(*a, 42);
  cache.get("clip", loader);
  EXPECT_EQ(loads, 4);
}

}  // namespace
