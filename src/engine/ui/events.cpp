// The event system: raycasts into the UI and 2D colliders, and press/drag/release routing (see ui.h).
#include <algorithm>

#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

namespace engine {

LW_COMPONENT(PhysicsRaycaster) {}

EventSystem::EventSystem(World* w) : world_(w) {}

World& EventSystem::w() const { return world_ ? *world_ : World::current(); }

EventSystem* EventSystem::current(World& w) { return w.system<EventSystem>(); }

namespace {

// Collects the hit targets of the subtree, topmost first: later siblings and children are drawn over
// earlier ones, so children are visited last-first before the object's own graphics.
void collectTargets(SceneObject& o, std::vector<std::shared_ptr<Component>>& graphics) {
  // An inactive object ends the walk here, so its whole subtree takes no hits.
  if (!o.activeInHierarchy()) return;
  const auto& kids = o.children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) collectTargets(**it, graphics);
  for (auto& c : o.components())
    if (!c->destroyed() && dynamic_cast<UIGraphic*>(c.get())) graphics.push_back(c);
}

// Tests one cached target. The filters come from the graphic's own object and are weak, so one
// that has died, is destroyed or is disabled has no say; the first live one that refuses the point
// ends the test. The cast needs no null check because hitTargets stores a filter only after the
// same cast succeeded.
bool graphicHit(const UIGraphic& g, const std::vector<std::weak_ptr<Component>>& filters, Vec2 screen) {
  if (!g.raycastTarget || !g.enabled()) return false;
  RectTransform* rt = g.rectTransform();
  if (!rt || !rt->containsScreenPoint(screen)) return false;
  for (auto& weak : filters) {
    auto c = weak.lock();
    if (c && c->enabled() && !c->destroyed())
      if (!dynamic_cast<RaycastFilter*>(c.get())->isRaycastLocationValid(screen)) return false;
  }
  return true;
}

// Null also stands for a camera that is disabled or inactive, so such a canvas counts as a free
// one and is tested before the canvases that have a camera.
Camera* canvasCamera(Canvas* c) {
  SceneObject* o = c->camera.get();
  if (!o) return nullptr;
  Camera* cam = o->getComponent<Camera>();
  return cam && cam->isActiveAndEnabled() ? cam : nullptr;
}

}  // namespace

// Returns the object of the topmost graphic under the point, whether or not it handles pointer
// events. With cameras A and B, in that order, owning canvases a and b, and a free canvas f, the
// order built is a, b, f and the test runs f, b, a.
SceneObject* EventSystem::raycastUI(Vec2 screen) const {
  World& world = w();
  // Drawing order: canvases of each camera in camera order, then the free canvases; hit in reverse.
  std::vector<Canvas*> order;
  auto canvases = Canvas::allInOrder(world);
  for (Camera* cam : Camera::allInOrder(world))
    for (Canvas* c : canvases)
      if (canvasCamera(c) == cam) order.push_back(c);
  for (Canvas* c : canvases)
    if (!canvasCamera(c)) order.push_back(c);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    (*it)->refreshLayout();
    bool stale = false;
    // A dead entry means the list was built for other objects. Clearing hitWorld_ makes hitTargets
    // rebuild on the second pass; it is done after the inner loop because that loop still walks
    // the old list. A live hit found before then is returned at once.
    for (int pass = 0; pass < 2; ++pass) {
      for (const HitTarget& t : hitTargets(**it)) {
        auto c = t.graphic.lock();
        if (!c) stale = true;  // only a list of another world at the same address and version
        else if (graphicHit(static_cast<const UIGraphic&>(*c), t.filters, screen)) return &c->object();
      }
      if (!stale) break;
      hitWorld_ = nullptr;
    }
  }
  return nullptr;
}

