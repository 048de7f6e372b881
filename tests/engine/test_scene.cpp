// Scene objects, transforms, lifecycle, finds, clones, destruction and messages.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

using namespace engine;

namespace {

// Records its lifecycle calls into a shared journal.
std::vector<std::string>* gJournal = nullptr;

struct Probe : Component {
  // Copied from the global when the Probe is built, so the global must be set before the component
  // is added. A null pointer makes log() drop its entries.
  std::vector<std::string>* journal = gJournal;
  std::string label;
  // The per-frame hooks count instead of logging, which keeps the journal short enough to compare
  // whole against a list of lifecycle calls.
  int updates = 0, fixedUpdates = 0, lateUpdates = 0;
  std::string lastMessage;
  SceneObject* lastObject = nullptr;
  int lastInt = 0;
  ObjectRef buddy;
  int value = 0;
  // The label is read at the time of the call: with label "p" the entry is "p:start", with a label
  // not yet set it is ":start".
  void log(const std::string& what) {
    if (journal) journal->push_back(label + ":" + what);
  }
  void awake() override { log("awake"); }
  void onEnable() override { log("enable"); }
  void start() override { log("start"); }
  void update() override { ++updates; }
  void fixedUpdate() override { ++fixedUpdates; }
  void lateUpdate() override { ++lateUpdates; }
  void onDisable() override { log("disable"); }
  void onDestroy() override { log("destroy"); }
  void ping() { lastMessage = "ping"; }
  void say(const std::string& s) { lastMessage = s; }
  void take(SceneObject* o) { lastObject = o; }
  void count(int n) { lastInt = n; }
};

// Declares by name what the world may reach from outside. The fields serve cloning, binding by
// name and reading from JSON; the messages cover the four argument shapes used below: none,
// string, object and int. The counters and the last-received values are left undeclared, so tests
// read them directly.
LW_COMPONENT(Probe) {
  t.field("value", &Probe::value);
  t.field("label", &Probe::label);
  t.field("buddy", &Probe::buddy);
  t.message("ping", &Probe::ping);
  t.message("say", &Probe::say);
  t.message("take", &Probe::take);
  t.message("count", &Probe::count);
}

struct SceneTest : ::testing::Test {
  World w;
  std::vector<std::string> journal;
  SceneTest() {
    w.makeCurrent();
    // Has to happen before a test adds its first Probe, because each Probe takes its journal
    // pointer during construction.
    gJournal = &journal;
  }
  // The journal dies with the fixture, so the global must not go on pointing at it for Probes
  // built later.
  ~SceneTest() override { gJournal = nullptr; }
  Probe* probe(SceneObject* o, std::string label) {
    // The label is not known during awake/onEnable of a component added to a live object, so the
    // journal entries of those calls carry an empty label; fix them up afterwards.
    std::size_t before = journal.size();
    auto* p = o->addComponent<Probe>();
    p->label = std::move(label);
    // An entry logged during addComponent is ":awake", and putting the label in front gives
    // "p:awake". On an inactive object or inside a build scope nothing was logged yet, so the loop
    // has no work and later entries carry the label by themselves.
    for (std::size_t i = before; i < journal.size(); ++i) journal[i] = p->label + journal[i];
    return p;
  }
};

TEST_F(SceneTest, LifecycleOrderAcrossActivationAndDestroy) {
  SceneObject* a = w.createObject("a");
  a->setActive(false);
  Probe* p = probe(a, "p");
  EXPECT_TRUE(journal.empty()) << "an inactive object's component does not wake";
  a->setActive(true);
  w.frame(1 / 60.f);
  // The first frame runs both start and update, so two frames give two updates.
  w.frame(1 / 60.f);
  EXPECT_EQ(p->updates, 2);
  p->setEnabled(false);
  w.frame(1 / 60.f);
  EXPECT_EQ(p->updates, 2) << "disabled components are not updated";
  p->setEnabled(true);
  a->setActive(false);
  w.destroy(a);
  w.frame(1 / 60.f);
  // Awake and start appear once although the component is enabled three times. The pairs come from
  // the activation, the setEnabled calls and the final setActive(false). Destroy adds no further
  // disable, since the component was already disabled by then.
  std::vector<std::string> want{"p:awake", "p:enable", "p:start", "p:disable", "p:enable", "p:disable", "p:destroy"};
  EXPECT_EQ(journal, want);
}

TEST_F(SceneTest, DeactivatingParentStopsWholeHierarchy) {
  SceneObject* parent = w.createObject("parent");
  SceneObject* kid = w.createObject("kid", parent);
  Probe* p = probe(kid, "kid");
  w.frame(1 / 60.f);
  parent->setActive(false);
  EXPECT_FALSE(kid->activeInHierarchy());
  EXPECT_TRUE(kid->activeSelf());
  w.frame(1 / 60.f);
  // One update from the frame before the parent went inactive; the second frame skipped the child
  // even though its own flag was still set.
  EXPECT_EQ(p->updates, 1);
  kid->setActive(false);
  parent->setActive(true);
  EXPECT_FALSE(kid->activeInHierarchy()) << "a child inactive by itself stays inactive";
  kid->setActive(true);
  w.frame(1 / 60.f);
  EXPECT_EQ(p->updates, 2);
}

TEST_F(SceneTest, FixedStepsFollowGameTime) {
  SceneObject* a = w.createObject("a");
  Probe* p = probe(a, "p");
  for (int i = 0; i < 60; ++i) w.frame(1 / 60.f);
  // A frame of 1/60 s (about 0.0167) is shorter than a 0.02 s step, so the time left over must be
  // carried from frame to frame. If it were dropped, no frame would ever reach a step.
  EXPECT_EQ(p->fixedUpdates, 50) << "one second holds fifty 0.02 s steps";
  w.time().timeScale = 0;
  for (int i = 0; i < 60; ++i) w.frame(1 / 60.f);
  EXPECT_EQ(p->fixedUpdates, 50);
  EXPECT_EQ(p->updates, 120) << "updates go on at time scale 0";
  // Game time stopped after the first 60 frames, while unscaled time ran through all 120.
  EXPECT_NEAR(w.time().time, 1.0, 1e-4);
  EXPECT_NEAR(w.time().unscaledTime, 2.0, 1e-4);
}

TEST_F(SceneTest, FindByNameAndPathActiveOnly) {
  SceneObject* ui = w.createObject("GameUI");
  SceneObject* panel = w.createObject("panelWin", ui);
  SceneObject* btn = w.createObject("btnNext", panel);
  SceneObject* second = w.createObject("btnNext", panel);
  EXPECT_EQ(w.find("GameUI/panelWin/btnNext"), btn);
  // A path may begin at any depth: panelWin is not a root, yet it matches. Where names repeat, as
  // with btnNext, the first in tree order is returned.
  EXPECT_EQ(w.find("panelWin/btnNext"), btn);
  EXPECT_EQ(w.find("btnNext"), btn);
  // "#1" picks a child by its zero-based index, which is the way to reach a second child of the
  // same name.
  EXPECT_EQ(w.find("panelWin/#1"), second);
  panel->setActive(false);
  EXPECT_EQ(w.find("btnNext"), nullptr);
  EXPECT_EQ(w.findAny("btnNext"), btn);
  EXPECT_EQ(ui->findChild("panelWin/btnNext"), btn) << "child lookups also find inactive children";
  EXPECT_EQ(w.find("nothing"), nullptr);
  EXPECT_EQ(w.find(""), nullptr);
}

TEST_F(SceneTest, FindAnyPrefersActive) {
  SceneObject* a = w.createObject("girl");
  a->setActive(false);
  SceneObject* b = w.createObject("girl");
  // The active object wins although the inactive one comes first in the tree. Once both are
  // inactive, tree order decides again.
  EXPECT_EQ(w.findAny("girl"), b);
  b->setActive(false);
  EXPECT_EQ(w.findAny("girl"), a);
}

TEST_F(SceneTest, TransformsComposeAndReparentKeepsWorldPose) {
  SceneObject* parent = w.createObject("p");
  parent->transform().setLocalPosition({2, 1, 0});
  parent->transform().setLocalRotation(90);
  parent->transform().setLocalScale({2, 2, 1});
  SceneObject* kid = w.createObject("k", parent);
  kid->transform().setLocalPosition({1, 0, 0});
  // Scale applies first, then rotation, then the parent's position: (1, 0) doubles to (2, 0),
  // turns by 90 degrees to (0, 2), and moves by (2, 1) to (2, 3).
  Vec3 wp = kid->transform().position();
  EXPECT_NEAR(wp.x, 2, 1e-5);
  EXPECT_NEAR(wp.y, 3, 1e-5);
  EXPECT_NEAR(kid->transform().rotation(), 90, 1e-5);
  // Setting a world position has to undo the parent's transform: (5, 5) less (2, 1) is (3, 4),
  // turned back by 90 degrees (4, -3), halved (2, -1.5) as the local position.
  kid->transform().setPosition({5, 5, 0});
  EXPECT_NEAR(kid->transform().position().x, 5, 1e-5);
  EXPECT_NEAR(kid->transform().position().y, 5, 1e-5);
  // Without a parent, local and world values are the same, so the old world pose must show up in
  // the local fields, including the rotation and scale that came from the parent.
  kid->setParent(nullptr);
  EXPECT_NEAR(kid->transform().localPosition().x, 5, 1e-5);
  EXPECT_NEAR(kid->transform().localPosition().y, 5, 1e-5);
  EXPECT_NEAR(kid->transform().localRotation(), 90, 1e-5);
  EXPECT_NEAR(kid->transform().localScale().x, 2, 1e-5);
  // Allowed because kid is a root by now. It sets up the refused call below, which must leave the
  // tree as it was and log a message.
  parent->setParent(kid);
  EXPECT_EQ(parent->parent(), kid);
  LogCapture cap;
  kid->setParent(parent);  // would be a cycle
  EXPECT_EQ(kid->parent(), nullptr);
  EXPECT_TRUE(cap.contains("descendant"));
}

TEST_F(SceneTest, SiblingOrder) {
  SceneObject* p = w.createObject("p");
  SceneObject* a = w.createObject("a", p);
  SceneObject* b = w.createObject("b", p);
  SceneObject* c = w.createObject("c", p);
  c->setSiblingIndex(0);
  EXPECT_EQ(p->child(0), c);
  EXPECT_EQ(p->child(1), a);
  // The order went from a, b, c to c, a, b, so moving c to the front pushed b from index 1 to 2.
  EXPECT_EQ(b->siblingIndex(), 2);
}

TEST_F(SceneTest, DestroyIsDeferredAndRefsGoNull) {
  SceneObject* a = w.createObject("a");
  SceneObject* kid = w.createObject("kid", a);
  Probe* p = probe(kid, "p");
  ObjectRef ra(a), rk(kid);
  Ref<Probe> rp(p);
  // Destroying the parent covers the whole subtree: the references to the child and to its
  // component read as null at once, though neither was passed to destroy.
  w.destroy(a);
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rk);
  EXPECT_FALSE(rp);
  EXPECT_EQ(w.find("a"), nullptr);
  EXPECT_EQ(w.roots().size(), 1u) << "still in the tree until the end of the frame";
  w.frame(1 / 60.f);
  EXPECT_TRUE(w.roots().empty());
  EXPECT_EQ(journal.back(), "p:destroy");
}

