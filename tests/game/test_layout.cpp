// The screens hold from 4:3 to 21:9: at 800x600, 1024x768, 1280x720 and 2560x1080 the main menu,
// the level menu, a level with its tips panel open, the tutorial and the comic keep every button and ribbon on
// the screen, and no two of the top row's buttons and ribbons overlap. With LW_LAYOUT_SHOTS=DIR
// the test also leaves a picture of each screen at each size in DIR, to look at; LW_LAYOUT_LIST=1
// prints the rectangles it checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/assets/assets.h"
#include "engine/input/input.h"
#include "engine/play/play.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"
#include "game/core/LevelHandler.h"

namespace {

struct Size {
  int w, h;
};
const Size kSizes[] = {{800, 600}, {1024, 768}, {1280, 720}, {2560, 1080}};

struct Screen {
  const char* scene;
  const char* open;  // a panel opened before the check, or null
};
const Screen kScreens[] = {{"mainMenu", nullptr}, {"LevelMenu", nullptr}, {"level1", "PanelTips"},
                           {"Level0", nullptr}, {"startCutScene", nullptr}};

// The ribbons and title boxes that share the top row with buttons.
bool isRibbon(const std::string& name) {
  return name == "titleBar" || name == "header" || name == "txtLevel" || name == "coinPlate" || name == "ribbon" ||
         name.rfind("title", 0) == 0 || name.rfind("Intro", 0) == 0;  // the tutorial's instruction boxes
}

std::string pathOf(const engine::SceneObject* o) {
  std::string p = o->name();
  for (auto* q = o->parent(); q; q = q->parent()) p = q->name() + "/" + p;
  return p;
}

bool isAncestor(const engine::SceneObject* a, const engine::SceneObject* b) {
  for (auto* q = b->parent(); q; q = q->parent())
    if (q == a) return true;
  return false;
}

// Drawn: active, and its own image (if any) enabled and not transparent.
bool drawn(engine::SceneObject* o) {
  if (!o->activeInHierarchy()) return false;
  if (auto* img = o->getComponent<engine::UIImage>()) return img->enabled() && img->color().a > 0.05f;
  return true;
}

class Layout : public ::testing::Test {
 protected:
  void SetUp() override { engine::Prefs::instance().deleteAll(); }
  void TearDown() override { engine::Prefs::instance().deleteAll(); }
};

TEST_F(Layout, TopRowsHoldFromFourThirdsToUltraWide) {
  const char* shots = std::getenv("LW_LAYOUT_SHOTS");
  std::filesystem::path data = std::filesystem::current_path() / "layout-data";
  std::filesystem::create_directories(data);
  std::vector<std::string> problems;
  int checked = 0;
  for (const Size& size : kSizes) {
    for (const Screen& screen : kScreens) {
      engine::Runtime rt({.dataDir = data, .silent = true, .recordLinks = true});
      engine::Prefs::instance().setInt("StartCutPlayed", 1);
      rt.input.setScreenSize({float(size.w), float(size.h)});
      ASSERT_TRUE(rt.world.loadSceneNow(screen.scene)) << rt.world.lastSceneError();
      for (int i = 0; i < 90; ++i) rt.world.frame(1.0f / 60.0f);
      if (screen.open) {
        auto* panel = rt.world.findAny(screen.open);
        ASSERT_NE(panel, nullptr) << screen.scene << ": no " << screen.open;
        panel->setActive(true);
        for (int i = 0; i < 90; ++i) rt.world.frame(1.0f / 60.0f);
      }
      const std::string where = std::string(screen.scene) + " at " + std::to_string(size.w) + "x" + std::to_string(size.h);

      struct Item {
        engine::SceneObject* o;
        engine::Rect r;
      };
      std::vector<Item> items;
      for (auto& root : rt.world.roots()) {
        for (auto* t : root->getComponentsInChildren<engine::RectTransform>(false)) {
          engine::SceneObject* o = &t->object();
          auto* b = o->getComponent<engine::Button>();
          if (!(b && b->interactable) && !isRibbon(o->name())) continue;
          if (!drawn(o)) continue;
          engine::Rect r = t->screenRect();
          // The level menu's other pages wait beside the screen until swiped in.
          if (pathOf(o).find("/mainContainer/") != std::string::npos &&
              (r.x >= float(size.w) || r.x + r.w <= 0))
            continue;
          items.push_back({o, t->screenRect()});
        }
      }
      const float W = float(size.w), H = float(size.h), tol = 2.0f;
      for (auto& it : items) {
        ++checked;
        const engine::Rect& r = it.r;
        if (r.x < -tol || r.y < -tol || r.x + r.w > W + tol || r.y + r.h > H + tol)
          problems.push_back(where + ": " + pathOf(it.o) + " is off the screen (" + std::to_string(int(r.x)) + "," +
                             std::to_string(int(r.y)) + " " + std::to_string(int(r.w)) + "x" + std::to_string(int(r.h)) + ")");
      }
      if (std::getenv("LW_LAYOUT_LIST"))
        for (auto& it : items)
          std::printf("%s: %s %d,%d %dx%d\n", where.c_str(), pathOf(it.o).c_str(), int(it.r.x), int(it.r.y), int(it.r.w), int(it.r.h));
      // The top row: what lies in the upper fifth of the screen.
      for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
          const auto& a = items[i];
          const auto& b = items[j];
          // A level's title ribbon, wherever narrow screens put it, covers nothing; the rest only
          // in the top row.
          const bool title = a.o->name() == "titleBar" || b.o->name() == "titleBar";
          if (!title && (a.r.y + a.r.h * 0.5f < H * 0.8f || b.r.y + b.r.h * 0.5f < H * 0.8f)) continue;
          if (isAncestor(a.o, b.o) || isAncestor(b.o, a.o)) continue;
          float ox = std::min(a.r.x + a.r.w, b.r.x + b.r.w) - std::max(a.r.x, b.r.x);
          float oy = std::min(a.r.y + a.r.h, b.r.y + b.r.h) - std::max(a.r.y, b.r.y);
          if (ox > tol && oy > tol) problems.push_back(where + ": " + pathOf(a.o) + " overlaps " + pathOf(b.o));
        }
      }
      if (shots) {
        engine::Window window;
        std::string error;
        if (window.open(engine::WindowConfig::offscreen(size.w, size.h), &error)) {
          engine::Renderer renderer(window);
          std::string file = std::string(shots) + "/" + screen.scene + "-" + std::to_string(size.w) + "x" + std::to_string(size.h) + ".png";
          EXPECT_TRUE(engine::saveScreenshot(rt.world, file, &error)) << file << ": " << error;
        }
      }
    }
  }
  EXPECT_GT(checked, 40);
  std::string all;
  for (auto& p : problems) all += "\n  " + p;
  EXPECT_TRUE(problems.empty()) << problems.size() << " layout faults:" << all;
}

