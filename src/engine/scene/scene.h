// Scene objects, transforms, components, their lifecycle, named messages and the frame loop.
//
// Ownership. The World owns every SceneObject through shared pointers held by its parent (or by the
// world's root list); a SceneObject owns its components. Everybody else holds `Ref<T>`, a weak handle
// that reads as null once its object or component has been destroyed: tween targets, message
// targets, fields that name other objects. Raw pointers returned by finds are valid for the current
// step of the frame only, because destruction is deferred to the end of the frame.
//
// The frame (World::frame), in order:
//   1. systems' input phase (input events, pointer dispatch)
//   2. zero or more fixed steps of `Time::fixedDeltaTime` game seconds: components' fixedUpdate,
//      then systems' fixed step (physics step and trigger callbacks)
//   3. start() of components not started yet, then update()
//   4. routines waiting for the next frame, game or unscaled seconds, or a predicate resume
//   5. systems' animate phase (tweens)
//   6. lateUpdate()
//   7. systems' render phase
//   8. routines waiting for the end of the frame resume
//   9. systems' end-of-frame phase (preferences are persisted here), destroyed objects are removed
//  10. a requested scene load happens
//
// Idle frames. `World::nextWake` tells how soon the world needs its next frame: while nothing
// moves and nothing is due (no tween, animation, awake body, routine waiting for a frame...), a
// window loop may sleep until input or the next timed thing instead of running frames that change
// nothing. Game time still advances by the time slept, in the frame after the sleep, so a routine
// waiting two seconds resumes at two seconds. Headless runs never sleep.
//
// Lifecycle of a component: created (constructor, then `awake` as soon as its object is active in
// the hierarchy), `onEnable` whenever it becomes enabled and active in the hierarchy, `start` once
// before its first update, `update`/`fixedUpdate`/`lateUpdate` while enabled and active, `onDisable`
// when it stops being so, `onDestroy` once when destroyed (only if it had awoken). Deactivating an
// object ends the routines of every component below it. Components of an inactive object receive
// nothing, not even messages.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/routine.h"

namespace engine {

class SceneObject;
class Component;
class World;
struct ComponentType;

// Weak handle to a SceneObject or Component. Reads as null once the target is destroyed (also while
// its destruction is pending at the end of the frame).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p);  // defined below for SceneObject and Component-derived types
  T* get() const;
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }
  void reset() { weak_.reset(); }

 private:
  std::weak_ptr<T> weak_;
  template <class U> friend class Ref;
};

using ObjectRef = Ref<SceneObject>;

// Argument of a named message: none, a string, an object, an integer or a real.
using MessageArg = std::variant<std::monostate, std::string, SceneObject*, int, float>;

// Position, rotation and scale of a SceneObject relative to its parent. 2D: the rotation that
// matters is about z (degrees, counter-clockwise); x and y rotations are stored but ignored by the
// world matrix. Position z orders nothing (drawing order is the renderer's sorting layer and order).
class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p);
  Vec3 localEulerAngles() const { return localEuler_; }
  void setLocalEulerAngles(Vec3 e);
  float localRotation() const { return localEuler_.z; }  // degrees about z
  void setLocalRotation(float deg);
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s);

  Vec3 position() const;  // world
  void setPosition(Vec3 p);
  float rotation() const;  // world degrees about z
  void setRotation(float deg);
  Vec3 lossyScale() const;

  Affine2 localMatrix() const;
  Affine2 worldMatrix() const;
  Vec2 transformPoint(Vec2 local) const { return worldMatrix().apply(local); }
  Vec2 inverseTransformPoint(Vec2 world) const { return worldMatrix().inverse().apply(world); }

  SceneObject& object() const { return owner_; }

 private:
  SceneObject& owner_;
  Vec3 localPosition_{};
  Vec3 localEuler_{};
  Vec3 localScale_{1, 1, 1};
};

