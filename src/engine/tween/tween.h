// Tweens: animations of a transform, a colour or a plain value over time, with an ease curve,
// a delay, loops and callbacks; sequences of tweens.
//
//   engine::tween::moveY(heart, 1.0f, 2.0f);                               // world y to 1 in 2 s
//   engine::tween::fade(heart, 0.0f, 2.0f);                                // alpha to 0 in 2 s
//   engine::tween::localMoveY(panel, 40.0f, 1.0f).ease(Ease::OutExpo).setUpdate(true)
//       .onComplete([this] { ... });
//   auto s = engine::tween::sequence();
//   s.append(engine::tween::shakeRotation(draw, 0.3f, 30, 100, 90))
//    .append(engine::tween::rotate(draw, -5.0f, 0.2f))
//    .append(engine::tween::moveBy(draw, {0, -1, 0}, 0.3f))
//    .onComplete([this] { girlComeAngry(); });
//
// The frame. A `TweenSystem` takes part in the World's animate phase (after update and the
// routines, before lateUpdate): every running tween advances by the frame's game seconds
// (`Time::deltaTime`, so it stands still at time scale 0) or, after `setUpdate(true)`, by its
// real seconds. A tween created before the animate phase advances in the same frame; one
// created by a tween callback starts advancing on the next frame. Durations are seconds.
//
// A tween is a timeline of steps. A plain tween (move, scale, fade...) is one property step; a
// sequence places tweens, intervals and callbacks on its timeline (append, join, insert,
// prepend). The whole timeline then runs after the tween's delay, once or looped:
//   LoopType::Restart      each pass plays from the start again (values jump back),
//   LoopType::Yoyo         every second pass plays backwards (a "ping-pong"),
//   LoopType::Incremental  each pass continues from where the last one ended (plain tweens
//                          only; a sequence treats it as Restart).
// `loops(n)` counts passes (n = 2 with Yoyo goes there and back); -1 loops without end and never
// completes. The delay happens once, before the first pass.
//
// Start values are read when a step begins (after the delay, or when a sequence reaches it), so a
// move "by" or a sequence of moves of one object continues from wherever the object is then.
// Moves "to" end exactly on the given value. Rotations are degrees about z; a rotation "to" takes
// the shorter way round, a rotation "by" turns the full amount.
//
// Eases. A plain tween eases with `defaultEase()` (Ease::OutQuad, the usual default of tween
// libraries, so a move decelerates into place) unless told otherwise; shakes run linearly (their
// fade-out does the settling); a sequence maps its own timeline linearly and each step keeps its
// own ease. The keyed form below defaults to Ease::OutExpo, which is what scenes written for
// keyed tweens expect. `easeFromName` reads the names scenes and keyed calls use.
//
// Lifetime and safety. Tweens are owned by the TweenSystem; a `Tween` value is a handle that
// stays valid (and does nothing) after its tween ended. A tween holds its target object through a
// `Ref`: when that object is destroyed the tween ends quietly, with no completion callback (only
// onKill and onEnd), at its next advance. `link(obj)` or `link(component)` ties a tween to more
// lifetimes (a value tween reporting to a component should be linked to it). A tween with no target
// and no link (a value tween, a sequence of callbacks) ends with the scene: it is killed when the
// scene is unloaded. Callbacks run inside the animate phase; they may start, kill or complete
// tweens, also their own.
// Deactivating a target does not stop its tweens (kill them if that is wanted).
//
// Randomness. Shakes draw their path from the target's World Random when they begin, so a run
// with the same seed shakes the same way.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"

namespace engine {

class TweenSystem;

namespace tween {

enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

// The eased fraction for a linear fraction t in [0, 1]. Every ease maps 0 to 0 and 1 to 1;
// back and elastic overshoot in between.
float evaluate(Ease ease, float t);

// Reads an ease name, case-insensitively: "OutExpo", "outExpo", "easeOutExpo", "linear",
// "easeInBack", "InOutQuad"... Returns nothing for an unknown name.
std::optional<Ease> easeFromName(std::string_view name);
// "OutExpo" for Ease::OutExpo.
std::string_view easeName(Ease ease);

// The ease of new plain tweens (Ease::OutQuad unless changed).
Ease defaultEase();
void setDefaultEase(Ease ease);

enum class LoopType { Restart, Yoyo, Incremental };

namespace detail {
struct Core;
}

// Handle to a tween or a sequence. Setters return the handle so calls chain; they may be called
// while the tween runs. Every call on a handle whose tween has ended is ignored.
class Tween {
 public:
  Tween() = default;

