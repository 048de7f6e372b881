#include "engine/scene/scene.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <map>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/scene/registry.h"

namespace engine {

namespace {

World* gCurrent = nullptr;
constexpr double kTimeEpsilon = 1e-6;
constexpr int kMaxFixedStepsPerFrame = 8;

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// "#N" segments address a child by sibling index.
bool parseIndexSegment(std::string_view seg, std::size_t& index) {
  if (seg.size() < 2 || seg[0] != '#') return false;
  auto res = std::from_chars(seg.data() + 1, seg.data() + seg.size(), index);
  return res.ec == std::errc() && res.ptr == seg.data() + seg.size();
}

}  // namespace

struct World::RoutineContext {
  Component* owner = nullptr;
};

struct Component::RoutineSlot {
  std::string name;
  Routine::Handle handle;
  bool running = false;
  bool cancelled = false;
  ~RoutineSlot() {
    if (handle) handle.destroy();
  }
};

// ---- Transform ---------------------------------------------------------------------------------

void Transform::setLocalPosition(Vec3 p) { localPosition_ = p; }
void Transform::setLocalEulerAngles(Vec3 e) { localEuler_ = e; }
void Transform::setLocalRotation(float deg) { localEuler_.z = deg; }
void Transform::setLocalScale(Vec3 s) { localScale_ = s; }

Affine2 Transform::localMatrix() const {
  return Affine2::trs(localPosition_.xy(), localEuler_.z, {localScale_.x, localScale_.y});
}

Affine2 Transform::worldMatrix() const {
  Affine2 m = localMatrix();
  for (SceneObject* p = owner_.parent(); p; p = p->parent()) m = p->transform().localMatrix() * m;
  return m;
}

Vec3 Transform::position() const {
  Affine2 m = worldMatrix();
  float z = localPosition_.z;
  for (SceneObject* p = owner_.parent(); p; p = p->parent()) z += p->transform().localPosition_.z;
  return {m.tx, m.ty, z};
}

void Transform::setPosition(Vec3 p) {
  SceneObject* parent = owner_.parent();
  if (!parent) {
    localPosition_ = p;
    return;
  }
  Vec2 local = parent->transform().worldMatrix().inverse().apply(p.xy());
  localPosition_ = {local.x, local.y, p.z - parent->transform().position().z};
}

float Transform::rotation() const {
  float r = localEuler_.z;
  for (SceneObject* p = owner_.parent(); p; p = p->parent()) r += p->transform().localEuler_.z;
  return r;
}

void Transform::setRotation(float deg) {
  SceneObject* parent = owner_.parent();
  localEuler_.z = parent ? deg - parent->transform().rotation() : deg;
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (SceneObject* p = owner_.parent(); p; p = p->parent()) {
    Vec3 ps = p->transform().localScale_;
    s = {s.x * ps.x, s.y * ps.y, s.z * ps.z};
  }
  return s;
}

// ---- SceneObject -------------------------------------------------------------------------------

SceneObject::SceneObject(World& world, std::string name) : world_(world), name_(std::move(name)) {}

SceneObject::~SceneObject() {
  for (auto& c : components_) c->object_ = nullptr;
}

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_ || o->destroyed_) return false;
  return true;
}

void SceneObject::setActive(bool active) {
  if (active == activeSelf_) return;
  bool was = activeInHierarchy();
  activeSelf_ = active;
  world_.touch();
  bool now = activeInHierarchy();
  if (was != now) propagateActivation(now);
}

