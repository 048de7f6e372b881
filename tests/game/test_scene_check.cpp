// The scene check: every level scene against its handler's declarations. For each level scene that
// exists ("Level0", "level1" to "level20") it loads the scene, lets it start, and reports
//   - a parameter the scene sends to the handler's useItem (an interactive object's press, its "_up"
//     release where the handler declares one, a drop target) that the handler does not declare;
//   - a declared parameter that nothing in the scene sends;
//   - a named message the scene sends to the handler's object (buttons, trigger relays, records
//     with another method name) that no component there answers;
//   - an object-reference field of the handler still empty after the scene started (after the
//     file's paths and, in the later levels, the by-name binding).
// A new level passes by declaring with t.on what its scene sends and binding every object field it
// declares (or marking those it does not use with t.unused). The few exceptions a declaration
// cannot say are listed below, each with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/LevelHandler.h"
#include "game/interaction/ItemInteractable.h"
#include "game/interaction/Triggers.h"
#include "game/levels/level3Handler.h"
#include "support/game/GameWorld.h"

using namespace game;

namespace {

// What a check may accept, with the reason. `what` is the parameter, message or field name.
struct Exception {
  const char* scene;
  const char* kind;  // "unsent" (declared, not sent by the scene), "unbound" (a field left empty)
  const char* what;
  const char* reason;
};

const Exception kExceptions[] = {
    {"level3", "unsent", "wormArrive", "sent by level3WormExit when the worm reaches the end of its path"},
};

// Fields of the handler base that are filled on first use, not by the scene.
const std::set<std::string> kFilledOnUse = {"btnTurnLeft", "btnTurnRight"};

bool excepted(const std::string& scene, const char* kind, const std::string& what) {
  for (auto& e : kExceptions)
    if (scene == e.scene && std::string(kind) == e.kind && what == e.what) return true;
  return false;
}

std::vector<std::string> levelScenes() {
  std::vector<std::string> out;
  for (int i = 0; i <= 20; ++i) {
    std::string name = i == 0 ? "Level0" : "level" + std::to_string(i);
    if (std::filesystem::exists(lwtest::assetRoot() + "/scenes/" + name + ".json")) out.push_back(name);
  }
  return out;
}

const engine::ComponentType* typeOf(const engine::Component& c) {
  return engine::ComponentRegistry::instance().find(std::type_index(typeid(c)));
}

// Every field of a type and of its bases.
std::vector<const engine::FieldInfo*> allFields(const engine::ComponentType* t) {
  std::vector<const engine::FieldInfo*> out;
  for (; t; t = t->base())
    for (auto& f : t->fields) out.push_back(&f);
  return out;
}

bool answers(engine::SceneObject& o, const std::string& message) {
  for (auto& c : o.components()) {
    auto* t = typeOf(*c);
    if (t && t->findMessage(message)) return true;
  }
  return false;
}

class SceneCheck {
 public:
  SceneCheck(std::string scene, engine::SceneObject& holder, LevelHandler& handler)
      : scene_(std::move(scene)), holder_(holder), handler_(handler) {}

  // One message the scene sends to `target` (with `param` when it is useItem's).
  void sent(engine::SceneObject* target, const std::string& message, const std::string& param, bool hasParam,
            const std::string& from) {
    if (target != &holder_ || !hasText(message)) return;
    if (message == "useItem" && hasParam) {
      params_[param].push_back(from);
      return;
    }
    if (!answers(holder_, message)) problems_.push_back(from + " sends \"" + message + "\", which nothing on " +
                                                        holder_.name() + " answers");
  }

  void scan(engine::World& world) {
    world.forEachObject([&](engine::SceneObject& o) {
      if (auto* item = o.getComponent<ItemInteractable>()) {
        const std::string from = o.path() + " (ItemInteractable)";
        if (auto& p = item->pickUpInteractive) {
          sent(o.root(), p->methodName, p->param, hasText(p->param), from + " press");
          if (hasText(p->param)) releases_.insert(p->param + "_up");
        }
        for (std::size_t i = 0; i < item->interactiveTargets.size(); ++i) {
          auto& r = item->interactiveTargets[i];
          sent(r.methodTarget.get(), r.methodName, r.param, hasText(r.param),
               from + " drop target " + std::to_string(i));
        }
      }
      // A trigger relay reports only the props it knows (Trigger2D): "beCollided" when the scene
      // has one of them, "boxPlaced" from "crosscircle" when it has the box.
      if (o.getComponent<Trigger2D>()) {
        const std::string from = o.path() + " (Trigger2D)";
        for (const char* prop : {"mopCollider", "booklv12", "floorHeight", "packupon", "tree1"})
          if (world.findAny(prop)) {
            sent(o.root(), "beCollided", "", false, from + " with \"" + prop + "\"");
            break;
          }
        if (o.name() == "crosscircle" && world.findAny("boxClose")) sent(o.root(), "boxPlaced", "", false, from);
      }
      if (auto* b = o.getComponent<engine::Button>())
        sent(b->onClickTarget.get(), b->onClickMessage, "", false, o.path() + " (Button)");
    });
  }

