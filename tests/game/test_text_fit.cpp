// Every text of the game fits its box in every language: the labels of every scene (their
// language keys), and the texts the code puts into shared boxes (level titles, tips rows, the single
// tip) for every level. Shrinking to fit is allowed; what still overflows is reported with the
// scene, the object, the language and the text.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "engine/assets/assets.h"
#include "engine/ui/ui.h"
#include "game/ui/Localization.h"
#include "game/ui/TextLocalizer.h"
#include "support/game/GameWorld.h"

namespace {

const char* const kLanguages[] = {"English", "Chinese", "ChineseTran", "Japanese", "Korean"};

class TextFit : public ::testing::Test {
 protected:
  static std::string pathOf(engine::SceneObject* o) {
    std::string p = o->name();
    for (auto* q = o->parent(); q; q = q->parent()) p = q->name() + "/" + p;
    return p;
  }
  // Lays `text` out in the box of `t` and records an overflow.
  void check(const std::string& scene, engine::UIText* t, const std::string& text, int lang) {
    std::string was = t->text;
    t->setText(text);
    if (t->overflows())
      problems_.push_back(scene + ": " + pathOf(&t->object()) + " [" + kLanguages[lang] + "] \"" + text + "\"");
    t->setText(was);
  }

  lwtest::GameWorld g;
  engine::World& world_ = g.world;
  std::vector<std::string> problems_;
};

TEST_F(TextFit, EveryTextFitsItsBoxInEveryLanguage) {
  ASSERT_FALSE(engine::uiFontPath().empty()) << "the game font is needed to measure texts";
  std::vector<std::string> scenes;
  for (auto& e : std::filesystem::directory_iterator(engine::Assets::instance().root() / "scenes"))
    if (e.path().extension() == ".json") scenes.push_back(e.path().stem().string());
  std::sort(scenes.begin(), scenes.end());
  const std::regex level("(level|Level)([0-9]+)");
  bool sharedBoxesChecked = false;
  int checked = 0;
  for (const std::string& scene : scenes) {
    if (scene == "enginetest" || scene == "coretest" || scene == "filtertest") continue;  // test-only scenes
    ASSERT_TRUE(world_.loadSceneNow(scene)) << world_.lastSceneError();
    world_.frame(1.0f / 60.0f);
    auto* loc = game::Localization::Instance();
    if (!loc) continue;
    std::vector<engine::UIText*> texts;
    for (auto& root : world_.roots())
      for (auto* t : root->getComponentsInChildren<engine::UIText>(true)) texts.push_back(t);
    for (int lang = 0; lang < 5; ++lang) {
      loc->SetLanguage(lang);
      for (auto* t : texts) {
        auto* key = t->object().getComponent<game::TextLocalizer>();
        if (!key || key->key.empty()) continue;
        check(scene, t, game::Localization::Get(key->key), lang);
        ++checked;
      }
      // The boxes every level shares, filled by the code: checked once, for every level's texts.
      std::smatch m;
      if (!sharedBoxesChecked && std::regex_match(scene, m, level)) {
        auto textAt = [&](const char* path) {
          auto* o = world_.findAny(path);
          return o ? o->getComponent<engine::UIText>() : nullptr;
        };
        engine::UIText* title = textAt("GameUI/titleBar/txtLevel");
        engine::UIText* row = textAt("PanelTips/bg/bar0/Text");
        engine::UIText* tip = textAt("txtDisplayTipContent");
        ASSERT_TRUE(title && row && tip) << scene << ": the title, tips row or tip box is missing";
        if (lang == 0) {  // the measure sees an overflow when there is one
          std::string was = title->text;
          title->setText(std::string(300, 'W'));
          EXPECT_TRUE(title->overflows());
          title->setText(was);
        }
        for (int n = 0; n <= 20; ++n) {
          std::string ln = std::to_string(n);
          check("every level", title, game::Localization::Get("levelname" + ln), lang);
          for (int i = 0; i < 3; ++i) check("every level", row, game::Localization::Get("level" + ln + "tips" + std::to_string(i)), lang);
          check("every level", tip, game::Localization::Get("level" + ln + "tip"), lang);
          checked += 5;
        }
        if (lang == 4) sharedBoxesChecked = true;
      }
    }
    world_.unloadScene();
  }
  EXPECT_TRUE(sharedBoxesChecked);
  EXPECT_GT(checked, 500);
  std::string all;
  for (auto& p : problems_) all += "\n  " + p;
  EXPECT_TRUE(problems_.empty()) << problems_.size() << " texts overflow their boxes:" << all;
}

}  // namespace