class SceneObject : public std::enable_shared_from_this<SceneObject> {
 public:
  explicit SceneObject(World& world, std::string name = "Object");
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  World& world() const { return world_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  // A free-form layer name used by cameras' culling (e.g. "UI", "Drag"). Empty = "Default".
  const std::string& layer() const { return layer_; }
  void setLayer(std::string l) { layer_ = std::move(l); }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void setActive(bool active);
  bool destroyed() const { return destroyed_; }  // destruction requested (pending or done)

  // Hierarchy. setParent keeps the world pose by default; nullptr makes it a root of the scene.
  SceneObject* parent() const { return parent_; }
  void setParent(SceneObject* parent, bool keepWorldPose = true);
  SceneObject* root();  // topmost ancestor (itself when it has no parent)
  std::size_t childCount() const { return children_.size(); }
  SceneObject* child(std::size_t index) const;
  const std::vector<std::shared_ptr<SceneObject>>& children() const { return children_; }
  int siblingIndex() const;
  void setSiblingIndex(int index);
  // "A/B/C" below this object, inactive children included; a "#N" segment is the child with
  // sibling index N. Returns nullptr when nothing matches.
  SceneObject* findChild(std::string_view path) const;
  // Depth-first search of the whole subtree (excluding this) by name, inactive included.
  SceneObject* findDescendant(std::string_view name) const;
  bool isChildOf(const SceneObject* ancestor) const;  // true for itself too
  std::string path() const;  // "root/child/grandchild", for messages and logs

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // Components. add* runs awake/onEnable at once when the object is active in the hierarchy.
  template <class T, class... Args>
  T* addComponent(Args&&... args);
  Component* addComponent(std::string_view typeName);  // through the component registry; nullptr if unknown
  template <class T> T* getComponent() const;           // first of type T (also disabled ones)
  template <class T> std::vector<T*> getComponents() const;
  // This object and its descendants, depth first; inactive ones only when includeInactive.
  template <class T> T* getComponentInChildren(bool includeInactive = false) const;
  template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T> T* getComponentInParent() const;  // this object, then its ancestors
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
  Component* getComponentByTypeName(std::string_view typeName) const;

  // Named messages: calls the operation of that name on every component of this object that
  // declares one (in component order). Nothing happens when none does, or when the object is not
  // active in the hierarchy. broadcast also reaches every active descendant.
  void sendMessage(std::string_view name, const MessageArg& arg = {});
  void broadcastMessage(std::string_view name, const MessageArg& arg = {});

 private:
  friend class World;
  friend class Component;
  friend class Transform;
  void attachComponent(std::shared_ptr<Component> c);
  void propagateActivation(bool becameActive);
  template <class T> void collectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

  World& world_;
  std::string name_;
  std::string tag_;
  std::string layer_;
  bool activeSelf_ = true;
  bool destroyed_ = false;
  bool keepAlive_ = false;
  SceneObject* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  Transform transform_{*this};
};

// A pointer event delivered by the event system (ui module) to PointerHandler components.
struct PointerEvent {
  int pointerId = 0;          // 0 = mouse / first touch
  Vec2 screen;                // pixels, origin bottom-left
  Vec2 delta;                 // pixels moved since the previous event of this press
  Vec2 pressScreen;           // where the press began
  SceneObject* pressed = nullptr;  // the object that took the press
  bool dragging = false;
};

// Mix this into a component to receive pointer events. The event system gives a press to the first
// object under the pointer (user interface first, topmost first, then 2D colliders through the
// camera's raycaster) that has a PointerHandler on itself or an ancestor; that object then receives
// the drag, up and click of the same press.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void onPointerDown(const PointerEvent&) {}
  virtual void onPointerUp(const PointerEvent&) {}
  virtual void onPointerClick(const PointerEvent&) {}
  virtual void onBeginDrag(const PointerEvent&) {}
  virtual void onDrag(const PointerEvent&) {}
  virtual void onEndDrag(const PointerEvent&) {}
};

