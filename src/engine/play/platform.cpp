// Pointer, sensor, key and screenshot commands: the pointer goes where the object is on screen and
// the real event system decides who gets it.
#include <cmath>
#include <ostream>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/play/play.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace engine::play {

// Commands become input events on the shared Input, and the world is stepped after each one so the
// game reacts before the next arrives. Objects and reference coordinates are first turned into
// screen points, then into window points just before injection. Drags and strokes gather their
// whole path and hand it to pointerStroke. A false return means the script itself is wrong and
// ends the run, while an item that is not in the bar is reported as a failed expectation and
// returns true.
ItemSlotFinder& itemSlotFinder();  // hooks.cpp

namespace {

constexpr Vec2 kReference{1280, 720};
constexpr int kDragSteps = 10;  // frames a drag takes between press and release

}  // namespace

// Null means the object has no UIText at all, which evaluate reports differently from a text that
// is empty.
std::optional<std::string> Runner::textOf(SceneObject& obj) const {
  if (auto* t = obj.getComponent<UIText>()) return t->text;
  return std::nullopt;
}

// Only the first match is judged: sprite, then UI graphic, then another coloured component. An
// undrawn sprite therefore hides the object even if it also has a drawn graphic.
bool Runner::isVisible(SceneObject& obj, std::string& why) const {
  if (!obj.activeInHierarchy()) {
    why = " (inactive)";
    return false;
  }
  // An alpha of exactly 0.5 counts as hidden. The reason keeps four characters of the number, so
  // 0.25 prints as "0.25", not "0.250000".
  auto check = [&](bool drawn, float alpha) {
    if (!drawn) why = " (not drawn: renderer disabled, no sprite or no canvas)";
    else if (alpha <= 0.5f) why = " (alpha " + std::to_string(alpha).substr(0, 4) + ")";
    return drawn && alpha > 0.5f;
  };
  if (auto* sprite = obj.getComponent<SpriteRenderer>()) return check(sprite->drawn(), sprite->color().a);
  if (auto* graphic = obj.getComponent<UIGraphic>()) return check(graphic->drawn(), graphic->color().a);
  for (auto& comp : obj.components())
    if (auto* colored = dynamic_cast<Colored*>(comp.get()); colored && !comp->destroyed())
      return check(comp->enabled(), colored->color().a);
  return true;  // nothing to draw: visible means active
}

Vec2 Runner::screenSize() const { return Input::get().screenSize(); }

// On a 1920x1080 screen, reference (640, 180) scales to window (960, 270), which Input then
// converts to the bottom-left origin of screen points.
Vec2 Runner::referenceToScreen(Vec2 ref) const {
  Vec2 size = screenSize();
  Vec2 window{ref.x * size.x / kReference.x, ref.y * size.y / kReference.y};
  return Input::get().windowToScreen(window);
}

Vec2 Runner::screenPoint(SceneObject& obj) const {
  Camera* cam = Camera::main(world_);
  Vec2 worldPoint = obj.transform().position().xy();
  Collider2D* collider = nullptr;
  // An enabled collider wins over a disabled one listed earlier; a disabled one is used only when
  // the object has no other.
  for (auto* col : obj.getComponents<Collider2D>())
    if (col->enabled()) { collider = col; break; }
  if (!collider) collider = obj.getComponent<Collider2D>();
  // Without a main camera the world coordinates are returned as they are.
  if (collider) return cam ? cam->worldToScreen(collider->bounds().center()) : collider->bounds().center();
  if (auto* rect = obj.getComponent<RectTransform>(); rect && rect->canvas()) return rect->screenCenter();
  return cam ? cam->worldToScreen(worldPoint) : worldPoint;
}

void Runner::pointerPath(Vec2 from, Vec2 to, int steps) { pointerStroke({from, to}, steps); }

// Three points with 10 steps take 22 frames: one for the press, 20 for the two legs, one for the
// release. A single point gives a press and release with no moves.
void Runner::pointerStroke(const std::vector<Vec2>& points, int steps) {
  if (points.empty()) return;
  Input& in = Input::get();
  in.injectPointer(TouchPhase::Began, in.screenToWindow(points.front()));
  frames(1);
  for (std::size_t leg = 1; leg < points.size(); ++leg) {
    Vec2 from = points[leg - 1], to = points[leg];
    // Starts at 1 because the leg's first point was already sent, and ends at t = 1 so each leg
    // lands exactly on its point.
    for (int i = 1; i <= steps; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(steps);
      in.injectPointer(TouchPhase::Moved, in.screenToWindow(from + (to - from) * t));
      frames(1);
    }
  }
  in.injectPointer(TouchPhase::Ended, in.screenToWindow(points.back()));
  frames(1);
}