void SceneObject::propagateActivation(bool becameActive) {
  if (world_.building() || destroyed_) return;
  // Snapshot: callbacks may add components or children.
  auto comps = components_;
  for (auto& c : comps) {
    if (c->destroyed_ || c->object_ != this) continue;
    if (becameActive) {
      if (!activeInHierarchy()) return;  // a callback deactivated us again
      if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
      }
      if (c->enabled_ && !c->enabledCalled_ && activeInHierarchy()) {
        c->enabledCalled_ = true;
        c->onEnable();
      }
    } else {
      c->stopAllRoutines();
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->onDisable();
      }
    }
  }
  auto kids = children_;
  for (auto& ch : kids)
    if (ch->activeSelf_ && ch->parent_ == this) ch->propagateActivation(becameActive);
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldPose) {
  if (parent == parent_) return;
  if (parent && parent->isChildOf(this)) {
    logError("setParent: " + path() + " cannot become a child of its own descendant " + parent->path());
    return;
  }
  if (parent && &parent->world_ != &world_) {
    logError("setParent: objects of different worlds");
    return;
  }
  Vec3 wp = transform_.position();
  float wr = transform_.rotation();
  Vec3 ws = transform_.lossyScale();
  bool was = activeInHierarchy();

  std::shared_ptr<SceneObject> self = shared_from_this();
  auto& oldList = parent_ ? parent_->children_ : world_.roots_;
  oldList.erase(std::remove(oldList.begin(), oldList.end(), self), oldList.end());
  parent_ = parent;
  (parent ? parent->children_ : world_.roots_).push_back(self);
  world_.touch();
  if (parent) keepAlive_ = false;

  if (keepWorldPose) {
    transform_.setPosition(wp);
    transform_.setRotation(wr);
    if (parent) {
      Vec3 ps = parent->transform_.lossyScale();
      auto safeDiv = [](float a, float b) { return std::fabs(b) < 1e-12f ? a : a / b; };
      transform_.setLocalScale({safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)});
    } else {
      transform_.setLocalScale(ws);
    }
  }
  bool now = activeInHierarchy();
  if (was != now) propagateActivation(now);
}

SceneObject* SceneObject::root() {
  SceneObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

SceneObject* SceneObject::child(std::size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

int SceneObject::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : world_.roots_;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

void SceneObject::setSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : world_.roots_;
  int cur = siblingIndex();
  if (cur < 0) return;
  auto self = list[cur];
  list.erase(list.begin() + cur);
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, self);
  world_.touch();
}

SceneObject* SceneObject::findChild(std::string_view path) const {
  const SceneObject* cur = this;
  for (auto seg : splitPath(path)) {
    const SceneObject* next = nullptr;
    std::size_t idx = 0;
    if (parseIndexSegment(seg, idx)) {
      if (idx < cur->children_.size() && !cur->children_[idx]->destroyed_) next = cur->children_[idx].get();
    } else {
      for (auto& ch : cur->children_)
        if (!ch->destroyed_ && ch->name_ == seg) {
          next = ch.get();
          break;
        }
    }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<SceneObject*>(cur);
}

SceneObject* SceneObject::findDescendant(std::string_view name) const {
  for (auto& ch : children_) {
    if (ch->destroyed_) continue;
    if (ch->name_ == name) return ch.get();
    if (auto* f = ch->findDescendant(name)) return f;
  }
  return nullptr;
}

bool SceneObject::isChildOf(const SceneObject* ancestor) const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

std::string SceneObject::path() const {
  std::string p = name_;
  for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

void SceneObject::attachComponent(std::shared_ptr<Component> c) {
  c->object_ = this;
  const Component& component = *c;
  c->type_ = ComponentRegistry::instance().find(std::type_index(typeid(component)));
  components_.push_back(c);
  world_.touch();
  if (world_.building() || !activeInHierarchy()) return;
  c->awoken_ = true;
  c->awake();
  if (c->enabled_ && !c->destroyed_ && activeInHierarchy()) {
    c->enabledCalled_ = true;
    c->onEnable();
  }
}

Component* SceneObject::addComponent(std::string_view typeName) {
  const ComponentType* t = ComponentRegistry::instance().find(typeName);
  if (!t) return nullptr;
  auto c = t->create();
  Component* raw = c.get();
  attachComponent(std::move(c));
  return raw;
}

Component* SceneObject::getComponentByTypeName(std::string_view typeName) const {
  for (auto& c : components_) {
    if (c->destroyed_) continue;
    for (const ComponentType* t = c->type_; t; t = t->base())
      if (t->name == typeName) return c.get();
  }
  return nullptr;
}

void SceneObject::sendMessage(std::string_view name, const MessageArg& arg) {
  if (!activeInHierarchy()) return;
  auto keep = shared_from_this();
  auto comps = components_;
  for (auto& c : comps) {
    if (c->destroyed_ || c->object_ != this || !c->type_) continue;
    if (auto* fn = c->type_->findMessage(name)) (*fn)(*c, arg);
  }
}

void SceneObject::broadcastMessage(std::string_view name, const MessageArg& arg) {
  if (!activeInHierarchy()) return;
  auto keep = shared_from_this();
  sendMessage(name, arg);
  auto kids = children_;
  for (auto& ch : kids)
    if (ch->parent_ == this) ch->broadcastMessage(name, arg);
}

// ---- Component ---------------------------------------------------------------------------------

Component::~Component() = default;

const std::string& Component::typeName() const {
  static const std::string empty;
  return type_ ? type_->name : empty;
}

void Component::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  if (!object_ || destroyed_ || object_->world_.building() || !object_->activeInHierarchy()) return;
  if (e && !enabledCalled_) {
    if (!awoken_) {
      awoken_ = true;
      awake();
    }
    enabledCalled_ = true;
    onEnable();
  } else if (!e && enabledCalled_) {
    enabledCalled_ = false;
    onDisable();
  }
}

bool Component::isActiveAndEnabled() const {
  return object_ && enabled_ && !destroyed_ && object_->activeInHierarchy();
}

bool Component::hasFrameCode() const {
  bool fixedRuns = object_ && !object_->world().time().stopped();
  return (frameHooks_ & (kUpdateHook | kLateHook)) != 0 || (fixedRuns && (frameHooks_ & kFixedHook) != 0);
}

double Component::nextWake() const { return hasFrameCode() ? 0 : kNoWake; }

void Component::copyFieldsTo(Component& to, const std::function<SceneObject*(SceneObject*)>& remap) const {
  for (const ComponentType* t = type_; t; t = t->base())
    for (auto& f : t->fields)
      if (f.copy) f.copy(*this, to, remap);
}

bool Component::startRoutine(std::string name, Routine routine) {
  if (!routine.valid()) return false;
  if (!object_ || destroyed_ || !object_->activeInHierarchy()) {
    logWarn("routine '" + name + "' not started: " + (object_ ? object_->path() : std::string("?")) +
            " is inactive or destroyed");
    return false;
  }
  auto slot = std::make_shared<RoutineSlot>();
  slot->name = std::move(name);
  slot->handle = routine.release();
  routines_.push_back(slot);

  auto keep = shared_from_this();
  World& w = object_->world_;
  World::RoutineContext ctx{this};
  World::RoutineContext* prev = w.currentRoutine_;
  w.currentRoutine_ = &ctx;
  slot->running = true;
  slot->handle.resume();
  slot->running = false;
  w.currentRoutine_ = prev;

  if (slot->handle.promise().error) {
    try {
      std::rethrow_exception(slot->handle.promise().error);
    } catch (const std::exception& e) {
      logError("routine '" + slot->name + "' of " + object_->path() + " failed: " + e.what());
    } catch (...) {
      logError("routine '" + slot->name + "' failed");
    }
    slot->cancelled = true;
  }
  if (slot->cancelled || slot->handle.done()) {
    routines_.erase(std::remove(routines_.begin(), routines_.end(), slot), routines_.end());
  }
  return true;
}

void Component::stopRoutine(std::string_view name) {
  for (auto& s : routines_)
    if (s->name == name) s->cancelled = true;
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const std::shared_ptr<RoutineSlot>& s) { return s->cancelled && !s->running; }),
                  routines_.end());
}