  std::vector<std::string> report() {
    const auto* type = typeOf(handler_);
    const std::string name = type ? type->name : "?";
    const LevelParams* table = LevelParams::find(std::type_index(typeid(handler_)));
    if (!table) {
      problems_.push_back(name + " does not declare its parameters (register it with LW_LEVEL_HANDLER)");
      return problems_;
    }
    for (auto& [param, from] : params_) {
      if (table->entries.contains(param) || table->ignored.contains(param) || table->otherwise) continue;
      problems_.push_back(from.front() + " sends \"" + param + "\", which " + name + " does not declare");
    }
    for (auto& [param, entry] : table->entries) {
      if (params_.contains(param) || releases_.contains(param) || excepted(scene_, "unsent", param)) continue;
      problems_.push_back(name + " declares \"" + param + "\", which nothing in the scene sends");
    }
    for (auto& param : table->ignored)
      if (!params_.contains(param))
        problems_.push_back(name + " ignores \"" + param + "\", which nothing in the scene sends");
    for (auto* f : allFields(type)) {
      if (!f->unbound || kFilledOnUse.contains(f->name) || table->unused.contains(f->name) ||
          excepted(scene_, "unbound", f->name))
        continue;
      std::string what = f->unbound(handler_);
      if (!what.empty()) problems_.push_back(name + "." + f->name + " is unbound after the start (" + what + ")");
    }
    return problems_;
  }

 private:
  std::string scene_;
  engine::SceneObject& holder_;
  LevelHandler& handler_;
  std::map<std::string, std::vector<std::string>> params_;  // param -> who sends it
  std::set<std::string> releases_;                          // "NAME_up" of every press
  std::vector<std::string> problems_;
};

TEST(SceneCheck, LevelScenesAndTheirHandlersAgree) {
  const auto scenes = levelScenes();
  ASSERT_FALSE(scenes.empty()) << "no level scene under " << lwtest::assetRoot();
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene);
    lwtest::GameWorld g;
    GameData::getInstance().resetData();
    ASSERT_TRUE(g.load(scene)) << g.world.lastSceneError();
    g.frames(2);  // start: the later levels bind their fields by name
    auto* holder = g.world.findAny("sceneContainer");
    ASSERT_NE(holder, nullptr) << scene << " has no \"sceneContainer\"";
    auto* handler = holder->getComponent<LevelHandler>();
    ASSERT_NE(handler, nullptr) << scene << ": \"sceneContainer\" has no level handler";
    SceneCheck check(scene, *holder, *handler);
    check.scan(g.world);
    std::string all;
    for (auto& p : check.report()) all += "\n  " + p;
    EXPECT_TRUE(all.empty()) << "scenes/" << scene << ".json:" << all;
  }
}

// The check itself finds what it is for: a scene parameter nobody declares, a declaration nothing
// sends, a message nobody answers and an empty field.
TEST(SceneCheck, ReportsEachKindOfDisagreement) {
  lwtest::GameWorld g;
  GameData::getInstance().resetData();
  ASSERT_TRUE(g.load("level3")) << g.world.lastSceneError();
  g.frames(2);
  auto* holder = g.world.findAny("sceneContainer");
  auto* handler = holder->getComponent<LevelHandler>();
  ASSERT_NE(handler, nullptr);
  auto* tree = g.world.findAny("tree");
  tree->getComponent<ItemInteractable>()->pickUpInteractive->param = "shakeTreeTypo";
  auto* button = g.world.findAny("girlNormal")->addComponent<engine::Button>();
  button->onClickTarget = holder;
  button->onClickMessage = "noSuchMessage";
  auto* level = dynamic_cast<level3Handler*>(handler);
  ASSERT_NE(level, nullptr);
  level->tree = {};
  SceneCheck check("level3", *holder, *handler);
  check.scan(g.world);
  auto problems = check.report();
  auto has = [&](const std::string& part) {
    for (auto& p : problems)
      if (p.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("sends \"shakeTreeTypo\", which level3Handler does not declare"));
  EXPECT_TRUE(has("declares \"touchTree\", which nothing in the scene sends"));
  EXPECT_TRUE(has("sends \"noSuchMessage\", which nothing on sceneContainer answers"));
  EXPECT_TRUE(has("level3Handler.tree is unbound after the start (null)"));
  EXPECT_EQ(problems.size(), 4u) << ::testing::PrintToString(problems);
}

}  // namespace