  Tween& ease(Ease e);
  Tween& ease(std::string_view name);  // unknown names log a warning and keep the ease
  Tween& delay(float seconds);
  Tween& loops(int count, LoopType type = LoopType::Restart);  // -1: without end
  Tween& setUpdate(bool unscaledTime);                         // true: real time
  Tween& relative(bool byValue = true);  // the end value is an offset from the start value
  Tween& onComplete(std::function<void()> fn);      // once, when the last pass ends
  Tween& onStepComplete(std::function<void()> fn);  // at the end of every pass
  Tween& onStep(std::function<void()> fn);          // after every advance, values applied
  Tween& onStart(std::function<void()> fn);         // when the first pass begins (after the delay)
  // Once, when the tween ends without completing: killed (also by killTweensOf, killAll or with
  // its scene) or ended because its target or a linked object or component went. Not after a
  // kill(true), which completes. A sequence ending so also ends its unfinished steps so.
  Tween& onKill(std::function<void()> fn);
  // Once, when the tween ends either way: after onComplete, or after onKill. For releasing what
  // was taken for the tween's length (an input lock). It may run while a scene is unloaded: touch
  // only what it holds through a Ref.
  Tween& onEnd(std::function<void()> fn);
  Tween& link(SceneObject* object);                 // also end quietly when this object goes
  Tween& link(Component* component);                // ...or when this component goes

  // Sequences (on a handle made by `sequence()`; on a plain tween they log and do nothing).
  // The tween placed in a sequence leaves the system's own list: it now runs as a step of the
  // sequence, with its own delay, ease and (counted) loops; endless loops inside a sequence play
  // one pass. Times are seconds on the sequence's timeline.
  Tween& append(Tween t);                    // after everything so far
  Tween& join(Tween t);                      // at the same time as the last appended or inserted step
  Tween& insert(float at, Tween t);
  Tween& prepend(Tween t);                   // before everything, shifting the rest later
  Tween& appendInterval(float seconds);
  Tween& prependInterval(float seconds);
  Tween& appendCallback(std::function<void()> fn);
  Tween& insertCallback(float at, std::function<void()> fn);

  void kill(bool complete = false);  // complete: jump to the end values and call onComplete
  void pause();
  void play();
  bool isActive() const;   // not yet ended or killed
  bool isPlaying() const;  // active and not paused
  float duration() const;  // one pass, without the delay
  float elapsed() const;   // seconds played since the start, delay included

  explicit Tween(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}
  const std::shared_ptr<detail::Core>& core() const { return core_; }

 private:
  std::shared_ptr<detail::Core> core_;
};

// ---- transform tweens (the object is the target) ----------------------------------------------
// World position ("move") or local position ("localMove"), all axes or one.
Tween move(SceneObject* obj, Vec3 to, float duration);
Tween moveX(SceneObject* obj, float to, float duration);
Tween moveY(SceneObject* obj, float to, float duration);
Tween moveZ(SceneObject* obj, float to, float duration);
Tween localMove(SceneObject* obj, Vec3 to, float duration);
Tween localMoveX(SceneObject* obj, float to, float duration);
Tween localMoveY(SceneObject* obj, float to, float duration);
Tween localMoveZ(SceneObject* obj, float to, float duration);
// The same as move(...).relative(): by an offset from where the object is when the move begins.
Tween moveBy(SceneObject* obj, Vec3 offset, float duration);
Tween localMoveBy(SceneObject* obj, Vec3 offset, float duration);
// Local scale.
Tween scale(SceneObject* obj, Vec3 to, float duration);
Tween scale(SceneObject* obj, float uniform, float duration);
Tween scaleX(SceneObject* obj, float to, float duration);
Tween scaleY(SceneObject* obj, float to, float duration);
// Rotation about z in degrees: world ("rotate") or local ("localRotate").
Tween rotate(SceneObject* obj, float degrees, float duration);
Tween localRotate(SceneObject* obj, float degrees, float duration);

// Shakes around the local pose the object has when the shake begins, ending back on it.
// `vibrato` is the number of direction changes per second; `randomness` (0 to 180 degrees) how
// far each new direction may stray from the opposite of the previous one; `snapping` rounds
// positions to whole units; `fadeOut` shrinks the strength to 0 towards the end.
// Position: strength in world units, in x and y. Rotation: degrees about z. Scale: added to the
// scale in x and y.
Tween shakePosition(SceneObject* obj, float duration, float strength = 1, int vibrato = 10,
                    float randomness = 90, bool snapping = false, bool fadeOut = true);
Tween shakeRotation(SceneObject* obj, float duration, float strength = 90, int vibrato = 10,
                    float randomness = 90, bool fadeOut = true);
Tween shakeScale(SceneObject* obj, float duration, float strength = 1, int vibrato = 10,
                 float randomness = 90, bool fadeOut = true);

// ---- colour tweens ----------------------------------------------------------------------------
// Drive the first component of the object that implements `Colored` (a sprite renderer, a UI
// image or text). When the object has none, a warning is logged and the tween only keeps time.
Tween color(SceneObject* obj, Color to, float duration);
Tween fade(SceneObject* obj, float alpha, float duration);

// ---- value tweens -----------------------------------------------------------------------------
// No target: `onValue` receives the eased value at every advance (also the exact end value).
Tween value(float from, float to, float duration, std::function<void(float)> onValue);
Tween value(Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> onValue);
Tween value(Color from, Color to, float duration, std::function<void(Color)> onValue);

// An empty sequence, and a tween that only waits (the same as a sequence with one interval).
Tween sequence();
Tween delayedCall(float seconds, std::function<void()> fn);

// ---- stopping and asking ----------------------------------------------------------------------
// Kill every tween whose target (or any step's target) is `obj`; returns how many.
int killTweensOf(SceneObject* obj, bool complete = false);
int killAll(bool complete = false);  // every tween of the current World
bool isTweening(SceneObject* obj);   // a live tween targets it

// ---- keyed form -------------------------------------------------------------------------------
// Calls that name their settings by key, for code written against hash-driven tween APIs:
//
//   keyed::moveTo(obj, {{"y", 1.0}, {"time", 2.0}, {"easeType", "easeOutExpo"},
//                       {"oncomplete", "arrived"}, {"oncompletetarget", handler},
//                       {"looptype", "pingPong"}, {"delay", 0.5}});
//
// Keys are case-insensitive. Common keys: "time" (seconds, default 1), "delay", "easetype" (an
// ease name, default OutExpo), "looptype" ("none", "loop" = restart, "pingPong" = back and forth;
// both loop without end), "ignoretimescale" (bool), "oncomplete" (a message name),
// "oncompletetarget" (object receiving it; default the tweened object), "oncompleteparams" (its
// argument: string, number or object), "onstart"/"onstarttarget"/"onstartparams" likewise.
// The completion message is sent at the end of every pass of a looping tween. Values may be
// given as numbers of either kind; a wrong type or an unknown key is logged as a warning naming
// the call and the key, and the key is ignored.
//   moveTo / moveBy: "position" or "amount" (Vec3) or "x", "y", "z"; "islocal" (moveTo: bool).
//   scaleTo: "scale" (Vec3 or a number for all axes) or "x", "y", "z".
//   rotateTo: "rotation" (Vec3, z used) or "z" (degrees); "islocal".
//   fadeTo: "alpha".  colorTo: "color" (Color) or "r", "g", "b", "a".
//   shakePosition: "amount" (Vec3, world units) or "x", "y"; the object is displaced at random
//     within the amount, shrinking to 0 over the time, then put back.
//   valueTo: "from", "to" (numbers), "onupdate" (message name receiving the value as float),
//     "onupdatetarget" (required: the object receiving it).
namespace keyed {

// One setting's value.
class Value {
 public:
  Value(double v) : v_(v) {}
  Value(float v) : v_(double(v)) {}
  Value(int v) : v_(double(v)) {}
  Value(bool v) : v_(v) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(Vec3 v) : v_(v) {}
  Value(Color v) : v_(v) {}
  Value(SceneObject* v) : v_(ObjectRef(v)) {}

