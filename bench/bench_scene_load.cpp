// Scene loading: a generated scene of about 200 objects, each with a component or two whose fields
// include values and object paths, half of it through a prefab with overrides.
//   BM_BuildScene      text already in memory: parse, expand, build, resolve, then wake (one frame)
//   BM_LoadSceneFile   World::loadSceneNow by name, reading the file each time (no text cache)
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/assets/assets.h"
#include "engine/scene/registry.h"

namespace {

// Generates a scene as JSON text and measures how long the engine takes to turn it into live
// objects. The two component types give the loader plain values, colours, vectors, lists and
// object paths to fill in. One fixture, built on first use, writes the scene and its prefab to a
// temporary directory and makes that the asset root. Both benchmarks draw on it: one passes the
// in-memory text to the loader, the other loads the written file by name.
struct BenchSprite : engine::Component {
  std::string sprite;
  engine::Color color;
  int order = 0;
  bool flip = false;
};

struct BenchLink : engine::Component {
  engine::ObjectRef target;
  engine::Ref<BenchSprite> sprite;
  std::vector<engine::ObjectRef> marks;
  engine::Vec3 offset;
  float speed = 0;
  std::string param;
};

}  // namespace

// The quoted names are the keys used in kPrefab and makeScene, so a renamed field has to change
// there too. The generated text does not set "flip", which therefore keeps its default.
LW_COMPONENT(BenchSprite) {
  t.field("sprite", &BenchSprite::sprite);
  t.field("color", &BenchSprite::color);
  t.field("order", &BenchSprite::order);
  t.field("flip", &BenchSprite::flip);
}

LW_COMPONENT(BenchLink) {
  t.field("target", &BenchLink::target);
  t.field("sprite", &BenchLink::sprite);
  t.field("marks", &BenchLink::marks);
  t.field("offset", &BenchLink::offset);
  t.field("speed", &BenchLink::speed);
  t.field("param", &BenchLink::param);
}

namespace {

// The overrides in makeScene address "glow" and "hit" by these names and BenchLink by its type, so
// the names must match on both sides. The root and its three children make the 4 objects counted
// per prop.
const char* kPrefab = R"({"name": "prop", "components": [{"type": "BenchSprite", "sprite": "props/box.svg", "order": 2}],
  "children": [
    {"name": "shadow", "position": [0, -0.5], "components": [{"type": "BenchSprite", "sprite": "props/shadow.svg", "color": [0, 0, 0, 0.4]}]},
    {"name": "glow", "active": false, "components": [{"type": "BenchSprite", "sprite": "props/glow.svg"}]},
    {"name": "hit", "components": [{"type": "BenchLink", "target": "sceneContainer", "param": "box"}]}]})";

// 10 rooms x (1 room object + 8 plain props + 4 prefab props of 4 objects) + a few roots ~ 260 objects.
std::string makeScene(int* objectCount) {
  // The count is kept by hand beside the text: 1 container + 10 rooms x (1 + 8 + 4 x 4) + 3
  // objects under GameUI = 254.
  std::string s = R"({"objects": [{"name": "sceneContainer", "children": [)";
  int count = 1;
  for (int room = 0; room < 10; ++room) {
    if (room) s += ",";
    std::string rn = "room" + std::to_string(room);
    s += R"({"name": ")" + rn + R"(", "position": [)" + std::to_string(room * 12) + R"(, 0], "children": [)";
    ++count;
    for (int i = 0; i < 8; ++i) {
      if (i) s += ",";
      // Each item links to its neighbour in the same room, and item 7 wraps round to item 0. Item
      // 0 names item 1, which comes later in the text, so a target may not exist yet when its link
      // is read.
      s += R"({"name": "item)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i) + R"(, 1.5], "rotation": 10, "scale": [1, 1],
        "components": [{"type": "BenchSprite", "sprite": "items/item)" + std::to_string(i) + R"(.svg", "color": "#ffcc88", "order": )" +
           std::to_string(i) + R"(},
                       {"type": "BenchLink", "target": "sceneContainer/)" + rn + R"(/item)" + std::to_string((i + 1) % 8) +
           R"(", "sprite": ")" + rn + R"(/#0", "marks": ["sceneContainer", ")" + rn + R"("], "offset": [0, 1, 0], "speed": 2.5, "param": "use"}]})";
      ++count;
    }
    // The comma can lead unconditionally because eight items already precede the props in the
    // list.
    for (int p = 0; p < 4; ++p) {
      s += R"(,{"prefab": "Prop", "name": "prop)" + std::to_string(p) + R"(", "position": [)" + std::to_string(p * 2) +
           R"(, -2], "override": {"glow": {"active": true}, "hit": {"components": {"BenchLink": {"param": "prop)" + std::to_string(p) +
           R"("}}}}})";
      count += 4;
    }
    s += "]}";
  }
  s += R"(]}, {"name": "GameUI", "children": [{"name": "items"}, {"name": "PanelWin", "active": false}]}]})";
  count += 3;
  *objectCount = count;
  return s;
}

struct Fixture {
  std::filesystem::path root;
  std::string scene;
  int objects = 0;
  Fixture() {
    char tmpl[] = "/tmp/lw-bench-scene-XXXXXX";
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a string
    // literal.
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root / "scenes" / "prefabs");
    scene = makeScene(&objects);
    // Both streams are temporaries, closed and flushed at the end of their statements, so the
    // files are complete before a benchmark reads them.
    std::ofstream(root / "scenes" / "prefabs" / "Prop.json") << kPrefab;
    std::ofstream(root / "scenes" / "bench.json") << scene;
    engine::Assets::instance().setRoot(root);
  }
  ~Fixture() { std::filesystem::remove_all(root); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BuildScene(benchmark::State& state) {
  Fixture& f = fixture();
  engine::World world;
  world.makeCurrent();
  for (auto _ : state) {
    std::string error;
    if (!engine::SceneLoader::buildFromJson(world, f.scene, "scenes/bench.json", error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    world.frame(1.0f / 60);  // awake, onEnable, start
    state.PauseTiming();
    // The next iteration builds into the same world, so the old scene goes first, with the clock
    // stopped.
    world.unloadScene();
    state.ResumeTiming();
  }
  state.counters["objects"] = f.objects;
  state.SetItemsProcessed(state.iterations() * f.objects);
}
BENCHMARK(BM_BuildScene)->Unit(benchmark::kMillisecond);

void BM_LoadSceneFile(benchmark::State& state) {
  Fixture& f = fixture();
  engine::World world;
  world.makeCurrent();
  engine::SceneLoader loader;
  loader.install(world);
  for (auto _ : state) {
    // The clearing runs inside the timed region, as does whatever loadSceneNow does with the scene
    // before it. Unlike BM_BuildScene, the loop runs no frame itself.
    engine::Assets::instance().clearCache();
    if (!world.loadSceneNow("bench")) {
      state.SkipWithError(world.lastSceneError().c_str());
      break;
    }
  }
  state.counters["objects"] = f.objects;
  state.SetItemsProcessed(state.iterations() * f.objects);
}
BENCHMARK(BM_LoadSceneFile)->Unit(benchmark::kMillisecond);

}  // namespace