void Component::stopAllRoutines() {
  for (auto& s : routines_) s->cancelled = true;
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const std::shared_ptr<RoutineSlot>& s) { return !s->running; }),
                  routines_.end());
}

bool Component::isRoutineRunning(std::string_view name) const {
  for (auto& s : routines_)
    if (!s->cancelled && s->name == name) return true;
  return false;
}

std::size_t Component::routineCount() const {
  std::size_t n = 0;
  for (auto& s : routines_)
    if (!s->cancelled) ++n;
  return n;
}

// ---- Random ------------------------------------------------------------------------------------

void Random::seed(std::uint64_t s) { state_ = s ^ 0x9E3779B97F4A7C15ull; }

std::uint64_t Random::next() {  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int Random::range(int minInclusive, int maxInclusive) {
  if (minInclusive > maxInclusive) std::swap(minInclusive, maxInclusive);
  std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxInclusive) - minInclusive) + 1;
  std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t r;
  do r = next();
  while (r >= limit);
  return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(r % span));
}

float Random::value() { return static_cast<float>((next() >> 40) * (1.0 / 16777216.0)); }

float Random::range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * value();
}

// ---- World -------------------------------------------------------------------------------------

World::World() {
  if (!gCurrent) gCurrent = this;
}

World::~World() {
  // Free without lifecycle calls (see header); routines die with their slots.
  snapshot_.reset();
  typed_.clear();
  roots_.clear();
  if (gCurrent == this) gCurrent = nullptr;
}

World& World::current() {
  if (!gCurrent) {
    logError("no current World");
    std::abort();
  }
  return *gCurrent;
}
World* World::currentOrNull() { return gCurrent; }
void World::makeCurrent() { gCurrent = this; }

