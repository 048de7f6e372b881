// Levels whose puzzle is drawn at random when the scene starts, loaded under many seeds: every draw
// is one the level can be won with.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/render/render.h"
#include "game/core/GameData.h"
#include "game/levels/level5Handler.h"
#include "support/game/GameWorld.h"

using namespace game;

namespace {

bool sameColor(engine::Color a, engine::Color b) {
  auto near = [](float x, float y) { return std::abs(x - y) < 1e-4f; };
  return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

}  // namespace

// Level 5: four distinct ingredients of seven on the calendar's pages, each page coloured like its
// ingredient, and over many starts every ingredient turns up, on the first page too.
TEST(LevelDraws, Level5RecipeIsFourDistinctIngredientsShownInTheirColours) {
  std::set<int> seen, firstPages;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    lwtest::GameWorld g;
    GameData::getInstance().resetData();
    g.world.random().seed(seed);
    ASSERT_TRUE(g.load("level5")) << g.world.lastSceneError();
    g.frames(2);
    auto* holder = g.find("sceneContainer");
    ASSERT_NE(holder, nullptr);
    auto* h = holder->getComponent<level5Handler>();
    ASSERT_NE(h, nullptr);

    std::set<int> recipe(h->bgColorIndex.begin(), h->bgColorIndex.end());
    EXPECT_EQ(recipe.size(), 4u) << "an ingredient on two pages";
    for (std::size_t i = 0; i < 4; ++i) {
      int k = h->bgColorIndex[i];
      ASSERT_GE(k, 1);
      ASSERT_LE(k, 7);
      EXPECT_TRUE(sameColor(h->numBgColor[i], level5Handler::allColor[static_cast<std::size_t>(k - 1)]));
      seen.insert(k);
    }
    firstPages.insert(h->bgColorIndex[0]);

    auto* bg = g.find("calendar/rilibg2");
    ASSERT_NE(bg, nullptr);
    auto* sprite = bg->getComponent<engine::SpriteRenderer>();
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sameColor(sprite->color(), h->numBgColor[0])) << "the first page shows another colour";
    EXPECT_TRUE(g.find("calendar/date0")->activeSelf());
    for (const char* other : {"calendar/date1", "calendar/date2", "calendar/date3"})
      EXPECT_FALSE(g.find(other)->activeSelf()) << other;
  }
  EXPECT_EQ(seen.size(), 7u) << "some ingredient is never asked for";
  EXPECT_GE(firstPages.size(), 4u) << "the first page hardly changes";
}
