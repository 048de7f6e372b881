// Language files, the scene's Localization and the device-language mapping.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "game/ui/Localization.h"

namespace fs = std::filesystem;
using game::Localization;

namespace {

TEST(LanguageFile, ParsingRules) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;  // nullptr: the key must be absent
  };
  // In these literals a doubled backslash before n stands for the two characters typed in a
  // language file, while a single one is a real line break or carriage return.
  const Case cases[] = {
      {"a = b = c", "a", "b = c"},                      // the first "=" splits, later ones are value
      {"  title\t=\t Hello  ", "title", "Hello"},       // both sides trimmed
      {"two=one\\ntwo", "two", "one\ntwo"},             // backslash-n is a line break
      {"three=a\\nb\\nc", "three", "a\nb\nc"},          // ...every one of them
      {"tab=a\\tb", "tab", "a\\tb"},                    // no other escape
      {"crlf=value\r", "crlf", "value"},                // a carriage return goes with the trim
      {"empty=", "empty", ""},
      {"# heading without equals", "# heading without equals", nullptr},
      {"Key=upper", "key", nullptr},                    // keys are case-sensitive
      {"cjk=\xE3\x80\x80\xE3\x81\x93\xE3\x82\x93\xE3\x80\x80", "cjk", "\xE3\x81\x93\xE3\x82\x93"},  // ideographic spaces trimmed
  };
  for (const Case& c : cases) {
    auto t = Localization::parse(c.text, "test.txt");
    // Looked up with find because operator[] would insert an empty value and hide the difference
    // between an absent key and one that is present but empty, as in "empty=".
    auto it = t.find(c.key);
    if (!c.value) {
      EXPECT_EQ(it, t.end()) << c.text;
    } else {
      // Stops before the end iterator could be dereferenced.
      ASSERT_NE(it, t.end()) << c.text;
      EXPECT_EQ(it->second, c.value) << c.text;
    }
  }
}

TEST(LanguageFile, LinesWithoutEqualsAreSkippedAndReadingGoesOn) {
  engine::LogCapture log;
  auto t = Localization::parse("first=1\n# heading\n\nbtnStart Play\nsecond=2", "f.txt");
  // The size is checked before the lookups below, since operator[] would add a missing key and
  // change it.
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(t["first"], "1");
  EXPECT_EQ(t["second"], "2");
  // Blank lines and "#" remarks pass in silence; an entry that lost its "=" is pointed out.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("f.txt:4"), std::string::npos) << log.lines[0];
}

TEST(LanguageFile, CarriageReturnFileEqualsLineFeedFile) {
  const char* lf = "a=1\nb = two words \nc=x\\ny\n";
  const char* crlf = "a=1\r\nb = two words \r\nc=x\\ny\r\n";
  // Comparing whole tables also covers the space before the line end in b: the trim has to take
  // both the carriage return and that space.
  EXPECT_EQ(Localization::parse(lf, "lf.txt"), Localization::parse(crlf, "crlf.txt"));
}

TEST(LanguageFile, ByteOrderMarkIsNotPartOfTheFirstKey) {
  // Left in place, the three mark bytes would become part of the key and "hello" would not be
  // found. A hex escape runs on through following hex digits, so a key starting with a to f would
  // need the literal split after the mark.
  auto t = Localization::parse("\xEF\xBB\xBFhello=Hi", "bom.txt");
  EXPECT_EQ(t.count("hello"), 1u);
}

TEST(LanguageFile, DataFaultsAreReportedWithFileAndLine) {
  engine::LogCapture log;
  auto t = Localization::parse("a=first\nb=ok\na=second\nbad=\xFF\xFE\nc=3", "lang/Broken.txt");
  EXPECT_EQ(t["a"], "first");
  EXPECT_EQ(t.count("bad"), 0u);
  EXPECT_EQ(t["c"], "3");  // reading goes on after a fault
  EXPECT_TRUE(log.contains("lang/Broken.txt:3")) << "repeated key";
  EXPECT_TRUE(log.contains("lang/Broken.txt:4")) << "invalid UTF-8";
}

TEST(LanguageFile, TableNameIsTheFileNameWithoutFolderAndExtension) {
  // The scene's loaded tables are stored under these same names, so the result is a lookup key as
  // well as a label.
  EXPECT_EQ(Localization::tableName("lang/English"), "English");
  EXPECT_EQ(Localization::tableName("lang/ChineseTran.txt"), "ChineseTran");
  EXPECT_EQ(Localization::tableName("Korean"), "Korean");
}

