// The user interface: canvases, rectangles, images, texts, buttons, toggles, sliders and the event
// system that routes the pointer to them and to 2D colliders.
//
// Layout. A `Canvas` sits on the root object of a UI tree. Its space is measured in canvas units:
// the reference resolution is 1280×720 and the canvas scales with the screen's height, so it is
// always 720 units high and `screenWidth / scale` wide (scale = screen height / 720). Canvas space
// has its origin at the canvas centre, y up. Every UI object below carries a `RectTransform`, which
// places a rectangle in its parent's rectangle (the canvas itself for the canvas's children):
//     anchor rectangle = parent rect between anchorMin and anchorMax (fractions, 0..1)
//     size             = anchor rectangle size + sizeDelta
//     pivot point      = lerp(anchor rectangle corners, pivot) + anchoredPosition
// The pivot point is the object's Transform local position (x, y in canvas units), so tweens of the
// local position move UI objects; rotation and scale of the Transform apply about the pivot. When the
// screen size changes, the canvas keeps every anchoredPosition and moves local positions to follow.
// A RectTransform's position fields from a scene file are applied when its fields are loaded.
//
// Screen pixels have their origin bottom-left (input.h); `screenRect`, `screenCenter` give them.
//
// Drawing (needs the renderer): canvases in increasing `sortingOrder`, after the camera they are
// attached to (`camera` field), or over everything when they have none; inside a canvas, hierarchy
// order: a parent before its children, earlier siblings before later ones (later ones on top).
// Headless, layout, raycasts and events all work; only the pictures need GL.
//
// Pointer routing (`EventSystem`, a System; add it after Input). Each frame it takes this frame's
// pointer events from Input and finds what lies under the pointer:
//   1. the topmost UI graphic whose `raycastTarget` is set, on an active object with the graphic
//      enabled, containing the point; a component implementing `RaycastFilter` on the object can
//      refuse the point (click-through elements);
//   2. else, for each camera with an enabled `PhysicsRaycaster` (highest depth first), the 2D
//      colliders at the world point whose layer the camera draws, topmost sprite first (sorting layer,
//      then sorting order of the object's SpriteRenderer), then the nearest.
// A UI hit always blocks what lies below it, even when nothing there handles the pointer. The press
// goes to the first object, the hit one or an ancestor, that has a PointerHandler component; every
// enabled PointerHandler on that object hears it, in component order. That object then gets the
// drag (once the pointer has moved `dragThreshold` pixels), the up and — when released over the
// same object, dragged or not — the click. One press at a time (pointer 0). A pressed object that is
// destroyed or deactivated during the press hears nothing more.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/colored.h"
#include "engine/core/math.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"

namespace engine {

class RectTransform;

// Safe area of the screen (a phone's notch), in pixels from each edge; 0 on the desktop.
struct SafeInsets { float left = 0, bottom = 0, right = 0, top = 0; };

class Canvas : public Component {
 public:
  Vec2 referenceResolution{1280, 720};
  int sortingOrder = 0;
  ObjectRef camera;  // draw right after this camera (and before later ones); empty = over everything

  // Scale and size for a screen size (pixels); the defaults use Input's screen size.
  float scaleFactor() const;
  float scaleFactor(Vec2 screen) const { return screen.y / referenceResolution.y; }
  Vec2 size() const;  // canvas units
  // Canvas space (origin at the centre, canvas units) to screen pixels, and back.
  Vec2 canvasToScreen(Vec2 p) const;
  Vec2 screenToCanvas(Vec2 screen) const;
  // The safe part of the canvas, in canvas space.
  Rect safeRect() const;
  static void setSafeInsets(SafeInsets insets);
  static SafeInsets safeInsets();

  // Every active, enabled canvas in drawing order.
  static std::vector<Canvas*> allInOrder(World& w = World::current());

  // Re-applies anchored positions when the screen size changed since the last call (the event
  // system calls it every frame).
  void refreshLayout();
  void lateUpdate() override { refreshLayout(); }
  double nextWake() const override { return kNoWake; }  // follows the screen size: a resize wakes the loop

 private:
  Vec2 lastScreen_{0, 0};
};

// Keeps a centred element (a title ribbon) clear of the elements at the screen's sides on narrow
// screens: with `reserve` canvas units kept free on each side, it is scaled down to the width left,
// but not below `minScale`; where even that does not fit, it moves down by `drop` (under the row
// at the top) and takes `droppedScale`. Applied every frame the canvas width changes.
class FitWidth : public Component {
 public:
  float reserve = 0;
  float minScale = 0.7f;
  Vec2 drop{0, -100};
  float droppedScale = 0.8f;
  void awake() override;
  void lateUpdate() override;
  double nextWake() const override { return kNoWake; }  // follows the screen size: a resize wakes the loop
  void apply();
  bool dropped() const { return dropped_; }

