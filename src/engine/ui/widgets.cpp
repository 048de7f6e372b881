// Buttons, toggles with groups, sliders (see ui.h).
#include <algorithm>
#include <cmath>

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {
// A field declared on a base class, registered for the derived component.
template <class C, class B, class M>
M C::*inherited(M B::*m) { return static_cast<M C::*>(m); }
}  // namespace


// ---- selectable ---------------------------------------------------------------------------------

UIGraphic* Selectable::graphic() const {
  // An assigned targetGraphic object wins outright: if it carries no UIGraphic the result is null,
  // with no fallback to this control's own object.
  if (SceneObject* o = targetGraphic.get()) return o->getComponent<UIGraphic>();
  return object().getComponent<UIGraphic>();
}

// Only an interactable control takes a press, while the release below clears the flag
// unconditionally, so a control made non-interactable mid-press does not stay pressed.
void Selectable::onPointerDown(const PointerEvent&) {
  if (interactable) pressed_ = true;
}

void Selectable::onPointerUp(const PointerEvent&) { pressed_ = false; }

// Recomputes the tint from the flags on every call, so code that changes interactable need not
// touch the graphic. Disabled outranks pressed, which outranks normal.
void Selectable::lateUpdate() {
  if (UIGraphic* g = graphic()) g->extraTint = !interactable ? disabledColor : pressed_ ? pressedColor : normalColor;
}

// Ends any press and restores the normal tint, so a control disabled while held does not come back
// pressed.
void Selectable::onDisable() {
  pressed_ = false;
  if (UIGraphic* g = graphic()) g->extraTint = normalColor;
}

// ---- button -------------------------------------------------------------------------------------

void Button::onPointerClick(const PointerEvent&) { click(); }

// Pointer clicks and direct calls both pass through here, so the same interactable and active test
// guards them. Listeners run first, then the message goes to onClickTarget.
void Button::click() {
  if (!interactable || !isActiveAndEnabled()) return;
  auto listeners = listeners_;  // a listener may change the list
  // A listener may destroy this object; the reference is tested before each further call so that
  // the loop stops then.
  Ref<SceneObject> self(&object());
  for (auto& cb : listeners) {
    if (!self) return;
    cb.second(self.get());
  }
  if (SceneObject* target = onClickTarget.get(); target && !onClickMessage.empty() && self)
    target->sendMessage(onClickMessage, self.get());
}

LW_COMPONENT(Button) {
  // Naming a base field yields a pointer to a member of Selectable, so it is converted to a Button
  // member pointer before registration.
  t.field("interactable", inherited<Button>(&Selectable::interactable));
  t.field("targetGraphic", inherited<Button>(&Selectable::targetGraphic));
  t.field("onClickTarget", &Button::onClickTarget);
  t.field("onClickMessage", &Button::onClickMessage);
}

// ---- toggle group -------------------------------------------------------------------------------

std::vector<Toggle*> ToggleGroup::toggles() const {
  // Builds a fresh list without the members that are gone, so callers can loop over it while
  // members_ itself changes.
  std::vector<Toggle*> out;
  for (auto& r : members_)
    if (Toggle* t = r.get()) out.push_back(t);
  return out;
}

// With several toggles on, the one that joined first is returned; null means that none is on.
Toggle* ToggleGroup::activeToggle() const {
  for (Toggle* t : toggles())
    if (t->isOn) return t;
  return nullptr;
}

// Switching a toggle off through setIsOn does not call back into the group, so this does not
// recurse by itself.
void ToggleGroup::notifyOn(Toggle* on) {
  for (Toggle* t : toggles())
    if (t != on && t->isOn) t->setIsOn(false);
}

LW_COMPONENT(ToggleGroup) { t.field("allowSwitchOff", &ToggleGroup::allowSwitchOff); }

// ---- toggle -------------------------------------------------------------------------------------


void Toggle::awake() {
  if (ToggleGroup* g = group.get()) {
    auto m = g->toggles();
    // setIsOn may already have joined the group, hence the search before adding: a toggle must
    // appear in members_ only once.
    if (std::find(m.begin(), m.end(), this) == m.end()) g->members_.push_back(Ref<Toggle>(this));
  }
  showGraphic();
}

void Toggle::onEnable() { showGraphic(); }

void Toggle::onDestroy() {
  // Takes out this toggle and, in the same pass, entries whose toggle is already gone.
  if (ToggleGroup* g = group.get())
    std::erase_if(g->members_, [this](const Ref<Toggle>& r) { return r.get() == this || !r; });
}

// The graphic field is a scene object shown only while the toggle is on. It is separate from the
// graphic that Selectable tints.
void Toggle::showGraphic() {
  if (SceneObject* g = graphic.get()) g->setActive(isOn);
}

