/*
 * Builds scenes from JSON, held in strings or written to a temporary directory, and checks the
 * objects, components and references that come out, or the message when a build is refused. The
 * probe components register one field of each kind the tests need, and the probe also notes the
 * order of its own lifecycle calls. The fixture makes its world current and points the shared
 * Assets root at its own directory, so prefabs and named scenes are found there. Text given to
 * build() passes through SceneLoader into that world, and failures come back in the fixture's
 * error string.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/scene/registry.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// The target for typed references: a scene names an object, and a Ref<LoaderOther> field must end
// up holding this component of it. An object without one makes the reference an error.
struct LoaderOther : Component {
  int value = 0;
};

// Holds one field for each kind of value the first test reads, from plain numbers to a list of
// object references. The registration further down decides which members a scene may set.
struct LoaderProbe : Component {
  int count = 0;
  float speed = 0;
  std::string label;
  Vec3 offset;
  Color tint;
  ObjectRef target;
  Ref<LoaderOther> other;
  std::vector<ObjectRef> marks;

  // These three are left out of the registration, so they change only through the two hooks below
  // and show what the loader called, and when.
  int loadedCalls = 0;
  bool targetSeenWhenLoaded = false;
  bool loadedBeforeAwake = false;
  // Samples the reference at the moment of the call. If the loader ran this hook before resolving
  // paths, target would still be empty here and the flag would stay false.
  void onFieldsLoaded() override {
    ++loadedCalls;
    targetSeenWhenLoaded = static_cast<bool>(target);
  }
  // Compares with exactly 1, so the flag is false both when awake comes first and when the fields
  // were reported loaded twice before it.
  void awake() override { loadedBeforeAwake = loadedCalls == 1; }
};

// A record of plain values and references, held singly, optionally and in a list.
struct LoaderLink {
  ObjectRef to;
  Ref<LoaderOther> other;
  std::string param;
  int weight = 1;
  bool once = false;
};
LW_DECLARE_RECORD(LoaderLink);

// Carries the same record in three holders, because each one reports its place differently:
// main.other for a single record, links[1].to for an entry of a list. An optional record may also
// be null.
struct LoaderRecords : Component {
  LoaderLink main;
  std::optional<LoaderLink> spare;
  std::vector<LoaderLink> links;
};

// The strings are the keys a scene must use inside the record. A key that is not registered, such
// as "wieght", is refused rather than skipped; the tests show keys like "_note" being let through
// as comments.
LW_RECORD(LoaderLink) {
  r.field("to", &LoaderLink::to);
  r.field("other", &LoaderLink::other);
  r.field("param", &LoaderLink::param);
  r.field("weight", &LoaderLink::weight);
  r.field("once", &LoaderLink::once);
}

}  // namespace

LW_COMPONENT(LoaderRecords) {
  t.field("main", &LoaderRecords::main);
  t.field("spare", &LoaderRecords::spare);
  t.field("links", &LoaderRecords::links);
}

LW_COMPONENT(LoaderOther) { t.field("value", &LoaderOther::value); }

// Keys are matched against these names, so a misspelt "cuont" is an error. A new member of the
// probe stays out of reach of scene files until it gets a line here.
LW_COMPONENT(LoaderProbe) {
  t.field("count", &LoaderProbe::count);
  t.field("speed", &LoaderProbe::speed);
  t.field("label", &LoaderProbe::label);
  t.field("offset", &LoaderProbe::offset);
  t.field("tint", &LoaderProbe::tint);
  t.field("target", &LoaderProbe::target);
  t.field("other", &LoaderProbe::other);
  t.field("marks", &LoaderProbe::marks);
}

namespace {

// Gives each test a fresh directory and world. The Assets root is shared state that outlives the
// test, so SetUp must point it at the new directory before anything is loaded by name.
class SceneLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/lw-scenes-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    fs::create_directories(root / "scenes" / "prefabs");
    Assets::instance().setRoot(root);
    world.makeCurrent();
  }
  void TearDown() override { fs::remove_all(root); }

  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the next statement can load it.
  void writeScene(const std::string& name, const std::string& json) { std::ofstream(root / "scenes" / (name + ".json")) << json; }
  void writePrefab(const std::string& name, const std::string& json) {
    std::ofstream(root / "scenes" / "prefabs" / (name + ".json")) << json;
  }
  // Builds straight from the string. The path is only the label that messages start with; no test
  // writes a file of that name. The error string is shared between calls, so tests that loop over
  // cases clear it first.
  bool build(const std::string& json) { return SceneLoader::buildFromJson(world, json, "scenes/test.json", error); }

  fs::path root;
  World world;
  std::string error;
};

// Loads one scene that uses every kind of field at once. A comes first but points at B and C
// further down, so references can only be resolved after all objects have been created.
TEST_F(SceneLoaderTest, BuildsObjectsTransformsComponentsFieldsAndReferences) {
  ASSERT_TRUE(build(R"({"objects": [
    {"name": "A", "_note": "comments are skipped", "tag": "Player", "layer": "UI", "position": [1, 2], "rotation": 30, "scale": [2, 3],
     "components": [{"type": "LoaderProbe", "count": -7, "speed": 2.5, "label": "hi", "offset": [1, 2, 3],
                     "tint": [0.5, 0.25, 0, 1], "target": "B/inner", "other": "C",
                     "marks": ["Dup", "B/#1", ""]}]},
    {"name": "Dup", "active": false},
    {"name": "B", "position": [0, 0, 5], "children": [
      {"name": "inner", "position": [1, 0]},
      {"name": "second", "active": false, "components": [{"type": "LoaderOther", "enabled": false}]}]},
    {"name": "C", "components": [{"type": "LoaderOther", "value": 9}]},
    {"name": "Dup"}
  ]})")) << error;

  // A, Dup, B, C and the second Dup are roots; "inner" and "second" belong to B and are not
  // counted.
  ASSERT_EQ(world.roots().size(), 5u);
  SceneObject* a = world.roots()[0].get();
  EXPECT_EQ(a->tag(), "Player");
  EXPECT_EQ(a->layer(), "UI");
  // Two numbers are enough for a vector here. The missing z becomes 0 for a position and, below, 1
  // for a scale, so a flat scene does not collapse its depth.
  EXPECT_EQ(a->transform().localPosition(), Vec3(1, 2, 0));
  EXPECT_FLOAT_EQ(a->transform().localRotation(), 30);
  EXPECT_EQ(a->transform().localScale(), Vec3(2, 3, 1));
  EXPECT_FALSE(world.roots()[1]->activeSelf());
  SceneObject* b = world.roots()[2].get();
  EXPECT_EQ(b->transform().localPosition(), Vec3(0, 0, 5));
  ASSERT_EQ(b->childCount(), 2u);
  EXPECT_FALSE(b->child(1)->activeSelf());
  EXPECT_FALSE(b->child(1)->getComponent<LoaderOther>()->enabled());

  auto* p = a->getComponent<LoaderProbe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, -7);
  EXPECT_FLOAT_EQ(p->speed, 2.5f);
  EXPECT_EQ(p->label, "hi");
  EXPECT_EQ(p->offset, Vec3(1, 2, 3));
  EXPECT_EQ(p->tint, (Color{0.5f, 0.25f, 0, 1}));
  // A path starts at a root name and goes down by child name: "B/inner" is root B, then its child
  // "inner".
  EXPECT_EQ(p->target.get(), b->child(0));
  // The scene gives only the object name "C"; the field's type picks the LoaderOther component on
  // it.
  ASSERT_TRUE(p->other);
  EXPECT_EQ(p->other->value, 9);
  // The empty string keeps its slot in the list as an empty reference, so the entries still line
  // up with the file.
  ASSERT_EQ(p->marks.size(), 3u);
  EXPECT_EQ(p->marks[0].get(), world.roots()[4].get());  // the active "Dup" before the inactive one
  EXPECT_EQ(p->marks[1].get(), b->child(1));             // "#1" is the second child, inactive or not
  EXPECT_FALSE(p->marks[2]);                             // "" is no object

  // Fields and references were complete when onFieldsLoaded ran, and that was before awake.
  EXPECT_EQ(p->loadedCalls, 1);
  EXPECT_TRUE(p->targetSeenWhenLoaded);
  EXPECT_TRUE(p->loadedBeforeAwake);
}

// Runs one broken scene after another through the same world. Each must fail, with the expected
// text somewhere in a message that has no line break.
TEST_F(SceneLoaderTest, BadDataIsRefusedWithOneLineNamingFileObjectAndField) {
  // Loop1 and Loop2 include each other, which must end in a message showing the chain and not in
  // endless recursion.
  writePrefab("Loop1", R"({"name": "L1", "children": [{"prefab": "Loop2"}]})");
  writePrefab("Loop2", R"({"name": "L2", "children": [{"prefab": "Loop1"}]})");
  // The fault sits inside the prefab. The including scene renames the root from "P" to "Panel", so
  // the message must name the prefab's file but the object as Panel/x.
  writePrefab("Broken", R"({"name": "P", "children": [{"name": "x", "components": [{"type": "LoaderOther", "value": "many"}]}]})");
  struct Case {
    const char* json;
    const char* line;
  } cases[] = {
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}]})",
       "scenes/test.json: A/B: Nope: unknown component type"},
      {R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "cuont": 1}]}]})",
       "scenes/test.json: A: LoaderProbe.cuont: "},
      {R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "count": "three"}]}]})",
       "scenes/test.json: A: LoaderProbe.count: "},
      {R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "target": "B/missing"}]}, {"name": "B"}]})",
       "scenes/test.json: A: LoaderProbe.target: no object \"B/missing\" in the scene"},
      {R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "other": "A"}]}]})",
       "scenes/test.json: A: LoaderProbe.other: \"A\" has no component of the type this field holds"},
      {R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "marks": ["A", "Z"]}]}]})",
       "scenes/test.json: A: LoaderProbe.marks: no object \"Z\" in the scene"},
      {R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "target": 3}]}]})",
       "scenes/test.json: A: LoaderProbe.target: expected an object path"},
      {"{\"objects\": [\n  {\"name\": \"A\",,}\n]}", "scenes/test.json: line 2, column 16: bad JSON: "},
      {R"({"objects": [{"name": "A", "children": [{"prefab": "Gone"}]}]})", "scenes/test.json: A/Gone: prefab: no prefab \"Gone\""},
      {R"({"objects": [{"prefab": "Loop1"}]})", "prefabs include each other: Loop1 -> Loop2 -> Loop1"},
      {R"({"objects": [{"prefab": "Broken", "name": "Panel"}]})", "scenes/prefabs/Broken.json: Panel/x: LoaderOther.value: "},
      {R"({"objects": [{"name": "A", "positon": [1, 2]}]})", "scenes/test.json: A: positon: unknown key of an object"},
      {R"({"objects": [{"name": "A", "position": [1]}]})", "scenes/test.json: A: position: expected [x, y] or [x, y, z]"},
      {R"({"objects": [{"name": "A", "components": [{"count": 1}]}]})", "scenes/test.json: A: components[0]: a component needs \"type\""},
      {R"([1, 2])", "scenes/test.json: expected {\"objects\": [...]}"},
      {R"({"objects": [{"name": "A", "position": [1e999, 0]}]})", "scenes/test.json: line 1, column 41: bad JSON"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Without this, a message left by the case before could satisfy the search below.
    error.clear();
    EXPECT_FALSE(build(c.json));
    EXPECT_NE(error.find(c.line), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    world.frame(1.0f / 60);  // the objects of the refused build are gone
    // An empty world also keeps the cases apart: each scene has its own "A", and leftovers could
    // answer a path lookup of the next one.
    EXPECT_TRUE(world.roots().empty());
  }
}

// Outside text that would push the loader over: nesting deeper than any scene, huge values quoted in
// messages. Each is refused with a short line naming the file and the place.
TEST_F(SceneLoaderTest, DeepNestingAndHugeValuesGiveAShortLineNotACrash) {
  // The brackets balance, so depth is the only thing wrong with this text. Five levels are open
  // around the label, its first bracket stands in column 76 as level 6, and level 65, the first
  // one refused, therefore falls in column 135.
  const std::string deep = std::string(80000, '[') + std::string(80000, ']');
  // The first number differs from the other 50000, so the start of the quoted value can be
  // recognised in the message although the rest has to be cut.
  std::string bigArray = "[11111";
  for (int i = 0; i < 50000; ++i) bigArray += ", 2";
  bigArray += "]";
  const std::string longName(100000, 'n');
  struct Case {
    std::string json;
    const char* line;
  } cases[] = {
      {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"LoaderProbe\", \"label\": " + deep + "}]}]}",
       "scenes/test.json: line 1, column 135: bad JSON: arrays and objects nested more than 64 deep"},
      {"{\"objects\": [{\"name\": \"A\", \"position\": " + bigArray + "}]}",
       "scenes/test.json: A: position: expected [x, y] or [x, y, z] numbers, found [11111"},
      {"{\"objects\": [{\"name\": \"" + longName + "\", \"colour\": 1}]}", "scenes/test.json: nnnnn"},
  };
  for (auto& c : cases) {
    error.clear();
    EXPECT_FALSE(build(c.json));
    EXPECT_NE(error.find(c.line), std::string::npos) << error.substr(0, 300);
    // The inputs run to 100000 characters and more, so staying below 600 proves that values and
    // names are shortened before they are quoted.
    EXPECT_LT(error.size(), 600u);
  }
  // A scene file as deep as the limit allows (5 levels down to the field, 59 in it) still loads.
  std::string ok = "{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"LoaderProbe\", \"_note\": " +
                   std::string(59, '[') + std::string(59, ']') + "}]}]}";
  // The nested value hangs on a "_note" key, which no field has to accept, so the depth limit
  // alone decides whether this loads.
  EXPECT_TRUE(build(ok)) << error;
}

// Record fields: read from the file (members left out keep their defaults), references resolved
// once the scene exists, copied by clones with references into the clone remapped, and refused with
// their place when they name nothing or an object without the component.
TEST_F(SceneLoaderTest, RecordFieldsAreReadResolvedClonedAndCheckedWithTheirPlace) {
  ASSERT_TRUE(build(R"({"objects": [
    {"name": "holder", "components": [{"type": "LoaderRecords",
       "main": {"to": "holder/inner", "param": "go", "_note": "a comment"},
       "spare": null,
       "links": [{"to": "far", "other": "far", "weight": 3, "once": true}, {"param": "none", "to": null}]}],
     "children": [{"name": "inner"}]},
    {"name": "far", "components": [{"type": "LoaderOther", "value": 2}]}
  ]})")) << error;
  SceneObject* holder = world.roots()[0].get();
  SceneObject* far = world.roots()[1].get();
  auto* r = holder->getComponent<LoaderRecords>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->main.to.get(), holder->child(0));
  EXPECT_EQ(r->main.param, "go");
  // The scene gives no weight for "main", so the 1 from the member's initializer must survive the
  // reading.
  EXPECT_EQ(r->main.weight, 1);
  EXPECT_FALSE(r->spare.has_value());
  ASSERT_EQ(r->links.size(), 2u);
  EXPECT_EQ(r->links[0].to.get(), far);
  // The same text "far" fills two members: as an ObjectRef it gives the object, as a
  // Ref<LoaderOther> the component on it.
  EXPECT_EQ(r->links[0].other.get(), far->getComponent<LoaderOther>());
  EXPECT_EQ(r->links[0].weight, 3);
  EXPECT_TRUE(r->links[0].once);
  EXPECT_FALSE(r->links[1].to);
  EXPECT_EQ(r->links[1].param, "none");

  world.frame(1.0f / 60);
  // The scene left spare as null, so it is filled in by hand here to let the clone below copy an
  // optional that holds a value and a reference.
  r->spare = LoaderLink{.to = ObjectRef(holder->child(0)), .param = "spare"};
  SceneObject* copy = world.instantiate(*holder);
  auto* c = copy->getComponent<LoaderRecords>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->main.to.get(), copy->child(0)) << "inside the clone: its copy";
  ASSERT_TRUE(c->spare.has_value());
  EXPECT_EQ(c->spare->to.get(), copy->child(0));
  EXPECT_EQ(c->spare->param, "spare");
  ASSERT_EQ(c->links.size(), 2u);
  EXPECT_EQ(c->links[0].to.get(), far) << "outside the clone: the same object";
  EXPECT_EQ(c->links[0].weight, 3);
  // The loop walks the world's own list of roots, which works only while destroy() leaves that
  // list alone until the frame below. The roots have to go because each case further down expects
  // an empty world after its refused build.
  for (auto& root : world.roots()) world.destroy(root.get());
  world.frame(1.0f / 60);

  // The place is written in two ways. A reference that cannot be resolved gives a joined path, as
  // in links[1].to, while a value refused during reading gives the field, a colon and then the
  // inner place, as in "links: [0]:".
  struct Case {
    const char* fields;
    const char* line;
  } cases[] = {
      {R"("links": [{"to": "far"}, {"to": "nowhere"}])",
       "scenes/test.json: A: LoaderRecords.links[1].to: no object \"nowhere\" in the scene"},
      {R"("main": {"other": "A"})",
       "scenes/test.json: A: LoaderRecords.main.other: \"A\" has no component of the type this field holds"},
      {R"("links": [{"to": "far", "wieght": 2}])", "scenes/test.json: A: LoaderRecords.links: [0]: unknown key \"wieght\""},
      {R"("main": {"weight": "heavy"})", "scenes/test.json: A: LoaderRecords.main: weight: "},
      {R"("main": {"to": 4})", "scenes/test.json: A: LoaderRecords.main: to: expected an object path"},
      {R"("links": {"to": "far"})", "scenes/test.json: A: LoaderRecords.links: expected an array of records"},
      {R"("spare": [1])", "scenes/test.json: A: LoaderRecords.spare: expected a record"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.fields);
    error.clear();
    // Puts the fragment into a component on "A" and adds a second object "far", so that in the
    // first case links[0] resolves and only links[1] can be the cause of the refusal.
    std::string json = std::string(R"({"objects": [{"name": "A", "components": [{"type": "LoaderRecords", )") + k.fields +
                       R"(}]}, {"name": "far"}]})";
    EXPECT_FALSE(build(json));
    EXPECT_NE(error.find(k.line), std::string::npos) << error;
    world.frame(1.0f / 60);
    EXPECT_TRUE(world.roots().empty());
  }
}

// Follows values through three layers: the Slot prefab, the Bar prefab that includes it twice
// under new names, and the scene that includes Bar and overrides parts of it.
TEST_F(SceneLoaderTest, PrefabsAreIncludedWithOverridesAndMayIncludePrefabs) {
  writePrefab("Slot", R"({"name": "slot", "components": [{"type": "LoaderOther", "value": 1}]})");
  writePrefab("Bar", R"({"name": "items", "position": [0, -4], "children": [
      {"prefab": "Slot", "name": "slot0"}, {"prefab": "Slot", "name": "slot1"},
      {"name": "warn", "active": false}]})");
  // Overrides find an object by name or by child index, as in "#0". Components given as an object
  // change those already there by type, while components given as an array are added.
  ASSERT_TRUE(build(R"({"objects": [
    {"prefab": "Bar", "name": "itemBar", "position": [1, 1],
     "components": [{"type": "LoaderProbe", "target": "itemBar/slot1"}],
     "children": [{"name": "extra"}],
     "override": {"slot1": {"position": [3, 0], "components": {"LoaderOther": {"value": 5}}},
                  "warn": {"active": true, "components": [{"type": "LoaderOther", "value": 7}]},
                  "#0": {"name": "first"}}}
  ]})")) << error;
  ASSERT_EQ(world.roots().size(), 1u);
  SceneObject* bar = world.roots()[0].get();
  EXPECT_EQ(bar->name(), "itemBar");
  EXPECT_EQ(bar->transform().localPosition(), Vec3(1, 1, 0));
  // The prefab's three children keep their order and places 0 to 2; the child added by the scene
  // follows them.
  ASSERT_EQ(bar->childCount(), 4u);
  EXPECT_EQ(bar->child(0)->name(), "first");
  // Renaming slot0 to "first" must leave its component as the Slot prefab set it, so the value is
  // still 1.
  EXPECT_EQ(bar->child(0)->getComponent<LoaderOther>()->value, 1);
  EXPECT_EQ(bar->child(1)->getComponent<LoaderOther>()->value, 5);
  EXPECT_EQ(bar->child(1)->transform().localPosition(), Vec3(3, 0, 0));
  EXPECT_TRUE(bar->child(2)->activeSelf());
  ASSERT_NE(bar->child(2)->getComponent<LoaderOther>(), nullptr) << "appended by the override";
  EXPECT_EQ(bar->child(2)->getComponent<LoaderOther>()->value, 7);
  EXPECT_EQ(bar->child(3)->name(), "extra");
  // The path goes through "itemBar", the name given by the scene, so names are in place before
  // references are resolved.
  EXPECT_EQ(bar->getComponent<LoaderProbe>()->target.get(), bar->child(1));

  // An override that names nothing in the prefab is an error in the including file.
  EXPECT_FALSE(build(R"({"objects": [{"prefab": "Bar", "override": {"slot9": {"active": false}}}]})"));
  EXPECT_NE(error.find("scenes/test.json: items: override \"slot9\": the prefab has no object"), std::string::npos) << error;
}

// Goes through the world's own loading by name instead of the fixture's build(), and checks that a
// failed load leaves the running scene as it was.
TEST_F(SceneLoaderTest, TheWorldLoadsScenesByNameAndKeepsThePreviousSceneOnBadData) {
  SceneLoader loader;
  // Must come before the first loadSceneNow(): this is what connects the loader to the world.
  loader.install(world);
  world.addSceneAlias("MainMenu", "mainMenu");
  writeScene("mainMenu", R"({"objects": [{"name": "btnStart"}]})");
  writeScene("level1", R"({"objects": [{"name": "A", "components": [{"type": "Unknown"}]}]})");

  ASSERT_TRUE(world.loadSceneNow("MainMenu")) << world.lastSceneError();
  world.frame(1.0f / 60);
  EXPECT_NE(world.find("btnStart"), nullptr);

  EXPECT_FALSE(world.loadSceneNow("level1"));
  // Compares the whole message, unlike the searches above, so extra text before or after it would
  // fail.
  EXPECT_EQ(world.lastSceneError(), "scenes/level1.json: A: Unknown: unknown component type");
  // Gives any pending change of scene a frame to take effect before checking that the old one is
  // still there.
  world.frame(1.0f / 60);
  EXPECT_NE(world.find("btnStart"), nullptr);
  EXPECT_EQ(world.find("A"), nullptr);

  EXPECT_FALSE(world.loadSceneNow("level99"));
  EXPECT_NE(world.lastSceneError().find("scenes/level99.json"), std::string::npos);
  EXPECT_FALSE(world.loadSceneNow("../secret"));
  EXPECT_NE(world.find("btnStart"), nullptr);
}

// Two of the three scenes are bad in different ways, one by an unresolved reference and one by
// JSON that breaks off. The good one adds nothing to the result.
TEST_F(SceneLoaderTest, CheckingAllScenesReportsEachBadSceneWithoutStartingAny) {
  writeScene("good", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "target": "A"}]}]})");
  writeScene("bad", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "target": "Z"}]}]})");
  writeScene("broken", "{\"objects\": [");
  SceneLoader loader;
  auto errors = loader.checkAllScenes();
  ASSERT_EQ(errors.size(), 2u);
  // The fixed indexes rely on the errors coming in order of file name, bad before broken.
  EXPECT_NE(errors[0].find("scenes/bad.json: A: LoaderProbe.target"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("scenes/broken.json: line 1"), std::string::npos) << errors[1];
  EXPECT_TRUE(world.roots().empty());
  // Whatever the check does internally, the fixture's world must stay the current one, or later
  // calls that go through World::current() would act on another.
  EXPECT_EQ(&World::current(), &world);
}

}  // namespace