SceneObject* World::createObject(std::string name, SceneObject* parent) {
  auto obj = std::make_shared<SceneObject>(*this, std::move(name));
  obj->parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(obj);
  touch();
  return obj.get();
}

SceneObject* World::instantiate(const SceneObject& original, SceneObject* parent) {
  BuildScope scope(*this);
  std::vector<std::pair<const SceneObject*, SceneObject*>> map;
  std::function<SceneObject*(const SceneObject&, SceneObject*)> copyTree = [&](const SceneObject& src,
                                                                              SceneObject* dstParent) {
    SceneObject* dst = createObject(src.name_, dstParent);
    dst->tag_ = src.tag_;
    dst->layer_ = src.layer_;
    dst->activeSelf_ = src.activeSelf_;
    dst->transform_.setLocalPosition(src.transform_.localPosition());
    dst->transform_.setLocalEulerAngles(src.transform_.localEulerAngles());
    dst->transform_.setLocalScale(src.transform_.localScale());
    map.emplace_back(&src, dst);
    for (auto& ch : src.children_)
      if (!ch->destroyed_) copyTree(*ch, dst);
    return dst;
  };
  SceneObject* copy = copyTree(original, parent);
  auto remap = [&](SceneObject* o) -> SceneObject* {
    for (auto& [from, to] : map)
      if (from == o) return to;
    return o;
  };
  std::vector<Component*> created;
  for (auto& [src, dst] : map) {
    for (auto& c : src->components_) {
      if (c->destroyed_) continue;
      if (!c->type_) {
        logWarn("clone of " + src->path() + ": a component type is not registered and was not copied");
        continue;
      }
      auto nc = c->type_->create();
      Component* raw = nc.get();
      nc->enabled_ = c->enabled_;
      dst->attachComponent(std::move(nc));
      c->copyFieldsTo(*raw, remap);
      created.push_back(raw);
    }
  }
  touch();  // the copies' own active flags
  for (auto* c : created) c->onFieldsLoaded();
  return copy;
}

void World::destroy(SceneObject* object) {
  if (!object || object->destroyed_) return;
  std::function<void(SceneObject*)> mark = [&](SceneObject* o) {
    o->destroyed_ = true;
    for (auto& c : o->components_) c->stopAllRoutines();
    for (auto& ch : o->children_) mark(ch.get());
  };
  // Balance onEnable before the object stops counting as active.
  if (object->activeInHierarchy() && !building()) object->propagateActivation(false);
  mark(object);
  touch();
  pendingDestroy_.push_back(object->weak_from_this());
}

void World::destroy(Component* component) {
  if (!component || component->destroyed_) return;
  component->stopAllRoutines();
  if (component->enabledCalled_) {
    component->enabledCalled_ = false;
    component->onDisable();
  }
  component->destroyed_ = true;
  touch();
  pendingComponentDestroy_.push_back(component->weak_from_this());
}

void World::keepAlive(SceneObject* object) {
  if (!object) return;
  if (object->parent_) object->setParent(nullptr, true);
  object->keepAlive_ = true;
}

bool World::isKeptAlive(const SceneObject* object) const { return object && object->keepAlive_; }

void World::removeNow(SceneObject* object) { removeObjectsNow({object}); }

void World::removeObjectsNow(const std::vector<SceneObject*>& objects) {
  // Each object is finished first, and all are taken out of their lists in one pass afterwards: a
  // scene of many thousand objects must not cost a search of the list per object.
  std::vector<std::shared_ptr<SceneObject>> keep;
  keep.reserve(objects.size());
  for (auto* o : objects) keep.push_back(o->shared_from_this());
  touch();
  std::function<void(SceneObject*)> finish = [&](SceneObject* o) {
    for (auto& ch : o->children_) finish(ch.get());
    for (auto& c : o->components_) {
      c->stopAllRoutines();
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->onDisable();
      }
      bool wasAwake = c->awoken_;
      c->destroyed_ = true;
      if (wasAwake) {
        c->awoken_ = false;
        c->onDestroy();
      }
    }
    o->destroyed_ = true;
    for (auto* s : systems_) s->onObjectRemoved(o);
  };
  for (auto* o : objects) finish(o);
  std::map<std::vector<std::shared_ptr<SceneObject>>*, std::unordered_set<const SceneObject*>> byList;
  for (auto* o : objects) byList[o->parent_ ? &o->parent_->children_ : &roots_].insert(o);
  for (auto& entry : byList) {
    const auto& gone = entry.second;
    std::erase_if(*entry.first, [&gone](const std::shared_ptr<SceneObject>& x) { return gone.count(x.get()) != 0; });
  }
  for (auto* o : objects) o->parent_ = nullptr;
  touch();
}