class Collider2D;  // physics module

// "Nothing due": the answer of nextWake when only input can change what happens next.
constexpr double kNoWake = std::numeric_limits<double>::infinity();

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  SceneObject& object() const { return *object_; }
  Transform& transform() const { return object_->transform(); }
  World& world() const { return object_->world(); }
  const ComponentType* type() const { return type_; }
  const std::string& typeName() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool e);
  bool isActiveAndEnabled() const;
  // Destruction requested for the component or its object (pending or done).
  bool destroyed() const { return destroyed_ || !object_ || object_->destroyed(); }

  // Lifecycle hooks, see the file comment.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() { frameHooks_ &= ~kUpdateHook; }
  virtual void fixedUpdate() { frameHooks_ &= ~kFixedHook; }
  virtual void lateUpdate() { frameHooks_ &= ~kLateHook; }
  // Real seconds until this component next needs a frame: 0 while it is busy, kNoWake when only
  // input can wake it. The default: a component with per-frame code of its own (an update,
  // fixedUpdate or lateUpdate that does not reach these empty ones) is busy; one without is not.
  // Components with per-frame code that is often idle (layout, polling that input wakes anyway,
  // flip-book animation) override this to say so. Called only while active and enabled.
  virtual double nextWake() const;
  // False once each per-frame hook of this component has been seen to be the empty base one.
  bool hasFrameCode() const;
  virtual void onDisable() {}
  virtual void onDestroy() {}
  // Physics callbacks (a trigger collider of this object's or the other's overlaps a new collider).
  virtual void onTriggerEnter2D(Collider2D* /*other*/) {}
  // Called after a scene file has set this component's fields and every object reference of the
  // scene has been resolved, before awake. Also after a clone has copied the fields.
  virtual void onFieldsLoaded() {}
  // Copies this component's declared fields into `to` (same type) when an object is cloned;
  // `remap` maps objects of the cloned hierarchy to their copies (others map to themselves).
  // The default copies every field declared in the registry.
  virtual void copyFieldsTo(Component& to, const std::function<SceneObject*(SceneObject*)>& remap) const;

  // Routines owned by this component (see routine.h). Starting runs up to the first wait.
  // A routine cannot start on an object that is not active in the hierarchy (returns false).
  bool startRoutine(std::string name, Routine routine);
  bool startRoutine(Routine routine) { return startRoutine(std::string(), std::move(routine)); }
  void stopRoutine(std::string_view name);  // every running routine of that name
  void stopAllRoutines();
  bool isRoutineRunning(std::string_view name) const;
  std::size_t routineCount() const;

 private:
  friend class SceneObject;
  friend class World;
  struct RoutineSlot;
  SceneObject* object_ = nullptr;
  const ComponentType* type_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable delivered and not yet balanced by onDisable
  bool destroyed_ = false;
  // Per-frame hooks not yet known to be the empty base ones (cleared as the base ones run).
  static constexpr std::uint8_t kUpdateHook = 1, kFixedHook = 2, kLateHook = 4;
  std::uint8_t frameHooks_ = kUpdateHook | kFixedHook | kLateHook;
  std::vector<std::shared_ptr<RoutineSlot>> routines_;
};

// Game time and real time. Owned by the World; read it through world().time().
struct Time {
  float timeScale = 1.0f;           // global; 0 pauses game time (routines' seconds, physics, tweens)
  float deltaTime = 0;              // game seconds of the current frame (unscaled * timeScale)
  float unscaledDeltaTime = 0;      // real seconds of the current frame
  float fixedDeltaTime = 0.02f;     // game seconds per physics step
  double time = 0;                  // game seconds since start
  double unscaledTime = 0;          // real seconds since start
  long long frameCount = 0;         // number of the current frame (1 during the first frame)
  bool inFixedStep = false;         // true while fixedUpdate and physics run
  // Game time stands still (a pause): no fixed steps, no physics, nothing on game time moves.
  bool stopped() const { return timeScale <= 0; }
};

