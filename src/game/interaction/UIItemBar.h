// UIItemBar: the six-slot strip at the bottom of a level's interface ("items") that shows the
// picked items (GameData::itemPicked). It slides out of view when empty and back when it holds an
// item. The player drags an item out of a slot; a picture of it ("__specialSp", drawn by
// "specialCam") follows the pointer, and releasing it over one of the item's drop targets sends
// that target's message; a consuming target takes the item out of the bar.
//
// Each slot carries a UIItemSlot, which hands its pointer events to the bar.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"

namespace game {

class SceneContainer;

class UIItemBar : public engine::Component {
 public:
  std::vector<engine::ObjectRef> slots;  // the first six children, in child order
  static constexpr int maxSlot = 6;
  engine::ObjectRef specialSp;   // "__specialSp"
  engine::ObjectRef specialCam;  // "specialCam"
  std::vector<float> scales = std::vector<float>(maxSlot, 1.0f);
  engine::Ref<SceneContainer> sceneContainer;
  float barHeight = 0;
  float UIScreenHeight = 0;
  float oriWidth = 0;
  float oriHeight = 0;
  bool startDrag = false;
  bool isFolded = true;

  static constexpr float kFoldSeconds = 0.2f;
  static constexpr float kFlashSeconds = 0.4f;  // each way

  void awake() override;

  // Redraws the slots from the picked items and folds or unfolds the bar.
  void refreshUI();

  // Pointer events of slot `g` (screen pixels, origin bottom-left).
  void slotDown(engine::SceneObject* g, engine::Vec2 screen);
  void slotDrag(engine::SceneObject* g, engine::Vec2 screen);
  void slotUp(engine::SceneObject* g, engine::Vec2 screen);

  // The slot that shows `item`, nullptr when the item is not in the bar.
  engine::SceneObject* slotHolding(const engine::SceneObject* item) const;
  // Local y of the bar when folded (out of view) and unfolded (on the bottom edge).
  float foldedY() const { return -UIScreenHeight / 2 - barHeight / 2; }
  float unfoldedY() const { return -UIScreenHeight / 2 + barHeight / 2; }

  // The bar of the running level ("items"), nullptr when there is none.
  static UIItemBar* find(engine::World& w);
  // The warning of a full bar: input locked while the bar flashes red and back (0.8 s).
  static void flashFull(engine::World& w);

 private:
  int slotIndex(engine::SceneObject* g) const;
  void showPicture(engine::SceneObject* slot, engine::Vec2 screen, bool show);
  bool deliver(int slotIndex, engine::Vec2 screen);
  void glideBack(engine::SceneObject* slot, engine::Vec2 screen);
  void landGlide();
  engine::tween::Tween glide_;
  engine::ObjectRef glidingSlot_;
  engine::Vec3 glideHome_{0, 0, 0};
  void movePicture(engine::Vec2 screen);
  bool initialised_ = false;
};

class UIItemSlot : public engine::Component, public engine::PointerHandler {
 public:
  void onPointerDown(const engine::PointerEvent& e) override;
  void onDrag(const engine::PointerEvent& e) override;
  void onPointerUp(const engine::PointerEvent& e) override;

 private:
  UIItemBar* bar() const;
};

}  // namespace game