void World::removeDestroyed() {
  // onDestroy may destroy more; bounded so a pathological chain cannot hang a frame.
  for (int round = 0; round < 16 && (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()); ++round) {
    auto comps = std::move(pendingComponentDestroy_);
    pendingComponentDestroy_.clear();
    for (auto& w : comps) {
      auto c = w.lock();
      if (!c || !c->object_) continue;
      if (c->awoken_) {
        c->awoken_ = false;
        c->onDestroy();
      }
      auto& list = c->object_->components_;
      list.erase(std::remove(list.begin(), list.end(), c), list.end());
      touch();
    }
    auto objs = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (auto& w : objs)
      if (auto o = w.lock()) removeNow(o.get());
  }
}

namespace {
SceneObject* walkRest(SceneObject* start, const std::vector<std::string_view>& segs, bool activeOnly) {
  SceneObject* cur = start;
  for (std::size_t i = 1; i < segs.size() && cur; ++i) {
    SceneObject* next = nullptr;
    std::size_t idx = 0;
    if (parseIndexSegment(segs[i], idx)) {
      next = cur->child(idx);
      if (next && (next->destroyed() || (activeOnly && !next->activeInHierarchy()))) next = nullptr;
    } else {
      SceneObject* inactiveMatch = nullptr;
      for (auto& ch : cur->children()) {
        if (ch->destroyed() || ch->name() != segs[i]) continue;
        if (ch->activeInHierarchy()) {
          next = ch.get();
          break;
        }
        if (!inactiveMatch) inactiveMatch = ch.get();
      }
      if (!next && !activeOnly) next = inactiveMatch;
    }
    cur = next;
  }
  return cur;
}
}  // namespace

SceneObject* World::find(std::string_view nameOrPath) const {
  auto segs = splitPath(nameOrPath);
  if (segs.empty()) return nullptr;
  SceneObject* found = nullptr;
  std::function<bool(SceneObject*)> visit = [&](SceneObject* o) {
    if (o->destroyed_ || !o->activeSelf_) return false;  // inactive subtree: nothing active below
    if (o->name_ == segs[0])
      if (SceneObject* r = walkRest(o, segs, true)) {
        found = r;
        return true;
      }
    for (auto& ch : o->children_)
      if (visit(ch.get())) return true;
    return false;
  };
  for (auto& r : roots_)
    if (visit(r.get())) break;
  return found;
}

SceneObject* World::findAny(std::string_view nameOrPath) const {
  if (SceneObject* a = find(nameOrPath)) return a;
  auto segs = splitPath(nameOrPath);
  if (segs.empty()) return nullptr;
  // Candidates for the first segment: active ones first, then inactive, in tree order.
  std::vector<SceneObject*> active, inactive;
  forEachObject([&](SceneObject& o) {
    if (o.name_ == segs[0]) (o.activeInHierarchy() ? active : inactive).push_back(&o);
  });
  for (auto* list : {&active, &inactive})
    for (auto* c : *list)
      if (SceneObject* r = walkRest(c, segs, false)) return r;
  return nullptr;
}

std::vector<SceneObject*> World::findAllByName(std::string_view name, bool includeInactive) const {
  std::vector<SceneObject*> out;
  forEachObject([&](SceneObject& o) {
    if (o.name_ == name && (includeInactive || o.activeInHierarchy())) out.push_back(&o);
  });
  return out;
}

SceneObject* World::findWithTag(std::string_view tag) const {
  SceneObject* found = nullptr;
  forEachObject(
      [&](SceneObject& o) {
        if (!found && o.tag_ == tag && o.activeInHierarchy()) found = &o;
      },
      false);
  return found;
}

void World::forEachObject(const std::function<void(SceneObject&)>& fn, bool includeInactive) const {
  std::function<void(SceneObject&)> visit = [&](SceneObject& o) {
    if (o.destroyed_) return;
    if (!includeInactive && !o.activeSelf_) return;
    fn(o);
    for (auto& ch : o.children_) visit(*ch);
  };
  for (auto& r : roots_) visit(*r);
}

void World::addSceneAlias(std::string alias, std::string target) {
  aliases_.emplace_back(std::move(alias), std::move(target));
}

std::string World::resolveSceneName(const std::string& name) const {
  for (auto& [a, t] : aliases_)
    if (a == name) return t;
  return name;
}

void World::loadScene(std::string name) { pendingScene_ = std::move(name); }

