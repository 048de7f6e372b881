/*
 * Shows the picked items in the bar's slots and lets the player drag them onto scene objects.
 * GameData's picked list is the source of truth: its order is the slot order, and refreshUI has to
 * run after each change to it. A slot forwards pointer events to the bar, which hides the slot's
 * image, moves a separate sprite with the pointer, and on release looks for a drop target. A taken
 * drop sends the record's message and may use up the item; otherwise the slot glides home.
 */
#include "game/interaction/UIItemBar.h"

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/interaction/ItemInteractable.h"
#include "game/interaction/SceneContainer.h"

namespace game {

namespace tw = engine::tween;

namespace {
engine::UIImage* imageOf(const engine::ObjectRef& o) { return o ? o->getComponent<engine::UIImage>() : nullptr; }
engine::UIImage* imageOf(engine::SceneObject* o) { return o ? o->getComponent<engine::UIImage>() : nullptr; }
}  // namespace

UIItemBar* UIItemBar::find(engine::World& w) {
  auto* o = w.find("items");
  return o ? o->getComponent<UIItemBar>() : nullptr;
}

void UIItemBar::flashFull(engine::World& w) {
  auto& gd = GameData::getInstance();
  gd.islock = true;
  auto* items = w.find("items");
  auto* img = imageOf(items);
  if (!img) {
    // No bar to flash: keep the warning's length so input still waits the same 0.8 s.
    tw::delayedCall(2 * kFlashSeconds, [] { GameData::getInstance().islock = false; });
    return;
  }
  // Read before the tween starts, so the flash can return to it. The lock set above makes
  // ItemInteractable refuse presses, so none starts a second flash that would take a half-red
  // colour for the former one.
  engine::Color former = img->color();
  tw::sequence()
      .append(tw::color(items, {1, 0, 0, 0.5f}, kFlashSeconds))
      .append(tw::color(items, former, kFlashSeconds))
      .onComplete([] { GameData::getInstance().islock = false; });
}

void UIItemBar::awake() {
  if (auto* sc = world().find("sceneContainer")) sceneContainer = sc->getComponent<SceneContainer>();
  slots.clear();
  // Slots are the first children in order, so a slot's sibling index is also its index here and in
  // the picked list; slotIndex relies on this.
  for (std::size_t i = 0; i < object().childCount() && i < static_cast<std::size_t>(maxSlot); ++i)
    slots.emplace_back(object().child(i));
  specialCam = world().find("specialCam");
  specialSp = world().find("__specialSp");
  if (auto* rt = object().getComponent<engine::RectTransform>()) {
    barHeight = rt->size().y;
    auto* canvas = rt->canvas();
    UIScreenHeight = canvas ? canvas->size().y : 720.0f;
  }
  for (auto& s : slots)
    if (auto* img = imageOf(s)) img->setEnabled(false);
  if (auto* img = slots.empty() ? nullptr : imageOf(slots[0]))
    if (auto* rt = img->rectTransform()) {
      // The first slot's size becomes the box for every item picture. It has to be read before
      // refreshUI starts resizing the slots.
      oriWidth = rt->size().x;
      oriHeight = rt->size().y;
    }
  if (auto* sp = specialSp.get())
    if (auto* r = sp->getComponent<engine::SpriteRenderer>()) r->setEnabled(false);
  initialised_ = true;
}

void UIItemBar::refreshUI() {
  auto& gd = GameData::getInstance();
  // Everything is hidden first, so slots past the end of the list stay empty after an item is
  // removed.
  for (auto& s : slots)
    if (auto* img = imageOf(s)) img->setEnabled(false);
  for (std::size_t i = 0; i < gd.itemPicked.size() && i < slots.size(); ++i) {
    engine::SceneObject* item = gd.itemPicked[i].get();
    auto* img = imageOf(slots[i]);
    if (!img) continue;
    img->setEnabled(true);
    const auto* interact = item ? item->getComponent<ItemInteractable>() : nullptr;
    img->sprite = interact ? interact->Icon : std::string();
    img->setNativeSize();
    engine::Vec2 native = img->nativeSize();
    // Fits the longer side to the slot and keeps the proportions: with an 80 by 80 slot, a 200 by
    // 100 picture becomes 80 by 40 and a 100 by 200 one 40 by 80. Sizes of zero are skipped
    // because both are used as divisors.
    if (auto* rt = img->rectTransform(); rt && native.x > 0 && native.y > 0) {
      float r = native.y / native.x;
      if (native.x > native.y) rt->setSize({oriWidth, r * oriWidth});
      else rt->setSize({oriHeight / r, oriHeight});
    }
    scales[i] = 1.0f;
    img->setColor(engine::Color::white());
  }
  const bool any = !gd.itemPicked.empty();
  // The bar slides only when it goes from holding items to empty or back. isFolded flips at once,
  // not when the slide ends, so further redraws do not start it again.
  if (!isFolded && !any) {
    tw::localMoveY(&object(), foldedY(), kFoldSeconds);
    isFolded = true;
  } else if (isFolded && any) {
    tw::localMoveY(&object(), unfoldedY(), kFoldSeconds);
    isFolded = false;
  }
}

int UIItemBar::slotIndex(engine::SceneObject* g) const {
  // Only direct children of the bar are slots; anything else gives -1, which callers treat as no
  // slot.
  if (!g || g->parent() != &object()) return -1;
  return g->siblingIndex();
}

engine::SceneObject* UIItemBar::slotHolding(const engine::SceneObject* item) const {
  int i = GameData::getInstance().indexOfPicked(item);
  if (i < 0 || i >= static_cast<int>(slots.size())) return nullptr;
  return slots[i].get();
}

void UIItemBar::movePicture(engine::Vec2 screen) {
  auto* sp = specialSp.get();
  if (!sp) return;
  // The picture's own camera is preferred, with the main camera as fallback.
  auto* cam = specialCam ? specialCam->getComponent<engine::Camera>() : nullptr;
  if (!cam) cam = engine::Camera::main(world());
  if (!cam) return;
  engine::Vec2 p = cam->screenToWorld(screen);
  // Keeps z, so the picture's depth in the scene does not change.
  sp->transform().setPosition({p.x, p.y, sp->transform().position().z});
}

void UIItemBar::showPicture(engine::SceneObject* slot, engine::Vec2 screen, bool show) {
  auto* sp = specialSp.get();
  auto* r = sp ? sp->getComponent<engine::SpriteRenderer>() : nullptr;
  if (!r) return;
  if (show) {
    // Image and scale are copied only when showing. Hiding never reads the slot, which is why
    // deliver can pass null.
    if (auto* img = imageOf(slot)) r->sprite = img->sprite;
    int i = slotIndex(slot);
    float s = i >= 0 && i < static_cast<int>(scales.size()) ? scales[i] : 1.0f;
    sp->transform().setLocalScale({s, s, 1});
    movePicture(screen);
  }
  r->setEnabled(show);
}

void UIItemBar::slotDown(engine::SceneObject* g, engine::Vec2 screen) {
  if (GameData::getInstance().islock) return;
  int i = slotIndex(g);
  // An empty slot starts no drag.
  if (i < 0 || i >= GameData::getInstance().pickedCount()) return;
  // A picture still gliding home from the last drop lands now.
  landGlide();
  startDrag = true;
  if (auto* img = imageOf(g)) img->setEnabled(false);
  showPicture(g, screen, true);
}

void UIItemBar::slotDrag(engine::SceneObject* g, engine::Vec2 screen) {
  if (GameData::getInstance().islock) return;
  // A drag begun on an empty slot moves the sprite too, but slotDown returned before making it
  // visible.
  movePicture(screen);
}

void UIItemBar::slotUp(engine::SceneObject* g, engine::Vec2 screen) {
  auto& gd = GameData::getInstance();
  if (gd.islock) return;
  startDrag = false;
  int i = slotIndex(g);
  if (i < 0 || i >= gd.pickedCount()) {
    if (auto* img = imageOf(g)) img->setEnabled(true);
    showPicture(g, screen, false);
    return;
  }
  // The slot shows its picture again before the drop is delivered: the handler may take the item
  // out of the bar, and then the bar's redraw decides what the slot shows.
  if (auto* img = imageOf(g)) img->setEnabled(true);
  showPicture(g, screen, false);
  // The index was checked against the picked list above, as deliver requires.
  if (!deliver(i, screen)) glideBack(g, screen);
}

// Sends the drop of slot `i` at `screen` to the first target of the item under the pointer. False
// when no target took it (nothing there, or a target locked to another page).
bool UIItemBar::deliver(int i, engine::Vec2 screen) {
  auto& gd = GameData::getInstance();
  // The drop is tested with the main camera, even if another one places the dragged picture,
  // because the targets are scene colliders.
  auto* cam = engine::Camera::main(world());
  auto* physics = world().system<engine::Physics2D>();
  if (!cam || !physics) return false;
  engine::Vec2 p = cam->screenToWorld(screen);
  engine::SceneObject* item = gd.itemPicked[static_cast<std::size_t>(i)].get();
  auto* interact = item ? item->getComponent<ItemInteractable>() : nullptr;
  if (!interact) return false;
  // Colliders are tried in the order physics returns them, and the item's records in their stored
  // order. The first pair that matches settles the drop, even when it is refused.
  for (engine::Collider2D* c : physics->overlapPoint(p, true)) {
    for (auto& rec : interact->interactiveTargets) {
      if (rec.interactiveTarget.get() != &c->object()) continue;
      // A target on the wrong page ends the search, so a collider behind it is not tried and the
      // item glides back.
      if (rec.isLock && currentPage(sceneContainer) != rec.lockIndex) {
        engine::logInfo(ItemInteractable::kPageLockLine);
        return false;
      }
      // A record with nobody to message counts as not taken, and the item is not used up.
      if (!rec.methodTarget) return false;
      sendRecordMessage(rec.methodTarget.get(), rec.methodName, rec.param);
      if (rec.consumable) {
        showPicture(nullptr, screen, false);
        // The message may have changed the list; take out this very item.
        int now = gd.indexOfPicked(item);
        // The index is negative when the handler has already removed the item; erasing by the old
        // slot index could take out a different one.
        if (now >= 0) gd.itemPicked.erase(gd.itemPicked.begin() + now);
        // Items after the removed one move up a slot, and the bar folds if none is left.
        refreshUI();
      }
      return true;
    }
  }
  return false;
}

// A drop nobody took: the dragged picture goes, and the slot's own picture glides back from the
// drop point into its place (0.2 s, real time). The slot's hit area travels with it meanwhile.
void UIItemBar::glideBack(engine::SceneObject* slot, engine::Vec2 screen) {
  auto* rt = slot ? slot->getComponent<engine::RectTransform>() : nullptr;
  engine::Canvas* canvas = rt ? rt->canvas() : nullptr;
  // The scale factor is a divisor below, so zero or less is refused and the slot simply stays
  // where it is.
  if (!rt || !canvas || canvas->scaleFactor() <= 0) return;
  // Any earlier glide must finish first; otherwise home could be read from a slot still on its
  // way.
  landGlide();
  engine::Rect r = rt->screenRect();
  // Turns the distance from the slot's centre to the drop point from pixels into canvas units: 200
  // pixels at scale factor 2 are 100 units.
  engine::Vec2 offset{(screen.x - (r.x + r.w / 2)) / canvas->scaleFactor(), (screen.y - (r.y + r.h / 2)) / canvas->scaleFactor()};
  engine::Vec3 home = slot->transform().localPosition();
  glideHome_ = home;
  glidingSlot_ = slot;
  // Puts the slot at the drop point first, so the tween starts there and ends at home.
  slot->transform().setLocalPosition({home.x + offset.x, home.y + offset.y, home.z});
  engine::Ref<UIItemBar> self(this);
  glide_ = engine::tween::localMove(slot, home, 0.2f)
               .ease(engine::tween::Ease::OutQuad)
               .setUpdate(true)
               .link(this)
               .onComplete([self] {
                 if (self) self->landGlide();
               });
}

// The gliding picture is home (or is cut short by a new drag): the slot stands in its place.
void UIItemBar::landGlide() {
  // The slot is taken and cleared first, so calling this with no glide running moves nothing, and
  // slotDown can call it freely.
  engine::SceneObject* slot = glidingSlot_.get();
  glidingSlot_ = {};
  if (glide_.isActive()) glide_.kill();
  glide_ = {};
  // Set outright because a glide cut short has stopped somewhere between the drop point and home.
  if (slot) slot->transform().setLocalPosition(glideHome_);
}

UIItemBar* UIItemSlot::bar() const {
  // The bar is looked up on the direct parent at each event, so a slot nested deeper would find
  // none and ignore the pointer.
  auto* p = object().parent();
  return p ? p->getComponent<UIItemBar>() : nullptr;
}
void UIItemSlot::onPointerDown(const engine::PointerEvent& e) {
  if (auto* b = bar()) b->slotDown(&object(), e.screen);
}
void UIItemSlot::onDrag(const engine::PointerEvent& e) {
  if (auto* b = bar()) b->slotDrag(&object(), e.screen);
}
void UIItemSlot::onPointerUp(const engine::PointerEvent& e) {
  if (auto* b = bar()) b->slotUp(&object(), e.screen);
}

LW_COMPONENT(UIItemBar) {
  t.field("barHeight", &UIItemBar::barHeight);
  t.field("isFolded", &UIItemBar::isFolded);
  t.message("refreshUI", &UIItemBar::refreshUI);
}
LW_COMPONENT(UIItemSlot) {}

}  // namespace game