// A slap's shake moves the room by up to 0.3 units while the camera looks closer: no edge of the
// screen shows the empty background, in any level, on a 16:9 and a 21:9 screen.
TEST_F(Layout, ShakenRoomsShowNoEmptyEdge) {
  std::filesystem::path data = std::filesystem::current_path() / "layout-data";
  std::filesystem::create_directories(data);
  std::vector<std::string> problems;
  for (Size size : {Size{1280, 720}, Size{2560, 1080}}) {
    engine::Window window;
    std::string error;
    ASSERT_TRUE(window.open(engine::WindowConfig::offscreen(size.w, size.h), &error)) << error;
    std::vector<std::string> scenes = {"Level0"};
    for (int n = 1; n <= 20; ++n)
      if (std::filesystem::exists(engine::Assets::instance().root() / "scenes" / ("level" + std::to_string(n) + ".json")))
        scenes.push_back("level" + std::to_string(n));
    for (const std::string& scene : scenes) {
      engine::Runtime rt({.dataDir = data, .silent = true, .recordLinks = true});
      engine::Renderer renderer(window);
      ASSERT_TRUE(rt.world.loadSceneNow(scene)) << rt.world.lastSceneError();
      for (int i = 0; i < 70; ++i) rt.world.frame(1.0f / 60.0f);
      auto* room = rt.world.find("sceneContainer");
      auto* cam = rt.world.findComponent<engine::Camera>();
      ASSERT_TRUE(room && cam) << scene;
      const engine::Color bg = cam->clearColor;
      auto* handler = room->getComponent<game::LevelHandler>();
      ASSERT_NE(handler, nullptr) << scene;
      handler->shakeRoot();
      for (int i = 0; i < 4; ++i) rt.world.frame(1.0f / 60.0f);  // the camera has come closer
      engine::tween::killTweensOf(room);                           // the room stands where it is put
      const engine::Vec3 home = room->transform().position();
      auto isBackground = [&bg](engine::Color c) {
        return std::abs(c.r - bg.r) < 0.02f && std::abs(c.g - bg.g) < 0.02f && std::abs(c.b - bg.b) < 0.02f;
      };
      engine::Image still;  // the room where it stands: a level may paint its edges in the clear colour
      ASSERT_TRUE(engine::renderToImage(rt.world, still, &error)) << error;
      for (engine::Vec2 d : {engine::Vec2{0.32f, 0.32f}, engine::Vec2{-0.32f, -0.32f}}) {
        room->transform().setPosition({home.x + d.x, home.y + d.y, home.z});
        engine::Image img;
        ASSERT_TRUE(engine::renderToImage(rt.world, img, &error)) << error;
        const std::pair<int, int> edges[] = {{img.width / 2, 1}, {img.width / 2, img.height - 2}, {1, img.height / 2},
                                             {img.width - 2, img.height / 2}};
        for (auto [x, y] : edges) {
          if (isBackground(img.pixel(x, y)) && !isBackground(still.pixel(x, y)))
            problems.push_back(scene + " at " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                               ", moved by (" + std::to_string(d.x) + ", " + std::to_string(d.y) + "): empty at " +
                               std::to_string(x) + "," + std::to_string(y));
        }
      }
      room->transform().setPosition(home);
    }
  }
  std::string all;
  for (auto& p : problems) all += "\n  " + p;
  EXPECT_TRUE(problems.empty()) << problems.size() << " empty edges:" << all;
}

}  // namespace