namespace {
// A scene change frees the previous scene's pictures, clips and objects at once, but the allocator
// keeps freed pages in its heap for reuse, and a tour of the scenes grows it by the pictures of each;
// hand what is free back to the system. That takes a few milliseconds of system calls, done on a
// thread of its own so that the new scene's first picture does not wait for them.
#if defined(__GLIBC__)
class MemoryReturner {
 public:
  ~MemoryReturner() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void ask() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asked_ = true;
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return asked_ || stopping_; });
      if (stopping_) return;
      asked_ = false;
      lock.unlock();
      malloc_trim(0);
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false, stopping_ = false;
  std::thread thread_;
};
#endif

void returnFreedMemory() {
#if defined(__GLIBC__)
  static MemoryReturner returner;
  returner.ask();
#endif
}
}  // namespace

void World::prepareScene(const std::string& name) {
  const std::string target = resolveSceneName(name);
  for (auto* s : systems_) s->onScenePrepare(target);
}

bool World::loadSceneNow(const std::string& name) {
  pendingScene_.clear();
  if (!builder_) {
    lastSceneError_ = "no scene builder installed";
    logError("cannot load scene '" + name + "': " + lastSceneError_);
    return false;
  }
  removeDestroyed();
  std::string target = resolveSceneName(name);
  std::vector<SceneObject*> before;
  for (auto& r : roots_) before.push_back(r.get());

  beginBuild();
  std::string error;
  bool ok = false;
  try {
    ok = builder_(*this, target, error);
  } catch (const std::exception& e) {
    error = e.what();
    ok = false;
  }
  const std::unordered_set<SceneObject*> beforeSet(before.begin(), before.end());
  auto isOld = [&](SceneObject* o) { return beforeSet.count(o) != 0; };
  if (!ok) {
    std::vector<SceneObject*> fresh;
    for (auto& r : roots_)
      if (!isOld(r.get())) fresh.push_back(r.get());
    removeObjectsNow(fresh);
    endBuild();
    lastSceneError_ = error.empty() ? "scene '" + target + "' could not be built" : error;
    logError("scene '" + name + "' not loaded: " + lastSceneError_);
    return false;
  }
  std::vector<SceneObject*> old;
  for (auto& r : roots_)
    if (isOld(r.get()) && !r->keepAlive_) old.push_back(r.get());
  removeObjectsNow(old);
  for (auto* s : systems_) s->onSceneUnloaded();
  sceneName_ = name;
  lastSceneError_.clear();
  endBuild();
  for (auto* s : systems_) s->onSceneLoaded();
  returnFreedMemory();
  return true;
}

void World::unloadScene() {
  removeDestroyed();
  std::vector<SceneObject*> old;
  for (auto& r : roots_)
    if (!r->keepAlive_) old.push_back(r.get());
  removeObjectsNow(old);
  for (auto* s : systems_) s->onSceneUnloaded();
}

void World::beginBuild() { ++buildDepth_; }

void World::endBuild() {
  if (buildDepth_ == 0 || --buildDepth_ > 0) return;
  // Wake everything that became reachable while building: parents before children.
  std::vector<std::shared_ptr<SceneObject>> order;
  std::function<void(const std::shared_ptr<SceneObject>&)> collect = [&](const std::shared_ptr<SceneObject>& o) {
    if (o->destroyed_ || !o->activeSelf_) return;
    order.push_back(o);
    for (auto& ch : o->children_) collect(ch);
  };
  auto roots = roots_;
  for (auto& r : roots) collect(r);
  for (auto& o : order) {
    if (!o->activeInHierarchy()) continue;
    auto comps = o->components_;
    for (auto& c : comps) {
      if (c->destroyed_ || c->object_ != o.get()) continue;
      if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
      }
      if (c->enabled_ && !c->enabledCalled_ && !c->destroyed_ && o->activeInHierarchy()) {
        c->enabledCalled_ = true;
        c->onEnable();
      }
    }
  }
}

void World::addSystem(System* system) {
  if (system && std::find(systems_.begin(), systems_.end(), system) == systems_.end()) systems_.push_back(system);
}

void World::removeSystem(System* system) {
  systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
}

