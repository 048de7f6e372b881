// Score, stars, time display, level numbers, par times and the saved-progress rules of GameData.
#include <gtest/gtest.h>

#include "engine/prefs/prefs.h"
#include "game/core/GameData.h"
#include "game/core/Scoring.h"

using namespace game;

TEST(Scoring, StarsAgainstParTime) {
  struct Case { int t, par, stars; };
  // Both par times pin the same fixed margins: up to par gives 3 stars, 1 to 3 seconds over gives
  // 2, 4 or 5 over gives 1, and 6 over gives none. With par 34 the edges are 37, 39 and 40; with
  // par 8 they are 11, 13 and 14.
  const Case cases[] = {
      {0, 34, 3}, {34, 34, 3}, {35, 34, 2}, {37, 34, 2}, {38, 34, 1}, {39, 34, 1}, {40, 34, 0},
      {600, 34, 0}, {8, 8, 3}, {11, 8, 2}, {13, 8, 1}, {14, 8, 0},
  };
  for (auto c : cases) EXPECT_EQ(starsForSeconds(c.t, c.par), c.stars) << "t=" << c.t << " par=" << c.par;
}

TEST(Scoring, ScoreIs600MinusSecondsFlooredAtZero) {
  EXPECT_EQ(scoreForSeconds(34), 566);
  EXPECT_EQ(scoreForSeconds(0), 600);
  EXPECT_EQ(scoreForSeconds(599), 1);
  EXPECT_EQ(scoreForSeconds(600), 0);
  // 600 - 754 would be -146, so this case needs the floor.
  EXPECT_EQ(scoreForSeconds(754), 0);
}

TEST(Scoring, TimeDisplay) {
  EXPECT_EQ(formatSeconds(754), "12:34");
  EXPECT_EQ(formatSeconds(0), "00:00");
  EXPECT_EQ(formatSeconds(59), "00:59");
  EXPECT_EQ(formatSeconds(60), "01:00");
  // There is no hours field: 6000 / 60 is 100, and the minutes simply grow past two digits.
  EXPECT_EQ(formatSeconds(6000), "100:00");
}

TEST(Scoring, LevelNumberFromSceneName) {
  EXPECT_EQ(levelNumberFromSceneName("level12"), 12);
  EXPECT_EQ(levelNumberFromSceneName("level1"), 1);
  // A result of 0 is ambiguous: it comes from a real 0 here and from names without a number below.
  EXPECT_EQ(levelNumberFromSceneName("Level0"), 0);
  EXPECT_EQ(levelNumberFromSceneName("coretest"), 0);
  EXPECT_EQ(levelNumberFromSceneName("lvl"), 0);
}

TEST(Scoring, ParTimes) {
  EXPECT_EQ(parTimeForScene("level5"), 34);
  EXPECT_EQ(parTimeForScene("level13"), 120);
  EXPECT_EQ(parTimeForScene("level20"), 63);
  EXPECT_EQ(parTimeForScene("level21"), 10);
  EXPECT_EQ(parTimeForScene("Level0"), 10);
}

// Preferences and GameData are both shared instances. Only the preferences are wiped around each
// test, so GameData keeps its old fields until a test calls resetData or loadProgress.
class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Prefs::instance().deleteAll(); }
  void TearDown() override { engine::Prefs::instance().deleteAll(); }
  engine::Prefs& prefs = engine::Prefs::instance();
  GameData& gd = GameData::getInstance();
};

TEST_F(GameDataTest, FirstRunStampWrittenOnceFiftyDaysBack) {
  // 1970-01-01 00:00 UTC in a zone one hour ahead: 62135596800 + 3600 seconds, minus 50 days.
  EXPECT_EQ(GameData::firstRunStamp(0, 3600), 62135596800LL + 3600 - 50LL * 86400);
  gd.resetData();
  std::string first = prefs.getString("tickStartTime", "0");
  ASSERT_NE(first, "0");
  long long now = std::stoll(first);
  long long expected = GameData::firstRunStamp(std::time(nullptr), 0);
  // The expected stamp uses offset 0, while local offsets reach 14 hours at most, so 15 hours
  // covers them.
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(expected), 15 * 3600.0);  // any time zone
  // A planted value that survives the second reset shows that an existing stamp is kept.
  prefs.setString("tickStartTime", "12345");
  gd.resetData();
  EXPECT_EQ(prefs.getString("tickStartTime"), "12345");
  EXPECT_EQ(gd.tickStartTime, "12345");
}

TEST_F(GameDataTest, ResetClearsLevelState) {
  gd.islock = gd.isWin = gd.isFail = gd.cLvShowedTip = true;
  // 9 differs from both the default 1 and the stored 4, so a reset that left the field alone would
  // fail.
  gd.tipRemain = 9;
  gd.resetData();
  EXPECT_FALSE(gd.islock || gd.isWin || gd.isFail || gd.cLvShowedTip);
  EXPECT_EQ(gd.tipRemain, 1);  // "tipRemain" absent defaults to 1
  EXPECT_TRUE(gd.itemPicked.empty());
  prefs.setInt("tipRemain", 4);
  gd.resetData();
  EXPECT_EQ(gd.tipRemain, 4);
}

TEST_F(GameDataTest, ProgressLoad) {
  for (int n = 1; n <= 18; ++n) prefs.setInt("levelScore_" + std::to_string(n), 100);  // 18 is beyond the total
  prefs.setInt("levelStar_0", 1);
  prefs.setInt("levelStar_17", 3);
  prefs.setInt("levelStar_18", 2);
  prefs.setInt("levelPassed", 6);
  prefs.setInt("sound", 1);
  gd.loadProgress();
  // Levels 1 to 17 count, 17 * 100 = 1700; the stars have 18 entries because they start at index
  // 0.
  EXPECT_EQ(gd.bestScore, 1700);
  EXPECT_EQ(gd.levelPassed, 6);
  ASSERT_EQ(gd.lvStar.size(), 18u);
  EXPECT_EQ(gd.lvStar[0], 1);
  EXPECT_EQ(gd.lvStar[17], 3);
  EXPECT_EQ(gd.isSoundOn, 1);
  EXPECT_EQ(gd.isSfxOn, 0);
}

TEST_F(GameDataTest, SystemLanguage) {
  struct Case { const char* tag; int locale; };
  // A script tag outranks the region, so zh-Hans-HK is Chinese while zh_HK is ChineseTran. The
  // language part must match whole: "kok" and "jam" only begin like "ko" and "ja".
  const Case cases[] = {
      {"en", GameData::English},       {"fr_FR.UTF-8", GameData::English}, {"zh", GameData::Chinese},
      {"zh-Hans", GameData::Chinese},  {"zh_CN.UTF-8", GameData::Chinese}, {"zh-Hant", GameData::ChineseTran},
      {"zh_TW", GameData::ChineseTran}, {"ja_JP.UTF-8", GameData::Japanese}, {"ko", GameData::Korean},
      {"zh-Hans-HK", GameData::Chinese}, {"zh_HK", GameData::ChineseTran}, {"kok", GameData::English},
      {"jam", GameData::English},       {"", GameData::English},
  };
  for (auto c : cases) EXPECT_EQ(GameData::localeFromLanguageTag(c.tag), c.locale) << c.tag;
  // Two stored values are tried because the machine's own language could match one by chance.
  prefs.setInt("language", 1);
  EXPECT_EQ(gd.GetSystemLaguage(), GameData::Chinese);
  prefs.setInt("language", 0);
  EXPECT_EQ(gd.GetSystemLaguage(), GameData::English);
}