 private:
  float canvasWidth_ = -1;
  Vec2 basePosition_{0, 0};
  Vec3 baseScale_{1, 1, 1};
  bool dropped_ = false;
};

// A picture drawn for the reference canvas that must not be squeezed (a full-screen background):
// centred, at the size `size` scaled to cover the whole canvas (cropped at two sides where the
// screen's shape differs). Applied every frame the canvas size changes.
class CoverFit : public Component {
 public:
  Vec2 size{1280, 720};
  void lateUpdate() override;
  double nextWake() const override { return kNoWake; }  // follows the screen size: a resize wakes the loop
  void apply();

 private:
  Vec2 canvasSize_{-1, -1};
};

// Fits its object's rect to the canvas's safe area (put it on a full-screen panel whose children
// must stay clear of a notch). Applied every frame the screen or the insets change.
class SafeArea : public Component {
 public:
  void lateUpdate() override;
  double nextWake() const override { return kNoWake; }  // follows the screen size: a resize wakes the loop
  void apply();

 private:
  Rect applied_{0, 0, -1, -1};
};

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};

  Vec2 anchoredPosition() const;
  void setAnchoredPosition(Vec2 p);
  // Size of the rectangle in canvas units (anchor rectangle + sizeDelta).
  Vec2 size() const;
  // Sets sizeDelta so that the size becomes `s` with the current anchors.
  void setSize(Vec2 s);
  // The rectangle in the object's own space (pivot at the origin), canvas units.
  Rect rect() const;
  // The rectangle of the parent in its own space (the canvas rect for a canvas's children; a zero
  // rectangle at the origin for a parent without RectTransform).
  Rect parentRect() const;

  Canvas* canvas() const;  // the nearest Canvas on this object or an ancestor
  // Own space to canvas space / to screen pixels.
  Affine2 canvasMatrix() const;
  Affine2 screenMatrix() const;
  // Corners in screen pixels (bottom-left, bottom-right, top-right, top-left), their bounding box
  // and the rect's centre.
  void screenCorners(Vec2 out[4]) const;
  Rect screenRect() const;
  Vec2 screenCenter() const;
  bool containsScreenPoint(Vec2 screen) const;
  // A screen point in the object's own space.
  Vec2 screenToLocal(Vec2 screen) const;

  // Keeps anchoredPosition while the parent's rect changes (called by the canvas).
  void followParent();
  void onFieldsLoaded() override;
  void copyFieldsTo(Component& to, const std::function<SceneObject*(SceneObject*)>& remap) const override;

  // Scene field "anchoredPosition" lands here and is applied by onFieldsLoaded.
  Vec2 loadedAnchoredPosition{0, 0};

 private:
  Vec2 anchorReference() const;  // lerp of the anchor rectangle's corners by pivot, parent space
  Vec2 lastReference_{0, 0};
  bool referenceKnown_ = false;
};

// A component that can refuse raycasts at some points (return false: the point passes through).
class RaycastFilter {
 public:
  virtual ~RaycastFilter() = default;
  virtual bool isRaycastLocationValid(Vec2 screen) const = 0;
};

// Base of drawn UI elements.
class UIGraphic : public Component, public Colored {
 public:
  Color tint = Color::white();
  bool raycastTarget = true;
  Color color() const override { return tint; }
  void setColor(Color c) override { tint = c; }
  RectTransform* rectTransform() const;
  // Drawn: active in the hierarchy, enabled, under an enabled canvas.
  bool drawn() const;
  // Draws into the renderer (screen pixels); `extraTint` multiplies the colour (button states).
  virtual void draw(Renderer& r) = 0;
  Color extraTint = Color::white();
  // Optional per-graphic material (see render.h): a shader by name, made on first call. Setting a
  // material replaces it (until `shader` changes); nullptr drops it.
  std::string shader;
  Material* material();
  void setMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); materialShader_ = shader; }
  const std::shared_ptr<Material>& sharedMaterial() const { return material_; }

 protected:
  std::shared_ptr<Material> material_;
  std::string materialShader_;
};

enum class FillMethod { None = 0, Horizontal = 1, Vertical = 2, Radial360 = 3 };
// Origins: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial360 0 bottom, 1 right,
// 2 top, 3 left.

// A sprite in the rect. Scene fields: "sprite", "color", "raycastTarget", "fillMethod" (0..3),
// "fillOrigin", "fillAmount" (0..1, kept in range), "fillClockwise", "preserveAspect", "shader".
class UIImage : public UIGraphic {
 public:
  std::string sprite;
  FillMethod fillMethod = FillMethod::None;
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;

  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float f) { fillAmount_ = clamp01(f); }
  // The sprite's native size in canvas units (1 SVG unit = 1 canvas unit); zero when missing.
  Vec2 nativeSize() const;
  // Sizes the rect to the native size.
  void setNativeSize();
  void draw(Renderer& r) override;
  // The quads of the visible part as (position in rect-local canvas units, uv) triangles.
  std::vector<Renderer::Vertex> geometry() const;
  float fillAmount_ = 1;  // public for the registry; use the accessors
};

