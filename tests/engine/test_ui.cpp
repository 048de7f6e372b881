/*
 * Drives the UI layout, pointer routing and widgets through a small live world and checks what
 * comes out. The fixture owns the world and its systems, a tagged main camera with a raycaster for
 * colliders, and a canvas. Its helpers build UI elements or sprite props, then feed touch phases
 * into the input system and step frames. The event system picks a target during those frames, and
 * recording components or listeners note what arrived. Injected input therefore shows no effect
 * until a frame has run, while direct raycasts answer at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "engine/assets/assets.h"
#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Records what the event system delivers to its object.
class Recorder : public Component, public PointerHandler {
 public:
  // One word per delivered call, in order of arrival, so a single string comparison checks both
  // which handlers ran and their sequence.
  std::vector<std::string> events;
  void onPointerDown(const PointerEvent&) override { events.push_back("down"); }
  void onPointerUp(const PointerEvent&) override { events.push_back("up"); }
  void onPointerClick(const PointerEvent&) override { events.push_back("click"); }
  void onBeginDrag(const PointerEvent&) override { events.push_back("begin"); }
  void onDrag(const PointerEvent&) override { events.push_back("drag"); }
  void onEndDrag(const PointerEvent&) override { events.push_back("end"); }
  // Joins the words with single spaces: the separator is left out while the result is still empty,
  // so down, up and click give "down up click", and no events give an empty string.
  std::string joined() const {
    std::string s;
    for (auto& e : events) s += (s.empty() ? "" : " ") + e;
    return s;
  }
};

// Rejects every location, so an image on the same object stops counting as a hit and the pointer
// goes on to whatever lies beneath.
class PassThrough : public Component, public RaycastFilter {
 public:
  bool isRaycastLocationValid(Vec2) const override { return false; }
};

// A fresh world for each test. At the starting screen size one canvas unit equals one pixel and
// the canvas is 1280 x 720, so an element at anchored position {0, 0} with default anchors is
// centred on pixel {640, 360}.
struct UITest : ::testing::Test {
  World w;
  Input in;
  // Takes the world in its constructor, so w must be declared above it. Members are destroyed in
  // reverse order, which also keeps the world alive until the systems registered with it are gone.
  Physics2D physics{w};
  EventSystem events;
  SceneObject* canvasObj = nullptr;
  Camera* cam = nullptr;

  void SetUp() override {
    w.makeCurrent();
    w.addSystem(&in);
    w.addSystem(&events);
    w.addSystem(&physics);
    auto* co = w.createObject("Main Camera");
    co->setTag("MainCamera");
    cam = co->addComponent<Camera>();
    co->addComponent<PhysicsRaycaster>();
    canvasObj = w.createObject("Canvas");
    canvasObj->addComponent<Canvas>();
  }
  // A UI element with an image, placed by its anchored position and size (canvas units).
  SceneObject* ui(const std::string& name, SceneObject* parent, Vec2 pos, Vec2 size) {
    // A null parent means the fixture's canvas. Later calls with the same parent append later
    // siblings, which are hit first where they overlap.
    auto* o = w.createObject(name, parent ? parent : canvasObj);
    auto* rt = o->addComponent<RectTransform>();
    rt->sizeDelta = size;
    rt->setAnchoredPosition(pos);
    o->addComponent<UIImage>();
    return o;
  }
  // A world object outside the canvas: the collider is what the pointer can hit, and the sprite's
  // sorting order decides which of several overlapping props wins.
  SceneObject* prop(const std::string& name, Vec2 pos, int order) {
    auto* o = w.createObject(name);
    o->transform().setPosition({pos, 0});
    o->addComponent<BoxCollider2D>();
    auto* s = o->addComponent<SpriteRenderer>();
    s->sortingOrder = order;
    return o;
  }
  // Screen pixels (bottom-left) to the window pixels Input takes.
  void tap(Vec2 screen) {
    // Press and release get a frame each, so the press has been fully handled before the release
    // arrives.
    in.injectPointer(TouchPhase::Began, in.screenToWindow(screen));
    w.frame(1.0f / 60);
    in.injectPointer(TouchPhase::Ended, in.screenToWindow(screen));
    w.frame(1.0f / 60);
  }
  void drag(Vec2 from, Vec2 to) {
    in.injectPointer(TouchPhase::Began, in.screenToWindow(from));
    w.frame(1.0f / 60);
    // Four moves at 1/4, 2/4, 3/4 and 4/4 of the way. The last one already reaches the end point,
    // so the release adds no movement, and a drag handler hears four drag events.
    for (int i = 1; i <= 4; ++i) {
      in.injectPointer(TouchPhase::Moved, in.screenToWindow(from + (to - from) * (i / 4.0f)));
      w.frame(1.0f / 60);
    }
    in.injectPointer(TouchPhase::Ended, in.screenToWindow(to));
    w.frame(1.0f / 60);
  }
};

}  // namespace

TEST_F(UITest, CanvasScalesWithHeightAndAnchorsPlaceRects) {
  auto* panel = ui("panel", nullptr, {0, 0}, {0, 0});
  auto* prt = panel->getComponent<RectTransform>();
  prt->anchorMin = {0, 0};
  prt->anchorMax = {1, 1};  // stretched over the whole canvas
  prt->setAnchoredPosition({0, 0});
  // The helper places it under the default anchors. Anchors and pivot change below, so the
  // anchored position has to be set again afterwards to be measured from the new corner.
  auto* corner = ui("corner", panel, {10, 20}, {100, 50});
  auto* crt = corner->getComponent<RectTransform>();
  crt->anchorMin = crt->anchorMax = {1, 0};  // lower-right corner
  crt->pivot = {1, 0};
  crt->setAnchoredPosition({-10, 20});

  // With anchors at opposite corners and a zero sizeDelta, the panel takes its parent's whole
  // size.
  EXPECT_EQ(prt->size(), (Vec2{1280, 720}));
  Rect r = crt->screenRect();
  EXPECT_NEAR(r.x, 1280 - 10 - 100, 1e-3);
  EXPECT_NEAR(r.y, 20, 1e-3);
  EXPECT_NEAR(r.w, 100, 1e-3);

  // A wider, larger window: scale by height (×1.5), the corner stays at the corner.
  in.setScreenSize({2560, 1080});
  // The canvas picks up the new screen size during a frame. 1080 / 720 gives 1.5, so the 10 unit
  // margin becomes 15 pixels, the 20 unit height above the bottom 30, and the 100 unit width 150,
  // while the anchored position stays in canvas units.
  w.frame(1.0f / 60);
  auto* canvas = canvasObj->getComponent<Canvas>();
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.5f);
  EXPECT_NEAR(canvas->size().x, 2560 / 1.5f, 1e-3);
  r = crt->screenRect();
  EXPECT_NEAR(r.x + r.w, 2560 - 15, 1e-2);
  EXPECT_NEAR(r.y, 30, 1e-2);
  EXPECT_NEAR(r.w, 150, 1e-2);
  EXPECT_EQ(crt->anchoredPosition(), (Vec2{-10, 20}));

  // Tweens move UI through the local position; scale applies about the pivot.
  corner->transform().setLocalScale({2, 2, 1});
  // The width is 100 x 1.5 x 2 = 300 pixels. The pivot is on the right edge, so that edge stays
  // put and the growth goes to the left.
  r = crt->screenRect();
  EXPECT_NEAR(r.x + r.w, 2560 - 15, 1e-2);
  EXPECT_NEAR(r.w, 300, 1e-2);
}

TEST_F(UITest, FieldsFromASceneFileAndClonesKeepTheAnchoredPosition) {
  auto* o = w.createObject("btn", canvasObj);
  Component* c = o->addComponent("RectTransform");
  ASSERT_NE(c, nullptr);
  std::vector<std::pair<const FieldInfo*, Json>> refs;
  FieldError err;
  ASSERT_TRUE(readFields(*c, Json::parse(R"({"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
      "sizeDelta": [200, 80], "anchoredPosition": [30, -40]})"), refs, err)) << err.message;
  // Runs after the whole set of fields has been read, because the position on screen depends on
  // anchors, pivot and size together. With anchor and pivot at the top left, y = -40 puts the top
  // edge at 720 - 40 = 680.
  c->onFieldsLoaded();
  auto* rt = static_cast<RectTransform*>(c);
  EXPECT_EQ(rt->anchoredPosition(), (Vec2{30, -40}));
  Rect r = rt->screenRect();
  EXPECT_NEAR(r.x, 30, 1e-3);
  EXPECT_NEAR(r.y + r.h, 720 - 40, 1e-3);
  SceneObject* copy = w.instantiate(*o, canvasObj);
  EXPECT_EQ(copy->getComponent<RectTransform>()->anchoredPosition(), (Vec2{30, -40}));
}

TEST_F(UITest, UIRoutingTopmostFirstPassThroughAndBlocking) {
  auto* back = ui("back", nullptr, {0, 0}, {400, 400});
  auto* front = ui("front", nullptr, {0, 0}, {200, 200});  // later sibling: on top
  auto* label = ui("label", front, {0, 0}, {50, 50});      // child of front, no handler
  auto* br = back->addComponent<Recorder>();
  auto* fr = front->addComponent<Recorder>();
  Vec2 centre{640, 360};

  EXPECT_EQ(events.raycastUI(centre), label);  // the child is topmost
  // The hit and the receiver are separate steps: the label is hit, but it has no handler, so the
  // search climbs to its parent.
  EXPECT_EQ(EventSystem::handlerOf(label), front);
  tap(centre);
  EXPECT_EQ(fr->joined(), "down up click");
  EXPECT_TRUE(br->events.empty());

  // Both obstacles must go before the press can reach the back element: the label stops being a
  // target, and the filter turns down hits on front itself.
  label->getComponent<UIImage>()->raycastTarget = false;
  front->addComponent<PassThrough>();  // click-through element
  fr->events.clear();
  tap(centre);
  EXPECT_TRUE(fr->events.empty());
  EXPECT_EQ(br->joined(), "down up click");

  back->setActive(false);  // inactive ones are skipped; nothing left under the point
  EXPECT_EQ(events.raycastUI(centre), nullptr);
  back->setActive(true);
  back->getComponent<UIImage>()->setEnabled(false);
  EXPECT_EQ(events.raycastUI(centre), nullptr);

  // A UI element without any handler still blocks the colliders below it.
  back->getComponent<UIImage>()->setEnabled(true);
  // Switches off the handler but leaves the image on, so the element still takes the hit although
  // nobody on it listens.
  back->getComponent<Recorder>()->setEnabled(false);
  std::erase(br->events, "x");
  // The world origin lies under the screen centre, so this prop would receive the tap if the UI
  // let it through.
  auto* p = prop("prop", {0, 0}, 0);
  auto* pr = p->addComponent<Recorder>();
  br->events.clear();
  tap(centre);
  EXPECT_TRUE(br->events.empty());  // disabled handler hears nothing
  EXPECT_TRUE(pr->events.empty());
  // With the blocking element inactive, and front and label still out of the hit test, the same
  // tap now reaches the collider.
  back->setActive(false);
  tap(centre);
  EXPECT_EQ(pr->joined(), "down up click");
}

// The hit list is kept between events; every change of the tree must show in the next hit.
TEST_F(UITest, UIHitFollowsTreeChangesAfterEarlierHits) {
  struct Case {
    const char* what;
    std::function<void(UITest&, SceneObject* a, SceneObject* b)> change;
    const char* expected;  // name of the hit, or "" for none
  };
  // Both elements share one spot, with b the later sibling, so b wins until a change says
  // otherwise. Order is depth first: a child comes above its parent but below the parent's later
  // siblings, which is why a new child of a still loses to b. A canvas's sorting order outranks
  // the tree order within canvases.
  const Case cases[] = {
      {"no change", [](UITest&, SceneObject*, SceneObject*) {}, "b"},
      {"reordered siblings", [](UITest&, SceneObject* a, SceneObject*) { a->setSiblingIndex(1); }, "a"},
      {"moved under the other", [](UITest&, SceneObject*, SceneObject* b) { b->setParent(b->parent()->children()[0].get()); }, "b"},
      {"topmost made inactive", [](UITest&, SceneObject*, SceneObject* b) { b->setActive(false); }, "a"},
      {"topmost image disabled", [](UITest&, SceneObject*, SceneObject* b) { b->getComponent<UIImage>()->setEnabled(false); }, "a"},
      {"topmost destroyed", [](UITest& t, SceneObject*, SceneObject* b) { t.w.destroy(b); t.w.frame(1.0f / 60); }, "a"},
      {"filter added to the topmost", [](UITest&, SceneObject*, SceneObject* b) { b->addComponent<PassThrough>(); }, "a"},
      {"new element added on top", [](UITest& t, SceneObject* a, SceneObject*) { t.ui("c", a->parent(), {0, 0}, {50, 50}); }, "c"},
      {"child added under the bottom one", [](UITest& t, SceneObject* a, SceneObject*) { t.ui("c", a, {0, 0}, {50, 50}); }, "b"},
      {"both inactive", [](UITest&, SceneObject* a, SceneObject* b) { a->setActive(false); b->setActive(false); }, ""},
      {"a canvas sorted above", [](UITest& t, SceneObject*, SceneObject*) {
         auto* top = t.w.createObject("Top");
         top->addComponent<Canvas>()->sortingOrder = 5;
         t.ui("over", top, {0, 0}, {50, 50});
       }, "over"},
      {"a canvas sorted below", [](UITest& t, SceneObject*, SceneObject*) {
         auto* low = t.w.createObject("Low");
         low->addComponent<Canvas>()->sortingOrder = -5;
         t.ui("under", low, {0, 0}, {50, 50});
       }, "b"},
  };
  Vec2 centre{640, 360};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* group = w.createObject("group", canvasObj);
    group->addComponent<RectTransform>();
    // Built anew for each case, since the changes destroy, disable or move these objects.
    auto* a = ui("a", group, {0, 0}, {200, 200});
    auto* b = ui("b", group, {0, 0}, {200, 200});
    ASSERT_EQ(events.raycastUI(centre), b);  // the list is built and kept
    c.change(*this, a, b);
    SceneObject* hit = events.raycastUI(centre);
    EXPECT_EQ(hit ? hit->name() : std::string(), c.expected);
    // Clears the group and the extra canvases, then runs a frame so the destruction takes effect
    // before the next case builds its own pair. A leftover canvas with order 5 would win the
    // following hits.
    w.destroy(group);
    for (const char* extra : {"Top", "Low"})
      if (auto* o = w.find(extra)) w.destroy(o);
    w.frame(1.0f / 60);
  }
}

TEST_F(UITest, CollidersTopmostSpriteFirstAndAncestorHandlers) {
  auto* low = prop("low", {0, 0}, 1);
  auto* high = prop("high", {0.2f, 0}, 5);  // nearer the point or not, the higher order wins
  auto* lr = low->addComponent<Recorder>();
  auto* root = w.createObject("sceneContainer");
  // Gives the prop a parent that has neither collider nor sprite. The prop is still what gets hit,
  // and the events climb to the recorder on the parent.
  high->setParent(root);
  auto* rr = root->addComponent<Recorder>();  // handler on an ancestor
  Vec2 p = cam->worldToScreen({0, 0});
  EXPECT_EQ(events.raycastWorld(p), high);
  tap(p);
  EXPECT_EQ(rr->joined(), "down up click");
  EXPECT_TRUE(lr->events.empty());
  // The sorting layer is compared before the order within it, so order 1 in the default layer now
  // beats order 5 in the background layer.
  high->getComponent<SpriteRenderer>()->sortingLayer = "Background";
  EXPECT_EQ(events.raycastWorld(p), low);
  // Without a raycaster on the camera colliders are not hit.
  cam->object().getComponent<PhysicsRaycaster>()->setEnabled(false);
  EXPECT_EQ(events.raycastWorld(p), nullptr);
}

TEST_F(UITest, PressDragAndReleaseStayWithThePressedObject) {
  auto* a = prop("a", {-3, 0}, 0);
  auto* b = prop("b", {3, 0}, 0);
  auto* ar = a->addComponent<Recorder>();
  auto* brc = b->addComponent<Recorder>();
  // The first move already passes the drag threshold, so it yields both begin and the first drag.
  // On release, up comes before end, and the object that was pressed hears them even though the
  // pointer is over b.
  drag(cam->worldToScreen({-3, 0}), cam->worldToScreen({3, 0}));
  EXPECT_EQ(ar->joined(), "down begin drag drag drag drag up end");  // no click: released over b
  EXPECT_TRUE(brc->events.empty());

  // A small wobble below the drag threshold is still a click.
  ar->events.clear();
  Vec2 s = cam->worldToScreen({-3, 0});
  in.injectPointer(TouchPhase::Began, in.screenToWindow(s));
  w.frame(1.0f / 60);
  // An offset of {3, 2} is about 3.6 pixels. The release uses the same point, so no drag begins
  // and the click survives.
  in.injectPointer(TouchPhase::Moved, in.screenToWindow(s + Vec2{3, 2}));
  w.frame(1.0f / 60);
  in.injectPointer(TouchPhase::Ended, in.screenToWindow(s + Vec2{3, 2}));
  w.frame(1.0f / 60);
  EXPECT_EQ(ar->joined(), "down up click");

  // The pressed object destroyed during the press: the release goes nowhere, nothing crashes.
  in.injectPointer(TouchPhase::Began, in.screenToWindow(s));
  w.frame(1.0f / 60);
  EXPECT_EQ(events.pressedObject(), a);
  // The frame that follows removes the object while the pointer is still down. From here on a and
  // its recorder must not be used, so the checks ask the event system instead.
  w.destroy(a);
  w.frame(1.0f / 60);
  in.injectPointer(TouchPhase::Ended, in.screenToWindow(s));
  w.frame(1.0f / 60);
  EXPECT_EQ(events.pressedObject(), nullptr);
}

TEST_F(UITest, ButtonClickCallsListenersAndMessageUnlessNotInteractable) {
  auto* o = ui("btnNext", nullptr, {0, 0}, {100, 100});
  auto* btn = o->addComponent<Button>();
  SceneObject* got = nullptr;
  int other = 0;
  btn->addListener([&](SceneObject* s) { got = s; });
  int id = btn->addListener([&](SceneObject*) { ++other; });
  // This tap reaches both listeners and sets the counter to 1. After the second one is removed by
  // its id, another tap leaves the counter there.
  tap({640, 360});
  EXPECT_EQ(got, o);
  btn->removeListener(id);
  tap({640, 360});
  EXPECT_EQ(other, 1);
  // Pressed tint while held, back after.
  in.injectPointer(TouchPhase::Began, in.screenToWindow({640, 360}));
  w.frame(1.0f / 60);
  EXPECT_LT(o->getComponent<UIImage>()->extraTint.r, 1.0f);
  in.injectPointer(TouchPhase::Ended, in.screenToWindow({640, 360}));
  w.frame(1.0f / 60);
  EXPECT_EQ(o->getComponent<UIImage>()->extraTint, Color::white());
  // Cleared first, so that a value left by the earlier taps can't hide or fake a call.
  got = nullptr;
  btn->interactable = false;
  tap({640, 360});
  EXPECT_EQ(got, nullptr);
}

TEST_F(UITest, ToggleGroupKeepsOneOnAndTellsBoth) {
  auto* groupObj = ui("languages", nullptr, {0, 0}, {600, 100});
  auto* group = groupObj->addComponent<ToggleGroup>();
  std::vector<Toggle*> ts;
  std::vector<std::string> heard;
  for (int i = 0; i < 3; ++i) {
    // Centres at -200, 0 and 200 with a width of 150 leave gaps of 50 units, so a tap on one
    // toggle can't land on its neighbour.
    auto* o = ui("lang" + std::to_string(i), groupObj, {-200.0f + 200 * i, 0}, {150, 80});
    auto* check = w.createObject("check", o);
    auto* t = o->addComponent<Toggle>();
    t->graphic = check;
    t->group = group;
    // Toggle 0 starts on. The second argument suppresses notification, and the listener is added
    // afterwards, so the log starts out empty.
    t->setIsOn(i == 0, false);
    t->addListener([&heard, i](Toggle*, bool on) { heard.push_back(std::to_string(i) + (on ? "+" : "-")); });
    ts.push_back(t);
  }
  auto screenOf = [&](int i) { return ts[i]->object().getComponent<RectTransform>()->screenCenter(); };
  tap(screenOf(2));
  EXPECT_FALSE(ts[0]->isOn);
  EXPECT_TRUE(ts[2]->isOn);
  // The toggle losing its state reports before the one gaining it, so listeners see the old choice
  // switched off first.
  EXPECT_EQ(heard, (std::vector<std::string>{"0-", "2+"}));
  EXPECT_TRUE(ts[2]->graphic->activeSelf());
  EXPECT_FALSE(ts[0]->graphic->activeSelf());
  heard.clear();
  tap(screenOf(2));  // the on radio button stays on
  EXPECT_TRUE(ts[2]->isOn);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(group->activeToggle(), ts[2]);
  // With this set, tapping the toggle that is on turns it off and the group is left without an
  // active one.
  group->allowSwitchOff = true;
  tap(screenOf(2));
  EXPECT_EQ(group->activeToggle(), nullptr);

  // A lone toggle flips.
  auto* lone = ui("ToggleMusic", nullptr, {0, -250}, {100, 100})->addComponent<Toggle>();
  tap(lone->object().getComponent<RectTransform>()->screenCenter());
  EXPECT_TRUE(lone->isOn);
  tap(lone->object().getComponent<RectTransform>()->screenCenter());
  EXPECT_FALSE(lone->isOn);
}

TEST_F(UITest, SliderFollowsPressAndDragAlongItsTrack) {
  auto* o = ui("Slider", nullptr, {0, 0}, {400, 40});  // x from 440 to 840 on screen
  auto* fill = ui("fill", o, {0, 0}, {0, 0});
  auto* frt = fill->getComponent<RectTransform>();
  // Stretched across the track; the slider then resizes it to match the value.
  frt->anchorMin = {0, 0};
  frt->anchorMax = {1, 1};
  frt->setAnchoredPosition({0, 0});
  auto* s = o->addComponent<Slider>();
  s->fillRect = fill;
  std::vector<float> values;
  s->addListener([&](float v) { values.push_back(v); });
  // Starts at the far end without notifying, so the first recorded value comes from the press:
  // (540 - 440) / 400 = 0.25. Dragging on to 940 goes past the right end at 840 and is held at 1.
  s->setValue(1, false);
  drag({540, 360}, {940, 360});  // press at a quarter, drag past the end
  ASSERT_FALSE(values.empty());
  EXPECT_NEAR(values.front(), 0.25f, 1e-3);
  EXPECT_FLOAT_EQ(s->value(), 1.0f);
  tap({740, 360});
  EXPECT_NEAR(s->value(), 0.75f, 1e-3);
  // 0.75 of the 400 unit track.
  EXPECT_NEAR(frt->size().x, 300, 1e-2);  // the fill follows the value
  s->minValue = 0;
  s->maxValue = 10;
  s->wholeNumbers = true;
  // 0.42 of the range 0 to 10 is 4.2, which whole numbers round to 4. Below, -5 is held at the
  // minimum.
  s->setNormalizedValue(0.42f);
  EXPECT_FLOAT_EQ(s->value(), 4.0f);
  s->setValue(-5);
  EXPECT_FLOAT_EQ(s->value(), 0.0f);
}

TEST(UIImageData, FillAmountGeometryAndNativeSize) {
  World w;
  w.makeCurrent();
  auto* c = w.createObject("Canvas");
  c->addComponent<Canvas>();
  auto* o = w.createObject("img", c);
  auto* rt = o->addComponent<RectTransform>();
  rt->sizeDelta = {100, 100};
  auto* img = o->addComponent<UIImage>();
  // Adds up the areas of the triangle list, three vertices at a time, using half the absolute
  // cross product, so winding doesn't matter. Writing the bound as i + 2 also copes with an empty
  // list, where size() - 2 would wrap around.
  auto area = [&] {
    auto v = img->geometry();
    float a = 0;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
      Vec2 p = v[i].pos, q = v[i + 1].pos, r = v[i + 2].pos;
      a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    }
    return a;
  };
  EXPECT_NEAR(area(), 10000, 1e-2);
  struct Case { FillMethod m; int origin; float amount; float area; };
  // The full square is 100 x 100 = 10000. Radial amounts are multiples of an eighth because there
  // angle and area agree: a 45 degree wedge starting at the middle of an edge is a triangle with
  // legs of 50, or 1250. So 0.625 is five wedges, 6250.
  for (Case k : {Case{FillMethod::Horizontal, 0, 0.3f, 3000}, Case{FillMethod::Vertical, 1, 0.5f, 5000},
                 Case{FillMethod::Radial360, 0, 0.25f, 2500}, Case{FillMethod::Radial360, 2, 0.625f, 6250},
                 Case{FillMethod::Radial360, 1, 0.125f, 1250}, Case{FillMethod::Radial360, 3, 1.0f, 10000},
                 Case{FillMethod::Horizontal, 0, 0.0f, 0}}) {
    img->fillMethod = k.m;
    img->fillOrigin = k.origin;
    img->setFillAmount(k.amount);
    EXPECT_NEAR(area(), k.area, 1) << int(k.m) << " origin " << k.origin << " amount " << k.amount;
  }
  // Amounts above 1 are held at 1.
  img->setFillAmount(7);
  EXPECT_FLOAT_EQ(img->fillAmount(), 1.0f);
  // Radial from the bottom, clockwise: a quarter covers the lower-left quadrant.
  img->fillMethod = FillMethod::Radial360;
  img->fillOrigin = 0;
  img->setFillAmount(0.25f);
  // Vertex positions are relative to the middle of the image here, so the lower-left quadrant has
  // no positive x or y beyond rounding.
  for (auto& v : img->geometry()) {
    EXPECT_LE(v.pos.x, 0.01f);
    EXPECT_LE(v.pos.y, 0.01f);
  }
  img->sprite = "ui/coin";
  Vec2 n = img->nativeSize();
  ASSERT_GT(n.x, 0);
  img->setNativeSize();
  EXPECT_EQ(rt->size(), n);
  img->sprite = "ui/no_such_picture";
  img->setNativeSize();  // missing sprite: the size stays
  EXPECT_EQ(rt->size(), n);
}

TEST_F(UITest, SafeAreaKeepsAPanelClearOfTheInsets) {
  auto* panel = ui("safe", nullptr, {0, 0}, {10, 10});
  auto* sa = panel->addComponent<SafeArea>();
  // As the checks below show, the order is left, bottom, right, top. At scale 1 the panel runs
  // from 80 to 1240 across and from 0 to 700 up.
  Canvas::setSafeInsets({80, 0, 40, 20});  // pixels
  sa->apply();
  Rect r = panel->getComponent<RectTransform>()->screenRect();
  // The insets are set on the class and not on the fixture's canvas, so they are reset before the
  // checks. The rectangle has already been taken.
  Canvas::setSafeInsets({});
  EXPECT_NEAR(r.x, 80, 1e-2);
  EXPECT_NEAR(r.x + r.w, 1280 - 40, 1e-2);
  EXPECT_NEAR(r.y + r.h, 720 - 20, 1e-2);
  EXPECT_NEAR(r.y, 0, 1e-2);
}

TEST_F(UITest, NarrowScreensShrinkOrDropATitleAndBackgroundsCoverWithoutSqueezing) {
  auto* title = ui("title", nullptr, {0, -10}, {520, 100});
  auto* trt = title->getComponent<RectTransform>();
  trt->anchorMin = trt->anchorMax = {0.5f, 1};
  trt->setAnchoredPosition({0, -10});
  auto* fit = title->addComponent<FitWidth>();
  // Room kept free on both sides of the title, so the width left is the canvas width minus 500.
  // For 1152 that leaves 652 for a 520 wide title; for 960 it leaves 460, a scale of about 0.885.
  fit->reserve = 250;
  fit->awake();
  auto* bg = ui("bg", nullptr, {0, 0}, {10, 10});
  auto* cover = bg->addComponent<CoverFit>();
  struct Case {
    Vec2 screen;
    float scale;
    bool dropped;
    Vec2 bgSize;  // canvas units
  };
  const Case cases[] = {
      {{1280, 720}, 1.0f, false, {1280, 720}},          // 16:9: as drawn
      {{1152, 720}, 652.0f / 520, false, {1280, 720}},  // 16:10: still room
      {{1024, 768}, 460.0f / 520, false, {1280, 720}},  // 4:3: 960 wide, shrunk to the room left
      {{800, 600}, 460.0f / 520, false, {1280, 720}},
      {{2560, 1080}, 1.0f, false, {1706.67f, 960}},     // 21:9: the background covers the width
  };
  for (const Case& c : cases) {
    in.setScreenSize(c.screen);
    // The canvas must take the new screen size before the two fitters read it.
    w.frame(1.0f / 60);
    fit->apply();
    cover->apply();
    // The table holds the plain ratio of room to title width, which can exceed 1; the title
    // shrinks but isn't enlarged.
    EXPECT_NEAR(title->transform().localScale().x, std::min(1.0f, c.scale), 1e-3) << c.screen.x;
    EXPECT_EQ(fit->dropped(), c.dropped) << c.screen.x;
    // The background keeps a 16:9 shape and grows until both sides are covered: a 960 x 720 canvas
    // still gets 1280 x 720, while a width of 1706.67 needs a height of 960.
    Vec2 sz = bg->getComponent<RectTransform>()->size();
    EXPECT_NEAR(sz.x, c.bgSize.x, 0.1) << c.screen.x;
    EXPECT_NEAR(sz.y, c.bgSize.y, 0.1) << c.screen.x;
  }
  // Too narrow even shrunk: the title moves under the top row instead.
  fit->reserve = 340;
  in.setScreenSize({1024, 768});
  w.frame(1.0f / 60);
  fit->apply();
  in.setScreenSize({1000, 768});  // a different width, so it is applied again
  w.frame(1.0f / 60);
  fit->apply();
  EXPECT_TRUE(fit->dropped());
  EXPECT_NEAR(trt->anchoredPosition().y, -110, 1e-3);
  EXPECT_NEAR(title->transform().localScale().x, 0.8f, 1e-3);
}

// Handlers that destroy, deactivate or reparent objects while events are being delivered, under a
// storm of random pointer input: nothing crashes and no press is left hanging.
class Vandal : public Component, public PointerHandler {
 public:
  void onPointerDown(const PointerEvent&) override { act(); }
  void onDrag(const PointerEvent&) override { act(); }
  void onPointerUp(const PointerEvent&) override { act(); }
  // Draws from the world's own generator, the one the test seeds, so the damage repeats from run
  // to run. It may destroy the very object whose handler is running, so nothing here touches the
  // object after the switch. The image case does nothing on props, which carry a sprite instead.
  void act() {
    switch (world().random().range(0, 4)) {
      case 0: world().destroy(&object()); break;
      case 1: object().setActive(false); break;
      case 2: object().setParent(nullptr); break;
      case 3:
        if (auto* img = object().getComponent<UIImage>()) world().destroy(img);
        break;
      default: break;
    }
  }
};

TEST_F(UITest, PointerStormWithHandlersThatBreakThingsDoesNotCrash) {
  w.random().seed(11);
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 6; ++i) {
      auto* o = ui("u" + std::to_string(i), nullptr, {w.random().range(-500.0f, 500.0f), w.random().range(-300.0f, 300.0f)}, {300, 300});
      o->addComponent<Vandal>();
      // Odd elements carry two handlers, so one of them may destroy or deactivate the object while
      // the other still has an event due.
      if (i % 2) o->addComponent<Button>();
      auto* p = prop("p" + std::to_string(i), {w.random().range(-8.0f, 8.0f), w.random().range(-4.0f, 4.0f)}, i);
      p->transform().setLocalScale({3, 3, 1});
      p->addComponent<Vandal>();
    }
    for (int k = 0; k < 100; ++k) {
      Vec2 at{w.random().range(0.0f, 1280.0f), w.random().range(0.0f, 720.0f)};
      int r = w.random().range(0, 2);
      in.injectPointer(r == 0 ? TouchPhase::Began : r == 1 ? TouchPhase::Moved : TouchPhase::Ended, at);
      // Frames follow just some of the events, so several phases can be waiting when one runs,
      // including moves or releases without a press.
      if (w.random().range(0, 3) == 0) w.frame(1.0f / 60);
    }
    // Closes a press that may still be open, so the check below asks whether the event system let
    // go of its object, whatever the handlers did to it.
    in.injectPointer(TouchPhase::Ended, {0, 0});
    w.frame(1.0f / 60);
    w.frame(1.0f / 60);
    EXPECT_EQ(events.pressedObject(), nullptr);
  }
}

namespace {
class PanelProbe : public Component {
 public:
  // Each entry is the method's word followed by the name of the object passed in, or "?" for null,
  // so it shows both which message came and who sent it.
  std::vector<std::string> got;
  void OnClick(SceneObject* o) { got.push_back("click " + (o ? o->name() : "?")); }
  void OnToggle(SceneObject* o) { got.push_back("toggle " + (o ? o->name() : "?")); }
  void changeVolume(SceneObject* o) { got.push_back("slider " + (o ? o->name() : "?")); }
};
}  // namespace

// Ties message names to methods. Widgets hold the name as a string, so these spellings must match
// the ones assigned to them in the test below.
LW_COMPONENT(PanelProbe) {
  t.message("OnClick", &PanelProbe::OnClick);
  t.message("OnToggle", &PanelProbe::OnToggle);
  t.message("changeVolume", &PanelProbe::changeVolume);
}

TEST_F(UITest, SceneWiredWidgetsSendTheirMessageWithTheirObject) {
  // Stands outside the canvas: a message target needs no place in the UI tree, as widgets point to
  // it directly.
  auto* panel = w.createObject("PanelSetting")->addComponent<PanelProbe>();
  auto* b = ui("btnClose", nullptr, {-300, 0}, {100, 100})->addComponent<Button>();
  b->onClickTarget = &panel->object();
  b->onClickMessage = "OnClick";
  auto* t = ui("ToggleSfx", nullptr, {0, 0}, {100, 100})->addComponent<Toggle>();
  t->onValueChangedTarget = &panel->object();
  t->onValueChangedMessage = "OnToggle";
  auto* s = ui("Slider", nullptr, {300, 0}, {200, 40})->addComponent<Slider>();
  s->onValueChangedTarget = &panel->object();
  s->onValueChangedMessage = "changeVolume";
  tap({340, 360});
  tap({640, 360});
  // The slider's track runs from 840 to 1040, so this lands at 0.3 and changes the value, which
  // sends the message. The argument is the widget's own object, not the panel.
  tap({900, 360});
  EXPECT_EQ(panel->got, (std::vector<std::string>{"click btnClose", "toggle ToggleSfx", "slider Slider"}));
}