TEST_F(SceneTest, ComponentsAddedAndRemovedWhilePlaying) {
  SceneObject* a = w.createObject("a");
  w.frame(1 / 60.f);
  Probe* p = probe(a, "p");
  // Awake and enable run inside addComponent; start waits for the next frame, so it is missing
  // here.
  EXPECT_EQ(journal, (std::vector<std::string>{"p:awake", "p:enable"}));
  w.frame(1 / 60.f);
  EXPECT_EQ(p->updates, 1);
  w.destroy(p);
  // A component marked for destruction is hidden from lookups at once but stays in the object's
  // list until the frame ends. The object itself lives on.
  EXPECT_EQ(a->getComponent<Probe>(), nullptr);
  w.frame(1 / 60.f);
  EXPECT_TRUE(a->components().empty());
  EXPECT_EQ(journal.back(), "p:destroy");
}

// Adds a Probe to `target` during its first update.
struct Adder : Component {
  SceneObject* target = nullptr;
  // Also serves as the guard that keeps later updates from adding another Probe.
  Probe* added = nullptr;
  void update() override {
    if (!added && target) added = target->addComponent<Probe>();
  }
};

// The frame keeps its list of components between frames; every change of the tree must reach it
// (and the finds) at once, and a quiet frame must not walk the tree again.
TEST_F(SceneTest, ComponentListsFollowEveryChangeOfTheTree) {
  SceneObject* a = w.createObject("a");
  SceneObject* b = w.createObject("b", a);
  SceneObject* c = w.createObject("c", a);
  Probe* pb = probe(b, "pb");
  Probe* pc = probe(c, "pc");
  w.frame(1 / 60.f);
  // Read after a first frame, so that the build caused by creating the objects is not counted.
  auto builds = w.componentListBuilds();
  for (int i = 0; i < 5; ++i) w.frame(1 / 60.f);
  EXPECT_EQ(w.componentListBuilds(), builds) << "quiet frames reuse the list";
  EXPECT_EQ(pb->updates, 6);

  EXPECT_EQ(w.findComponents<Probe>(), (std::vector<Probe*>{pb, pc}));
  c->setSiblingIndex(0);
  // Results follow tree order, so a mere reordering of siblings has to invalidate the list as
  // well.
  EXPECT_EQ(w.findComponents<Probe>(), (std::vector<Probe*>{pc, pb}));
  b->setActive(false);
  EXPECT_EQ(w.findComponents<Probe>(), (std::vector<Probe*>{pc}));
  EXPECT_EQ(w.findComponents<Probe>(true), (std::vector<Probe*>{pc, pb}));
  w.frame(1 / 60.f);
  EXPECT_EQ(pb->updates, 6) << "inactive objects are not updated";
  b->setActive(true);
  c->setParent(nullptr);
  w.frame(1 / 60.f);
  EXPECT_EQ(pb->updates, 7);
  // pb missed the frame in which b was inactive, so it has 6 + 1 updates against 6 + 1 + 1 for pc.
  // As a new root, c now comes after a and its children, which puts pb first again.
  EXPECT_EQ(pc->updates, 8);
  EXPECT_EQ(w.findComponents<Probe>(), (std::vector<Probe*>{pb, pc}));

  // A component added during update takes part in the same frame's later phases.
  auto* adder = a->addComponent<Adder>();
  adder->target = c;
  w.frame(1 / 60.f);
  ASSERT_NE(adder->added, nullptr);
  // Its object comes later in the tree than the Adder, yet the new Probe gets no update: the
  // running phase does not pick up additions, and the next phase does.
  EXPECT_EQ(adder->added->updates, 0);
  EXPECT_EQ(adder->added->lateUpdates, 1);
  EXPECT_EQ(w.findComponents<Probe>().size(), 3u);

  w.destroy(pc);
  // The doomed Probe is left out even when inactive ones are asked for; pb and the added Probe
  // remain.
  EXPECT_EQ(w.findComponents<Probe>(true).size(), 2u);
  w.destroy(b);
  EXPECT_EQ(w.findComponents<Probe>(true), (std::vector<Probe*>{adder->added}));
  w.frame(1 / 60.f);
  EXPECT_EQ(adder->added->updates, 1);
}

