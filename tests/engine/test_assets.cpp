#include "engine/assets/assets.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using engine::Assets;

namespace {

fs::path makeTempDir() {
  char tmpl[] = "/tmp/lw-assets-XXXXXX";
  return mkdtemp(tmpl) ? fs::path(tmpl) : fs::path();
}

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
  EXPECT_EQ(assets.readText("./lang/en.txt"), first);  // same entry under the normal name
  assets.clearCache();
  EXPECT_EQ(*assets.readText("lang/en.txt"), "hello=Changed");
  EXPECT_EQ(*first, "hello=Hello");  // a holder keeps its copy

  std::string err;
  EXPECT_FALSE(assets.readText("lang/xx.txt", &err));
  EXPECT_NE(err.find("lang/xx.txt"), std::string::npos) << err;
  EXPECT_FALSE(assets.readText("../outside.txt", &err));
  EXPECT_TRUE(assets.exists("lang/en.txt"));
  EXPECT_FALSE(assets.exists("lang"));
  fs::remove_all(root);
}

TEST(Assets, TheDefaultRootComesFromTheEnvironment) {
  std::string old = getenv("LW_ASSETS") ? getenv("LW_ASSETS") : "";
  setenv("LW_ASSETS", "/somewhere/assets", 1);
  EXPECT_EQ(Assets::defaultRoot(), fs::path("/somewhere/assets"));
  unsetenv("LW_ASSETS");
  EXPECT_EQ(Assets::defaultRoot(), fs::path("assets"));  // no installed tree beside the test binary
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
  EXPECT_FALSE(cache.get("missing", [&] { ++loads; return std::shared_ptr<const int>(); }));
  EXPECT_FALSE(cache.get("missing", [&] { ++loads; return std::shared_ptr<const int>(); }));
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(cache.size(), 1u);
  cache.clear();
  EXPECT_EQ(*a, 42);
  cache.get("clip", loader);
  EXPECT_EQ(loads, 4);
}

}  // namespace