enum class TextAlign { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// Text in the rect, wrapped by us (see `breakLines`). Scene fields: "text", "fontSize" (canvas
// units), "color", "alignment" (0..8, TextAlign order), "wrap", "lineSpacing", "raycastTarget"
// (false by default: labels never take taps from what lies below them).
// The font: $LW_FONT when set, else a CJK-capable system font found through fontconfig; a missing
// font logs once and texts draw nothing. A glyph the font lacks draws as the font's blank box.
class UIText : public UIGraphic {
 public:
  UIText() { raycastTarget = false; }
  std::string text;
  int fontSize = 32;
  TextAlign alignment = TextAlign::UpperLeft;
  bool wrap = true;
  float lineSpacing = 1.0f;

  void setText(std::string t) { text = std::move(t); }
  // Lines as laid out in the current rect (needs the font; without one, one line per '\n'). Wrapped
  // text is balanced (see `balancedLines`), and shrunk, down to `minShrink` of its size, where it
  // would not fit the rect's height.
  std::vector<std::string> lines() const;
  float minShrink = 0.7f;
  // The font size the text is drawn at in canvas units (fontSize, or less where it was shrunk).
  float fittedFontSize() const;
  // True when the text does not fit its rect even shrunk: too many lines for the height, or a line
  // wider than the rect. Empty texts and texts without a font never overflow.
  bool overflows() const;
  void draw(Renderer& r) override;

 private:
  struct Cache;
  std::shared_ptr<Cache> cache_;
};

// Line breaking by measured width: `measure(s)` gives the width of a UTF-8 string. Where a line may
// break is ICU's line breaker's answer for the text language (strict: never before closing
// punctuation or small kana, never after opening punctuation; Japanese by phrase), except that Korean
// breaks only at spaces. Spaces at a break are dropped; explicit '\n' always breaks; a word wider than
// the width is broken by characters. Lines fill greedily.
std::vector<std::string> breakLines(const std::string& text, float maxWidth,
                                    const std::function<float(const std::string&)>& measure);
std::vector<std::string> breakLines(const std::string& text, float maxWidth,
                                    const std::function<float(const std::string&)>& measure, const std::string& language);
// As breakLines, but a 2- to 4-line text whose last line is short (under 40 % of the width) is evened
// out: the narrowest width that needs no more lines, so that no lone word or character is left on the
// last line. Other texts fill their lines as breakLines does.
std::vector<std::string> balancedLines(const std::string& text, float maxWidth,
                                       const std::function<float(const std::string&)>& measure);
// The language texts are in (a BCP 47 tag: "en", "zh-Hans", "zh-Hant", "ja", "ko"), for line
// breaking. Process-wide; the game sets it when it chooses the language.
void setTextLanguage(std::string languageTag);
const std::string& textLanguage();
// The font file used for texts ("" when none is found).
std::string uiFontPath();

// Base of pressable elements: interactable flag and a press tint of the target graphic.
class Selectable : public Component, public PointerHandler {
 public:
  bool interactable = true;
  ObjectRef targetGraphic;  // the object with the UIGraphic to tint; empty = own object
  Color normalColor = Color::white();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  bool pressed() const { return pressed_; }
  void onPointerDown(const PointerEvent&) override;
  void onPointerUp(const PointerEvent&) override;
  void lateUpdate() override;  // applies the state tint
  double nextWake() const override { return kNoWake; }  // the state changes in frames (input, code)
  void onDisable() override;

 protected:
  UIGraphic* graphic() const;
  bool pressed_ = false;
};

// Scene fields of Button: "interactable", "targetGraphic", "onClickTarget" and "onClickMessage":
// a click sends that named message to the target object with the button's object as argument.
class Button : public Selectable {
 public:
  using Callback = std::function<void(SceneObject* pressed)>;
  // Listeners are called in the order added; the id removes one again.
  int addListener(Callback cb) { listeners_.push_back({++lastId_, std::move(cb)}); return lastId_; }
  void removeListener(int id) { std::erase_if(listeners_, [id](auto& l) { return l.first == id; }); }
  void removeAllListeners() { listeners_.clear(); }
  ObjectRef onClickTarget;
  std::string onClickMessage;
  void onPointerClick(const PointerEvent&) override;
  void click();  // as if clicked (when interactable and active)

