// Canvases and rectangles (see ui.h).
#include <algorithm>

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {
// Process-wide and kept in screen pixels; safeRect converts to canvas units each time it is read,
// so one value serves canvases of different scales.
SafeInsets gInsets;

Vec2 canvasScreen() { return Input::get().screenSize(); }

// The walk goes on through objects that have no RectTransform, so rectangles deeper in the tree
// still follow.
void followTree(SceneObject& o) {
  for (auto* rt : o.getComponents<RectTransform>()) rt->followParent();
  for (auto& c : o.children()) followTree(*c);
}
}  // namespace

// ---- canvas ------------------------------------------------------------------------------------

float Canvas::scaleFactor() const { return scaleFactor(canvasScreen()); }

Vec2 Canvas::size() const {
  Vec2 s = canvasScreen();
  float k = scaleFactor(s);
  // With a 1280x720 reference, a 2400x1080 screen gives k = 1.5 and a size of 1600x720. A screen
  // of zero height gives k = 0, and the reference size then stands in for a division by zero.
  return k > 0 ? s / k : referenceResolution;
}

Vec2 Canvas::canvasToScreen(Vec2 p) const { return (p + size() * 0.5f) * scaleFactor(); }

Vec2 Canvas::screenToCanvas(Vec2 s) const {
  float k = scaleFactor();
  return (k > 0 ? s / k : s) - size() * 0.5f;
}

void Canvas::setSafeInsets(SafeInsets insets) { gInsets = insets; }
SafeInsets Canvas::safeInsets() { return gInsets; }

// On that 2400x1080 screen a left inset of 90 pixels is 60 units, so x = -800 + 60 = -740 and the
// width is 1540. Insets larger than the canvas give a zero extent, not a negative one.
Rect Canvas::safeRect() const {
  float k = scaleFactor();
  Vec2 s = size();
  if (k <= 0) k = 1;
  float l = gInsets.left / k, b = gInsets.bottom / k, r = gInsets.right / k, t = gInsets.top / k;
  return {-s.x / 2 + l, -s.y / 2 + b, std::max(0.0f, s.x - l - r), std::max(0.0f, s.y - b - t)};
}