TEST_F(SceneTest, CloneCopiesHierarchyFieldsAndRemapsInnerReferences) {
  SceneObject* tmpl = w.createObject("tmpl");
  SceneObject* inner = w.createObject("inner", tmpl);
  SceneObject* outside = w.createObject("outside");
  inner->transform().setLocalPosition({1, 2, 0});
  inner->setActive(false);
  Probe* p = tmpl->addComponent<Probe>();
  p->value = 7;
  // One reference points inside the copied tree and the other, set below, points outside it, so
  // both outcomes of the remapping are tested.
  p->buddy = inner;
  Probe* q = inner->addComponent<Probe>();
  q->buddy = outside;
  SceneObject* copy = w.instantiate(*tmpl);
  ASSERT_NE(copy, tmpl);
  EXPECT_EQ(copy->name(), "tmpl");
  SceneObject* copyInner = copy->findChild("inner");
  ASSERT_NE(copyInner, nullptr);
  EXPECT_NE(copyInner, inner);
  EXPECT_FALSE(copyInner->activeSelf());
  EXPECT_EQ(copyInner->transform().localPosition(), (Vec3{1, 2, 0}));
  Probe* cp = copy->getComponent<Probe>();
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->value, 7);
  EXPECT_EQ(cp->buddy.get(), copyInner) << "references inside the clone point at the copies";
  EXPECT_EQ(copyInner->getComponent<Probe>()->buddy.get(), outside) << "references outside stay";
}