  const double* number() const { return std::get_if<double>(&v_); }
  const bool* boolean() const { return std::get_if<bool>(&v_); }
  const std::string* text() const { return std::get_if<std::string>(&v_); }
  const Vec3* vec3() const { return std::get_if<Vec3>(&v_); }
  const Color* color() const { return std::get_if<Color>(&v_); }
  const ObjectRef* object() const { return std::get_if<ObjectRef>(&v_); }

 private:
  std::variant<double, bool, std::string, Vec3, Color, ObjectRef> v_;
};

using Settings = std::vector<std::pair<std::string, Value>>;

Tween moveTo(SceneObject* obj, const Settings& s);
Tween moveBy(SceneObject* obj, const Settings& s);
Tween scaleTo(SceneObject* obj, const Settings& s);
Tween rotateTo(SceneObject* obj, const Settings& s);
Tween fadeTo(SceneObject* obj, const Settings& s);
Tween colorTo(SceneObject* obj, const Settings& s);
Tween shakePosition(SceneObject* obj, const Settings& s);
Tween valueTo(SceneObject* obj, const Settings& s);  // obj: the owner; the tween ends with it

}  // namespace keyed
}  // namespace tween

// The frame phase of tweens. Construct one per World (it adds itself, and removes itself when
// destroyed; destroy it before the World). Tween calls find it through the target's World (or
// the current World for targetless tweens); without one they log an error and return a handle
// that does nothing.
//
//   engine::World w; w.makeCurrent();
//   engine::TweenSystem tweens(w);
class TweenSystem : public System {
 public:
  explicit TweenSystem(World& world);
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  World& world() const { return world_; }
  std::size_t count() const;  // live tweens (a sequence counts once)

  void onAnimate() override;
  void onSceneUnloaded() override;
  // Busy while a tween runs; a tween in its delay is due when the delay ends; paused tweens and
  // game-time tweens at time scale 0 stand still.
  double nextWake() const override;

  // Used by the tween calls.
  void add(std::shared_ptr<tween::detail::Core> core);
  void remove(const tween::detail::Core* core);
  int killMatching(const std::function<bool(const tween::detail::Core&)>& pred, bool complete);
  bool any(const std::function<bool(const tween::detail::Core&)>& pred) const;

 private:
  World& world_;
  std::vector<std::shared_ptr<tween::detail::Core>> tweens_;
  bool advancing_ = false;
};

// Makes a TweenSystem for `world`, owned by the caller.
std::unique_ptr<TweenSystem> installTweens(World& world);

}  // namespace engine