// Lists are built on first use per canvas and hold for one world at one structure version; a
// change of either drops them together. The returned reference points into hitLists_, so finish
// with it before calling again.
const std::vector<EventSystem::HitTarget>& EventSystem::hitTargets(Canvas& canvas) const {
  const World& world = canvas.object().world();
  if (hitWorld_ != &world || hitVersion_ != world.structureVersion()) {
    hitLists_.clear();
    hitWorld_ = &world;
    hitVersion_ = world.structureVersion();
  }
  for (auto& [c, list] : hitLists_)
    if (c == &canvas) return list;
  std::vector<std::shared_ptr<Component>> graphics;
  collectTargets(canvas.object(), graphics);
  std::vector<HitTarget> list;
  list.reserve(graphics.size());
  for (auto& g : graphics) {
    // The entry holds weak pointers, so the cache does not keep a removed component alive; readers
    // must lock them and expect null.
    HitTarget t{g, {}};
    for (auto& c : g->object().components())
      if (!c->destroyed() && dynamic_cast<RaycastFilter*>(c.get())) t.filters.push_back(c);
    list.push_back(std::move(t));
  }
  return hitLists_.emplace_back(&canvas, std::move(list)).second;
}

SceneObject* EventSystem::raycastWorld(Vec2 screen) const {
  World& world = w();
  auto* physics = world.system<Physics2D>();
  if (!physics) return nullptr;
  std::vector<Camera*> cams;
  for (Camera* c : Camera::allInOrder(world))
    if (auto* rc = c->object().getComponent<PhysicsRaycaster>(); rc && rc->enabled()) cams.push_back(c);
  // Cameras later in the order are asked first. One whose point meets no collider on a layer it
  // draws passes the question on to the camera before it.
  for (auto it = cams.rbegin(); it != cams.rend(); ++it) {
    Camera* cam = *it;
    std::vector<Collider2D*> hits;
    for (Collider2D* c : physics->overlapPoint(cam->screenToWorld(screen)))
      if (cam->draws(c->object().layer())) hits.push_back(c);
    if (hits.empty()) continue;
    // Topmost sprite first; colliders without a sprite sort as order 0 of "Default".
    auto key = [](Collider2D* c) {
      SpriteRenderer* s = c->object().getComponent<SpriteRenderer>();
      return s ? std::make_pair(s->sortingLayerValue(), s->sortingOrder) : std::make_pair(sortingLayers::value("Default"), 0);
    };
    // Pairs compare by layer value first, then by order: (1, 0) beats (0, 5). The stable sort
    // leaves equal keys in the order overlapPoint gave them.
    std::stable_sort(hits.begin(), hits.end(), [&](Collider2D* a, Collider2D* b) { return key(a) > key(b); });
    return &hits.front()->object();
  }
  return nullptr;
}

// Any UI hit stops the search, even on a graphic without a handler, so the world behind it gets
// nothing. blockedByUI may be null; otherwise it is written in both cases.
SceneObject* EventSystem::raycast(Vec2 screen, bool* blockedByUI) const {
  if (SceneObject* ui = raycastUI(screen)) {
    if (blockedByUI) *blockedByUI = true;
    return ui;
  }
  if (blockedByUI) *blockedByUI = false;
  return raycastWorld(screen);
}

// Climbs from the hit to the nearest object carrying a handler, so a press on a label inside a
// button reaches the button. Disabled handlers count here too; deliver is what passes over them.
SceneObject* EventSystem::handlerOf(SceneObject* hit) {
  for (SceneObject* o = hit; o; o = o->parent())
    for (auto& c : o->components())
      if (!c->destroyed() && dynamic_cast<PointerHandler*>(c.get())) return o;
  return nullptr;
}

bool EventSystem::isPointerOverUI() const { return raycastUI(Input::get().pointerScreen()) != nullptr; }

namespace {

// Every live, enabled PointerHandler of the object, in component order.
template <class F>
void deliver(SceneObject* o, const PointerEvent& e, F&& call) {
  if (!o) return;
  // A handler may destroy or deactivate the object. The check before each component then stops the
  // round, while the copied list keeps the component whose handler is running alive.
  Ref<SceneObject> keep(o);
  auto comps = o->components();  // a handler may add or remove components
  for (auto& c : comps) {
    if (!keep || !o->activeInHierarchy()) return;
    if (c->destroyed() || !c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<PointerHandler*>(c.get())) call(*h, e);
  }
}

}  // namespace