TEST_F(SceneTest, MessagesReachDeclaredOperationsOnly) {
  SceneObject* root = w.createObject("root");
  SceneObject* kid = w.createObject("kid", root);
  Probe* p = root->addComponent<Probe>();
  Probe* k = kid->addComponent<Probe>();
  root->sendMessage("ping");
  EXPECT_EQ(p->lastMessage, "ping");
  // sendMessage stays on the object it is called on; broadcastMessage below goes down to the
  // children too.
  EXPECT_EQ(k->lastMessage, "");
  root->sendMessage("say", std::string("hello"));
  EXPECT_EQ(p->lastMessage, "hello");
  root->sendMessage("take", kid);
  EXPECT_EQ(p->lastObject, kid);
  root->sendMessage("count", 3);
  EXPECT_EQ(p->lastInt, 3);
  root->sendMessage("noSuchMessage", std::string("x"));  // ignored
  root->broadcastMessage("say", std::string("all"));
  EXPECT_EQ(k->lastMessage, "all");
  root->setActive(false);
  root->sendMessage("say", std::string("late"));
  EXPECT_EQ(p->lastMessage, "all") << "inactive objects get no messages";
}

TEST_F(SceneTest, BindFieldsByNameTakesActiveObjects) {
  SceneObject* holder = w.createObject("holder");
  SceneObject* buddy = w.createObject("buddy");
  Probe* p = holder->addComponent<Probe>();
  // The field's declared name is matched against object names, and the result is the number of
  // fields bound. Only buddy is an object reference, so 1 is the most this Probe can give.
  EXPECT_EQ(bindFieldsByName(*p), 1);
  EXPECT_EQ(p->buddy.get(), buddy);
  buddy->setActive(false);
  // Without the reset the earlier binding would still be there, and the final check could not show
  // that nothing new was bound.
  p->buddy.reset();
  EXPECT_EQ(bindFieldsByName(*p), 0);
  EXPECT_FALSE(p->buddy);
}