// Uniform random source. Integers are inclusive at both ends.
class Random {
 public:
  void seed(std::uint64_t s);
  int range(int minInclusive, int maxInclusive);
  float range(float minInclusive, float maxInclusive);
  float value();  // [0, 1)
 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
  std::uint64_t next();
};

// A module that takes part in the frame (physics, tweens, input, rendering, preferences...).
class System {
 public:
  virtual ~System() = default;
  virtual void onInput() {}
  virtual void onFixedStep(float /*dt*/) {}
  virtual void onAnimate() {}
  virtual void onRender() {}
  virtual void onEndOfFrame() {}
  virtual void onSceneUnloaded() {}               // after the old scene's objects were removed
  virtual void onSceneLoaded() {}                 // after the new scene was built and activated
  // A scene is about to be loaded (a fade towards it has begun): a chance to get its resources
  // ready in the meantime. `name` is resolved (aliases applied).
  virtual void onScenePrepare(const std::string& /*name*/) {}
  virtual void onObjectRemoved(SceneObject*) {}   // just before a destroyed object is freed
  // Real seconds until this system next needs a frame: 0 while something of its own moves,
  // kNoWake when nothing is due (see World::nextWake).
  virtual double nextWake() const { return kNoWake; }
};

// Destroying a World frees every object without lifecycle calls or system notifications; systems
// must therefore not rely on onObjectRemoved for their own teardown.
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world the game runs in. The app (or a test) creates one and makes it current.
  static World& current();
  static World* currentOrNull();
  void makeCurrent();

  Time& time() { return time_; }
  Random& random() { return random_; }

  // Objects. create places the object under `parent` (keeping a zero local pose) or at the root.
  SceneObject* createObject(std::string name, SceneObject* parent = nullptr);
  // Deep copy of `original` (hierarchy, transforms, flags, components and their declared fields);
  // references inside the copied hierarchy are remapped to the copies.
  SceneObject* instantiate(const SceneObject& original, SceneObject* parent = nullptr);
  void destroy(SceneObject* object);  // deferred: removed at the end of the frame
  void destroy(Component* component);
  void keepAlive(SceneObject* object);  // survives scene loads (object becomes a root)
  bool isKeptAlive(const SceneObject* object) const;

  // Finds. find: active objects only, by name or "A/B" path (the first segment may be any active
  // object; later segments are active children). findAny: the same but inactive objects too, an
  // active one before an inactive one of the same name.
  SceneObject* find(std::string_view nameOrPath) const;
  SceneObject* findAny(std::string_view nameOrPath) const;
  std::vector<SceneObject*> findAllByName(std::string_view name, bool includeInactive) const;
  SceneObject* findWithTag(std::string_view tag) const;
  template <class T> T* findComponent(bool includeInactive = false) const;
  template <class T> std::vector<T*> findComponents(bool includeInactive = false) const;
  const std::vector<std::shared_ptr<SceneObject>>& roots() const { return roots_; }
  void forEachObject(const std::function<void(SceneObject&)>& fn, bool includeInactive = true) const;

  // Scenes. loadScene is deferred to the end of the current frame (or runs at once with
  // loadSceneNow). The scene loader (assets module) is installed as the builder: it creates the new
  // scene's objects (the world holds a build scope open around it) and returns false with a message
  // on bad data. Then the new objects are removed and the previous scene stays; on success the
  // previous scene's objects (except kept-alive ones) are destroyed and the new ones activated.
  using SceneBuilder = std::function<bool(World&, const std::string& name, std::string& error)>;
  void setSceneBuilder(SceneBuilder builder) { builder_ = std::move(builder); }
  void loadScene(std::string name);
  bool loadSceneNow(const std::string& name);  // false (and previous scene kept) on error
  // Tells the systems that scene `name` will be loaded soon (at the end of a fade, say), so that
  // they can prepare what it needs while the current one still plays. Optional; loads nothing.
  void prepareScene(const std::string& name);
  const std::string& sceneName() const { return sceneName_; }
  void setSceneName(std::string name) { sceneName_ = std::move(name); }
  bool sceneLoadPending() const { return !pendingScene_.empty(); }
  const std::string& lastSceneError() const { return lastSceneError_; }
  // Scenes to open, in order, when a deferred load fails (a missing or broken scene file): the first
  // that loads and is not the failed one. Without them, or when none loads, the previous scene stays.
  void setFallbackScenes(std::vector<std::string> names) { fallbackScenes_ = std::move(names); }
  // Scene aliases: loading `alias` loads `target` (the main menu has two names).
  void addSceneAlias(std::string alias, std::string target);
  std::string resolveSceneName(const std::string& name) const;
  void unloadScene();  // destroys every object that is not kept alive, at once

  // Runs one frame of `realSeconds` (headless runs use 1/60).
  void frame(float realSeconds);

  // Real seconds from now until the world next needs a frame: 0 when the next frame should come
  // at once (something moves, a routine waits for a frame or a condition, a scene load or a
  // destruction is pending, a system or a component is busy), the time to the earliest timed
  // thing (a routine's wait, a tween's delay, an animation's next picture), or kNoWake when only
  // input can change anything. Game-time waits count at the current time scale (none at 0).
  double nextWake() const;
  // Real seconds until the game clock reaches `gameTime` at the current time scale (0 when it has;
  // kNoWake when the time scale is 0).
  double realSecondsUntil(double gameTime) const;

  // Systems take part in every frame, in the order they were added. The world does not own them.
  void addSystem(System* system);
  void removeSystem(System* system);
  template <class T> T* system() const;

  // Build mode. While at least one build scope is open, created objects and added components get
  // no lifecycle calls; closing the last scope gives awake/onEnable to every component that is
  // active in the hierarchy and has not awoken yet (parents before children, in component order).
  // Scene files and clones are built this way, so fields and references are set before awake.
  void beginBuild();
  void endBuild();
  bool building() const { return buildDepth_ > 0; }

  // How many times the per-frame component list was rebuilt (it is rebuilt only after the tree
  // changed: objects created, destroyed, moved or (de)activated, components added or removed).
  std::uint64_t componentListBuilds() const { return componentListBuilds_; }
  // Changes whenever the tree does (as above): lists derived from the tree stay valid while it holds.
  std::uint64_t structureVersion() const { return structureVersion_; }

  // Internal: the routine being resumed and its waits (used by awaitables).
  struct RoutineContext;
  RoutineContext* currentRoutine() const { return currentRoutine_; }

 private:
  friend class SceneObject;
  friend class Component;
  friend struct WaitAwaiter;
  void runStarts();
  void runFixedSteps();
  void resumeRoutines(bool endOfFramePhase);
  void removeNow(SceneObject* object);
  void removeObjectsNow(const std::vector<SceneObject*>& objects);  // as removeNow, for many at once
  // The components of every object that is active itself (and of its active-self ancestors), in
  // tree order, skipping destroyed ones. Kept between calls and rebuilt only after the tree changed
  // (see structureVersion); callers hold the shared list while they run callbacks that may change it.
  using ComponentList = std::vector<std::shared_ptr<Component>>;
  std::shared_ptr<const ComponentList> snapshotComponents() const;
  // Every live component whose type casts to the asked one (with the cast pointer), in tree order,
  // objects active or not; cached per type until the tree changes.
  struct TypedEntry {
    Component* component;
    void* cast;
  };
  const std::vector<TypedEntry>& typedComponents(std::type_index type, void* (*cast)(Component*)) const;
  void touch() {
    ++structureVersion_;
    snapshot_.reset();  // removed components die now, not at the next rebuild
  }
  void removeDestroyed();
  void forEachLiveComponent(const std::function<void(Component&)>& fn);
  void doLoadScene(const std::string& name);

  Time time_;
  Random random_;
  double fixedAccumulator_ = 0;
  std::vector<std::shared_ptr<SceneObject>> roots_;
  std::vector<std::weak_ptr<SceneObject>> pendingDestroy_;
  std::vector<std::weak_ptr<Component>> pendingComponentDestroy_;
  std::vector<System*> systems_;
  SceneBuilder builder_;
  std::string sceneName_;
  std::string pendingScene_;
  std::string lastSceneError_;
  std::vector<std::pair<std::string, std::string>> aliases_;
  std::vector<std::string> fallbackScenes_;
  RoutineContext* currentRoutine_ = nullptr;
  int buildDepth_ = 0;
  // Bumped by every change of the tree that the cached lists depend on: objects created, destroyed,
  // moved or (de)activated, components added or removed.
  std::uint64_t structureVersion_ = 1;
  mutable std::shared_ptr<const ComponentList> snapshot_;
  mutable std::uint64_t snapshotVersion_ = 0;
  mutable std::uint64_t componentListBuilds_ = 0;
  struct TypedCache {
    std::uint64_t version = 0;
    std::vector<TypedEntry> entries;
  };
  mutable std::vector<std::pair<std::type_index, TypedCache>> typed_;
};