// A scene with one Localization over language files in a scratch asset root.
class LocalizationScene : public ::testing::Test {
 protected:
  void SetUp() override {
    // The asset root is shared by the whole process, so the old one is kept for TearDown to put
    // back for later tests.
    oldRoot_ = engine::Assets::instance().root();
    // The process id keeps test programs running side by side out of each other's files.
    root_ = fs::temp_directory_path() / ("lw-loc-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "lang");
    write("lang/English.txt", "hello=Hello\nbye=Goodbye\n");
    write("lang/Japanese.txt", "hello=\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\n");
    engine::Assets::instance().setRoot(root_);
    world_.makeCurrent();
    auto* o = world_.createObject("Localization");
    loc_ = o->addComponent<Localization>();
    // A language's number is its position here: 0 is English, 1 is Japanese. Nothing is selected
    // yet, which the first test depends on.
    loc_->languages = {"lang/English", "lang/Japanese"};
  }
  void TearDown() override {
    // The root is put back before the folder goes, so it doesn't point at a deleted directory.
    engine::Assets::instance().setRoot(oldRoot_);
    fs::remove_all(root_);
  }
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  // Binary mode keeps line ends as given. The folder must exist already.
  void write(const std::string& name, const std::string& text) { std::ofstream(root_ / name, std::ios::binary) << text; }

  fs::path oldRoot_, root_;
  engine::World world_;
  // The world owns the component; the pointer dangles once the world has destroyed its object.
  Localization* loc_ = nullptr;
};

TEST_F(LocalizationScene, LookupBeforeSelectionSelectsEnglishAndRaisesTheEvent) {
  int raised = 0;
  loc_->onLocalize.add([&] { ++raised; });
  EXPECT_EQ(loc_->CurrentData(), nullptr);
  // With no table selected, this lookup picks language 0 itself, and that selection raises the
  // event once.
  EXPECT_EQ(Localization::Get("hello"), "Hello");
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(loc_->currentLanguage(), 0);
  EXPECT_EQ(loc_->GetString("bye"), "Goodbye");
  EXPECT_EQ(raised, 1) << "a lookup after a selection selects nothing";
}

TEST_F(LocalizationScene, SwitchingLanguagesAndMissingKeys) {
  loc_->SetLanguage(1);
  EXPECT_EQ(loc_->GetString("hello"), "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF");
  // The Japanese file has no "bye", and the English text is not used in its place.
  EXPECT_EQ(loc_->GetString("bye"), "bye") << "a key the table lacks shows the key itself";
  loc_->SetLanguage(0);
  EXPECT_EQ(loc_->GetString("bye"), "Goodbye");
  ASSERT_TRUE(loc_->data);
  // Both tables are still held after switching back.
  EXPECT_EQ(loc_->data->count("English"), 1u);
  EXPECT_EQ(loc_->data->count("Japanese"), 1u);
}

TEST_F(LocalizationScene, OutOfRangeLanguageChangesNothing) {
  // Starting from 1 rather than 0 makes a fall back to the first language visible. The listener is
  // added afterwards, so this selection isn't counted.
  loc_->SetLanguage(1);
  int raised = 0;
  loc_->onLocalize.add([&] { ++raised; });
  // Two languages are listed, so 2 is the first number past the end.
  loc_->SetLanguage(2);
  loc_->SetLanguage(5);
  loc_->SetLanguage(-1);
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(loc_->currentLanguage(), 1);
}

TEST_F(LocalizationScene, CallbacksRunInOrderAndCanBeRemoved) {
  std::string order;
  auto a = loc_->onLocalize.add([&] { order += "a"; });
  loc_->onLocalize.add([&] { order += "b"; });
  loc_->SetLanguage(0);
  loc_->onLocalize.remove(a);
  loc_->SetLanguage(1);
  // The first selection runs both callbacks and gives "ab"; the second, with a removed, adds one
  // more "b".
  EXPECT_EQ(order, "abb");
}

TEST_F(LocalizationScene, MissingFileIsReportedAndItsKeysShowThemselves) {
  engine::LogCapture log;
  // No Korean file was written to the scratch folder. The selection still moves to 1, leaving no
  // text to find, so "hello" comes back as the key and not as "Hello".
  loc_->languages = {"lang/English", "lang/Korean"};
  loc_->SetLanguage(1);
  EXPECT_TRUE(log.contains("lang/Korean"));
  EXPECT_EQ(loc_->currentLanguage(), 1);
  EXPECT_EQ(loc_->GetString("hello"), "hello");
}

TEST_F(LocalizationScene, SingletonKeepsTheFirstInstance) {
  auto* second = world_.createObject("second");
  second->addComponent<Localization>();
  // The whole object holding the second instance is destroyed, not just the component, so anything
  // else on it would go too.
  EXPECT_TRUE(second->destroyed());
  EXPECT_EQ(Localization::Instance(), loc_);
  EXPECT_TRUE(Localization::IsInstance());
  // From here on loc_ must not be used. IsInstance answers quietly, while Instance logs an error
  // when there is none.
  world_.destroy(&loc_->object());
  EXPECT_FALSE(Localization::IsInstance());
  engine::LogCapture log;
  EXPECT_EQ(Localization::Instance(), nullptr);
  EXPECT_TRUE(log.contains("An instance of Localization is needed in the scene, but there is none."));
  EXPECT_EQ(Localization::Get("hello"), "hello");
}

TEST(DeviceLanguage, MappingTable) {
  // Numbers follow the order English, Chinese, ChineseTran, Japanese, Korean, with 0 for whatever
  // isn't recognised. The language part must match in full, so "kok" isn't Korean. A script
  // outranks a region: "zh-Hans-HK" gives 1 though "zh-HK" gives 2. Letter case and an encoding
  // suffix make no difference.
  const std::pair<const char*, int> cases[] = {
      {"zh", 1},       {"zh_CN", 1},      {"zh-SG", 1},   {"zh_Hans", 1}, {"zh-Hans-HK", 1},
      {"zh_TW", 2},    {"zh-HK", 2},      {"zh_MO", 2},   {"zh-Hant", 2}, {"zh_TW.UTF-8", 2},
      {"ja", 3},       {"ja_JP.UTF-8", 3}, {"ko", 4},     {"ko-KR", 4},   {"en", 0},
      {"fr", 0},       {"de_DE@euro", 0}, {"", 0},        {"kok", 0},     {"jam", 0},
      {"ZH_tw", 2},
  };
  for (auto& [code, want] : cases) EXPECT_EQ(game::localeNumForLanguage(code), want) << code;
}

}  // namespace