void EventSystem::press(Vec2 screen) {
  SceneObject* target = handlerOf(raycast(screen));
  // The target is fixed at the press: later moves and the release go to it wherever the pointer
  // is. State is overwritten even when nothing was hit, which makes the following moves and
  // release do nothing.
  pressed_ = Ref<SceneObject>(target);
  pressScreen_ = lastScreen_ = screen;
  dragging_ = false;
  if (!target) return;
  PointerEvent e;
  e.screen = screen;
  e.pressScreen = screen;
  e.pressed = target;
  deliver(target, e, [](PointerHandler& h, const PointerEvent& ev) { h.onPointerDown(ev); });
}

void EventSystem::move(Vec2 screen) {
  SceneObject* target = pressed_.get();
  if (!target || screen == lastScreen_) return;
  PointerEvent e;
  e.screen = screen;
  e.delta = screen - lastScreen_;
  e.pressScreen = pressScreen_;
  e.pressed = target;
  lastScreen_ = screen;
  // The distance is measured from the press point, not the last sample. With a threshold of 10 and
  // a press at (0, 0), a move to (6, 0) sends nothing; a further move to (6, 8) is exactly 10 away
  // and starts the drag with delta (0, 8). From then on small moves count as well, even back near
  // the press point.
  if (!dragging_ && Vec2::distance(screen, pressScreen_) >= dragThreshold) {
    dragging_ = true;
    e.dragging = true;
    deliver(target, e, [](PointerHandler& h, const PointerEvent& ev) { h.onBeginDrag(ev); });
  }
  if (dragging_) {
    e.dragging = true;
    // The move that begins a drag also sends its first onDrag. The target is read again because
    // onBeginDrag may have destroyed it.
    deliver(pressed_.get(), e, [](PointerHandler& h, const PointerEvent& ev) { h.onDrag(ev); });
  }
}

void EventSystem::release(Vec2 screen) {
  // Delivers the last displacement first, so a drag ends at the release position.
  move(screen);
  SceneObject* target = pressed_.get();
  bool wasDragging = dragging_;
  // Cleared before the handlers run, so they already find the event system without a press; the
  // local copies carry what is still needed.
  pressed_.reset();
  dragging_ = false;
  if (!target) return;
  Ref<SceneObject> keep(target);
  PointerEvent e;
  e.screen = screen;
  e.pressScreen = pressScreen_;
  e.pressed = target;
  e.dragging = wasDragging;
  // Looked up before onPointerUp, since that handler may hide or move things and so change what
  // lies under the pointer.
  SceneObject* over = handlerOf(raycast(screen));
  deliver(target, e, [](PointerHandler& h, const PointerEvent& ev) { h.onPointerUp(ev); });
  if (wasDragging && keep) deliver(target, e, [](PointerHandler& h, const PointerEvent& ev) { h.onEndDrag(ev); });
  // The order is up, end of drag, click. A drag does not rule out a click: releasing over the same
  // handler object is enough.
  if (over == target && keep) deliver(target, e, [](PointerHandler& h, const PointerEvent& ev) { h.onPointerClick(ev); });
}

void EventSystem::onInput() {
  World& world = w();
  Input* in = world.system<Input>();
  if (!in) return;
  for (Canvas* c : Canvas::allInOrder(world)) c->refreshLayout();
  // Samples are handled one by one, so a press and release within one frame both arrive, in order.
  for (const PointerSample& s : in->pointerEvents()) {
    Vec2 screen = in->windowToScreen(s.window);
    switch (s.phase) {
      case TouchPhase::Began: press(screen); break;
      case TouchPhase::Moved:
      // An unchanged position is dropped inside move, so a resting pointer causes no drag events.
      case TouchPhase::Stationary: move(screen); break;
      case TouchPhase::Ended: release(screen); break;
    }
  }
}

}  // namespace engine