bool Runner::runPlatformCommand(const Command& c) {
  const std::string& v = c.verb;
  const auto& a = c.args;
  Input& in = Input::get();
  auto num = [&](std::size_t i) { return static_cast<float>(std::strtod(a[i].c_str(), nullptr)); };
  // The item-bar slot that holds the object named `name`. `ok` is false on a script error; a null
  // slot with `ok` true means the item is not in the bar (a failed expectation, already reported).
  auto slotOf = [&](const std::string& name, bool& ok) -> SceneObject* {
    ok = false;
    SceneObject* item = object(c, name);
    if (!item) return nullptr;
    ItemSlotFinder& finder = itemSlotFinder();
    // An empty std::function throws when called, so a game without an item bar is reported here
    // first.
    if (!finder) {
      scriptError(c, "the game registers no item bar (setItemSlotFinder)");
      return nullptr;
    }
    ok = true;
    SceneObject* slot = finder(item);
    if (!slot) expectation(c, "'" + name + "' in the item bar", "not in the bar");
    return slot;
  };

  if (v == "tap" || v == "press" || v == "release") {
    SceneObject* o = object(c, a[0]);
    if (!o) return false;
    // Taken once, before the press, so a tap releases at the same spot even if the object moves in
    // between.
    Vec2 at = in.screenToWindow(screenPoint(*o));
    if (v != "release") {
      in.injectPointer(TouchPhase::Began, at);
      frames(1);
    }
    if (v != "press") {
      in.injectPointer(TouchPhase::Ended, at);
      frames(1);
    }
    return true;
  }
  if (v == "tapat") {
    Vec2 at = in.screenToWindow(referenceToScreen({num(0), num(1)}));
    in.injectPointer(TouchPhase::Began, at);
    frames(1);
    in.injectPointer(TouchPhase::Ended, at);
    frames(1);
    return true;
  }
  if (v == "drag") {
    if (!object(c, a[0])) return false;
    SceneObject* target = object(c, a[1]);
    if (!target) return false;
    bool ok = false;
    SceneObject* slot = slotOf(a[0], ok);
    // `ok` tells the two null cases apart: the run goes on after an item missing from the bar, and
    // stops on a script error.
    if (!slot) return ok;
    pointerPath(screenPoint(*slot), screenPoint(*target), kDragSteps);
    return true;
  }
  if (v == "dragpath" || v == "stroke") {
    // Every point is taken before the stroke starts: the pointer goes where the objects were.
    std::vector<Vec2> points;
    std::size_t first = 0;
    if (v == "dragpath") {
      bool ok = false;
      SceneObject* slot = slotOf(a[0], ok);
      if (!slot) return ok;
      points.push_back(screenPoint(*slot));
      first = 1;
    }
    for (std::size_t i = first; i < a.size(); ++i) {
      SceneObject* o = object(c, a[i]);
      if (!o) return false;
      points.push_back(screenPoint(*o));
    }
    pointerStroke(points, kDragSteps);
    return true;
  }
  if (v == "strokeat") {
    std::vector<Vec2> points;
    // Arguments are read in x, y pairs; a leftover single number is not used.
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) points.push_back(referenceToScreen({num(i), num(i + 1)}));
    pointerStroke(points, kDragSteps);
    return true;
  }
  if (v == "dragby") {
    SceneObject* o = object(c, a[0]);
    if (!o) return false;
    Camera* cam = Camera::main(world_);
    if (!cam) return scriptError(c, "'dragby' needs a main camera in the scene");
    Vec2 from = screenPoint(*o);
    // The offset is in world units, so it is added in world space and converted back; its length
    // in pixels depends on the camera.
    Vec2 worldFrom = cam->screenToWorld(from);
    Vec2 to = cam->worldToScreen(worldFrom + Vec2{num(1), num(2)});
    pointerPath(from, to, kDragSteps);
    return true;
  }
  if (v == "swipe") {
    Vec2 mid = screenSize() * 0.5f;
    // The distance is in reference pixels: 200 becomes 300 on a screen 1920 wide.
    float dx = num(0) * screenSize().x / kReference.x;
    pointerPath(mid, mid + Vec2{dx, 0}, kDragSteps);
    return true;
  }
  if (v == "tilt") {
    in.setAcceleration({num(0), num(1), num(2)});
    frames(1);
    return true;
  }
  if (v == "shake") {
    in.shake();
    // Rounded up, plus one frame, so the next command starts after the shake's full time has
    // passed.
    frames(static_cast<int>(std::ceil(kShakeSeconds * 60.0f)) + 1);
    return true;
  }
  if (v == "key") {
    in.pressBack();
    frames(1);
    return true;
  }
  if (v == "screenshot") {
    std::string error;
    if (!saveScreenshot(world_, a[0], &error)) return scriptError(c, "screenshot " + a[0] + ": " + error);
    return true;
  }
  return scriptError(c, "unknown command '" + v + "'");
}

}  // namespace engine::play