TEST_F(SceneTest, ReadFieldsReportsUnknownAndWrongTypes) {
  SceneObject* a = w.createObject("a");
  Probe* p = a->addComponent<Probe>();
  std::vector<std::pair<const FieldInfo*, Json>> refs;
  FieldError err;
  // An object reference is not resolved here: it is handed back in refs with its JSON value, for
  // the caller to bind later. The "type" key is accepted although Probe declares no such field.
  EXPECT_TRUE(readFields(*p, Json::parse(R"({"type":"Probe","value":4,"buddy":"x"})"), refs, err));
  EXPECT_EQ(p->value, 4);
  EXPECT_EQ(refs.size(), 1u);
  EXPECT_FALSE(readFields(*p, Json::parse(R"({"value":"four"})"), refs, err));
  EXPECT_EQ(err.field, "value");
  EXPECT_FALSE(readFields(*p, Json::parse(R"({"nope":1})"), refs, err));
  EXPECT_EQ(err.field, "nope");
}

TEST_F(SceneTest, SceneLoadKeepsAliveObjectsAndKeepsOldSceneOnError) {
  int builds = 0;
  w.setSceneBuilder([&](World& world, const std::string& name, std::string& error) {
    ++builds;
    if (name == "broken") {
      // Creates an object before failing, so the test can check that a partly built scene is
      // thrown away.
      world.createObject("half-built");
      error = "broken.json: root: bad";
      return false;
    }
    world.createObject("from-" + name);
    return true;
  });
  w.addSceneAlias("MainMenu", "mainMenu");
  SceneObject* keeper = w.createObject("music");
  w.keepAlive(keeper);
  ASSERT_TRUE(w.loadSceneNow("MainMenu"));
  EXPECT_NE(w.find("from-mainMenu"), nullptr);
  // The builder receives the alias target "mainMenu", as the object's name shows, while the world
  // reports the name that was asked for.
  EXPECT_EQ(w.sceneName(), "MainMenu");
  EXPECT_FALSE(w.loadSceneNow("broken"));
  EXPECT_NE(w.find("from-mainMenu"), nullptr) << "the previous scene stays";
  EXPECT_EQ(w.find("half-built"), nullptr);
  EXPECT_EQ(w.lastSceneError(), "broken.json: root: bad");
  w.loadScene("level1");
  EXPECT_NE(w.find("from-mainMenu"), nullptr) << "deferred to the end of the frame";
  w.frame(1 / 60.f);
  EXPECT_EQ(w.find("from-mainMenu"), nullptr);
  EXPECT_NE(w.find("from-level1"), nullptr);
  EXPECT_EQ(w.find("music"), keeper);
  // The three builds are mainMenu, the failed one and level1.
  EXPECT_EQ(builds, 3);
}