 private:
  std::vector<std::pair<int, Callback>> listeners_;
  int lastId_ = 0;
};

class Toggle;

// Radio buttons: at most one toggle of the group is on; with allowSwitchOff false, clicking the on
// toggle keeps it on.
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  std::vector<Toggle*> toggles() const;  // registered toggles that still exist
  Toggle* activeToggle() const;
  void notifyOn(Toggle* t);  // turns the others off

 private:
  friend class Toggle;
  std::vector<Ref<Toggle>> members_;
};

// Scene fields: "isOn", "interactable", "group" (object with a ToggleGroup), "graphic" (object
// shown while on), "onValueChangedTarget"/"onValueChangedMessage" (message with the toggle's
// object as argument).
class Toggle : public Selectable {
 public:
  using Callback = std::function<void(Toggle* toggle, bool isOn)>;
  int addListener(Callback cb) { listeners_.push_back({++lastId_, std::move(cb)}); return lastId_; }
  void removeListener(int id) { std::erase_if(listeners_, [id](auto& l) { return l.first == id; }); }
  bool isOn = false;
  Ref<ToggleGroup> group;
  ObjectRef graphic;
  ObjectRef onValueChangedTarget;
  std::string onValueChangedMessage;

  void removeAllListeners() { listeners_.clear(); }
  // Sets the value; listeners hear it when it changed and `notify` is set.
  void setIsOn(bool on, bool notify = true);
  void onPointerClick(const PointerEvent&) override;
  void awake() override;
  void onEnable() override;
  void onDestroy() override;

 private:
  void showGraphic();
  std::vector<std::pair<int, Callback>> listeners_;
  int lastId_ = 0;
};

// Scene fields: "value", "minValue", "maxValue", "wholeNumbers", "interactable", "fillRect"
// (object whose RectTransform's anchorMax.x follows the value), "handleRect" (object whose anchors
// sit at the value), "onValueChangedTarget"/"onValueChangedMessage" (argument: the slider's object).
// Horizontal, left to right; pressing or dragging on the slider's rect sets the value from the
// pointer's x.
class Slider : public Selectable {
 public:
  using Callback = std::function<void(float value)>;
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  ObjectRef fillRect;
  ObjectRef handleRect;
  ObjectRef onValueChangedTarget;
  std::string onValueChangedMessage;

  float value() const { return value_; }
  void setValue(float v, bool notify = true);
  float normalizedValue() const;
  void setNormalizedValue(float t, bool notify = true);
  int addListener(Callback cb) { listeners_.push_back({++lastId_, std::move(cb)}); return lastId_; }
  void removeListener(int id) { std::erase_if(listeners_, [id](auto& l) { return l.first == id; }); }
  void removeAllListeners() { listeners_.clear(); }
  void onPointerDown(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onFieldsLoaded() override { setValue(value_, false); }
  float value_ = 1;  // public for the registry; use the accessors

 private:
  void setFromScreen(Vec2 screen);
  void updateVisuals();
  std::vector<std::pair<int, Callback>> listeners_;
  int lastId_ = 0;
};

// Put on a camera's object to let the event system hit 2D colliders seen by that camera.
class PhysicsRaycaster : public Component {};

class EventSystem : public System {
 public:
  explicit EventSystem(World* w = nullptr);  // nullptr: the current world at each frame
  float dragThreshold = 10;                  // pixels

  void onInput() override;
  void onSceneUnloaded() override { pressed_.reset(); dragging_ = false; }

  // What lies under a screen point (pixels, bottom-left): the UI graphic's object, else the
  // collider's object; nullptr for nothing. `blockedByUI` tells that a UI element took the point.
  SceneObject* raycastUI(Vec2 screen) const;
  SceneObject* raycastWorld(Vec2 screen) const;
  SceneObject* raycast(Vec2 screen, bool* blockedByUI = nullptr) const;
  // The object that would receive the press: the first ancestor-or-self with a PointerHandler.
  static SceneObject* handlerOf(SceneObject* hit);

  SceneObject* pressedObject() const { return pressed_.get(); }
  bool isPointerOverUI() const;
  static EventSystem* current(World& w = World::current());

 private:
  World& w() const;
  void press(Vec2 screen);
  void move(Vec2 screen);
  void release(Vec2 screen);
  // The hit targets of each canvas, topmost first: every UI graphic of an active object with the
  // raycast filters beside it, kept until the tree changes (World::structureVersion).
  struct HitTarget {
    std::weak_ptr<Component> graphic;
    std::vector<std::weak_ptr<Component>> filters;
  };
  const std::vector<HitTarget>& hitTargets(Canvas& canvas) const;
  mutable const World* hitWorld_ = nullptr;
  mutable std::uint64_t hitVersion_ = 0;
  mutable std::vector<std::pair<const Canvas*, std::vector<HitTarget>>> hitLists_;
  World* world_;
  ObjectRef pressed_;
  Vec2 pressScreen_, lastScreen_;
  bool dragging_ = false;
};

}  // namespace engine