std::shared_ptr<const World::ComponentList> World::snapshotComponents() const {
  if (snapshot_ && snapshotVersion_ == structureVersion_) return snapshot_;
  auto out = std::make_shared<ComponentList>();
  out->reserve(snapshot_ ? snapshot_->size() : 64);
  std::function<void(const SceneObject&)> visit = [&](const SceneObject& o) {
    if (o.destroyed_ || !o.activeSelf_) return;
    for (auto& c : o.components_)
      if (!c->destroyed_) out->push_back(c);
    for (auto& ch : o.children_) visit(*ch);
  };
  for (auto& r : roots_) visit(*r);
  snapshot_ = std::move(out);
  snapshotVersion_ = structureVersion_;
  ++componentListBuilds_;
  return snapshot_;
}

const std::vector<World::TypedEntry>& World::typedComponents(std::type_index type, void* (*cast)(Component*)) const {
  TypedCache* cache = nullptr;
  for (auto& [t, c] : typed_)
    if (t == type) {
      cache = &c;
      break;
    }
  if (!cache) cache = &typed_.emplace_back(type, TypedCache{}).second;
  if (cache->version == structureVersion_) return cache->entries;
  cache->entries.clear();
  std::function<void(const SceneObject&)> visit = [&](const SceneObject& o) {
    if (o.destroyed_) return;
    for (auto& c : o.components_)
      if (!c->destroyed_)
        if (void* p = cast(c.get())) cache->entries.push_back({c.get(), p});
    for (auto& ch : o.children_) visit(*ch);
  };
  for (auto& r : roots_) visit(*r);
  cache->version = structureVersion_;
  return cache->entries;
}

void World::forEachLiveComponent(const std::function<void(Component&)>& fn) {
  auto snapshot = snapshotComponents();
  for (auto& c : *snapshot)
    if (c->isActiveAndEnabled()) fn(*c);
}

void World::runStarts() {
  auto snapshot = snapshotComponents();
  for (auto& c : *snapshot)
    if (!c->started_ && c->isActiveAndEnabled()) {
      c->started_ = true;
      c->start();
    }
}

void World::runFixedSteps() {
  fixedAccumulator_ += time_.deltaTime;
  int steps = 0;
  float frameDelta = time_.deltaTime;
  while (fixedAccumulator_ + kTimeEpsilon >= time_.fixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    ++steps;
    time_.inFixedStep = true;
    time_.deltaTime = time_.fixedDeltaTime;
    forEachLiveComponent([](Component& c) { c.fixedUpdate(); });
    for (auto* s : std::vector<System*>(systems_)) s->onFixedStep(time_.fixedDeltaTime);
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
  }
  if (steps == kMaxFixedStepsPerFrame && fixedAccumulator_ > time_.fixedDeltaTime) fixedAccumulator_ = 0;
}

void World::resumeRoutines(bool endOfFramePhase) {
  auto snapshot = snapshotComponents();
  for (auto& comp : *snapshot) {
    if (comp->routines_.empty() || comp->destroyed_ || !comp->object_ || !comp->object_->activeInHierarchy())
      continue;
    auto slots = comp->routines_;
    for (auto& slot : slots) {
      if (slot->cancelled || !slot->handle || slot->handle.done()) continue;
      const WaitState& w = slot->handle.promise().wait;
      bool ready = false;
      switch (w.kind) {
        case WaitKind::GameSeconds: ready = !endOfFramePhase && time_.time + kTimeEpsilon >= w.until; break;
        case WaitKind::UnscaledSeconds:
          ready = !endOfFramePhase && time_.unscaledTime + kTimeEpsilon >= w.until;
          break;
        case WaitKind::NextFrame: ready = !endOfFramePhase && time_.frameCount > w.frame; break;
        case WaitKind::EndOfFrame: ready = endOfFramePhase && w.frame <= time_.frameCount; break;
        case WaitKind::Until: ready = !endOfFramePhase && (!w.predicate || w.predicate()); break;
        case WaitKind::None: ready = !endOfFramePhase; break;
      }
      if (!ready) continue;
      RoutineContext ctx{comp.get()};
      RoutineContext* prev = currentRoutine_;
      currentRoutine_ = &ctx;
      slot->running = true;
      slot->handle.resume();
      slot->running = false;
      currentRoutine_ = prev;
      if (slot->handle.promise().error) {
        try {
          std::rethrow_exception(slot->handle.promise().error);
        } catch (const std::exception& e) {
          logError("routine '" + slot->name + "' failed: " + e.what());
        } catch (...) {
          logError("routine '" + slot->name + "' failed");
        }
        slot->cancelled = true;
      }
      if (slot->cancelled || slot->handle.done()) {
        auto& list = comp->routines_;
        list.erase(std::remove(list.begin(), list.end(), slot), list.end());
      }
      // A routine may have deactivated its own object: the rest of its routines are gone then.
      if (!comp->object_ || !comp->object_->activeInHierarchy()) break;
    }
  }
}