TEST_F(SceneTest, AFailedDeferredLoadOpensTheFirstFallbackThatLoads) {
  std::vector<std::string> built;
  w.setSceneBuilder([&](World& world, const std::string& name, std::string& error) {
    built.push_back(name);
    if (name == "level4" || name == "broken") {
      error = name + ".json: file not found";
      return false;
    }
    world.createObject("from-" + name);
    return true;
  });
  w.setFallbackScenes({"broken", "level4", "LevelMenu"});
  ASSERT_TRUE(w.loadSceneNow("level3"));
  w.loadScene("level4");
  w.frame(1 / 60.f);
  EXPECT_EQ(w.sceneName(), "LevelMenu");
  EXPECT_NE(w.find("from-LevelMenu"), nullptr);
  EXPECT_EQ(w.find("from-level3"), nullptr);
  EXPECT_EQ(built, (std::vector<std::string>{"level3", "level4", "broken", "LevelMenu"}))
      << "the failed scene itself is not tried again";
  // The error of the scene first asked for is kept: neither the failure of "broken" nor the
  // successful load of LevelMenu replaces it.
  EXPECT_EQ(w.lastSceneError(), "level4.json: file not found");
  EXPECT_FALSE(w.loadSceneNow("level4")) << "an immediate load keeps the previous scene, no fallback";
  EXPECT_EQ(w.sceneName(), "LevelMenu");
}

TEST_F(SceneTest, BuildScopeDelaysLifecycleUntilClosed) {
  {
    BuildScope scope(w);
    SceneObject* a = w.createObject("a");
    // Nothing is logged while the scope is open, so the label is already set when closing it runs
    // awake and enable, and the entries come out labelled.
    probe(a, "p");
    EXPECT_TRUE(journal.empty());
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"p:awake", "p:enable"}));
}

TEST(RandomTest, IntegerRangeIsInclusiveAndSeedable) {
  Random r;
  r.seed(7);
  bool sawMin = false, sawMax = false;
  // With four possible values, 2000 draws make missing either end practically impossible, and the
  // fixed seed keeps the outcome repeatable.
  for (int i = 0; i < 2000; ++i) {
    int v = r.range(1, 4);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 4);
    sawMin |= v == 1;
    sawMax |= v == 4;
  }
  EXPECT_TRUE(sawMin && sawMax);
  Random a, b;
  a.seed(42);
  b.seed(42);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
  // Equal bounds are a valid range with one value.
  EXPECT_EQ(a.range(5, 5), 5);
  for (int i = 0; i < 100; ++i) {
    // Float arguments select the float overload, whose result may equal either bound.
    float f = a.range(-1.0f, 1.0f);
    EXPECT_GE(f, -1.0f);
    EXPECT_LE(f, 1.0f);
  }
}

}  // namespace
