#include "game/interaction/ItemInteractable.h"

#include <cctype>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/interaction/SceneContainer.h"
#include "game/interaction/UIItemBar.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

bool hasText(const std::string& s) {
  for (unsigned char c : s)
    if (!std::isspace(c)) return true;
  return false;
}

int currentPage(const engine::Ref<SceneContainer>& nav) { return nav ? nav->cPage : 0; }

void sendRecordMessage(engine::SceneObject* target, const std::string& methodName, const std::string& param) {
  if (!target) return;
  if (hasText(param)) target->sendMessage(methodName, param);
  else if (hasText(methodName)) target->sendMessage(methodName);
}

namespace {

// Looks `path` up below the root of `self` first (a path may start with the root's own name),
// then in the whole scene.
engine::SceneObject* lookUp(engine::SceneObject& self, const std::string& path) {
  if (path.empty()) return nullptr;
  engine::SceneObject* root = self.root();
  std::string first = path.substr(0, path.find('/'));
  std::string rest = path.size() > first.size() ? path.substr(first.size() + 1) : std::string();
  if (first == root->name()) return rest.empty() ? root : root->findChild(rest);
  if (auto* head = root->findDescendant(first)) {
    if (rest.empty()) return head;
    if (auto* o = head->findChild(rest)) return o;
  }
  return self.world().findAny(path);
}

template <class T>
void readOpt(const engine::Json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) engine::detail::readValue(*it, out);
}

void checkKeys(const engine::Json& j, std::initializer_list<const char*> allowed, const char* what) {
  if (!j.is_object()) throw std::runtime_error(std::string(what) + " must be a JSON object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || it.key() == a;
    if (!ok) throw std::runtime_error("unknown key \"" + it.key() + "\" in " + what);
  }
}

// The keys both records have: the page lock, the message to send and whether the item is used up.
template <class Record>
void readMessageKeys(const engine::Json& j, Record& r) {
  readOpt(j, "lockIndex", r.lockIndex);
  readOpt(j, "isLock", r.isLock);
  readOpt(j, "methodName", r.methodName);
  readOpt(j, "param", r.param);
  readOpt(j, "methodIndex", r.methodIndex);
  readOpt(j, "consumable", r.consumable);
}

void registerRecordFields(engine::TypeBuilder<ItemInteractable>& t) {
  engine::FieldInfo pick;
  pick.name = "pickUpInteractive";
  pick.read = [](engine::Component& c, const engine::Json& j) {
    auto& self = static_cast<ItemInteractable&>(c);
    if (j.is_null()) {
      self.pickUpInteractive.reset();
      return;
    }
    checkKeys(j, {"lockIndex", "isLock", "methodName", "param", "methodIndex", "consumable"}, "pickUpInteractive");
    PickUpInteractive p;
    readMessageKeys(j, p);
    self.pickUpInteractive = p;
  };
  pick.copy = [](const engine::Component& from, engine::Component& to, const std::function<engine::SceneObject*(engine::SceneObject*)>&) {
    static_cast<ItemInteractable&>(to).pickUpInteractive = static_cast<const ItemInteractable&>(from).pickUpInteractive;
  };
  t.type().fields.push_back(std::move(pick));

  engine::FieldInfo targets;
  targets.name = "interactiveTargets";
  targets.read = [](engine::Component& c, const engine::Json& j) {
    auto& self = static_cast<ItemInteractable&>(c);
    if (!j.is_array()) throw std::runtime_error("expected an array of drop-target records");
    self.interactiveTargets.clear();
    self.pendingTargetPaths.clear();
    for (std::size_t i = 0; i < j.size(); ++i) {
      const auto& e = j[i];
      checkKeys(e, {"interactiveTarget", "lockIndex", "isLock", "methodTarget", "methodName", "param", "consumable", "methodIndex"},
                ("interactiveTargets[" + std::to_string(i) + "]").c_str());
      InteractiveTarget r;
      ItemInteractable::PendingPaths paths;
      readOpt(e, "interactiveTarget", paths.interactiveTarget);
      readOpt(e, "methodTarget", paths.methodTarget);
      readMessageKeys(e, r);
      self.interactiveTargets.push_back(r);
      self.pendingTargetPaths.push_back(paths);
    }
  };
  targets.copy = [](const engine::Component& from, engine::Component& to,
                    const std::function<engine::SceneObject*(engine::SceneObject*)>& remap) {
    auto& dst = static_cast<ItemInteractable&>(to).interactiveTargets;
    dst = static_cast<const ItemInteractable&>(from).interactiveTargets;
    for (auto& r : dst) {
      if (r.interactiveTarget) r.interactiveTarget = remap(r.interactiveTarget.get());
      if (r.methodTarget) r.methodTarget = remap(r.methodTarget.get());
    }
  };
  t.type().fields.push_back(std::move(targets));
}

}  // namespace