// RAII build scope (see World::beginBuild).
class BuildScope {
 public:
  explicit BuildScope(World& w) : world_(w) { world_.beginBuild(); }
  ~BuildScope() { world_.endBuild(); }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;
 private:
  World& world_;
};

// Shorthand for World::current().
inline World& world() { return World::current(); }

// ---- template implementations ------------------------------------------------------------------

template <class T>
Ref<T>::Ref(T* p) {
  if (p) weak_ = std::static_pointer_cast<T>(p->shared_from_this());
}

template <class T>
T* Ref<T>::get() const {
  auto s = weak_.lock();
  if (!s || s->destroyed()) return nullptr;
  return s.get();  // the owner keeps it alive for the rest of the frame
}

template <class T, class... Args>
T* SceneObject::addComponent(Args&&... args) {
  auto c = std::make_shared<T>(std::forward<Args>(args)...);
  T* raw = c.get();
  attachComponent(std::move(c));
  return raw;
}

template <class T>
T* SceneObject::getComponent() const {
  for (auto& c : components_)
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
void SceneObject::collectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
  if (destroyed_ || (!includeInactive && !activeInHierarchy())) return;
  for (auto& c : components_)
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) {
        out.push_back(t);
        if (firstOnly) return;
      }
  for (auto& ch : children_) {
    ch->collectInChildren(out, includeInactive, firstOnly);
    if (firstOnly && !out.empty()) return;
  }
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
  std::vector<T*> out;
  collectInChildren(out, includeInactive, true);
  return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  collectInChildren(out, includeInactive, false);
  return out;
}

template <class T>
T* SceneObject::getComponentInParent() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (auto* t = o->getComponent<T>()) return t;
  return nullptr;
}

template <class T>
T* World::findComponent(bool includeInactive) const {
  for (auto& r : roots_)
    if (auto* t = r->getComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> World::findComponents(bool includeInactive) const {
  const auto& entries = typedComponents(typeid(T), [](Component* c) -> void* { return dynamic_cast<T*>(c); });
  std::vector<T*> out;
  for (const TypedEntry& e : entries)
    if (includeInactive || e.component->object().activeInHierarchy()) out.push_back(static_cast<T*>(e.cast));
  return out;
}

template <class T>
T* World::system() const {
  for (auto* s : systems_)
    if (auto* t = dynamic_cast<T*>(s)) return t;
  return nullptr;
}

}  // namespace engine