void World::frame(float realSeconds) {
  if (realSeconds < 0) realSeconds = 0;
  time_.frameCount += 1;
  time_.unscaledDeltaTime = realSeconds;
  time_.unscaledTime += realSeconds;
  time_.deltaTime = realSeconds * time_.timeScale;
  time_.time += time_.deltaTime;

  for (auto* s : std::vector<System*>(systems_)) s->onInput();
  runStarts();
  runFixedSteps();
  runStarts();
  forEachLiveComponent([](Component& c) { c.update(); });
  resumeRoutines(false);
  for (auto* s : std::vector<System*>(systems_)) s->onAnimate();
  forEachLiveComponent([](Component& c) { c.lateUpdate(); });
  for (auto* s : std::vector<System*>(systems_)) s->onRender();
  resumeRoutines(true);
  for (auto* s : std::vector<System*>(systems_)) s->onEndOfFrame();
  removeDestroyed();
  if (!pendingScene_.empty()) {
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    if (!loadSceneNow(name)) {
      // The scene that asked for the load may be half-way out (faded to black, input locked):
      // leaving it there would strand the player, so open a fallback scene instead.
      std::string failed = resolveSceneName(name);
      std::string error = lastSceneError_;
      for (const std::string& fallback : fallbackScenes_) {
        if (resolveSceneName(fallback) == failed) continue;
        if (loadSceneNow(fallback)) {
          logWarn("scene '" + name + "' could not be opened; opened '" + fallback + "' instead");
          break;
        }
      }
      lastSceneError_ = error;
    }
  }
}

double World::realSecondsUntil(double gameTime) const {
  if (time_.time + kTimeEpsilon >= gameTime) return 0;
  if (time_.stopped()) return kNoWake;
  return (gameTime - time_.time) / time_.timeScale;
}

double World::nextWake() const {
  if (!pendingScene_.empty() || !pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) return 0;
  double wake = kNoWake;
  for (System* s : systems_) {
    wake = std::min(wake, s->nextWake());
    if (wake <= 0) return 0;
  }
  auto snapshot = snapshotComponents();
  for (const auto& comp : *snapshot) {
    if (comp->destroyed_ || !comp->object_ || !comp->object_->activeInHierarchy()) continue;
    if (comp->enabled_) wake = std::min(wake, comp->started_ ? comp->nextWake() : 0.0);  // start() is due
    for (const auto& slot : comp->routines_) {
      if (slot->cancelled || !slot->handle || slot->handle.done()) continue;
      const WaitState& w = slot->handle.promise().wait;
      switch (w.kind) {
        case WaitKind::GameSeconds: wake = std::min(wake, realSecondsUntil(w.until)); break;
        case WaitKind::UnscaledSeconds: wake = std::min(wake, std::max(0.0, w.until - time_.unscaledTime)); break;
        default: wake = 0; break;  // the next frame, the end of one, or a condition to poll
      }
    }
    if (wake <= 0) return 0;
  }
  return wake;
}

// ---- routine awaitables ------------------------------------------------------------------------

void WaitAwaiter::await_suspend(Routine::Handle h) noexcept {
  WaitState s = state;
  if (World* w = World::currentOrNull()) {
    const Time& t = w->time();
    switch (s.kind) {
      case WaitKind::GameSeconds: s.until = t.time + s.until; break;
      case WaitKind::UnscaledSeconds: s.until = t.unscaledTime + s.until; break;
      case WaitKind::NextFrame: s.frame = t.frameCount; break;
      // Waiting for the end of the frame from inside the end-of-frame phase means the next one.
      case WaitKind::EndOfFrame: s.frame = t.frameCount; break;
      default: break;
    }
  }
  h.promise().wait = std::move(s);
}

WaitAwaiter seconds(float s) { return {WaitState{WaitKind::GameSeconds, s, 0, {}}}; }
WaitAwaiter unscaledSeconds(float s) { return {WaitState{WaitKind::UnscaledSeconds, s, 0, {}}}; }
WaitAwaiter nextFrame() { return {WaitState{WaitKind::NextFrame, 0, 0, {}}}; }
WaitAwaiter endOfFrame() { return {WaitState{WaitKind::EndOfFrame, 0, 0, {}}}; }
WaitAwaiter until(std::function<bool()> predicate) {
  return {WaitState{WaitKind::Until, 0, 0, std::move(predicate)}};
}

}  // namespace engine