std::vector<Canvas*> Canvas::allInOrder(World& w) {
  std::vector<Canvas*> out;
  for (Canvas* c : w.findComponents<Canvas>()) {
    if (!c->isActiveAndEnabled()) continue;
    bool nested = false;
    // Any ancestor with a Canvas rules this one out, even if that ancestor's Canvas is disabled.
    for (SceneObject* p = c->object().parent(); p && !nested; p = p->parent()) nested = p->getComponent<Canvas>() != nullptr;
    if (!nested) out.push_back(c);
  }
  // The stable sort keeps canvases of equal sortingOrder in the order findComponents gave them.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

void Canvas::refreshLayout() {
  Vec2 s = canvasScreen();
  if (s == lastScreen_) return;
  lastScreen_ = s;
  followTree(object());
}

LW_COMPONENT(Canvas) {
  t.field("referenceResolution", &Canvas::referenceResolution);
  t.field("sortingOrder", &Canvas::sortingOrder);
  t.field("camera", &Canvas::camera);
}

// ---- safe area ---------------------------------------------------------------------------------

void SafeArea::lateUpdate() { apply(); }

void SafeArea::apply() {
  auto* rt = object().getComponent<RectTransform>();
  Canvas* c = rt ? rt->canvas() : nullptr;
  if (!c) return;
  Rect safe = c->safeRect();
  // applied_ starts with a width of -1, which safeRect cannot return, so the first call gets past
  // this test.
  if (safe == applied_) return;
  applied_ = safe;
  Vec2 s = c->size();
  if (s.x <= 0 || s.y <= 0) return;
  // Adding half the size moves the origin from the canvas centre to its corner, and dividing gives
  // fractions: x = -740 on a 1600-unit canvas becomes 60 / 1600 = 0.0375. The fractions apply to
  // the parent's rect, so the result matches the safe area when that rect is the canvas's.
  rt->anchorMin = {(safe.x + s.x / 2) / s.x, (safe.y + s.y / 2) / s.y};
  rt->anchorMax = {(safe.x + safe.w + s.x / 2) / s.x, (safe.y + safe.h + s.y / 2) / s.y};
  rt->sizeDelta = {0, 0};
  // Must follow the anchor changes, because the local position is computed from them.
  rt->setAnchoredPosition({0, 0});
}

LW_COMPONENT(SafeArea) {}

// ---- cover fit ---------------------------------------------------------------------------------

void CoverFit::lateUpdate() { apply(); }

void CoverFit::apply() {
  auto* rt = object().getComponent<RectTransform>();
  Canvas* c = rt ? rt->canvas() : nullptr;
  if (!c || size.x <= 0 || size.y <= 0) return;
  Vec2 cs = c->size();
  if (cs.x == canvasSize_.x && cs.y == canvasSize_.y) return;
  canvasSize_ = cs;
  // The larger ratio covers both axes: a 1280x720 picture on a 1600x720 canvas gets k = max(1.25,
  // 1) and becomes 1600x900, with 90 units cut off at the top and at the bottom.
  float k = std::max(cs.x / size.x, cs.y / size.y);
  rt->anchorMin = {0.5f, 0.5f};
  rt->anchorMax = {0.5f, 0.5f};
  rt->sizeDelta = {size.x * k, size.y * k};
  rt->setAnchoredPosition({0, 0});
}

LW_COMPONENT(CoverFit) { t.field("size", &CoverFit::size); }

// ---- fit width ---------------------------------------------------------------------------------

void FitWidth::awake() {
  // The starting position and scale are kept so that apply works from them each time and repeated
  // resizes do not add up.
  if (auto* rt = object().getComponent<RectTransform>()) basePosition_ = rt->anchoredPosition();
  baseScale_ = object().transform().localScale();
}

void FitWidth::lateUpdate() { apply(); }

void FitWidth::apply() {
  auto* rt = object().getComponent<RectTransform>();
  Canvas* c = rt ? rt->canvas() : nullptr;
  if (!c) return;
  float width = c->size().x;
  if (width == canvasWidth_) return;
  canvasWidth_ = width;
  // rect() leaves out the Transform's scale, so the scale set by an earlier call does not feed
  // back into the fit.
  float own = rt->rect().w;
  if (own <= 0) return;
  // With reserve 200 and an own width of 700, a 960-unit canvas gives 560 / 700 = 0.8, which is
  // used as the scale. An 800-unit canvas gives about 0.57, below a minScale of 0.7, so the
  // element drops. The cap of 1 means it is never enlarged.
  float fit = std::min(1.0f, (width - 2 * reserve) / own);
  dropped_ = fit < minScale;
  float k = dropped_ ? droppedScale : fit;
  object().transform().setLocalScale({baseScale_.x * k, baseScale_.y * k, baseScale_.z});
  rt->setAnchoredPosition(dropped_ ? Vec2{basePosition_.x + drop.x, basePosition_.y + drop.y} : basePosition_);
}

LW_COMPONENT(FitWidth) {
  t.field("reserve", &FitWidth::reserve);
  t.field("minScale", &FitWidth::minScale);
  t.field("drop", &FitWidth::drop);
  t.field("droppedScale", &FitWidth::droppedScale);
}

// ---- rect transform ----------------------------------------------------------------------------

Canvas* RectTransform::canvas() const { return object().getComponentInParent<Canvas>(); }

// Nothing is cached: rect, size and parentRect call each other up the tree until they reach a
// canvas or a parent without a rectangle. A root object that has a Canvas is its own parent here.
Rect RectTransform::parentRect() const {
  SceneObject* p = object().parent();
  if (!p) {
    if (Canvas* c = object().getComponent<Canvas>()) {
      Vec2 s = c->size();
      return {-s.x / 2, -s.y / 2, s.x, s.y};
    }
    return {};
  }
  if (auto* prt = p->getComponent<RectTransform>()) return prt->rect();
  if (Canvas* c = p->getComponent<Canvas>()) {
    Vec2 s = c->size();
    return {-s.x / 2, -s.y / 2, s.x, s.y};
  }
  return {};
}

Vec2 RectTransform::size() const {
  // On the canvas's own object the anchors and sizeDelta are ignored.
  if (Canvas* c = object().getComponent<Canvas>()) return c->size();
  Rect p = parentRect();
  return {p.w * (anchorMax.x - anchorMin.x) + sizeDelta.x, p.h * (anchorMax.y - anchorMin.y) + sizeDelta.y};
}

// Solves the formula in size() for sizeDelta. The anchor reference does not depend on sizeDelta,
// so the pivot point stays where it is.
void RectTransform::setSize(Vec2 s) {
  Rect p = parentRect();
  Vec2 ap = anchoredPosition();
  sizeDelta = {s.x - p.w * (anchorMax.x - anchorMin.x), s.y - p.h * (anchorMax.y - anchorMin.y)};
  setAnchoredPosition(ap);
}

Rect RectTransform::rect() const {
  Vec2 s = size();
  if (object().getComponent<Canvas>()) return {-s.x / 2, -s.y / 2, s.x, s.y};
  return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

// Depends on the anchors, the pivot and the parent's rect, so changing any of them shifts what
// anchoredPosition() returns until the local position is set again.
Vec2 RectTransform::anchorReference() const {
  Rect p = parentRect();
  Vec2 amin{p.x + p.w * anchorMin.x, p.y + p.h * anchorMin.y};
  Vec2 amax{p.x + p.w * anchorMax.x, p.y + p.h * anchorMax.y};
  return {amin.x + (amax.x - amin.x) * pivot.x, amin.y + (amax.y - amin.y) * pivot.y};
}

Vec2 RectTransform::anchoredPosition() const { return transform().localPosition().xy() - anchorReference(); }

void RectTransform::setAnchoredPosition(Vec2 p) {
  Vec2 ref = anchorReference();
  Vec3 lp = transform().localPosition();
  transform().setLocalPosition({ref.x + p.x, ref.y + p.y, lp.z});
  // Recorded so that the next followParent measures its shift from this placement.
  lastReference_ = ref;
  referenceKnown_ = true;
}

void RectTransform::followParent() {
  Vec2 ref = anchorReference();
  // The first call without a known reference only records one. Later calls shift by the
  // difference: for a right-edge anchor, a canvas growing from 1280 to 1600 units moves the
  // reference from 640 to 800, so local x goes from 600 to 760 and the anchored x stays -40.
  if (referenceKnown_ && !(ref == lastReference_)) {
    Vec3 lp = transform().localPosition();
    Vec2 d = ref - lastReference_;
    transform().setLocalPosition({lp.x + d.x, lp.y + d.y, lp.z});
  }
  lastReference_ = ref;
  referenceKnown_ = true;
}

void RectTransform::onFieldsLoaded() { setAnchoredPosition(loadedAnchoredPosition); }

void RectTransform::copyFieldsTo(Component& to, const std::function<SceneObject*(SceneObject*)>& remap) const {
  Component::copyFieldsTo(to, remap);
  // The source's loaded value may be out of date after moves, so the copy gets the position
  // derived from the current Transform.
  static_cast<RectTransform&>(to).loadedAnchoredPosition = anchoredPosition();
}

Affine2 RectTransform::canvasMatrix() const {
  Canvas* c = canvas();
  Affine2 m = transform().worldMatrix();
  if (!c) return m;
  // Cancels the canvas's own Transform, leaving the placement relative to the canvas.
  return c->transform().worldMatrix().inverse() * m;
}

Affine2 RectTransform::screenMatrix() const {
  Canvas* c = canvas();
  if (!c) return canvasMatrix();
  float k = c->scaleFactor();
  Vec2 half = c->size() * 0.5f;
  // The matrix form of canvasToScreen: scale by k, then shift the origin from the centre to the
  // bottom-left corner.
  Affine2 s{k, 0, 0, k, half.x * k, half.y * k};
  return s * canvasMatrix();
}

void RectTransform::screenCorners(Vec2 out[4]) const {
  Rect r = rect();
  Affine2 m = screenMatrix();
  out[0] = m.apply({r.x, r.y});
  out[1] = m.apply({r.x + r.w, r.y});
  out[2] = m.apply({r.x + r.w, r.y + r.h});
  out[3] = m.apply({r.x, r.y + r.h});
}

Rect RectTransform::screenRect() const {
  Vec2 c[4];
  screenCorners(c);
  // The box starts at one corner and grows over the rest, since under rotation any corner may be
  // the extreme one.
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) { x0 = std::min(x0, p.x); x1 = std::max(x1, p.x); y0 = std::min(y0, p.y); y1 = std::max(y1, p.y); }
  return {x0, y0, x1 - x0, y1 - y0};
}

Vec2 RectTransform::screenCenter() const { return screenMatrix().apply(rect().center()); }

Vec2 RectTransform::screenToLocal(Vec2 screen) const { return screenMatrix().inverse().apply(screen); }

bool RectTransform::containsScreenPoint(Vec2 screen) const {
  Rect r = rect();
  if (r.w <= 0 || r.h <= 0) return false;
  // Testing in local space follows the rotated rectangle itself, where screenRect would also take
  // in the empty corners of its bounding box.
  return r.contains(screenToLocal(screen));
}

LW_COMPONENT(RectTransform) {
  t.field("anchorMin", &RectTransform::anchorMin);
  t.field("anchorMax", &RectTransform::anchorMax);
  t.field("pivot", &RectTransform::pivot);
  t.field("sizeDelta", &RectTransform::sizeDelta);
  t.field("anchoredPosition", &RectTransform::loadedAnchoredPosition);
}

}  // namespace engine