void Toggle::setIsOn(bool on, bool notify) {
  if (ToggleGroup* g = group.get()) {  // a group given in code joins here
    auto m = g->toggles();
    if (std::find(m.begin(), m.end(), this) == m.end()) g->members_.push_back(Ref<Toggle>(this));
  }
  // Setting the current value again only brings the graphic into line; neither the group nor the
  // listeners hear of it.
  if (on == isOn) {
    showGraphic();
    return;
  }
  // Set before the group is told, so code that runs while the other toggles switch off already
  // sees this one on.
  isOn = on;
  if (on)
    if (ToggleGroup* g = group.get()) g->notifyOn(this);
  showGraphic();
  // A silent change still updates the group and the graphic; only this toggle's listeners and
  // message are skipped.
  if (!notify) return;
  Ref<SceneObject> self(&object());
  auto listeners = listeners_;
  for (auto& cb : listeners) {
    if (!self) return;
    // isOn is read afresh for each call, so if one listener flips the toggle, later ones receive
    // the new state.
    cb.second(this, isOn);
  }
  if (SceneObject* target = onValueChangedTarget.get(); target && !onValueChangedMessage.empty() && self)
    target->sendMessage(onValueChangedMessage, self.get());
}

// The rule that a grouped toggle stays on applies to clicks only; setIsOn(false) from code still
// switches it off.
void Toggle::onPointerClick(const PointerEvent&) {
  if (!interactable || !isActiveAndEnabled()) return;
  ToggleGroup* g = group.get();
  if (isOn && g && !g->allowSwitchOff) return;  // a radio button stays on
  setIsOn(!isOn);
}

LW_COMPONENT(Toggle) {
  t.field("isOn", &Toggle::isOn);
  t.field("interactable", inherited<Toggle>(&Selectable::interactable));
  t.field("targetGraphic", inherited<Toggle>(&Selectable::targetGraphic));
  t.field("group", &Toggle::group);
  t.field("graphic", &Toggle::graphic);
  t.field("onValueChangedTarget", &Toggle::onValueChangedTarget);
  t.field("onValueChangedMessage", &Toggle::onValueChangedMessage);
}

// ---- slider -------------------------------------------------------------------------------------

float Slider::normalizedValue() const {
  // An empty range would divide by zero, so it counts as the start. A reversed range works: from
  // 10 to 0, value 2.5 gives -7.5 / -10 = 0.75.
  if (maxValue == minValue) return 0;
  return clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::setNormalizedValue(float t, bool notify) { setValue(minValue + (maxValue - minValue) * clamp01(t), notify); }

void Slider::setValue(float v, bool notify) {
  // std::clamp needs its bounds in order, and minValue may be the larger one.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  // Compared after rounding, so a whole-number slider at 3 stays quiet when dragged to 3.4 and
  // notifies at 3.6, which becomes 4.
  bool changed = v != value_;
  value_ = v;
  // Runs even when the value is unchanged, so that new minValue or maxValue settings still reach
  // the fill and handle.
  updateVisuals();
  if (!changed || !notify) return;
  Ref<SceneObject> self(&object());
  auto listeners = listeners_;
  for (auto& cb : listeners) {
    if (!self) return;
    cb.second(value_);
  }
  if (SceneObject* target = onValueChangedTarget.get(); target && !onValueChangedMessage.empty() && self)
    target->sendMessage(onValueChangedMessage, self.get());
}

void Slider::updateVisuals() {
  float t = normalizedValue();
  if (SceneObject* f = fillRect.get())
    if (auto* rt = f->getComponent<RectTransform>()) {
      // Read before the anchor moves and written back after, so the fill keeps its offset. Only
      // the right anchor follows the value, which stretches the fill instead of moving it.
      Vec2 ap = rt->anchoredPosition();
      rt->anchorMax.x = t;
      rt->setAnchoredPosition(ap);
    }
  if (SceneObject* h = handleRect.get())
    if (auto* rt = h->getComponent<RectTransform>()) {
      Vec2 ap = rt->anchoredPosition();
      // Both anchors go to the same point, so the handle travels along the slider without
      // stretching.
      rt->anchorMin.x = t;
      rt->anchorMax.x = t;
      rt->setAnchoredPosition(ap);
    }
}

void Slider::setFromScreen(Vec2 screen) {
  auto* rt = object().getComponent<RectTransform>();
  if (!rt) return;
  Rect r = rt->rect();
  // A rect without width, as before layout, would make the division below meaningless, so the
  // value is left alone.
  if (r.w <= 0) return;
  Vec2 local = rt->screenToLocal(screen);
  // Distance from the left edge as a share of the width: with r.x = -100, r.w = 200 and local.x =
  // 50 this is 0.75. Points outside the rect are clamped to the ends.
  setNormalizedValue((local.x - r.x) / r.w);
}

void Slider::onPointerDown(const PointerEvent& e) {
  // The override replaces the base handler, so it is called here to keep the pressed tint.
  Selectable::onPointerDown(e);
  if (interactable && isActiveAndEnabled()) setFromScreen(e.screen);
}

void Slider::onDrag(const PointerEvent& e) {
  if (interactable && isActiveAndEnabled()) setFromScreen(e.screen);
}

LW_COMPONENT(Slider) {
  t.field("value", &Slider::value_);
  t.field("minValue", &Slider::minValue);
  t.field("maxValue", &Slider::maxValue);
  t.field("wholeNumbers", &Slider::wholeNumbers);
  t.field("interactable", inherited<Slider>(&Selectable::interactable));
  t.field("targetGraphic", inherited<Slider>(&Selectable::targetGraphic));
  t.field("fillRect", &Slider::fillRect);
  t.field("handleRect", &Slider::handleRect);
  t.field("onValueChangedTarget", &Slider::onValueChangedTarget);
  t.field("onValueChangedMessage", &Slider::onValueChangedMessage);
}

}  // namespace engine
