// Fuzzes the scene file reader and builder: any text must either build a scene or be refused with one
// line, and never crash or leave objects behind. A few prefabs and a component with every kind of field
// are set up so that includes, overrides and references are reached.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/assets.h"
#include "engine/scene/registry.h"

namespace {

struct FuzzOther : engine::Component {
  int value = 0;
};

struct FuzzProbe : engine::Component {
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string label;
  engine::Vec2 size;
  engine::Vec3 offset;
  engine::Color tint;
  std::vector<float> steps;
  engine::ObjectRef target;
  engine::Ref<FuzzOther> other;
  std::vector<engine::ObjectRef> marks;
};

}  // namespace

LW_COMPONENT(FuzzOther) { t.field("value", &FuzzOther::value); }

LW_COMPONENT(FuzzProbe) {
  t.field("flag", &FuzzProbe::flag);
  t.field("count", &FuzzProbe::count);
  t.field("speed", &FuzzProbe::speed);
  t.field("label", &FuzzProbe::label);
  t.field("size", &FuzzProbe::size);
  t.field("offset", &FuzzProbe::offset);
  t.field("tint", &FuzzProbe::tint);
  t.field("steps", &FuzzProbe::steps);
  t.field("target", &FuzzProbe::target);
  t.field("other", &FuzzProbe::other);
  t.field("marks", &FuzzProbe::marks);
}

namespace {

engine::World* gWorld = nullptr;
std::filesystem::path gRoot;

void writeFile(const std::filesystem::path& p, const char* text) { std::ofstream(p) << text; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/lw-fuzz-scene-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  std::filesystem::path root = tmpl;
  gRoot = root;
  std::atexit([] { std::error_code ec; std::filesystem::remove_all(gRoot, ec); });
  std::filesystem::create_directories(root / "scenes" / "prefabs");
  writeFile(root / "scenes/prefabs/Slot.json",
            R"({"name": "slot", "components": [{"type": "FuzzOther", "value": 1}], "children": [{"name": "icon"}]})");
  writeFile(root / "scenes/prefabs/Bar.json",
            R"({"name": "items", "children": [{"prefab": "Slot"}, {"prefab": "Slot", "name": "slot1"}]})");
  writeFile(root / "scenes/prefabs/Loop.json", R"({"name": "loop", "children": [{"prefab": "Loop"}]})");
  engine::Assets::instance().setRoot(root);
  gWorld = new engine::World();
  gWorld->makeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  bool ok = engine::SceneLoader::buildFromJson(*gWorld, text, "scenes/fuzz.json", error);
  if (!ok && (error.empty() || error.size() > 1000 || error.find('\n') != std::string::npos)) __builtin_trap();
  gWorld->frame(1.0f / 60);  // wakes and runs a built scene; removes a refused one
  if (!ok && !gWorld->roots().empty()) __builtin_trap();
  gWorld->unloadScene();
  return 0;
}