void ItemInteractable::onFieldsLoaded() {
  for (std::size_t i = 0; i < pendingTargetPaths.size() && i < interactiveTargets.size(); ++i) {
    auto& p = pendingTargetPaths[i];
    auto& r = interactiveTargets[i];
    for (auto [path, ref, key] : {std::tuple{&p.interactiveTarget, &r.interactiveTarget, "interactiveTarget"},
                                  std::tuple{&p.methodTarget, &r.methodTarget, "methodTarget"}}) {
      if (path->empty()) continue;
      *ref = lookUp(object(), *path);
      if (!*ref)
        engine::logError(object().path() + ": ItemInteractable.interactiveTargets[" + std::to_string(i) + "]." + key +
                         ": no object \"" + *path + "\" in the scene");
    }
  }
  pendingTargetPaths.clear();
}

void ItemInteractable::start() {
  if (auto* sc = world().find("sceneContainer")) sceneContainer = sc->getComponent<SceneContainer>();
  ensurePhysicsRaycaster(world());
}

bool ItemInteractable::hidden() const {
  auto* r = object().getComponent<engine::SpriteRenderer>();
  return r && !r->enabled();
}

bool ItemInteractable::pageAllows(bool isLock, int lockIndex) const {
  if (isLock && currentPage(sceneContainer) != lockIndex) {
    engine::logInfo(kPageLockLine);
    return false;
  }
  return true;
}

void ItemInteractable::press() {
  auto& gd = GameData::getInstance();
  if (gd.islock || hidden()) return;
  if (pickUpInteractive) {
    auto& p = *pickUpInteractive;
    if (!pageAllows(p.isLock, p.lockIndex)) return;
    p.methodTarget = object().root();
    sendRecordMessage(p.methodTarget.get(), p.methodName, p.param);
  }
  if (pickable) {
    if (gd.pickedCount() < UIItemBar::maxSlot) {
      gd.itemPicked.emplace_back(&object());
      if (auto* bar = UIItemBar::find(world())) bar->refreshUI();
      object().setActive(false);
      GameManager::getInstance().playSfx("pop");
    } else {
      UIItemBar::flashFull(world());
    }
  }
}

void ItemInteractable::release() {
  auto& gd = GameData::getInstance();
  if (gd.islock || hidden() || !pickUpInteractive) return;
  auto& p = *pickUpInteractive;
  if (!pageAllows(p.isLock, p.lockIndex)) return;
  p.methodTarget = object().root();
  if (hasText(p.param)) p.methodTarget->sendMessage(p.methodName, p.param + "_up");
  else if (hasText(p.methodName)) p.methodTarget->sendMessage(p.methodName);
}

LW_COMPONENT(ItemInteractable) {
  t.field("pickable", &ItemInteractable::pickable);
  t.field("Icon", &ItemInteractable::Icon);
  t.field("param", &ItemInteractable::param);
  t.field("sceneContainer", &ItemInteractable::sceneContainer);
  registerRecordFields(t);
  t.message("fakeClick", &ItemInteractable::fakeClick);
  t.message("fakeUp", &ItemInteractable::fakeUp);
}

}  // namespace game

namespace game {

void ensurePhysicsRaycaster(engine::World& world) {
  if (world.findComponent<engine::PhysicsRaycaster>()) return;
  if (auto* cam = world.find("Main Camera")) cam->addComponent<engine::PhysicsRaycaster>();
}

}  // namespace game
